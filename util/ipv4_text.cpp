/*
 * Parses an IPv4 address strictly. The text is split at dots, each part must be a plain decimal
 * octet, and the octets are shifted into one 32-bit number in order, with the first octet highest.
 */
#include "util/ipv4_text.h"

namespace quorvel {

namespace {

// One octet: 1 to 3 decimal digits, no leading zero unless it is "0", at most 255.
std::optional<quint32> parseOctet(QStringView part)
{
    if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.front() == u'0'))
        return std::nullopt;
    quint32 value = 0;
    for (const QChar c : part) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + static_cast<quint32>(c.unicode() - u'0');
    }
    if (value > 255)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<QHostAddress> parseDottedQuad(QStringView text)
{
    quint32 address = 0;
    int octets = 0;
    for (const QStringView part : text.split(u'.')) {
        const std::optional<quint32> octet = parseOctet(part);
        // Counting inside the test stops at a fifth part; an empty part, as in "1..2.3" or after a
        // trailing dot, fails in parseOctet.
        if (!octet || ++octets > 4)
            return std::nullopt;
        address = (address << 8) | *octet;
    }
    if (octets != 4)
        return std::nullopt;
    return QHostAddress(address);
}

} // namespace quorvel
