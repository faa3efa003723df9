/*
 * Two pure checks: routeArrival picks where the transport sends a datagram, and matchReply says
 * what a datagram already given to a session means for the request it waits on.
 */
#include "link/reply_match.h"

#include "link/datagrams.h"

namespace quorvel {

Arrival routeArrival(const QByteArray& datagram, bool fromModulePort, bool senderHasSession)
{
    // The port is checked first, so even a well-formed discovery reply from another port is
    // dropped.
    if (!fromModulePort)
        return Arrival::Dropped;
    if (datagrams::hasDiscoveryTag(datagram))
        return datagrams::parseDiscoveryReply(datagram) ? Arrival::DiscoveryReply
                                                        : Arrival::Dropped;
    return senderHasSession ? Arrival::Session : Arrival::Dropped;
}

ReplyMatch matchReply(const QByteArray& datagram, const ModuleRequest* outstanding)
{
    // A read reply answers only a ReadWord or ReadBack whose word it echoes: a reply for word 7
    // while word 8 is asked is OtherWord.
    if (const auto reply = datagrams::parseReadWordReply(datagram)) {
        const bool awaitsRead = outstanding && (outstanding->kind == RequestKind::ReadWord ||
                                                outstanding->kind == RequestKind::ReadBack);
        return awaitsRead && reply->address == outstanding->word ? ReplyMatch::Answer
                                                                 : ReplyMatch::OtherWord;
    }
    if (datagram.size() == 1 && datagram.at(0) == ' ')
        return ReplyMatch::Blank;
    return ReplyMatch::Unrelated;
}

} // namespace quorvel
