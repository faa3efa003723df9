#pragma once

#include "cli/command_parser.h"
#include "link/session_options.h"
#include "operations/read_settings.h"
#include "operations/write_words.h"

#include <QHostAddress>

#include <optional>

namespace quorvel {
class ModuleSession;
}

namespace quorvel::cli {

// HOST, the one positional argument: one module's IPv4 address. Says what is wrong and gives
// nothing otherwise (the caller exits 2).
std::optional<QHostAddress> moduleHost(const Invocation& invocation, const QString& host);
// --port, or the module port when it is not given.
std::optional<quint16> modulePort(const Invocation& invocation);
void declareHostAndPort(CommandParser& parser);

// Reads all 64 words of the session's module, running the event loop until the read ends. A
// failure is told on the error stream, with `consequence` after it.
std::optional<ModuleWords> readModule(ModuleSession& session, const Invocation& invocation,
                                      const QString& consequence);

// Writes and verifies `words` at the session's module, then sends the write disable, running
// the event loop until the end. On a terminal a progress bar goes to the error stream.
WriteOutcome writeModule(ModuleSession& session, const QList<int>& words,
                         const WriteWords::WordValue& valueOf);

} // namespace quorvel::cli
