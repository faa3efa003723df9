#include "util/number_parse.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace quorvel {
namespace {

bool isIgnored(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

std::string compact(QStringView text)
{
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (QChar c : text) {
        if (isIgnored(c))
            continue;
        // Anything outside ASCII ends every number form, so it may stand as a stop mark.
        out.push_back(c.unicode() < 128 ? static_cast<char>(c.unicode()) : '\x01');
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
double radixValue(const std::string& s, size_t pos, int radix, size_t wordDigits)
{
    quint32 value = 0;
    size_t count = 0;
    for (; pos < s.size() && digitValue(s[pos]) < radix; ++pos, ++count)
        value = value * static_cast<quint32>(radix) + static_cast<quint32>(digitValue(s[pos]));
    if (count <= wordDigits && value <= 0xFFFF)
        return static_cast<qint16>(static_cast<quint16>(value));
    return static_cast<qint32>(value);
}

bool isDigit(const std::string& s, size_t i)
{
    return i < s.size() && s[i] >= '0' && s[i] <= '9';
}

double decimalValue(const std::string& s)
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
    std::string number = s.substr(0, i);
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        if (isDigit(s, j)) {
            while (isDigit(s, j))
                ++j;
            number += 'e';
            number += s.substr(i + 1, j - i - 1);
        }
    }
    const char* first = number.data();
    const char* last = number.data() + number.size();
    const bool negative = *first == '-';
    if (*first == '+' || negative)
        ++first;
    double value = 0.0;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large gives infinity, too small gives zero; which one the exponent tells.
        const auto e = number.find('e');
        const bool tiny = e != std::string::npos && e + 1 < number.size() && number[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -value : value;
}

} // namespace

double parseNumber(QStringView text)
{
    const std::string s = compact(text);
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
    const std::string s = "&H" + compact(text);
    return radixValue(s, 2, 16, 4);
}

} // namespace quorvel
