#pragma once

#include <QStringView>

namespace quorvel {

// Reads the number a text begins with, the way every box, register and file line of the
// utility is read: blanks, tabs and line feeds are ignored wherever they stand; the longest
// leading part that forms a decimal number (sign, digits, point, exponent) is taken; "&H" and
// "&O" introduce hexadecimal and octal digits, up to four hex digits (six octal ones) giving a
// signed 16-bit value and longer runs a signed 32-bit one. A text without a number reads as 0.
// A decimal number beyond the range of a double reads as an infinity of its sign.
double parseNumber(QStringView text);

// The same rule applied to "&H" followed by the text: its leading hexadecimal digits.
double parseHexNumber(QStringView text);

} // namespace quorvel
