#pragma once

#include "cli/commands.h"

#include <QStringList>

class QTextStream;

namespace quorvel::cli {

// Runs quorvelctl on its arguments (the first is the program) and returns the exit code.
int runCommandLine(const QStringList& arguments);

// Runs one subcommand on the words after its name: a usage error or its help first.
int runCommand(const Command& command, const QStringList& words, QTextStream& out,
               QTextStream& err);

const Command* findCommand(const QString& name);
// The list of subcommands, one line each, with how to get more.
QString commandListText();
QString commandHelpText(const Command& command);
// Says the command is unknown, then shows the list. Returns 2.
int unknownCommand(const QString& name, QTextStream& err);

} // namespace quorvel::cli
