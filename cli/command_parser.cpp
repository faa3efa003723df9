/*
 * Builds each subcommand's command line on QCommandLineParser and writes its usage line, help and
 * documentation from the same declarations. CommandParser records each positional argument and
 * option as it hands it to the parser, and usage, helpText and doc read those records, so what is
 * shown matches what is parsed. parse must run before problem or helpRequested mean anything.
 * parseProblem turns a parser failure into quorvelctl's wording, and Invocation carries the parsed
 * parser and the output streams to a run function.
 */
#include "cli/command_parser.h"

#include "util/help_text.h"

#include <QTextStream>

#include <algorithm>

namespace quorvel::cli {
namespace {

OptionDoc optionDoc(const QCommandLineOption& option, bool required)
{
    return {option.names(), option.valueName(), option.description(), required};
}

bool hidden(const QCommandLineOption& option)
{
    return option.flags().testFlag(QCommandLineOption::HiddenFromHelp);
}

// Suggestions come only from options shown in help, so a hidden option is never offered as the one
// meant.
QString unknownOption(const QString& name, const QList<QCommandLineOption>& declared)
{
    QStringList known;
    for (const QCommandLineOption& option : declared)
        if (!hidden(option))
            known << option.names();
    return unknownOptionText(name, known);
}

} // namespace

QString dashed(const QString& name)
{
    return dashedName(name);
}

QString parseProblem(const QCommandLineParser& parser, const QStringList& words,
                     const QList<QCommandLineOption>& declared)
{
    // An unknown option is reported before any other problem, and only the first one.
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty())
        return unknownOption(unknown.constFirst(), declared);
    // Otherwise an option that takes a value came last without one, or a switch was given a
    // value with "=".
    for (const QCommandLineOption& option : declared) {
        // Each name of each option is tried in declaration order and the first match wins: words
        // {"--wait"}, where --wait takes a value, end in its spelling and give "--wait needs a
        // value"; "--json=1" for a switch gives "--json takes no value".
        for (const QString& name : option.names()) {
            const QString spelled = dashed(name);
            if (!option.valueName().isEmpty() && !words.isEmpty() && words.constLast() == spelled)
                return spelled + QStringLiteral(" needs a value");
            const auto withValue = [&](const QString& w) { return w.startsWith(spelled + u'='); };
            if (option.valueName().isEmpty() && std::any_of(words.begin(), words.end(), withValue))
                return spelled + QStringLiteral(" takes no value");
        }
    }
    return parser.errorText();
}

CommandParser::CommandParser(const QString& command)
    : m_command(command), m_help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                 QStringLiteral("show this help"))
{
    // Compacted short options make -oFILE and -o FILE the same, and ParseAsOptions lets options
    // follow positional words, as in HOST --json.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    m_parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    m_parser.addOption(m_help);
}

void CommandParser::addPositionalArgument(const QString& name, const QString& description,
                                          const QString& syntax)
{
    m_parser.addPositionalArgument(name, description, syntax);
    m_positionals.append({name, description, syntax.isEmpty() ? name : syntax});
}

void CommandParser::addOption(const QCommandLineOption& option)
{
    // The assert catches a duplicate name only in debug builds; the option is appended either way.
    [[maybe_unused]] const bool added = m_parser.addOption(option);
    Q_ASSERT_X(added, "CommandParser::addOption", "an option name declared twice");
    m_options.append(option);
}

void CommandParser::addRequiredOption(const QCommandLineOption& option)
{
    addOption(option);
    // Only the first name is kept, and usage and doc look the option up by that name.
    m_required << option.names().constFirst();
}

bool CommandParser::parse(const QStringList& words)
{
    // The parser takes the first word for the program's name.
    if (!m_parser.parse(QStringList{QStringLiteral("quorvelctl")} + words)) {
        // The help option is added so that a mistyped --help can be suggested too.
        m_problem = parseProblem(m_parser, words, m_options + QList<QCommandLineOption>{m_help});
        return false;
    }
    // A command that takes no arguments names the first word it did not expect.
    if (m_positionals.isEmpty() && !m_parser.positionalArguments().isEmpty()) {
        m_problem = QStringLiteral("unexpected argument \"%1\"")
                        .arg(m_parser.positionalArguments().constFirst());
        return false;
    }
    m_problem.clear();
    return true;
}

QString CommandParser::usage() const
{
    const QString start = QStringLiteral("usage: quorvelctl ") + m_command;
    QString words;
    for (const Positional& p : m_positionals)
        words += u' ' + p.syntax;
    for (const QCommandLineOption& option : m_options) {
        if (hidden(option))
            continue;
        // Required options print bare and the others in brackets.
        const bool required = m_required.contains(option.names().constFirst());
        QString word = dashed(option.names().constFirst());
        if (!option.valueName().isEmpty())
            word += QChar::Nbsp + option.valueName();
        words += u' ' + (required ? word : u'[' + word + u']');
    }
    // An option and its value stay on one line; the lines after the first start under the
    // first argument.
    const int indent = int(start.size() + 1);
    if (words.isEmpty())
        return start;
    QString text = start + u' ' + wrapText(words.trimmed(), HelpColumns, indent, indent);
    return text.replace(QChar::Nbsp, u' ');
}

QString CommandParser::helpText(const QString& summary) const
{
    QList<std::pair<QString, QString>> arguments;
    for (const Positional& p : m_positionals)
        arguments.append({p.name, p.description});
    QList<std::pair<QString, QString>> options;
    // Options keep their declaration order with -h/--help last; the Arguments section appears only
    // when a positional was declared.
    for (const QCommandLineOption& option : m_options + QList<QCommandLineOption>{m_help})
        if (!hidden(option))
            options.append({optionLabel(optionDoc(option, false)), option.description()});

    QString text = usage() + QStringLiteral("\n\n") + wrapText(summary + u'.') + u'\n';
    if (!arguments.isEmpty())
        text += QStringLiteral("\nArguments:\n") + helpTable(arguments);
    text += QStringLiteral("\nOptions:\n") + helpTable(options);
    return text;
}

CommandDoc CommandParser::doc(const QString& summary) const
{
    // mid(7) drops "usage: ", and simplified folds the wrapped lines and their indent back into
    // one line.
    CommandDoc doc{m_command, summary, usage().mid(7).simplified(), {}, {}};
    for (const Positional& p : m_positionals)
        doc.arguments.append({p.name, p.syntax, p.description});
    for (const QCommandLineOption& option : m_options + QList<QCommandLineOption>{m_help})
        if (!hidden(option))
            doc.options.append(optionDoc(option, m_required.contains(option.names().constFirst())));
    return doc;
}

int Invocation::usageError(const QString& problem) const
{
    err << "quorvelctl " << command.command() << ": " << problem << "\n" << command.usage() << "\n";
    return 2;
}

} // namespace quorvel::cli
