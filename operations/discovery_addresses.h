#pragma once

#include "link/link_endpoint.h"

#include <QHostAddress>
#include <QList>
#include <QString>

namespace quorvel {

// What discovery needs to know of one network card.
struct NetworkCard
{
    QString name;
    bool up = false;
    bool running = false; // the link is there (cable in, associated)
    bool loopback = false;
    bool canBroadcast = false;
    QList<QHostAddress> broadcasts; // the IPv4 broadcast address of each of its subnets
};

// The cards of this machine as the system lists them now.
QList<NetworkCard> networkCards();

// Where a discovery request goes by default: the limited broadcast 255.255.255.255 first, then
// the directed broadcast of every IPv4 subnet of each card that is up, has its link and can
// broadcast (loopback cards left out), each address once. Directed broadcasts reach modules
// on every card of a PC with several, where the limited one leaves by one card only, or by
// none without a default route.
QList<QHostAddress> discoveryAddresses(const QList<NetworkCard>& cards);

// Where a discovery for this endpoint goes: every card's as above, or the addresses it names,
// each once.
QList<QHostAddress> discoveryTargets(const LinkEndpoint& endpoint);

} // namespace quorvel
