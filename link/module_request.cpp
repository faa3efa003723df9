/*
 * Turns a typed module request into the datagram that carries it and the pacing the session gives
 * it, both chosen by the request's kind. Reads and read-backs wait for an answer, with their
 * timeout and retries taken from the session options; word writes and erases only pause after
 * sending.
 */
#include "link/module_request.h"

#include "link/datagrams.h"

namespace quorvel {

QByteArray requestDatagram(const ModuleRequest& request)
{
    switch (request.kind) {
    case RequestKind::ReadWord:
    // A read-back sends the same read command; only its expected value sets it apart.
    case RequestKind::ReadBack:
        return datagrams::readWordCommand(request.word);
    case RequestKind::WriteWord:
        return datagrams::writeWordCommand(request.word, request.value);
    case RequestKind::EraseWord:
        return datagrams::eraseWordCommand(request.word);
    case RequestKind::WriteEnable:
        return datagrams::writeEnableCommand();
    case RequestKind::WriteDisable:
        return datagrams::writeDisableCommand();
    case RequestKind::Reboot:
        return datagrams::rebootCommand();
    case RequestKind::PortQuery:
        return datagrams::portQueryString();
    case RequestKind::TargetMe:
        return datagrams::targetMeRequest();
    }
    return {};
}

RequestTiming requestTiming(const ModuleRequest& request, const SessionOptions& options)
{
    switch (request.kind) {
    case RequestKind::ReadWord:
    case RequestKind::ReadBack: {
        const bool readBack = request.kind == RequestKind::ReadBack;
        const int timeoutMs = readBack ? options.readBackTimeoutMs : options.readTimeoutMs;
        const int retries = readBack ? options.readBackRetries : options.readRetries;
        switch (request.asking) {
        case Asking::Retries:
            // With readRetries 2, for example, a read gets up to three tries.
            return {true, timeoutMs, retries, 0};
        case Asking::Once:
            return {true, timeoutMs, 0, 0};
        case Asking::WithinTimeout:
            // No retries are counted here; the flag alone has it asked again until timeoutMs has
            // passed.
            return {true, timeoutMs, 0, 0, true};
        }
        break;
    }
    case RequestKind::WriteWord:
        return {false, 0, 0, options.writePauseMs};
    case RequestKind::EraseWord:
        return {false, 0, 0, options.erasePauseMs};
    case RequestKind::WriteEnable:
    case RequestKind::WriteDisable:
    case RequestKind::Reboot:
    case RequestKind::PortQuery:
    case RequestKind::TargetMe:
        break;
    }
    // Commands with no answer and no pause, and any asking value outside the enum, get all-zero
    // timing.
    return {};
}

} // namespace quorvel
