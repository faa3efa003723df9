#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

namespace quorvel::cli {

// The modules of a --hosts list: "HOST,HOST,..." (blanks around each are ignored), or
// "@FILE" with one HOST a line, where blank lines and everything from a "#" on are skipped.
// Each HOST must be one module's IPv4 address. A host given again is dropped, so each module
// comes once, in the order first given.
struct HostList
{
    QList<QHostAddress> hosts;
    QString problem; // why the list cannot be used, for the user; empty when it can
};

HostList parseHostList(const QString& text);

// False for what is not one module: no IPv4 address, the broadcast address, 0.0.0.0 or a
// multicast group.
bool isModuleAddress(const QHostAddress& address);

} // namespace quorvel::cli
