/*
 * Formats one discovery reply as a module list line, from the sender's address, the reply's MAC
 * octets and its version numbers.
 */
#include "operations/module_list_entry.h"

#include "util/text_forms.h"

#include <QStringList>

namespace quorvel {

QString moduleListEntry(const datagrams::DiscoveryReply& reply, const QHostAddress& sender)
{
    QStringList mac;
    for (quint8 b : reply.mac)
        mac << plainHex(b);
    return QStringLiteral("%1  MAC %2 V%3.%4")
        .arg(sender.toString(), mac.join(u':'), plainDecimal(reply.versionMajor),
             plainDecimal(reply.versionMinor));
}

} // namespace quorvel
