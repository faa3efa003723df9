/*
 * Shared plumbing for the commands that talk to modules: declaring and checking HOST, --port and
 * --parallel, opening the UDP transport, and running reads and writes until they end. Each check
 * writes its own message, beginning "quorvelctl COMMAND: ", to the error stream and returns
 * nothing, so the caller can exit. Each wait wraps its job in a JobWait whose stop aborts the job,
 * connects the job's end signals to finish(), and calls finish() itself when the job does not
 * start, so wait() returns at once. Progress bars go to the error stream only when
 * progressTerminal() allows it, and a newline ends them.
 */
#include "cli/module_exchange.h"

#include "cli/job_wait.h"
#include "cli/number_arguments.h"
#include "cli/terminal.h"
#include "link/datagrams.h"
#include "link/module_session.h"
#include "link/module_transport.h"
#include "operations/fleet_run.h"
#include "operations/module_host.h"

#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace quorvel::cli {

void declareHostAndPort(CommandParser& parser)
{
    parser.addPositionalArgument(QStringLiteral("HOST"),
                                 QStringLiteral("the module's IPv4 address, or a host name that "
                                                "stands for it"));
    parser.addOption(
        {QStringLiteral("port"),
         QStringLiteral("the module's UDP port (default %1)").arg(datagrams::ModulePort),
         QStringLiteral("N")});
}

void declarePort(CommandParser& parser)
{
    parser.addOption(
        {QStringLiteral("port"),
         QStringLiteral("the modules' UDP port (default %1)").arg(datagrams::ModulePort),
         QStringLiteral("N")});
}

void declareParallel(CommandParser& parser, const QString& howMany)
{
    parser.addOption({QStringLiteral("parallel"),
                      QStringLiteral("%1 (1 to %2; default all of them, up to %2)")
                          .arg(howMany)
                          .arg(FleetRun::MaxParallel),
                      QStringLiteral("N")});
}

std::optional<QHostAddress> moduleHost(const Invocation& invocation, const QString& host)
{
    const ModuleHost found = lookUpModuleHost(host, networkCards());
    const QString command = invocation.command.command();
    if (!found.address) {
        invocation.err << "quorvelctl " << command << ": " << found.problem << "\n";
        return std::nullopt;
    }
    // A host name is echoed with the address it stands for, so the user can see which module will
    // be acted on.
    if (!found.name.isEmpty())
        invocation.err << "quorvelctl " << command << ": " << found.name << " is "
                       << found.address->toString() << "\n";
    return found.address;
}

std::optional<quint16> modulePort(const Invocation& invocation)
{
    const QCommandLineParser& options = invocation.options();
    if (!options.isSet(QStringLiteral("port")))
        return datagrams::ModulePort;
    const auto port = parsePort(options.value(QStringLiteral("port")));
    if (!port)
        invocation.err << "quorvelctl " << invocation.command.command()
                       << ": --port needs a number from 1 to 65535\n";
    return port;
}

std::optional<ModuleTarget> moduleTarget(const Invocation& invocation, const QString& host)
{
    const auto address = moduleHost(invocation, host);
    if (!address)
        return std::nullopt;
    const auto port = modulePort(invocation);
    if (!port)
        return std::nullopt;
    return ModuleTarget{*address, *port};
}

std::optional<int> parallelModules(const Invocation& invocation, qsizetype modules)
{
    const QCommandLineParser& options = invocation.options();
    // Without --parallel, every module gets its own slot, limited to 1..MaxParallel; zero modules
    // still gives 1, so the result is never 0.
    if (!options.isSet(QStringLiteral("parallel")))
        return int(std::clamp<qsizetype>(modules, 1, FleetRun::MaxParallel));
    const auto n = parseInt(options.value(QStringLiteral("parallel")), 1, FleetRun::MaxParallel);
    if (!n)
        invocation.err << "quorvelctl " << invocation.command.command()
                       << ": --parallel needs a number from 1 to " << FleetRun::MaxParallel << "\n";
    return n;
}

std::unique_ptr<ModuleTransport> openTransport(const Invocation& invocation, quint16 port,
                                               const SessionOptions& options)
{
    auto transport = std::make_unique<ModuleTransport>(port, options);
    if (transport->open())
        return transport;
    invocation.err << "quorvelctl " << invocation.command.command()
                   << ": cannot open a UDP socket: " << transport->errorString() << "\n";
    return nullptr;
}

