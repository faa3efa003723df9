/*
 * Turns the texts of the EE ADDRESS and EE DATA boxes into a command's address byte and two data
 * bytes, and gives a message instead of clipping a number that is out of range. commandFields
 * checks the address through addressField first, so an address error is reported before any data
 * error.
 */
#include "app/command_fields.h"

#include "util/number_parse.h"
#include "util/rounding.h"
#include "util/text_forms.h"

namespace quorvel {

CommandFields addressField(const QString& addressText)
{
    CommandFields f;
    const qint64 address = roundHalfEven(parseNumber(addressText));
    if (address < 0 || address > 255) {
        f.error =
            QStringLiteral("The EEPROM word address %1 is outside 0 to 255; no command was sent.")
                .arg(plainDecimal(parseNumber(addressText)));
        return f;
    }
    f.ok = true;
    f.address = static_cast<quint8>(address);
    return f;
}

CommandFields commandFields(const QString& addressText, const QString& dataText)
{
    CommandFields f = addressField(addressText);
    if (!f.ok)
        return f;
    const double value = parseNumber(dataText);
    const qint64 word = roundHalfEven(value);
    if (word < 0 || word > 65535) {
        f.ok = false;
        f.error =
            QStringLiteral("The EEPROM data word %1 is outside 0 to 65535; no command was sent.")
                .arg(plainDecimal(value));
        return f;
    }
    // The bytes are split from the one rounded word: for example, 4660 gives dataHigh 18 (4660 /
    // 256) and dataLow 52 (4660 - 18 * 256).
    f.dataHigh = static_cast<quint8>(word / 256);
    f.dataLow = static_cast<quint8>(word % 256);
    return f;
}

} // namespace quorvel
