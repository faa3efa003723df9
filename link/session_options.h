#pragma once

namespace quorvel {

// The pace of one module's session: how long a request waits for its answer, how often it is
// asked again, and how long the module needs after a word write or erase before it listens.
// The timeouts are the longest waits. Once the session has timed the module's round trips, an
// unanswered read is asked again after about one round trip, never sooner than timeoutFloorMs,
// and only the last try waits the whole timeout before the read is given up. A floor at or
// above the timeouts keeps every wait at its timeout.
struct SessionOptions
{
    int readTimeoutMs = 200; // a word read
    // Further asks after a read that went unanswered. A lost ask costs only about a round trip,
    // so five keep a read of 65 words whole on a link that loses one datagram in ten each way.
    int readRetries = 5;
    int readBackTimeoutMs = 500; // the read that verifies a word just written
    // Further asks of a read-back made with its retries (ModuleSession::readBack). A write
    // chain's read-back is instead asked again at the round-trip pace for its whole timeout.
    int readBackRetries = 3;
    // How often a write chain writes a word again after its read-back did not come within its
    // timeout or showed another value: enough that a lossy link (one datagram in ten lost each
    // way) rarely loses every write of one of 58 words, few enough that a word the module will
    // not keep is told within about a second.
    int wordRewrites = 5;
    int writePauseMs = 100; // the EEPROM's write cycle after a word write
    int erasePauseMs = 10;  // and after a word erase
    // The shortest wait for an answer, however quick the module: a module on the LAN answers
    // in well under a millisecond, and a lost datagram should cost little more; below a few
    // milliseconds the event loop's own delays would draw needless retries.
    int timeoutFloorMs = 5;
};

} // namespace quorvel
