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

// One typed request to a module, before it becomes a datagram.
struct ModuleRequest
{
    RequestKind kind = RequestKind::ReadWord;
    quint8 word = 0;   // the EEPROM word, where the request has one
    quint16 value = 0; // the word to write, or the value a read-back expects
    bool once = false; // a read asked only once, whatever the retries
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
    friend bool operator==(const RequestTiming&, const RequestTiming&) = default;
};

QByteArray requestDatagram(const ModuleRequest& request);
RequestTiming requestTiming(const ModuleRequest& request, const SessionOptions& options);

} // namespace quorvel
