#include "cli/command_line.h"

#include "cli/job_wait.h"
#include "util/help_text.h"

#include <QCommandLineParser>
#include <QTextStream>

namespace quorvel::cli {
namespace {

const char* const ListHint = "\"quorvelctl --help\" lists the commands.";

} // namespace

const Command* findCommand(const QString& name)
{
    for (const Command& command : commands())
        if (name == QLatin1String(command.name))
            return &command;
    return nullptr;
}

QString commandListText()
{
    QList<std::pair<QString, QString>> rows;
    for (const Command& command : commands())
        rows.append({QString::fromLatin1(command.name), QString::fromLatin1(command.summary)});
    return QStringLiteral("usage: quorvelctl COMMAND [ARGUMENTS] [OPTIONS]\n"
                          "       quorvelctl -h | --help | -v | --version\n"
                          "\n"
                          "Commands:\n") +
           helpTable(rows) + u'\n' +
           wrapText(QStringLiteral("\"quorvelctl COMMAND --help\" or \"quorvelctl help COMMAND\" "
                                   "shows what COMMAND takes; \"man quorvelctl\" has examples.\n"
                                   "Exit codes: 0 success, 1 the module operation failed, 2 bad "
                                   "usage or input, 128 + N stopped by signal N (130 Ctrl+C, 143 SIGTERM, 129 "
                                   "SIGHUP).")) +
           u'\n';
}

QString commandHelpText(const Command& command)
{
    CommandParser parser(QString::fromLatin1(command.name));
    command.declare(parser);
    return parser.helpText(QString::fromLatin1(command.summary));
}

int unknownCommand(const QString& name, QTextStream& err)
{
    QStringList names;
    for (const Command& command : commands())
        names << QString::fromLatin1(command.name);
    const QString meant = nearestName(name, names);
    err << "quorvelctl: unknown command \"" << name << "\"";
    // A near miss is answered by the one name meant; anything else by the whole list.
    if (!meant.isEmpty()) {
        err << "; did you mean \"" << meant << "\"?\n" << ListHint << "\n";
        return 2;
    }
    err << "\n" << commandListText();
    return 2;
}

int runCommand(const Command& command, const QStringList& words, QTextStream& out, QTextStream& err)
{
    CommandParser parser(QString::fromLatin1(command.name));
    command.declare(parser);
    const Invocation invocation{parser, out, err};
    // Words that do not fit are refused even beside --help, as a typo would be without it.
    if (!parser.parse(words))
        return invocation.usageError(parser.problem());
    if (parser.helpRequested()) {
        out << parser.helpText(QString::fromLatin1(command.summary));
        return 0;
    }
    return command.run(invocation);
}

int runCommandLine(const QStringList& arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);

    // Only the options before the command are quorvelctl's own; the command's name and every
    // word after it are left to the command.
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("show the commands"));
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("show the version"));
    parser.addOption(help);
    parser.addOption(version);
    if (!parser.parse(arguments)) {
        const QString problem = parseProblem(parser, arguments.mid(1), {help, version});
        err << "quorvelctl: " << problem << "\n";
        // A near miss names what was meant; the list would only bury it.
        if (problem.contains(QStringLiteral("did you mean")))
            err << ListHint << "\n";
        else
            err << commandListText();
        return 2;
    }
    const QStringList words = parser.positionalArguments();
    const Command* helpCommand = findCommand(QStringLiteral("help"));
    // "quorvelctl --help read" is "quorvelctl help read"; what follows the name is not looked at.
    if (parser.isSet(help))
        return runCommand(*helpCommand, words.mid(0, 1), out, err);
    if (parser.isSet(version)) {
        out << "quorvelctl " QUORVEL_VERSION "\n";
        return 0;
    }
    // Nothing asked, nothing done: the list goes where errors go, as with other command suites.
    if (words.isEmpty()) {
        err << commandListText();
        return 2;
    }
    const Command* command = findCommand(words.constFirst());
    if (!command)
        return unknownCommand(words.constFirst(), err);
    const int exitCode = runCommand(*command, words.mid(1), out, err);
    // A command stopped by a signal has said what it left behind; its exit code tells the
    // signal, as a shell expects of a program the signal ended.
    if (const int signal = stopSignal())
        return 128 + signal;
    return exitCode;
}

} // namespace quorvel::cli
