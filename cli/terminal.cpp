/*
 * Answers from standard error and TERM whether to draw progress bars and show lines about each
 * module's end.
 */
#include "cli/terminal.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace quorvel::cli {

bool errorsOnTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

bool progressTerminal()
{
    const char* term = std::getenv("TERM");
    // An unset or empty TERM counts like dumb.
    return errorsOnTerminal() && term && *term && std::strcmp(term, "dumb") != 0;
}

} // namespace quorvel::cli
