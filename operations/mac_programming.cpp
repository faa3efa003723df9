/*
 * Turns a MAC box's text into one octet, refusing values that are not whole numbers from 0 to 255.
 */
#include "operations/mac_programming.h"

#include "util/number_parse.h"

#include <cmath>

namespace quorvel {

std::optional<quint8> macOctetFromText(QStringView text)
{
    const double value = parseHexNumber(text);
    // The negated test also refuses NaN, and the floor test refuses fractions.
    if (!(value >= 0 && value <= 255) || value != std::floor(value))
        return std::nullopt;
    return static_cast<quint8>(value);
}

} // namespace quorvel
