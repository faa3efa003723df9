#pragma once

#include "link/datagrams.h"

#include <QHostAddress>

namespace quorvel {

// Where discovery is sent and on which port modules listen. Tests point both at loopback.
struct LinkEndpoint
{
    QHostAddress broadcastAddress{QHostAddress::Broadcast};
    quint16 modulePort = datagrams::ModulePort;
};

} // namespace quorvel
