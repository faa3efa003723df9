#pragma once

namespace quorvel::cli {

// Standard error is a terminal that redraws a line in place: not a pipe or file, and not
// TERM=dumb (or no TERM at all), which takes neither escapes nor carriage returns to mean it.
// Progress bars are drawn only there.
bool progressTerminal();

// Standard error is a terminal of any kind: lines about each module's end are worth showing.
bool errorsOnTerminal();

} // namespace quorvel::cli