ModuleRead readModuleWords(ModuleSession& session)
{
    ReadSettings reader;
    JobWait wait([&reader] { reader.abort(); });
    ModuleRead read;
    QObject::connect(&reader, &ReadSettings::succeeded, [&](const ModuleWords& w) {
        read.words = w;
        wait.finish();
    });
    QObject::connect(&reader, &ReadSettings::failed,
                     [&](int, ModuleError kind, const QString& why) {
                         read.error = kind;
                         read.message = why;
                         wait.finish();
                     });
    // When the reader is not running after start(), its end signals may never come, so the wait is
    // finished here and wait() returns at once.
    reader.start(session);
    if (!reader.isRunning())
        wait.finish();
    wait.wait();
    return read;
}

std::optional<ModuleWords> readModule(ModuleSession& session, const Invocation& invocation,
                                      const QString& consequence)
{
    const ModuleRead read = readModuleWords(session);
    // Empty words means the read failed: the failure message goes out first, then the caller's
    // consequence on the next line.
    if (!read.words)
        invocation.err << "quorvelctl " << invocation.command.command() << ": " << read.message
                       << "\n"
                       << consequence << "\n";
    return read.words;
}

namespace {

// "[#########           ]  23/58 words" on one line of a terminal, redrawn in place.
void drawProgress(int done, int total)
{
    constexpr int Width = 30;
    // The filled part is proportional, rounded down: 23 of 58 words gives 23*30/58 = 11 '#' and 19
    // spaces; a total of 0 shows a full bar.
    const int filled = total > 0 ? done * Width / total : Width;
    // No erase is needed: the bar is always Width wide and the count is padded to three digits, so
    // with counts below 1000 each draw covers the one before.
    std::fprintf(stderr, "\r[%s%s] %3d/%d words", std::string(size_t(filled), '#').c_str(),
                 std::string(size_t(Width - filled), ' ').c_str(), done, total);
    std::fflush(stderr);
}

} // namespace

WriteOutcome writeModule(ModuleSession& session, const QList<int>& words,
                         const WriteWords::WordValue& valueOf)
{
    const bool terminal = progressTerminal();
    WriteWords chain;
    JobWait wait([&chain] { chain.abort(); });
    WriteOutcome outcome;
    QObject::connect(&chain, &WriteWords::wordVerified, [terminal](int, int done, int total) {
        if (terminal)
            drawProgress(done, total);
    });
    sendWriteDisableWhenDone(&chain);
    QObject::connect(&chain, &WriteWords::finished, [&](const WriteOutcome& o) {
        outcome = o;
        wait.finish();
    });
    // The empty bar is drawn before start so it appears before the first word is verified.
    if (terminal)
        drawProgress(0, int(words.size()));
    // outcome keeps its default value unless finished fires; a chain that does not start ends the
    // wait here instead.
    if (!chain.start(session, words, valueOf))
        wait.finish();
    wait.wait();
    // The newline moves past the bar so the caller's next output starts on a line of its own.
    if (terminal)
        std::fputs("\n", stderr);
    return outcome;
}

void runSettingsWrite(SettingsWriteJob& job, ModuleSession& session,
                      const SettingsWriteJob::Plan& plan)
{
    const bool terminal = progressTerminal();
    bool drawn = false;
    JobWait wait([&job] { job.abort(); });
    QObject::connect(&job, &SettingsWriteJob::planned, [&](int total) {
        // A bar is drawn only when there are words to write, so a plan with none draws nothing and
        // adds no closing newline.
        drawn = terminal && total > 0;
        if (drawn)
            drawProgress(0, total);
    });
    QObject::connect(&job, &SettingsWriteJob::wordsVerified, [&](int done, int total) {
        if (drawn)
            drawProgress(done, total);
    });
    // Only the end of the job is waited for; the caller reads the outcome from job itself.
    QObject::connect(&job, &SettingsWriteJob::finished, [&wait] { wait.finish(); });
    if (!job.startWrite(session, plan))
        wait.finish();
    wait.wait();
    if (drawn)
        std::fputs("\n", stderr);
}

} // namespace quorvel::cli
