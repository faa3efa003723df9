#pragma once

#include "operations/discovery_addresses.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

namespace quorvel::cli {

// The modules of a --hosts list: "HOST,HOST,..." (blanks around each are ignored), or
// "@FILE" with one HOST a line, where blank lines and everything from a "#" on are skipped;
// "@-" reads the lines from standard input. Each HOST is taken as lookUpModuleHost() takes
// it. A host given again is dropped, so each module comes once, in the order first given.
struct HostList
{
    QList<QHostAddress> hosts;
    QString problem;     // why the list cannot be used, for the user; empty when it can
    QStringList lookUps; // "NAME is ADDRESS" for each host name given
};

HostList parseHostList(const QString& text, const QList<NetworkCard>& cards);

} // namespace quorvel::cli
