#pragma once

#include "link/datagrams.h"

#include <QHostAddress>
#include <QString>

namespace quorvel {

// The module list's text for a discovery reply: the sender's address, two blanks, "MAC ", the
// six MAC bytes in plain hex joined by ":", " V" and the two version numbers joined by ".",
// e.g. "192.168.0.20  MAC 2:C4:7E:0:0:1 V1.4".
QString moduleListEntry(const datagrams::DiscoveryReply& reply, const QHostAddress& sender);

// Entries shorter than this are not module entries (the list's own texts are shorter).
inline constexpr int MinimumEntryLength = 20;

// The module address that begins a list entry, or a null address when the entry is too short
// or does not begin with an IPv4 address followed by a blank.
QHostAddress entryAddress(const QString& entryText);

} // namespace quorvel
