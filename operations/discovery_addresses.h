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

// Why a command meant for one module must not be sent to `address`, for the user ("it is the
// broadcast address of network card eth0"), or nothing when the address can be one module's.
// Refused: 0.0.0.0, every multicast address, the limited broadcast, the loopback network's
// broadcast 127.255.255.255 and the directed broadcast of every subnet of every card (up or
// not): each of these reaches every module that hears it, so a reset or a write would reach
// them all.
QString notOneModule(const QHostAddress& address, const QList<NetworkCard>& cards);

} // namespace quorvel
