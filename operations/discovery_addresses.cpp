/*
 * Works out which IPv4 addresses discovery requests go to, either from the machine's network cards
 * or from an endpoint's configured addresses. It also decides whether an address given for a
 * single-module command would reach many modules. networkCards takes a snapshot of
 * QNetworkInterface flags and broadcast addresses. discoveryAddresses and notOneModule take such a
 * snapshot as input, so they also work with a list built by hand.
 */
#include "operations/discovery_addresses.h"

#include <QCoreApplication>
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
        // Entries with no broadcast address, and every non-IPv4 entry, are skipped.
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
    // The limited broadcast is always first, even when no card qualifies.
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
    // The endpoint's broadcast address comes first, then its extra addresses, with duplicates
    // dropped; card state is not consulted.
    QList<QHostAddress> targets{endpoint.broadcastAddress};
    for (const QHostAddress& a : endpoint.moreDiscoveryAddresses)
        if (!targets.contains(a))
            targets << a;
    return targets;
}

QString notOneModule(const QHostAddress& address, const QList<NetworkCard>& cards)
{
    const auto tr = [](const char* text) {
        return QCoreApplication::translate("quorvel::DiscoveryAddresses", text);
    };
    bool ok = false;
    // ok is false for IPv6 and null addresses.
    const quint32 ip = address.toIPv4Address(&ok);
    if (!ok)
        return tr("it is not an IPv4 address");
    if (ip == 0)
        return tr("it stands for any address, never for one module");
    if (address.isMulticast())
        return tr("it is a multicast address, which any number of modules may hear");
    if (address == QHostAddress(QHostAddress::Broadcast))
        return tr("it is the broadcast address, which every module on the LAN hears");
    // The loopback card lists no broadcast address, yet the system delivers to 127.255.255.255
    // as one (the simulator's modules all hear it).
    if (ip == 0x7FFFFFFFu)
        return tr("it is the broadcast address of the loopback network, which every module "
                  "there hears");
    // Cards are checked whether or not they are up, so an address that is a subnet broadcast is
    // refused even on a card that is down.
    for (const NetworkCard& card : cards)
        if (card.broadcasts.contains(address))
            return tr("it is the broadcast address of network card %1, which every module on "
                      "that subnet hears")
                .arg(card.name);
    return {};
}

} // namespace quorvel
