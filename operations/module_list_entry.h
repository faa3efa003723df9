#pragma once

#include "link/datagrams.h"

#include <QHostAddress>
#include <QString>

namespace quorvel {

// A module that answered discovery as the window's module list and quorvelctl discover show
// it: the sender's address, two blanks, "MAC ", the six MAC bytes in plain hex joined by ":",
// " V" and the two version numbers joined by ".", e.g. "192.168.0.20  MAC 2:C4:7E:0:0:1 V1.4".
QString moduleListEntry(const datagrams::DiscoveryReply& reply, const QHostAddress& sender);

} // namespace quorvel
