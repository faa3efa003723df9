#pragma once

#include "app/main_window.h"
#include "util/command_line_doc.h"

#include <QString>
#include <QStringList>

namespace quorvel {

// What the utility's command line asks for:
//   quorvel-utility [--broadcast ADDR] [--port N]
struct CommandLine
{
    enum class Action { Run, ShowHelp, ShowVersion, Fail };
    Action action = Action::Run;
    MainFormOptions options;
    QString text; // the help or version text, or why the command line is wrong
};

// The arguments include the program name first, as QCoreApplication::arguments() gives them.
CommandLine parseCommandLine(const QStringList& arguments);

// The options, for the help, the manual page and the shell completion.
QList<OptionDoc> utilityOptions();
// What the manual page says about quorvel-utility.
ProgramDoc utilityDoc();

} // namespace quorvel
