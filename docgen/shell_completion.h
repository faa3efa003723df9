#pragma once

#include "util/command_line_doc.h"

namespace quorvel::docgen {

// A bash completion script for the program: its commands, the options of each, and file or
// folder names where an option or argument takes a FILE or DIR (only .cfg files and folders
// for FILE.cfg; after "@", as in --hosts @FILE, file names too). It needs nothing from the
// bash-completion package beyond being loaded.
QString bashCompletion(const ProgramDoc& doc);

} // namespace quorvel::docgen
