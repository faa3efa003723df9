#pragma once

#include "util/command_line_doc.h"

namespace quorvel::cli {

// What the manual page and the shell completion say about quorvelctl: its own options, and
// every command of the command table with the arguments and options it declares.
ProgramDoc quorvelctlDoc();

} // namespace quorvel::cli
