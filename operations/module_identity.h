#pragma once

#include "link/datagrams.h"
#include "operations/mac_programming.h"

#include <QHostAddress>
#include <QMetaType>

#include <optional>

namespace quorvel {

// A module as the operations know it: by its address, with what it said of itself when it
// answered discovery and the MAC its EEPROM held when it was last read, where either is known.
struct ModuleIdentity
{
    QHostAddress address;
    std::optional<datagrams::DiscoveryReply> announced; // its MAC and firmware version
    std::optional<MacOctets> readMac;                   // words 2 to 4 as last read

    // The MAC to name it by: the one read from its EEPROM, else the one it announced.
    std::optional<MacOctets> mac() const
    {
        if (readMac)
            return readMac;
        if (announced)
            return announced->mac;
        return std::nullopt;
    }
};

} // namespace quorvel

Q_DECLARE_METATYPE(quorvel::ModuleIdentity)
