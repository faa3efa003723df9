#pragma once

#include <QString>

namespace quorvel {

// Why an exchange with a module, or an operation made of them, did not succeed. The kind lets
// a caller tell the cases apart without reading the text meant for the user.
enum class ModuleError {
    None,
    Timeout,    // the module did not answer, retries included
    Mismatch,   // the module answered with another value than the one written
    Refused,    // nothing was sent: no module chosen, a value out of range, or busy
    SendFailed, // the datagram could not be handed to the network
    Aborted,    // stopped before its end: by the user, or its session or job went away
};

// A stable name for scripts and JSON output ("timeout", "mismatch", "refused", "send-failed",
// "aborted"; "none" for None). These never change with the wording of the messages.
QString errorName(ModuleError error);

} // namespace quorvel
