#pragma once

#include "link/module_request.h"

#include <QByteArray>

namespace quorvel {

// Where the transport sends one received datagram.
enum class Arrival {
    DiscoveryReply, // to discovery, whoever sent it from the module port
    Session,        // to the session of its sender
    Dropped,        // from another port than the modules', a truncated discovery reply, or a sender
                    // without a session
};

// Modules answer from the port the commands go to; a datagram from any other port, even of a
// module's address, is another program's, and answers nothing. Past that, a discovery reply
// counts by its tag and length alone; anything else only from a module that has a session,
// that is, whose address is exactly the session's.
Arrival routeArrival(const QByteArray& datagram, bool fromModulePort, bool senderHasSession);

// What a datagram from a session's module is to the request it has outstanding.
enum class ReplyMatch {
    Answer,    // a read reply echoing the word the outstanding read asks for
    OtherWord, // a read reply for another word, or with no read outstanding: late or duplicate
    Blank,     // a single blank
    Unrelated, // anything else
};

// `outstanding` is null when the session waits for nothing. Only a four-byte "R" reply whose
// word address is the one asked for answers a read; no other datagram answers anything.
ReplyMatch matchReply(const QByteArray& datagram, const ModuleRequest* outstanding);

} // namespace quorvel
