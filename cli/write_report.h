#pragma once

#include "cli/command_parser.h"
#include "operations/fleet_run.h"
#include "operations/write_words.h"

#include <QHostAddress>

#include <optional>

namespace quorvel::cli {

// How a write to one module ended, wherever it stopped.
struct SingleWriteReport
{
    QHostAddress host;
    std::optional<MacOctets> mac; // once the module was read
    const char* stage = "read";   // "read", "write", "write disable" or "done"
    WriteOutcome outcome;
    int planned = 0;  // words the write was to write
    int settings = 0; // words a full settings write writes
    double seconds = 0;
};

// Tells the outcome: the summary or --json on standard output, every failure (and, after a
// stop signal, whether the module was left part-written) on the error stream. Returns the
// exit code.
int reportSingleWrite(const Invocation& invocation, const SingleWriteReport& report);

// The same for write --hosts: the table or --json, each failure, each module left
// part-written.
int reportFleetWrite(const Invocation& invocation, const QList<FleetModuleResult>& results,
                     double seconds);

} // namespace quorvel::cli
