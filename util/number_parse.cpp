#include "util/number_parse.h"

#include <QVarLengthArray>

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace quorvel {
namespace {

bool isIgnored(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

// The text without the characters that are ignored, as ASCII; short texts (all that boxes and
// registers hold) stay on the stack.
using Compact = QVarLengthArray<char, 64>;

Compact compact(QStringView text)
{
    Compact out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (isIgnored(c))
            continue;
        // Anything outside ASCII ends every number form, so it may stand as a stop mark.
        out.append(c.unicode() < 128 ? static_cast<char>(c.unicode()) : '\x01');
    }
    return out;
}

int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}

// Digits after "&H" or "&O". Short runs are 16-bit words and long runs 32-bit longs, both
// signed; digits beyond what 32 bits hold keep only their low 32 bits.
double radixValue(std::string_view s, size_t pos, int radix, size_t wordDigits)
{
    quint32 value = 0;
    size_t count = 0;
    for (; pos < s.size() && digitValue(s[pos]) < radix; ++pos, ++count)
        value = value * static_cast<quint32>(radix) + static_cast<quint32>(digitValue(s[pos]));
    if (count <= wordDigits && value <= 0xFFFF)
        return static_cast<qint16>(static_cast<quint16>(value));
    return static_cast<qint32>(value);
}

bool isDigit(std::string_view s, size_t i)
{
    return i < s.size() && s[i] >= '0' && s[i] <= '9';
}

// Roughly the power of ten of a number too large or too small for a double: above 0 it is too
// large, otherwise too small.
long decimalMagnitude(std::string_view mantissa, long exponent)
{
    size_t i = 0;
    if (i < mantissa.size() && (mantissa[i] == '+' || mantissa[i] == '-'))
        ++i;
    while (i < mantissa.size() && mantissa[i] == '0')
        ++i;
    long integerDigits = 0;
    while (isDigit(mantissa, i)) {
        ++integerDigits;
        ++i;
    }
    if (integerDigits > 0)
        return integerDigits + exponent;
    long leadingZeros = 0;
    if (i < mantissa.size() && mantissa[i] == '.') {
        ++i;
        while (i < mantissa.size() && mantissa[i] == '0') {
            ++leadingZeros;
            ++i;
        }
    }
    return exponent - leadingZeros;
}

double decimalValue(std::string_view s)
{
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    size_t digits = 0;
    while (isDigit(s, i)) {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (isDigit(s, i)) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0.0;
    const size_t mantissaEnd = i;
    long exponent = 0;
    QVarLengthArray<char, 64> number;
    number.append(s.data(), static_cast<qsizetype>(mantissaEnd));
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        if (isDigit(s, j)) {
            const bool negativeExponent = s[i + 1] == '-';
            while (isDigit(s, j)) {
                exponent = std::min(exponent * 10 + (s[j] - '0'), 1000000L);
                ++j;
            }
            if (negativeExponent)
                exponent = -exponent;
            // "D" is an exponent mark too; the standard reader knows only "e".
            number.append('e');
            number.append(s.data() + i + 1, static_cast<qsizetype>(j - i - 1));
        }
    }
    const char* first = number.data();
    const char* last = number.data() + number.size();
    const bool negative = *first == '-';
    if (*first == '+' || negative)
        ++first;
    double value = 0.0;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
        value = decimalMagnitude(s.substr(0, mantissaEnd), exponent) > 0
                    ? std::numeric_limits<double>::infinity()
                    : 0.0;
    return negative ? -value : value;
}

} // namespace

double parseNumber(QStringView text)
{
    const Compact buffer = compact(text);
    const std::string_view s(buffer.data(), static_cast<size_t>(buffer.size()));
    if (s.size() >= 2 && s[0] == '&') {
        if (s[1] == 'h' || s[1] == 'H')
            return radixValue(s, 2, 16, 4);
        if (s[1] == 'o' || s[1] == 'O')
            return radixValue(s, 2, 8, 6);
    }
    return decimalValue(s);
}

double parseHexNumber(QStringView text)
{
    const Compact buffer = compact(text);
    const std::string_view s(buffer.data(), static_cast<size_t>(buffer.size()));
    return radixValue(s, 0, 16, 4);
}

} // namespace quorvel
