/*
 * Holds the fixed table of every quorvelctl subcommand. Each entry pairs a name and a one-line
 * summary with the functions that declare its arguments and run it. commands() hands the table out
 * in the order the command list prints it.
 */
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
    {"mac-pool", "Make a pool of MAC addresses for new modules, or show what it handed out",
     declareMacPool, runMacPool},
    {"commission",
     "Give each new module a MAC from a pool and the golden settings, verify, reset, record it",
     declareCommission, runCommission},
    {"show", "Print the settings a configuration file holds", declareShow, runShow},
    {"get", "Print settings by name, from a module or a configuration file", declareGet, runGet},
    {"set", "Change settings by name in a module (only the words that change) or a file",
     declareSet, runSet},
    {"diff", "List the settings that differ between two modules or files (exit 1 if any)",
     declareDiff, runDiff},
    {"verify", "Check that a module holds a configuration file's settings (exit 1 if not)",
     declareVerify, runVerify},
    {"help", "Show the commands, or the arguments and options of one", declareHelp, runHelp},
};

} // namespace

// The span views a static array, so it stays valid for the whole program. It holds 14 entries, and
// no name appears twice.
std::span<const Command> commands()
{
    return Commands;
}

} // namespace quorvel::cli
