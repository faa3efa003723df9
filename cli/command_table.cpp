#include "cli/commands.h"

namespace quorvel::cli {

namespace {

// The summaries fit the command list's 80 columns, one line each: at most 65 characters.
const Command Commands[] = {
    {"discover", "Find the modules that answer on the LAN", declareDiscover, runDiscover},
    {"read", "Read the 64 configuration words of one module", declareRead, runRead},
    {"write", "Write a file's settings to one module or many, each word verified", declareWrite,
     runWrite},
    {"backup", "Back up every module that answers: its MAC.cfg and MAC.img", declareBackup,
     runBackup},
    {"program-mac", "Give a module that has the default MAC address one of its own",
     declareProgramMac, runProgramMac},
    {"reboot", "Reset a module so that its new settings take effect", declareReboot, runReboot},
    {"show", "Print the settings a configuration file holds", declareShow, runShow},
    {"help", "Show the commands, or the arguments and options of one", declareHelp, runHelp},
};

} // namespace

std::span<const Command> commands()
{
    return Commands;
}

} // namespace quorvel::cli
