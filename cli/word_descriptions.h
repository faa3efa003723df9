#pragma once

#include <QString>

namespace quorvel::cli {

// What word n of the image holds, for people reading a dump.
QString wordDescription(int word);

} // namespace quorvel::cli
