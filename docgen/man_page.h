#pragma once

#include "util/command_line_doc.h"

namespace quorvel::docgen {

// The program's manual page in section 1, as man(7) source: NAME, SYNOPSIS, DESCRIPTION,
// OPTIONS, COMMANDS (one subsection each), EXAMPLES, EXIT STATUS and SEE ALSO. `date` and
// `version` go into the title line.
QString manPage(const ProgramDoc& doc, const QString& date, const QString& version);

} // namespace quorvel::docgen
