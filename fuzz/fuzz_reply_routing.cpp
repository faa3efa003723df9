// The routing of received datagrams: whatever the bytes and whoever sent them, routing never
// fails unsafely, nothing from another port than the modules' is taken, a datagram from a
// sender without a session reaches discovery only as a whole discovery reply, and only a four-byte
// read reply echoing the word asked for answers a read.
#include "link/datagrams.h"
#include "link/reply_match.h"

#include <cstdint>
#include <cstdlib>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte picks the sender and the request outstanding, the rest is the datagram.
    const bool senderHasSession = (data[0] & 1) != 0;
    const bool readOutstanding = (data[0] & 2) != 0;
    const bool fromModulePort = (data[0] & 4) == 0;
    const auto askedWord = quint8(data[1]);
    const QByteArray datagram(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    const Arrival arrival = routeArrival(datagram, fromModulePort, senderHasSession);
    if (arrival != Arrival::Dropped && !fromModulePort)
        std::abort();
    if (arrival == Arrival::DiscoveryReply && !datagrams::parseDiscoveryReply(datagram))
        std::abort();
    if (arrival == Arrival::Session && !senderHasSession)
        std::abort();

    ModuleRequest request{RequestKind::ReadWord, askedWord};
    const ReplyMatch match = matchReply(datagram, readOutstanding ? &request : nullptr);
    if (match == ReplyMatch::Answer) {
        const auto reply = datagrams::parseReadWordReply(datagram);
        if (!readOutstanding || datagram.size() != 4 || !reply || reply->address != askedWord)
            std::abort();
    }
    return 0;
}
