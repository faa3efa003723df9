/*
 * Carries out the backup command. It first checks the output folder and every option, then
 * broadcasts a discovery and reads each module that answers through a fleet run with bounded
 * parallelism. For each module read, it writes a configuration file and an image file named from
 * the module's MAC, adding the address when a MAC is shared. Failed reads and saves, and named
 * broadcasts that could not be sent, are reported on the error stream and give exit status 1. Bad
 * usage or options give 2.
 */
#include "cli/commands.h"
#include "cli/discovery_listen.h"
#include "cli/fleet_report.h"
#include "cli/job_wait.h"
#include "cli/module_exchange.h"
#include "config_file/config_file_format.h"
#include "config_file/image_file.h"
#include "config_file/output_files.h"
#include "link/module_transport.h"
#include "operations/fleet_run.h"
#include "operations/settings_write.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>

#include <algorithm>

namespace quorvel::cli {
namespace {

QString quoted(const QString& path)
{
    return u'"' + QDir::toNativeSeparators(path) + u'"';
}

// Why DIR cannot take the files, or nothing when it can.
QString folderProblem(const QString& dir)
{
    const QFileInfo info(dir);
    if (!info.exists())
        return QStringLiteral("--out-dir %1 does not exist").arg(quoted(dir));
    if (!info.isDir())
        return QStringLiteral("--out-dir %1 is not a folder").arg(quoted(dir));
    if (!info.isWritable())
        return QStringLiteral("--out-dir %1 cannot be written to").arg(quoted(dir));
    return {};
}

// Reads every module found, at most `parallel` at once, until all are read or a stop signal.
QList<FleetModuleResult> readModules(ModuleTransport& transport, QList<QHostAddress> hosts,
                                     int parallel)
{
    std::sort(hosts.begin(), hosts.end(), [](const QHostAddress& a, const QHostAddress& b) {
        return a.toIPv4Address() < b.toIPv4Address();
    });
    FleetRun run(transport);
    FleetProgress progress(run, false);
    // Stopping the wait calls run.stop(), and the run's finished signal ends the wait, so wait()
    // returns in either case.
    JobWait wait([&run] { run.stop(); });
    QObject::connect(&run, &FleetRun::finished, [&wait] { wait.finish(); });
    // A run that refuses to start yields an empty list, which runBackup detects as a count
    // mismatch.
    if (!run.startRead(hosts, parallel))
        return {};
    wait.wait();
    return run.results();
}

// Modules that share a MAC (several still at the default one) would share a file name; their
// files carry their addresses as well. Says so, and gives each module's file name.
QHash<quint32, QString> fileNames(const Invocation& invocation,
                                  const QList<FleetModuleResult>& results)
{
    QHash<QString, QList<QHostAddress>> byMac;
    // Only successful reads are grouped, so *r.mac is dereferenced only when the read succeeded.
    for (const FleetModuleResult& r : results)
        if (r.ok)
            byMac[macText(*r.mac)] << r.address;
    QHash<quint32, QString> names;
    for (auto it = byMac.cbegin(); it != byMac.cend(); ++it) {
        const bool shared = it.value().size() > 1;
        if (shared)
            invocation.err << "quorvelctl backup: " << addressList(it.value())
                           << " hold the same MAC " << it.key()
                           << "; their files are named by MAC and address.\n";
        for (const QHostAddress& a : it.value())
            names.insert(a.toIPv4Address(), QString(it.key()).remove(u':') +
                                                (shared ? u'_' + a.toString() : QString()));
    }
    return names;
}

// Saves each module read as MAC.cfg and MAC.img, never through a symbolic link. Returns how
// many modules could not be read or saved, each named on the error stream.
int saveModules(const Invocation& invocation, const QString& dir,
                const QList<FleetModuleResult>& results)
{
    QTextStream& err = invocation.err;
    const QHash<quint32, QString> names = fileNames(invocation, results);
    int failed = 0;
    for (const FleetModuleResult& r : results) {
        const QString address = r.address.toString();
        if (!r.ok) {
            ++failed;
            err << "quorvelctl backup: " << address << ": " << r.message
                << "\nNothing was saved for " << address << ".\n";
            continue;
        }
        // Every successful result has an entry here, because fileNames grouped this same list.
        const QString base = QDir(dir).filePath(names.value(r.address.toIPv4Address()));
        const QString cfg = base + QStringLiteral(".cfg");
        const QString img = base + QStringLiteral(".img");
        // Both files go to one save call that refuses links. On failure, saved.path names the file
        // that failed and saved.written lists any file already written, which the message below
        // reports.
        const OutputSaveResult saved =
            saveOutputFiles({{cfg, configFileBytes(*r.image)}, {img, imageFileBytes(*r.image)}},
                            OutputLinks::Refuse);
        if (!saved.ok) {
            ++failed;
            err << "quorvelctl backup: " << moduleName(r.address, r.mac) << ": cannot write "
                << quoted(saved.path) << ": " << saved.problem << ".\n";
            if (saved.written.isEmpty())
                err << "Nothing was saved for " << address << ".\n";
            else
                err << quoted(saved.written.constFirst()) << " was written before that.\n";
            continue;
        }
        invocation.out << address << "  " << macText(*r.mac) << "  " << QFileInfo(cfg).fileName()
                       << "  " << QFileInfo(img).fileName() << "\n";
    }
    return failed;
}

} // namespace

void declareBackup(CommandParser& parser)
{
    parser.addRequiredOption({QStringLiteral("out-dir"),
                      QStringLiteral("the folder that takes a MAC.cfg and a MAC.img for each "
                                     "module (required; it must exist)"),
                      QStringLiteral("DIR")});
    declareBroadcast(parser);
    declarePort(parser);
    declareParallel(parser, QStringLiteral("how many modules are read at once"));
    declareWait(parser);
}

int runBackup(const Invocation& invocation)
{
    QTextStream& err = invocation.err;
    const QCommandLineParser& options = invocation.options();
    if (!options.positionalArguments().isEmpty())
        return invocation.usageError(QStringLiteral("unexpected argument"));
    if (!options.isSet(QStringLiteral("out-dir")))
        return invocation.usageError(QStringLiteral("give --out-dir DIR"));
    // Everything is checked before anything is sent.
    const QString dir = options.value(QStringLiteral("out-dir"));
    if (const QString problem = folderProblem(dir); !problem.isEmpty()) {
        err << "quorvelctl backup: " << problem << ".\nNothing was sent.\n";
        return 2;
    }
    // Each step runs only when the one before it gave a value, so one check of waitMs covers all
    // four. Nothing is printed here before returning 2.
    const auto port = modulePort(invocation);
    const auto endpoint = port ? discoveryEndpoint(invocation, *port) : std::nullopt;
    const auto parallel =
        endpoint ? parallelModules(invocation, FleetRun::MaxParallel) : std::nullopt;
    const auto waitMs = parallel ? discoveryWaitMs(invocation) : std::nullopt;
    if (!waitMs)
        return 2;
    const auto transport = openTransport(invocation, *port);
    if (!transport)
        return 1;

    const Discovery discovery = discoverModules(*transport, *endpoint, *waitMs);
    // An address named with --broadcast that could not be sent to may have hidden modules; by
    // default, as with discover, the limited broadcast failing without a route is no matter.
    const bool incomplete = !endpoint->discoverOnEveryCard && !discovery.failures.isEmpty();
    // The failures are shown when they make the result incomplete or when nothing went out at all.
    if (incomplete || !discovery.sent)
        for (const QString& failure : discovery.failures)
            err << "quorvelctl backup: " << failure << "\n";
    if (!discovery.sent)
        return 1;
    // A discovery that went out but drew no answer is an error, not an empty success.
    if (discovery.found.isEmpty()) {
        err << "quorvelctl backup: " << nothingAnsweredText(discovery, *waitMs)
            << "\nNothing was saved.\n";
        return 1;
    }
    QList<QHostAddress> hosts;
    for (const FoundModule& m : discovery.found)
        hosts << m.address;
    const QList<FleetModuleResult> results = readModules(*transport, hosts, *parallel);
    // A count mismatch covers the empty list readModules returns when the run did not start.
    if (results.size() != hosts.size()) {
        err << "quorvelctl backup: the reads could not start.\nNothing was saved.\n";
        return 1;
    }
    const int failed = saveModules(invocation, dir, results);
    invocation.out << results.size() - failed << " of " << results.size() << " modules saved in "
                   << QDir::toNativeSeparators(dir) << "\n";
    // Status 0 needs every module saved and no named broadcast failing. With 3 of 4 saved, "3 of 4
    // modules saved" is printed and 1 is returned.
    return failed == 0 && !incomplete ? 0 : 1;
}

} // namespace quorvel::cli
