#pragma once

#include "image/image_layout.h"

#include <QStringView>

#include <optional>

namespace quorvel {

// A MAC box's text as an octet: read as hexadecimal digits (as if "&H" stood in front: blanks
// skipped, digits of either case up to the first other character; no digit reads 0). A text
// that reads outside 0..255 (three or more significant digits, or four from 8000 up, which
// read as negative) is no octet.
std::optional<quint8> macOctetFromText(QStringView text);

} // namespace quorvel
