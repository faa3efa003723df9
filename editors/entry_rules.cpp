/*
 * Turns box texts into row values and back without touching widgets. The parse helpers read the
 * texts, the readings are rounded halves-to-even, and the results are then masked, clamped or
 * shortened into range. Captions map to bits in both directions, and addresses are split at their
 * dots.
 */
#include "editors/entry_rules.h"

#include "util/number_parse.h"
#include "util/rounding.h"

#include <algorithm>
#include <cmath>

namespace quorvel {
namespace {

double readDecimal(QStringView text)
{
    // A NaN reading counts as 0.
    const double v = parseNumber(text);
    return std::isnan(v) ? 0.0 : v;
}

} // namespace

// Masking the rounded reading keeps its low byte: 300 (12C) gives 44 (2C), and a negative reading
// keeps its two's-complement low byte.
int hexEntryValue(QStringView text)
{
    // The reading is a signed 32-bit integer at most; its low byte is the row value.
    return static_cast<int>(roundHalfEven(parseHexNumber(text)) & 0xFF);
}

// Traced for "1000": the whole text reads 1000, then "000" reads 0, so the result is 0. For "999",
// dropping one character leaves "99", which reads 99.
double decimalEntryValue(QStringView text)
{
    double v = readDecimal(text);
    if (v < 0)
        v = 0;
    // Dropping leading characters one by one always ends: an empty rest reads as 0.
    for (qsizetype n = 0; v > 255; ++n)
        v = n < text.size() ? readDecimal(text.mid(n)) : 0.0;
    // A rest read inside the loop is not tested for a negative sign, so the result is held at 0
    // here.
    return std::max(v, 0.0);
}

int decimalEntryByte(double value)
{
    // Halves go to the even byte, so 2.5 gives 2 and 3.5 gives 4; 255.5 rounds to 256 and the
    // clamp holds it at 255.
    return static_cast<int>(std::clamp<qint64>(roundHalfEven(value), 0, 255));
}

int caretAfterRewrite(int caret, int shift, qsizetype newLength)
{
    // The sum is widened to 64 bits so it cannot overflow. Caret 5 with shift -7 gives 0, and
    // caret 3 with shift 2 in a text of length 4 gives 4.
    const qint64 wanted = static_cast<qint64>(caret) + shift;
    return static_cast<int>(std::clamp<qint64>(wanted, 0, newLength));
}

QString bitCaption(int value, int bit, const BitLetters& letters)
{
    // Value 5 (binary 101) shows the letter for 1 on buttons 0 and 2.
    return (value >> bit) & 1 ? letters.one : letters.zero;
}

QString toggledCaption(const QString& caption, const BitLetters& letters)
{
    return caption == letters.one ? letters.zero : letters.one;
}

int rowValue(const std::array<QString, 8>& captions, const BitLetters& letters)
{
    int value = 0;
    for (int bit = 0; bit < 8; ++bit) {
        // Any caption other than the exact letter for 1, including an empty one, leaves its bit
        // clear.
        if (captions[static_cast<size_t>(bit)] == letters.one)
            value |= 1 << bit;
    }
    return value;
}

RangeVerdict checkRange(double value, double largest)
{
    // A NaN value passes neither test and counts as in range.
    if (value > largest)
        return RangeVerdict::TooLarge;
    if (value < 0)
        return RangeVerdict::TooSmall;
    return RangeVerdict::InRange;
}

int storedValue(double value, int largest)
{
    return static_cast<int>(std::clamp<qint64>(roundHalfEven(value), 0, largest));
}

std::array<QString, 4> dottedParts(const QString& address)
{
    std::array<QString, 4> parts;
    qsizetype start = 0;
    for (size_t i = 0; i < 3; ++i) {
        const qsizetype dot = address.indexOf(u'.', start);
        if (dot < 0) {
            parts[i] = address.mid(start);
            return parts;
        }
        parts[i] = address.mid(start, dot - start);
        start = dot + 1;
    }
    parts[3] = address.mid(start);
    return parts;
}

} // namespace quorvel
