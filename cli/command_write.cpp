#include "cli/commands.h"
#include "cli/fleet_report.h"
#include "cli/host_list.h"
#include "cli/module_exchange.h"
#include "cli/number_arguments.h"
#include "config_file/config_file_reader.h"
#include "link/module_session.h"
#include "link/module_transport.h"
#include "operations/fleet_run.h"
#include "operations/settings_write.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace quorvel::cli {

namespace {

QJsonObject outcomeJson(const QHostAddress& host, const WriteOutcome& outcome, int planned,
                        double seconds)
{
    QJsonObject o{{QStringLiteral("host"), host.toString()},
                  {QStringLiteral("ok"), outcome.ok},
                  {QStringLiteral("wordsPlanned"), planned},
                  {QStringLiteral("wordsWritten"), outcome.wordsWritten},
                  {QStringLiteral("retries"), outcome.retries},
                  {QStringLiteral("seconds"), seconds}};
    if (!outcome.ok) {
        o.insert(QStringLiteral("failedWord"), outcome.failedWord);
        o.insert(QStringLiteral("error"), outcome.message);
    }
    if (!outcome.writeDisableError.isEmpty())
        o.insert(QStringLiteral("writeDisableError"), outcome.writeDisableError);
    return o;
}

// write --hosts: every module read, then written and verified, at most --parallel at once,
// under one event loop; a table or JSON of what became of each.
int runFleetWrite(const Invocation& invocation)
{
    QTextStream& err = invocation.err;
    QTextStream& out = invocation.out;
    const QCommandLineParser& options = invocation.options();
    if (options.positionalArguments().size() != 1)
        return invocation.usageError(QStringLiteral("give FILE.cfg alone with --hosts"));
    const HostList list = parseHostList(options.value(QStringLiteral("hosts")));
    if (!list.problem.isEmpty()) {
        err << "quorvelctl write: " << list.problem << "\nNothing was sent to any module.\n";
        return 2;
    }
    const auto port = modulePort(invocation);
    if (!port)
        return 2;
    int parallel = FleetRun::DefaultParallel;
    if (options.isSet(QStringLiteral("parallel"))) {
        const auto n =
            parseInt(options.value(QStringLiteral("parallel")), 1, FleetRun::MaxParallel);
        if (!n) {
            err << "quorvelctl write: --parallel needs a number from 1 to " << FleetRun::MaxParallel
                << "\n";
            return 2;
        }
        parallel = *n;
    }
    const QString path = options.positionalArguments().at(0);
    const ConfigFileLoad file = readConfigFile(path);
    if (!file.result.ok) {
        err << "quorvelctl write: " << file.result.error << "\nNothing was sent to any module.\n";
        return 2;
    }

    ModuleTransport transport(*port, SessionOptions{});
    if (!transport.open()) {
        err << "quorvelctl write: cannot open a UDP socket: " << transport.errorString() << "\n";
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    FleetRun run(transport);
    QObject::connect(&run, &FleetRun::finished, QCoreApplication::instance(),
                     &QCoreApplication::quit, Qt::QueuedConnection);
    {
        FleetProgress progress(run, true);
        if (!run.startWrite(list.hosts, file.bytes, options.isSet(QStringLiteral("changed-only")),
                            parallel)) {
            err << "quorvelctl write: the write could not start\n";
            return 1;
        }
        QCoreApplication::exec();
    }
    const double seconds = double(clock.elapsed()) / 1000.0;

    int failed = 0;
    for (const FleetModuleResult& r : run.results()) {
        if (r.ok)
            continue;
        ++failed;
        err << "quorvelctl write: " << r.address.toString() << ": " << r.message << "\n";
        if (r.stage == FleetModuleResult::Stage::Read)
            err << "Nothing was written to " << r.address.toString() << ".\n";
    }
    if (options.isSet(QStringLiteral("json"))) {
        QJsonArray modules;
        for (const FleetModuleResult& r : run.results())
            modules.append(fleetResultJson(r));
        out << QJsonDocument(QJsonObject{{QStringLiteral("ok"), failed == 0},
                                         {QStringLiteral("failed"), failed},
                                         {QStringLiteral("seconds"), seconds},
                                         {QStringLiteral("modules"), modules}})
                   .toJson(QJsonDocument::Indented);
    } else {
        out << fleetTable(run.results());
        out << QStringLiteral("%1 of %2 modules written and verified, %3 s\n")
                   .arg(run.results().size() - failed)
                   .arg(run.results().size())
                   .arg(seconds, 0, 'f', 1);
    }
    return failed == 0 ? 0 : 1;
}

} // namespace

void declareWrite(CommandParser& parser)
{
    declareHostAndPort(parser);
    parser.addPositionalArgument(QStringLiteral("FILE.cfg"),
                                 QStringLiteral("the configuration file whose settings to write"));
    parser.addOption({QStringLiteral("changed-only"),
                      QStringLiteral("write only the words that differ from what the module "
                                     "holds (each still read back)")});
    parser.addOption({QStringLiteral("json"), QStringLiteral("print the outcome as JSON")});
    parser.addOption({QStringLiteral("hosts"),
                      QStringLiteral("write these modules together instead of HOST: "
                                     "HOST,HOST,... or @FILE with one HOST a line"),
                      QStringLiteral("HOSTS")});
    parser.addOption({QStringLiteral("parallel"),
                      QStringLiteral("with --hosts, how many modules are written at once "
                                     "(1 to %1, default %2)")
                          .arg(FleetRun::MaxParallel)
                          .arg(FleetRun::DefaultParallel),
                      QStringLiteral("N")});
}

int runWrite(const Invocation& invocation)
{
    QTextStream& err = invocation.err;
    QTextStream& out = invocation.out;
    const QCommandLineParser& options = invocation.options();
    if (options.isSet(QStringLiteral("hosts")))
        return runFleetWrite(invocation);
    if (options.isSet(QStringLiteral("parallel")))
        return invocation.usageError(QStringLiteral("--parallel goes with --hosts"));
    if (options.positionalArguments().size() != 2)
        return invocation.usageError(QStringLiteral("give one HOST and one FILE.cfg"));
    const auto host = moduleHost(invocation, options.positionalArguments().at(0));
    if (!host)
        return 2;
    const auto port = modulePort(invocation);
    if (!port)
        return 2;
    // A file that cannot be used costs nothing on the wire.
    const QString path = options.positionalArguments().at(1);
    const ConfigFileLoad file = readConfigFile(path);
    if (!file.result.ok) {
        err << "quorvelctl write: " << file.result.error << "\nNothing was sent to the module.\n";
        return 2;
    }

    ModuleTransport transport(*port, SessionOptions{});
    if (!transport.open()) {
        err << "quorvelctl write: cannot open a UDP socket: " << transport.errorString() << "\n";
        return 1;
    }
    ModuleSession& session = transport.session(*host);
    QElapsedTimer clock;
    clock.start();
    // The module is read first: what the file does not carry goes back as the module has it,
    // and --changed-only knows what differs.
    const auto read = readModule(session, invocation, QStringLiteral("Nothing was written."));
    if (!read)
        return 1;
    const ConfigImage module = imageOfWords(*read);
    const ConfigImage image = settingsWriteImage(module, file.bytes);
    const QList<int> words =
        settingsWriteWords(module, image, options.isSet(QStringLiteral("changed-only")));

    WriteOutcome outcome;
    outcome.ok = true;
    if (!words.isEmpty())
        outcome = writeModule(session, words, [&image](int n) { return image.word(n); });
    const double seconds = double(clock.elapsed()) / 1000.0;
    if (options.isSet(QStringLiteral("json")))
        out << QJsonDocument(outcomeJson(*host, outcome, int(words.size()), seconds))
                   .toJson(QJsonDocument::Indented);
    if (!outcome.ok) {
        err << "quorvelctl write: " << outcome.message << "\n";
        if (!outcome.writeDisableError.isEmpty())
            err << outcome.writeDisableError << "\n";
        return 1;
    }
    if (!outcome.writeDisableError.isEmpty())
        err << "quorvelctl write: " << outcome.writeDisableError << "\n";
    if (!options.isSet(QStringLiteral("json")))
        out << QStringLiteral("%1: %2 of %3 settings words written and verified, %4 %5, %6 s\n")
                   .arg(host->toString())
                   .arg(outcome.wordsWritten)
                   .arg(settingsWords().size())
                   .arg(outcome.retries)
                   .arg(outcome.retries == 1 ? QStringLiteral("retry") : QStringLiteral("retries"))
                   .arg(seconds, 0, 'f', 1);
    return outcome.writeDisableError.isEmpty() ? 0 : 1;
}

} // namespace quorvel::cli
