#pragma once

#include <QString>

namespace quorvel {

// Why an exchange with a module, or an operation made of them, did not succeed. The kind lets
// a caller tell the cases apart without reading the text meant for the user. An operation that
// is not started at all (another one runs, no module is chosen) says so apart, in its own
// terms: these are only what the link can end in.
enum class ModuleError {
    None,
    Timeout,    // the module did not answer, retries included
    Mismatch,   // the module answered with another value than the one written
    SendFailed, // the datagram could not be handed to the network
    Aborted,    // stopped before its end: by the user, or its session or job went away
};

// A stable name for scripts and JSON output ("timeout", "mismatch", "send-failed", "aborted";
// "none" for None). These never change with the wording of the messages.
QString errorName(ModuleError error);

} // namespace quorvel
