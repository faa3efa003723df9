#include "cli/command_parser.h"

#include <QTextStream>

#include <algorithm>

namespace quorvel::cli {
namespace {

QString label(const QCommandLineOption& option)
{
    QStringList names;
    for (const QString& name : option.names())
        names << dashed(name);
    QString text = names.join(QStringLiteral(", "));
    if (!option.valueName().isEmpty())
        text += u' ' + option.valueName();
    return text;
}

} // namespace

QString dashed(const QString& name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

QString parseProblem(const QCommandLineParser& parser, const QStringList& words,
                     const QList<QCommandLineOption>& declared)
{
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty())
        return QStringLiteral("unknown option ") + dashed(unknown.constFirst());
    // Otherwise an option that takes a value came last without one, or a switch was given a
    // value with "=".
    for (const QCommandLineOption& option : declared) {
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
    [[maybe_unused]] const bool added = m_parser.addOption(option);
    Q_ASSERT_X(added, "CommandParser::addOption", "an option name declared twice");
    m_options.append(option);
}

bool CommandParser::parse(const QStringList& words)
{
    // The parser takes the first word for the program's name.
    if (m_parser.parse(QStringList{QStringLiteral("quorvelctl")} + words)) {
        m_problem.clear();
        return true;
    }
    m_problem = parseProblem(m_parser, words, m_options + QList<QCommandLineOption>{m_help});
    return false;
}

QString CommandParser::usage() const
{
    QString text = QStringLiteral("usage: quorvelctl ") + m_command;
    for (const Positional& p : m_positionals)
        text += u' ' + p.syntax;
    for (const QCommandLineOption& option : m_options) {
        if (option.flags().testFlag(QCommandLineOption::HiddenFromHelp))
            continue;
        text += QStringLiteral(" [") + dashed(option.names().constFirst());
        if (!option.valueName().isEmpty())
            text += u' ' + option.valueName();
        text += u']';
    }
    return text;
}

QString CommandParser::helpText(const QString& summary) const
{
    QList<QCommandLineOption> shown;
    for (const QCommandLineOption& option : m_options)
        if (!option.flags().testFlag(QCommandLineOption::HiddenFromHelp))
            shown << option;
    shown << m_help;

    qsizetype width = 0;
    for (const Positional& p : m_positionals)
        width = std::max(width, p.name.size());
    for (const QCommandLineOption& option : shown)
        width = std::max(width, label(option).size());
    const auto line = [&](const QString& left, const QString& right) {
        return QStringLiteral("  ") + left.leftJustified(width + 2) + right + u'\n';
    };

    QString text = usage() + QStringLiteral("\n\n") + summary + QStringLiteral(".\n");
    if (!m_positionals.isEmpty()) {
        text += QStringLiteral("\nArguments:\n");
        for (const Positional& p : m_positionals)
            text += line(p.name, p.description);
    }
    text += QStringLiteral("\nOptions:\n");
    for (const QCommandLineOption& option : shown)
        text += line(label(option), option.description());
    return text;
}

int Invocation::usageError(const QString& problem) const
{
    err << "quorvelctl " << command.command() << ": " << problem << "\n" << command.usage() << "\n";
    return 2;
}

} // namespace quorvel::cli
