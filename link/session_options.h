#pragma once

namespace quorvel {

// The pace of one module's session: how long a request waits for its answer, how often it is
// asked again, and how long the module needs after a word write or erase before it listens.
struct SessionOptions
{
    int readTimeoutMs = 200;     // a word read
    int readRetries = 3;         // further asks after a read that went unanswered
    int readBackTimeoutMs = 500; // the read that verifies a word just written
    int readBackRetries = 3;
    int writePauseMs = 100; // the EEPROM's write cycle after a word write
    int erasePauseMs = 10;  // and after a word erase
};

} // namespace quorvel
