#pragma once

#include <QtGlobal>

namespace quorvel {

// Nearest integer, a value exactly halfway going to the even neighbour (2.5 gives 2, 3.5
// gives 4). Values beyond the range of qint64 are held at its ends; NaN gives 0.
qint64 roundHalfEven(double value);

} // namespace quorvel
