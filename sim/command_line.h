#pragma once

#include "sim/simulator_options.h"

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

QString usageText();

} // namespace quorvel::sim
