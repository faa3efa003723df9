/*
 * Implements help. With no word it prints the command list, and with one word it prints that
 * command's help. An unknown name is handed to unknownCommand, and more than one word is a usage
 * error.
 */
#include "cli/command_line.h"

#include <QTextStream>

namespace quorvel::cli {

void declareHelp(CommandParser& parser)
{
    parser.addPositionalArgument(QStringLiteral("COMMAND"),
                                 QStringLiteral("the command to show; without it, the list"),
                                 QStringLiteral("[COMMAND]"));
}

int runHelp(const Invocation& invocation)
{
    const QStringList words = invocation.options().positionalArguments();
    if (words.size() > 1)
        return invocation.usageError(QStringLiteral("give at most one COMMAND"));
    if (words.isEmpty()) {
        invocation.out << commandListText();
        return 0;
    }
    const Command* command = findCommand(words.constFirst());
    if (!command)
        return unknownCommand(words.constFirst(), invocation.err);
    invocation.out << commandHelpText(*command);
    return 0;
}

} // namespace quorvel::cli
