#pragma once

#include "image/config_image.h"

#include <QList>
#include <QStringView>

#include <array>
#include <optional>

namespace quorvel {

// The six octets of a MAC address, first octet first.
using MacOctets = std::array<quint8, 6>;

// A MAC box's text as an octet: read as hexadecimal digits (as if "&H" stood in front: blanks
// skipped, digits of either case up to the first other character; no digit reads 0). A text
// that reads outside 0..255 (three or more significant digits, or four from 8000 up, which
// read as negative) is no octet.
std::optional<quint8> macOctetFromText(QStringView text);

// What MAC programming puts into the image: the controller configuration 192, 0, 112, 0 in
// bytes 0..3 and the MAC in bytes 4..9. Nothing else changes.
void setMacProgramBytes(ConfigImage& image, const MacOctets& mac);

// The words MAC programming writes: 0 to 10 (bytes 0 to 21).
QList<int> macProgramWords();
// The words a settings write writes: 5 to 62 (bytes 10 to 125).
QList<int> settingsWords();

} // namespace quorvel
