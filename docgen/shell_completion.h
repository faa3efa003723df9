#pragma once

#include "util/command_line_doc.h"

namespace quorvel::docgen {

// A bash completion script for the program: its commands, the options of each, and file or
// folder names where an option or argument takes a FILE or DIR (only .cfg files and folders
// for FILE.cfg; after "@", as in --hosts @FILE, file names too). An option whose value is
// named for many of the first argument (--hosts HOSTS beside HOST) counts as that argument, so
// "write --hosts LIST FILE.cfg" completes FILE.cfg. It needs nothing from the
// bash-completion package beyond being loaded.
QString bashCompletion(const ProgramDoc& doc);

} // namespace quorvel::docgen
