#include "operations/discovery_addresses.h"

#include <QNetworkInterface>

namespace quorvel {

QList<NetworkCard> networkCards()
{
    QList<NetworkCard> cards;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        NetworkCard card;
        card.name = i.name();
        card.up = i.flags().testFlag(QNetworkInterface::IsUp);
        card.running = i.flags().testFlag(QNetworkInterface::IsRunning);
        card.loopback = i.flags().testFlag(QNetworkInterface::IsLoopBack);
        card.canBroadcast = i.flags().testFlag(QNetworkInterface::CanBroadcast);
        for (const QNetworkAddressEntry& entry : i.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol &&
                !entry.broadcast().isNull())
                card.broadcasts << entry.broadcast();
        cards << card;
    }
    return cards;
}

QList<QHostAddress> discoveryAddresses(const QList<NetworkCard>& cards)
{
    QList<QHostAddress> addresses{QHostAddress(QHostAddress::Broadcast)};
    for (const NetworkCard& card : cards) {
        if (!card.up || !card.running || card.loopback || !card.canBroadcast)
            continue;
        for (const QHostAddress& broadcast : card.broadcasts)
            if (broadcast.protocol() == QAbstractSocket::IPv4Protocol &&
                !addresses.contains(broadcast))
                addresses << broadcast;
    }
    return addresses;
}

QList<QHostAddress> discoveryTargets(const LinkEndpoint& endpoint)
{
    if (endpoint.discoverOnEveryCard)
        return discoveryAddresses(networkCards());
    QList<QHostAddress> targets{endpoint.broadcastAddress};
    for (const QHostAddress& a : endpoint.moreDiscoveryAddresses)
        if (!targets.contains(a))
            targets << a;
    return targets;
}

} // namespace quorvel
