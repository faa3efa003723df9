#pragma once

#include <QString>

namespace quorvel {

// Two uppercase hexadecimal digits of a byte, with a leading zero (5 gives "05").
// Only the low eight bits of the value are shown.
QString twoDigitHex(qint64 value);

// Uppercase hexadecimal digits without leading zeros (10 gives "A", 0 gives "0").
QString plainHex(quint64 value);

// Decimal digits without a leading blank; a fraction keeps its fraction (12.5 gives "12.5").
QString plainDecimal(double value);

// One blank followed by the plain decimal form (255 gives " 255"). A negative number has its
// sign where the blank would stand.
QString blankDecimal(double value);

} // namespace quorvel
