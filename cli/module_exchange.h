#pragma once

#include "cli/command_parser.h"
#include "link/session_options.h"
#include "operations/read_settings.h"
#include "operations/settings_write_job.h"
#include "operations/write_words.h"

#include <QHostAddress>

#include <memory>
#include <optional>

namespace quorvel {
class ModuleSession;
class ModuleTransport;
} // namespace quorvel

// What every command that talks to modules does the same way: its HOST, --port and
// --parallel, its socket, and its waits (each a JobWait, so a signal stops the job safely).
namespace quorvel::cli {

void declareHostAndPort(CommandParser& parser);
// --port alone, for the commands that talk to every module.
void declarePort(CommandParser& parser);
// --parallel, its description starting `howMany` ("how many modules are read at once").
void declareParallel(CommandParser& parser, const QString& howMany);

// HOST: one module's address (see lookUpModuleHost()). Says what is wrong and gives nothing
// otherwise (the caller exits 2); for a host name, says which address it stands for.
std::optional<QHostAddress> moduleHost(const Invocation& invocation, const QString& host);
// --port, or the module port when it is not given.
std::optional<quint16> modulePort(const Invocation& invocation);
// The one module a command acts on and the port it listens on: HOST and --port, each checked
// as above; nothing (having said why) when either cannot be used.
struct ModuleTarget
{
    QHostAddress host;
    quint16 port = 0;
};
std::optional<ModuleTarget> moduleTarget(const Invocation& invocation, const QString& host);
// --parallel, or by default every module at once (up to FleetRun::MaxParallel).
std::optional<int> parallelModules(const Invocation& invocation, qsizetype modules);

// The command's socket, open; nothing (having said why) when the system gives none.
std::unique_ptr<ModuleTransport> openTransport(const Invocation& invocation, quint16 port,
                                               const SessionOptions& options = {});

// What a read of all 64 words came to.
struct ModuleRead
{
    std::optional<ModuleWords> words; // all of them, or none
    ModuleError error = ModuleError::None;
    QString message; // what failed, for the user
};

// Reads all 64 words of the session's module, waiting until the read ends; says nothing.
ModuleRead readModuleWords(ModuleSession& session);

// Reads all 64 words of the session's module, waiting until the read ends. A failure is told
// on the error stream, with `consequence` after it.
std::optional<ModuleWords> readModule(ModuleSession& session, const Invocation& invocation,
                                      const QString& consequence);

// Writes and verifies `words` at the session's module, then sends the write disable, waiting
// until the end; a stop signal aborts the chain (write disable included). On a terminal a
// progress bar goes to the error stream.
WriteOutcome writeModule(ModuleSession& session, const QList<int>& words,
                         const WriteWords::WordValue& valueOf);

// Runs `job` on the session's module with `plan`, waiting until it ends; a stop signal aborts
// it (write disable included). On a terminal a progress bar goes to the error stream while
// words are written.
void runSettingsWrite(SettingsWriteJob& job, ModuleSession& session,
                      const SettingsWriteJob::Plan& plan);

} // namespace quorvel::cli
