/*
 * Runs the commission command. settingsOf turns the options, and the files they name, into one
 * CommissionSettings, or reports why it cannot. runCommission hands those settings to a
 * CommissionRun over a UDP ModuleTransport and runs the Qt event loop until the run's finished
 * signal quits it. While the loop runs, handlers print each found and finished module, and SIGINT,
 * SIGTERM or SIGHUP becomes run.stop(). Afterwards the results are tallied, the MAC pool is
 * reloaded to show what is left, and the exit code is chosen: 2 for unusable input, 1 for a socket
 * or module failure, 128 + N after signal N.
 */
#include "cli/commands.h"
#include "cli/discovery_listen.h"
#include "cli/host_list.h"
#include "cli/number_arguments.h"
#include "link/link_endpoint.h"
#include "link/module_transport.h"
#include "operations/commission_inputs.h"
#include "operations/commission_run.h"
#include "operations/discovery_addresses.h"
#include "operations/settings_write.h"
#include "util/signal_watcher.h"

#include <QCoreApplication>
#include <QTextStream>

#include <csignal>

namespace quorvel::cli {

namespace {

// This is in seconds, not milliseconds: it goes into comeBackMs before the options are read and is
// scaled by 1000 along with them, and it also fills the --reset-wait help text.
constexpr int DefaultResetWaitS = 10;

// Empty both when the option is absent and when it was given an empty value; the required-option
// check in settingsOf treats either as missing.
QString option(const Invocation& invocation, const char* name)
{
    return invocation.options().value(QString::fromLatin1(name));
}

// Where discovery goes: the named modules, the --broadcast addresses, or every card's
// broadcast. Says what is wrong and gives nothing otherwise.
std::optional<QList<QHostAddress>> targets(const Invocation& invocation,
                                           const QList<QHostAddress>& hosts, quint16 port)
{
    // Named modules are addressed directly, so --broadcast is not consulted at all when --hosts
    // gave any.
    if (!hosts.isEmpty())
        return hosts;
    const auto endpoint = discoveryEndpoint(invocation, port);
    if (!endpoint)
        return std::nullopt;
    return discoveryTargets(*endpoint);
}

// Everything the run needs, from the command line and the files it names, or nothing when
// something cannot be used (told on the error stream; the caller exits 2).
std::optional<CommissionSettings> settingsOf(const Invocation& invocation, quint16* port)
{
    QTextStream& err = invocation.err;
    const QCommandLineParser& options = invocation.options();
    if (!options.positionalArguments().isEmpty()) {
        invocation.usageError(QStringLiteral("unexpected argument"));
        return std::nullopt;
    }
    for (const char* required : {"settings", "mac-pool", "record"})
        if (option(invocation, required).isEmpty()) {
            invocation.usageError(QStringLiteral("--%1 is needed").arg(QLatin1String(required)));
            return std::nullopt;
        }
    CommissionSettings settings;
    const CommissionFiles files{option(invocation, "settings"), option(invocation, "mac-pool"),
                                option(invocation, "record"), option(invocation, "ip-range"),
                                options.isSet(QStringLiteral("same-fixed-ip"))};
    const QString problem = checkCommissionFiles(files, &settings);
    if (!problem.isEmpty()) {
        err << "quorvelctl commission: " << problem << "\n";
        return std::nullopt;
    }
    if (options.isSet(QStringLiteral("hosts"))) {
        const HostList list = parseHostList(option(invocation, "hosts"), networkCards());
        if (!list.problem.isEmpty()) {
            err << "quorvelctl commission: " << list.problem << "\n";
            return std::nullopt;
        }
        settings.hosts = list.hosts;
    }
    *port = datagrams::ModulePort;
    if (options.isSet(QStringLiteral("port"))) {
        const auto p = parsePort(option(invocation, "port"));
        if (!p) {
            err << "quorvelctl commission: --port needs a number from 1 to 65535\n";
            return std::nullopt;
        }
        *port = *p;
    }
    // Each row is the option name, its inclusive range and the field it fills; the pointers aim
    // into settings, so the loop writes straight into it, and an option not given leaves the field
    // as construction or checkCommissionFiles left it.
    const auto numbers = {std::tuple{"parallel", 1, 256, &settings.parallel},
                          std::tuple{"wait", 100, 600000, &settings.discoveryWaitMs},
                          std::tuple{"reset-wait", 1, 600, &settings.comeBackMs}};
    // Set after checkCommissionFiles and before the loop, so a given --reset-wait overrides it.
    settings.comeBackMs = DefaultResetWaitS;
    for (const auto& [name, min, max, value] : numbers) {
        if (!options.isSet(QLatin1String(name)))
            continue;
        const auto n = parseInt(option(invocation, name), min, max);
        if (!n) {
            err << "quorvelctl commission: --" << name << " needs a number from " << min << " to "
                << max << "\n";
            return std::nullopt;
        }
        *value = *n;
    }
    // Both the default and --reset-wait are in seconds, so this converts them: --reset-wait 30
    // becomes 30000 ms, and the default 10 becomes 10000.
    settings.comeBackMs *= 1000;
    // Reads settings.hosts, so --hosts must already be parsed at this point.
    const auto where = targets(invocation, settings.hosts, *port);
    if (!where)
        return std::nullopt;
    settings.discoveryTargets = *where;
    settings.watch = options.isSet(QStringLiteral("watch"));
    settings.version = QStringLiteral(QUORVEL_VERSION);
    return settings;
}

QString moduleLine(const CommissionResult& r)
{
    // Builds one row: the address padded to 15, the MAC, the fixed IP or "-" padded to 15, the
    // elapsed seconds in width 5 with one decimal (12345 ms gives " 12.3"), then the outcome text.
    return QStringLiteral("%1  %2  %3  %4 s  %5")
        .arg(r.address.toString().leftJustified(15),
             r.mac ? macText(*r.mac) : QStringLiteral("-").leftJustified(17),
             (r.fixedIp.isEmpty() ? QStringLiteral("-") : r.fixedIp).leftJustified(15))
        .arg(double(r.elapsedMs) / 1000.0, 5, 'f', 1)
        .arg(r.outcome);
}

} // namespace

void declareCommission(CommandParser& parser)
{
    // Registers an option that takes a value; the third argument is the value's placeholder shown
    // in the help.
    const auto valued = [&](const char* name, const QString& help, const char* value) {
        parser.addOption({QString::fromLatin1(name), help, QString::fromLatin1(value)});
    };
    valued("settings", QStringLiteral("the golden settings every module gets"), "FILE.cfg");
    valued("mac-pool", QStringLiteral("the pool the MACs come from (quorvelctl mac-pool init)"),
           "POOL");
    valued("record", QStringLiteral("the CSV record a row per module is appended to"), "FILE.csv");
    valued("hosts",
           QStringLiteral("only these modules (HOST,HOST,... or @FILE), and only if they have "
                          "the default MAC"),
           "HOST,...|@FILE");
    valued("broadcast",
           QStringLiteral("where discovery is sent; may be given more than once (default "
                          "255.255.255.255 and every network card's broadcast address)"),
           "ADDR");
    valued("port", QStringLiteral("the modules' UDP port (default 2424)"), "N");
    valued("ip-range",
           QStringLiteral("give each module its own fixed IP from this range, in order, and "
                          "switch it on"),
           "FIRST-LAST");
    parser.addOption({QStringLiteral("same-fixed-ip"),
                      QStringLiteral("let every module get the settings file's one fixed IP")});
    valued("parallel", QStringLiteral("modules commissioned at once, 1 to 256 (default 256)"), "N");
    valued("wait", QStringLiteral("how long modules may answer discovery (default 1000)"), "MS");
    valued("reset-wait",
           QStringLiteral("how long a module may take to come back with its new MAC after its "
                          "reset (default %1)")
               .arg(DefaultResetWaitS),
           "S");
    parser.addOption(
        {QStringLiteral("watch"),
         QStringLiteral("keep discovering and commission each new module as it is plugged in, "
                        "until Ctrl+C")});
}

int runCommission(const Invocation& invocation)
{
    QTextStream& err = invocation.err;
    QTextStream& out = invocation.out;
    quint16 port = 0;
    // settingsOf has already said what is wrong, so a failure here only sets the exit code.
    const auto settings = settingsOf(invocation, &port);
    if (!settings)
        return 2;

    ModuleTransport transport(port, SessionOptions{});
    if (!transport.open()) {
        err << "quorvelctl commission: cannot open a UDP socket: " << transport.errorString()
            << "\n";
        return 1;
    }
    CommissionRun run(transport);
    int signalNumber = 0;
    SignalWatcher watcher({SIGINT, SIGTERM, SIGHUP});
    // Only the first signal prints the notice. Every signal, repeats included, records its number
    // and asks the run to stop, so the last one received decides the exit code.
    QObject::connect(&watcher, &SignalWatcher::terminationRequested, &run, [&](int number) {
        if (signalNumber == 0)
            err << "quorvelctl commission: stopping; modules under way get the write disable\n";
        err.flush();
        signalNumber = number;
        run.stop();
    });
    // Each line is flushed as it is written, so progress shows at once even when stdout is a pipe
    // or a file.
    QObject::connect(&run, &CommissionRun::moduleFound, &run, [&](int, const QHostAddress& a) {
        out << a.toString() << ": found, commissioning\n";
        out.flush();
    });
    QObject::connect(&run, &CommissionRun::moduleFinished, &run,
                     [&](int, const CommissionResult& r) {
                         out << moduleLine(r) << "\n";
                         out.flush();
                         // A module left part-written is also reported on the error stream, beside
                         // its normal row on stdout.
                         if (r.partWritten)
                             err << "quorvelctl commission: " << r.address.toString() << " ("
                                 << (r.mac ? macText(*r.mac) : QString()) << ") was left "
                                 << "part-written\n";
                     });
    // Queued, so the quit reaches the event loop only after the other finished handlers have
    // returned.
    QObject::connect(&run, &CommissionRun::finished, QCoreApplication::instance(),
                     &QCoreApplication::quit, Qt::QueuedConnection);
    if (settings->watch)
        out << "watching for new modules; Ctrl+C ends\n";
    run.start(*settings);
    // Blocks until CommissionRun::finished quits the loop; the results are read only after this
    // returns.
    QCoreApplication::exec();

    int ok = 0;
    int failed = 0;
    for (const CommissionResult& r : run.results())
        (r.ok ? ok : failed)++;
    // The pool is reloaded from disk after the run, so the count includes what the run took; an
    // unreadable pool prints "?" rather than failing the command.
    const PoolResult pool = mac_pool::load(settings->poolPath);
    out << ok << " commissioned, " << failed << " failed, "
        << (pool.ok ? QString::number(pool.contents.left()) : QStringLiteral("?"))
        << " MACs left in the pool; record " << settings->recordPath << "\n";
    // A signal outranks the tally: SIGINT (2) gives 130 even if every module succeeded.
    if (signalNumber != 0)
        return 128 + signalNumber;
    // Without --watch, a run that found no module at all is a failure; with --watch an empty
    // result is not reported this way.
    if (run.results().isEmpty() && !settings->watch) {
        err << "quorvelctl commission: no module with the default MAC answered; check that the "
               "new modules are powered and connected\n";
        return 1;
    }
    // With results present, a single failed module makes the exit code 1.
    return failed == 0 ? 0 : 1;
}

} // namespace quorvel::cli
