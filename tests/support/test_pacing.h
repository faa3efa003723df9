#pragma once

#include "link/session_options.h"
#include "sim/simulator_options.h"

// The paces tests run modules and sessions at, shared so that every test means the same by them.

// Quick writes: the simulated EEPROM's write cycle (quickModules) is shorter than the session's
// pause after each written word, so a chain of many words takes a fraction of a second.
inline quorvel::SessionOptions quickPace()
{
    quorvel::SessionOptions o;
    o.writePauseMs = 10;
    o.readBackTimeoutMs = 150;
    return o;
}

inline quorvel::sim::SimulatorOptions quickModules(int count = 1)
{
    quorvel::sim::SimulatorOptions o;
    o.modules = count;
    o.writeCycleMs = 5;
    return o;
}

// Reads that give up on an answer after `timeoutMs` and ask `retries` more times.
inline quorvel::SessionOptions readPace(int timeoutMs, int retries)
{
    quorvel::SessionOptions o;
    o.readTimeoutMs = timeoutMs;
    o.readRetries = retries;
    return o;
}
