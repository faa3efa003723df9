#pragma once

#include "cli/command_parser.h"
#include "link/datagrams.h"
#include "link/link_endpoint.h"

#include <QHostAddress>
#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

namespace quorvel {
class ModuleTransport;
}

// Discovery as discover and backup both do it: where it goes, how long it listens, and the
// send loop.
namespace quorvel::cli {

// --broadcast ADDR (repeatable).
void declareBroadcast(CommandParser& parser);
// --wait MS.
void declareWait(CommandParser& parser);
// Where discovery goes on `port`: each --broadcast address (four decimal numbers), or by
// default 255.255.255.255 and every working card's broadcast address. Says what is wrong and
// gives nothing otherwise.
std::optional<LinkEndpoint> discoveryEndpoint(const Invocation& invocation, quint16 port);
std::optional<int> discoveryWaitMs(const Invocation& invocation);

struct FoundModule
{
    QHostAddress address;
    datagrams::DiscoveryReply reply;
};

struct Discovery
{
    QList<QHostAddress> targets; // where the request went, or was to go
    QStringList failures;        // why it could not go to some of them
    bool sent = false;           // it went to at least one
    QList<FoundModule> found;    // each module once, in the order they answered
};

// Sends the request to every target (one that cannot be sent to does not stop the others),
// then listens for `waitMs`; `answered` hears of each module as it first answers. A stop
// signal ends the wait early.
Discovery discoverModules(ModuleTransport& transport, const LinkEndpoint& endpoint, int waitMs,
                          const std::function<void(const FoundModule&)>& answered = {});

// "127.255.255.255, 192.168.1.255"
QString addressList(const QList<QHostAddress>& addresses);
// What to say when no module answered: the wait and where discovery went, on one line.
QString nothingAnsweredText(const Discovery& discovery, int waitMs);
// What to check then.
QString discoveryAdvice(quint16 port);

} // namespace quorvel::cli
