#pragma once

#include "util/command_line_doc.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

class QTextStream;

namespace quorvel::cli {

// One subcommand's arguments and options, declared on a QCommandLineParser. It keeps a note of
// what was declared (the parser cannot list it), so the usage line and the help are written
// from the very declarations that parse. Every subcommand also takes -h/--help.
//
// Single-dash words are compacted short options (-h, -o FILE, -oFILE); a long name always
// takes two dashes, so "-json" is refused rather than read as --json. A value is the next
// word whatever it starts with; "--" ends the options.
class CommandParser
{
public:
    explicit CommandParser(const QString& command);

    // The same calls as on QCommandLineParser, in the order the usage line shows them.
    void addPositionalArgument(const QString& name, const QString& description,
                               const QString& syntax = QString());
    void addOption(const QCommandLineOption& option);
    // An option the command cannot do without: the usage line shows it without brackets. The
    // command's run function still says so when it is missing (help needs none of it).
    void addRequiredOption(const QCommandLineOption& option);

    // The words after the subcommand's name. On false, problem() says what was wrong.
    bool parse(const QStringList& words);
    QString problem() const { return m_problem; }
    bool helpRequested() const { return m_parser.isSet(m_help); }
    const QCommandLineParser& parser() const { return m_parser; }

    QString command() const { return m_command; }
    // "usage: quorvelctl read HOST [--port N] ...", wrapped at 80 columns, no final newline.
    QString usage() const;
    QString helpText(const QString& summary) const;
    // What was declared, for the manual page and the shell completion.
    CommandDoc doc(const QString& summary) const;

private:
    struct Positional
    {
        QString name;
        QString description;
        QString syntax;
    };

    QString m_command;
    QCommandLineParser m_parser;
    QCommandLineOption m_help;
    QList<QCommandLineOption> m_options;
    QStringList m_required; // first names of the required options
    QList<Positional> m_positionals;
    QString m_problem;
};

// "-o" or "--port": how an option's name is written on the command line.
QString dashed(const QString& name);

// After a failed parse: one line saying what was wrong, in the words of quorvelctl's own
// messages ("unknown option --fast", "--wait needs a value"), with the option that was
// probably meant ("unknown option --jsno; did you mean --json?").
QString parseProblem(const QCommandLineParser& parser, const QStringList& words,
                     const QList<QCommandLineOption>& declared);

// What a subcommand's run function gets: its parsed words, and where to print.
struct Invocation
{
    const CommandParser& command;
    QTextStream& out;
    QTextStream& err;

    const QCommandLineParser& options() const { return command.parser(); }
    // A command line of the wrong shape: says what was wrong and shows the usage. Returns 2.
    int usageError(const QString& problem) const;
};

} // namespace quorvel::cli
