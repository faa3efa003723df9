#pragma once

#include <QString>
#include <QtGlobal>

namespace quorvel {

// The byte fields of a command derived from the texts of the EE ADDRESS and EE DATA registers.
struct CommandFields
{
    bool ok = false;
    quint8 address = 0;
    quint8 dataHigh = 0;
    quint8 dataLow = 0;
    QString error; // why the texts give no command, for the user

    quint16 data() const { return static_cast<quint16>(dataHigh << 8 | dataLow); }
};

// The address is the number in the address text rounded half to even and must lie in 0..255.
// The data word is the number in the data text rounded the same way and must lie in 0..65535;
// both bytes come from that rounded word, so no field is ever clipped.
CommandFields commandFields(const QString& addressText, const QString& dataText);
CommandFields addressField(const QString& addressText);

} // namespace quorvel
