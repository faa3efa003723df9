#pragma once

#include <QHostAddress>
#include <QStringView>

#include <optional>

namespace quorvel {

// An IPv4 address written as four decimal octets 0..255 ("192.168.1.20"), nothing else: no
// leading zeros (which the old parsers read as octal, sending "127.0.7.010" to 127.0.7.8), no
// hex, no short forms ("127.1", "1.2.3"), no single number, no blanks. A user who types an
// address means exactly the four numbers they see.
std::optional<QHostAddress> parseDottedQuad(QStringView text);

} // namespace quorvel
