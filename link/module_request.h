#pragma once

#include "link/session_options.h"

#include <QByteArray>
#include <QtGlobal>

namespace quorvel {

enum class RequestKind {
    ReadWord,
    ReadBack, // a read that checks the word holds the value just written
    WriteWord,
    EraseWord,
    WriteEnable,
    WriteDisable,
    Reboot,
    PortQuery,
    TargetMe,
};

// How a read is asked again when its answer does not come.
enum class Asking {
    Retries, // up to the options' retries; only the last try waits the whole timeout
    Once,    // one try: a read whose loss costs nothing waits a round trip, a read-back its timeout
    // Again at the module's round-trip pace (doubling each time) until the whole timeout has
    // passed since the first try: for a read-back whose loss would cost a word written again,
    // and whose module may still be busy with the word for a while.
    WithinTimeout,
};

// One typed request to a module, before it becomes a datagram.
struct ModuleRequest
{
    RequestKind kind = RequestKind::ReadWord;
    quint8 word = 0;   // the EEPROM word, where the request has one
    quint16 value = 0; // the word to write, or the value a read-back expects
    Asking asking = Asking::Retries;
    // A command without an answer sent this many times, a round trip apart: what it costs is
    // nothing beside a module left in the wrong state by one lost datagram.
    int copies = 1;
    friend bool operator==(const ModuleRequest&, const ModuleRequest&) = default;
};

// How a request is paced: reads wait for their answer and are asked again; the rest are done
// once sent, a word write or erase after the module's pause.
struct RequestTiming
{
    bool awaitsAnswer = false;
    int timeoutMs = 0;
    int retries = 0;
    int pauseMs = 0;
    bool withinTimeout = false; // asked again until timeoutMs has passed, retries aside
    friend bool operator==(const RequestTiming&, const RequestTiming&) = default;
};

QByteArray requestDatagram(const ModuleRequest& request);
RequestTiming requestTiming(const ModuleRequest& request, const SessionOptions& options);

} // namespace quorvel
