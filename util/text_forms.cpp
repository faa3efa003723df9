/*
 * Formats numbers as text: hexadecimal forms are upper-cased, and the decimal forms print whole
 * values as integers and others with 15 significant digits.
 */
#include "util/text_forms.h"

#include <cmath>

namespace quorvel {

QString twoDigitHex(qint64 value)
{
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

QString plainHex(quint64 value)
{
    return QString::number(value, 16).toUpper();
}

QString plainDecimal(double value)
{
    // Whole values under 1e15 print without an exponent, so 255.0 gives "255"; larger or
    // fractional values fall through to the 'g' form, so 1e20 gives "1E+20".
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    return QString::number(value, 'g', 15).toUpper();
}

QString blankDecimal(double value)
{
    const QString digits = plainDecimal(value);
    return digits.startsWith(u'-') ? digits : QLatin1Char(' ') + digits;
}

} // namespace quorvel
