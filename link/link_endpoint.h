#pragma once

#include "link/datagrams.h"

#include <QHostAddress>
#include <QList>

namespace quorvel {

// Where discovery is sent and on which port modules listen. Tests point both at loopback.
struct LinkEndpoint
{
    LinkEndpoint() = default;
    LinkEndpoint(const QHostAddress& broadcast, quint16 port)
        : broadcastAddress(broadcast), modulePort(port)
    {
    }

    // The first address discovery goes to; also where Target Me goes with no module chosen.
    QHostAddress broadcastAddress{QHostAddress::Broadcast};
    quint16 modulePort = datagrams::ModulePort;
    // Further addresses discovery goes to (the programs' --broadcast given more than once).
    QList<QHostAddress> moreDiscoveryAddresses;
    // Discovery goes to the limited broadcast and to every working card's directed broadcast
    // instead: what the programs do when no --broadcast is given.
    bool discoverOnEveryCard = false;
};

} // namespace quorvel
