#pragma once

#include "sim/simulator_options.h"
#include "util/command_line_doc.h"

#include <QString>
#include <QStringList>

namespace quorvel::sim {

struct CommandLine
{
    SimulatorOptions options;
    bool help = false;
    bool version = false;
    QString error; // empty when the arguments were good
};

// Reads quorvel-sim's arguments (the first one is the program). Without --port the modules
// listen on the module port 2424. Checks the values as start() would, so a bad run stops here
// with a message instead of half-starting.
CommandLine parseCommandLine(const QStringList& arguments);

// The options, for the help, the manual page and the shell completion.
QList<OptionDoc> simulatorOptions();
QString usageText();
// The line after a usage error: the usage and where the options are listed.
QString usageHint();
// What the manual page says about quorvel-sim.
ProgramDoc simulatorDoc();

} // namespace quorvel::sim
