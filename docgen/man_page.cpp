#include "docgen/man_page.h"

namespace quorvel::docgen {
namespace {

// Text as roff prints it: a backslash is written \e, and a dash \- so that option names come
// out as the ASCII hyphen-minus that can be copied into a shell. A line that would start with
// a control character is made plain text.
QString roff(const QString& text)
{
    QString escaped;
    for (const QChar c : text) {
        if (c == u'\\')
            escaped += QStringLiteral("\\e");
        else if (c == u'-')
            escaped += QStringLiteral("\\-");
        else
            escaped += c;
    }
    if (escaped.startsWith(u'.') || escaped.startsWith(u'\''))
        escaped.prepend(QStringLiteral("\\&"));
    return escaped;
}

QString bold(const QString& text)
{
    return QStringLiteral("\\fB") + roff(text) + QStringLiteral("\\fR");
}

QString italic(const QString& text)
{
    return QStringLiteral("\\fI") + roff(text) + QStringLiteral("\\fR");
}

// "-o, --output FILE" with the names in bold and the value in italics.
QString optionTag(const OptionDoc& option)
{
    QStringList names;
    for (const QString& name : option.names)
        names << bold(dashedName(name));
    QString tag = names.join(QStringLiteral(", "));
    if (!option.valueName.isEmpty())
        tag += u' ' + italic(option.valueName);
    return tag;
}

QString sentence(const QString& text)
{
    const QString t = text.trimmed();
    const QString first = t.left(1).toUpper() + t.mid(1);
    return first.endsWith(u'.') ? first : first + u'.';
}

QString options(const QList<OptionDoc>& options)
{
    QString text;
    for (const OptionDoc& option : options) {
        text += QStringLiteral(".TP\n") + optionTag(option) + u'\n' +
                roff(sentence(option.description)) + u'\n';
        if (option.required)
            text += QStringLiteral("This option is required.\n");
    }
    return text;
}

QString command(const QString& program, const CommandDoc& c)
{
    QString text = QStringLiteral(".SS ") + roff(c.name) + u'\n';
    // The usage line, the program and command names in bold; a line break may fall between
    // words, as in the usage line of --help.
    const QString prefix = program + u' ' + c.name;
    const QString rest = c.usage.mid(prefix.size()).trimmed();
    text += QStringLiteral(".PP\n") + bold(prefix) +
            (rest.isEmpty() ? QString() : u' ' + roff(rest)) + u'\n';
    text += QStringLiteral(".PP\n") + roff(sentence(c.summary)) + u'\n';
    if (!c.arguments.isEmpty()) {
        text += QStringLiteral(".PP\nArguments:\n.RS\n");
        for (const ArgumentDoc& a : c.arguments)
            text += QStringLiteral(".TP\n") + italic(a.name) + u'\n' +
                    roff(sentence(a.description)) + u'\n';
        text += QStringLiteral(".RE\n");
    }
    if (!c.options.isEmpty())
        text +=
            QStringLiteral(".PP\nOptions:\n.RS\n") + options(c.options) + QStringLiteral(".RE\n");
    return text;
}

} // namespace

QString manPage(const ProgramDoc& doc, const QString& date, const QString& version)
{
    QString text = QStringLiteral(".TH %1 1 \"%2\" \"%3\" \"User Commands\"\n")
                       .arg(roff(doc.name.toUpper()), date, roff(doc.name + u' ' + version));
    // Words are not hyphenated nor lines justified: option names and file names stay whole.
    text += QStringLiteral(".nh\n.ad l\n");
    text += QStringLiteral(".SH NAME\n") + roff(doc.name) + QStringLiteral(" \\- ") +
            roff(doc.summary) + u'\n';

    text += QStringLiteral(".SH SYNOPSIS\n");
    for (qsizetype i = 0; i < doc.synopsis.size(); ++i)
        text += (i ? QStringLiteral(".br\n") : QString()) + bold(doc.name) + u' ' +
                roff(doc.synopsis.at(i)) + u'\n';

    text += QStringLiteral(".SH DESCRIPTION\n");
    for (qsizetype i = 0; i < doc.description.size(); ++i)
        text += (i ? QStringLiteral(".PP\n") : QString()) + roff(doc.description.at(i)) + u'\n';

    if (!doc.options.isEmpty())
        text += QStringLiteral(".SH OPTIONS\n") + options(doc.options);

    if (!doc.commands.isEmpty()) {
        text += QStringLiteral(".SH COMMANDS\n");
        for (const CommandDoc& c : doc.commands)
            text += command(doc.name, c);
    }

    text += QStringLiteral(".SH EXAMPLES\n");
    for (const ExampleDoc& example : doc.examples)
        text += QStringLiteral(".TP\n") + bold(example.commandLine) + u'\n' +
                roff(example.explanation) + u'\n';

    text += QStringLiteral(".SH \"EXIT STATUS\"\n");
    for (const ExitStatusDoc& status : doc.exitStatus)
        text += QStringLiteral(".TP\n") + bold(QString::number(status.code)) + u'\n' +
                roff(sentence(status.meaning)) + u'\n';

    text += QStringLiteral(".SH \"SEE ALSO\"\n");
    for (qsizetype i = 0; i < doc.seeAlso.size(); ++i) {
        const QString& page = doc.seeAlso.at(i);
        const qsizetype paren = page.indexOf(u'(');
        text += QStringLiteral(".BR ") + roff(page.left(paren)) + u' ' + page.mid(paren) +
                (i + 1 < doc.seeAlso.size() ? QStringLiteral(",\n") : QStringLiteral("\n"));
    }
    return text;
}

} // namespace quorvel::docgen
