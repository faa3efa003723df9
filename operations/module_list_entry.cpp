#include "operations/module_list_entry.h"

#include "util/text_forms.h"

#include <QHostAddress>
#include <QStringList>

namespace quorvel {

QString moduleListEntry(const datagrams::DiscoveryReply& reply, const QString& sender)
{
    QStringList mac;
    for (quint8 b : reply.mac)
        mac << plainHex(b);
    return QStringLiteral("%1  MAC %2 V%3.%4")
        .arg(sender, mac.join(u':'), plainDecimal(reply.versionMajor),
             plainDecimal(reply.versionMinor));
}

QString entryAddress(const QString& entryText)
{
    if (entryText.size() < MinimumEntryLength)
        return {};
    const qsizetype blank = entryText.indexOf(u' ');
    if (blank <= 0)
        return {};
    const QString address = entryText.left(blank);
    QHostAddress parsed;
    if (!parsed.setAddress(address) || parsed.protocol() != QAbstractSocket::IPv4Protocol)
        return {};
    return address + u' ';
}

} // namespace quorvel
