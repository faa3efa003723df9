#include "cli/commands.h"

namespace quorvel::cli {

namespace {

const Command Commands[] = {
    {"discover", "Find the modules that answer on the LAN", declareDiscover, runDiscover},
    {"read", "Read the 64 configuration words of one module", declareRead, runRead},
    {"show", "Print the settings a configuration file holds", declareShow, runShow},
    {"help", "Show the commands, or the arguments and options of one", declareHelp, runHelp},
};

} // namespace

std::span<const Command> commands()
{
    return Commands;
}

} // namespace quorvel::cli
