/*
 * Implements the write command for one module. It checks the HOST, the port and the configuration
 * file, opens the transport, runs one settings-write job and turns its result into a report. With
 * --hosts it passes the invocation to the fleet write before checking anything here. Input
 * problems go through InputChecks, so with --json even a refusal is printed as JSON. The file is
 * read before the socket opens, so a bad file never reaches the network.
 */
#include "cli/commands.h"
#include "cli/file_arguments.h"
#include "cli/input_checks.h"
#include "cli/module_exchange.h"
#include "cli/write_report.h"
#include "link/module_transport.h"
#include "operations/settings_write_job.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTextStream>

namespace quorvel::cli {

int runFleetWrite(const Invocation& invocation); // command_write_fleet.cpp

// Declares --parallel and --same-fixed-ip here as well, though only a --hosts run accepts them;
// runWrite refuses them otherwise.
void declareWrite(CommandParser& parser)
{
    declareHostAndPort(parser);
    parser.addPositionalArgument(QStringLiteral("FILE.cfg"),
                                 QStringLiteral("the configuration file whose settings to write "
                                                "(- for standard input)"));
    parser.addOption({QStringLiteral("changed-only"),
                      QStringLiteral("write only the words that differ from what the module "
                                     "holds (each still read back)")});
    parser.addOption(
        {QStringLiteral("json"), QStringLiteral("print the outcome as JSON, whatever it is")});
    parser.addOption({QStringLiteral("hosts"),
                      QStringLiteral("write these modules together instead of HOST: "
                                     "HOST,HOST,... or @FILE with one HOST a line (@- reads "
                                     "standard input); each module keeps its own fixed IP "
                                     "address and fixed-IP switch"),
                      QStringLiteral("HOSTS")});
    declareParallel(parser, QStringLiteral("with --hosts, how many modules are written at once"));
    parser.addOption({QStringLiteral("same-fixed-ip"),
                      QStringLiteral("with --hosts, give every listed module the file's fixed "
                                     "IP address and fixed-IP switch as well; modules that "
                                     "then switch to that address after a reset clash on it")});
}

int runWrite(const Invocation& invocation)
{
    const QCommandLineParser& options = invocation.options();
    if (options.isSet(QStringLiteral("hosts")))
        return runFleetWrite(invocation);
    InputChecks checks(invocation, options.isSet(QStringLiteral("json")));
    const QStringList args = options.positionalArguments();
    // These options only mean something for several modules, so they are a usage error without
    // --hosts.
    for (const char* fleetOnly : {"parallel", "same-fixed-ip"})
        if (options.isSet(QLatin1String(fleetOnly)))
            return checks.usageError(QStringLiteral("--%1 goes with --hosts").arg(fleetOnly));
    if (args.size() != 2)
        return checks.usageError(QStringLiteral("give one HOST and one FILE.cfg"));
    const auto host = moduleHost(checks.checking(), args.at(0));
    // The port is checked only after the host parses, so at most one of them is reported. Either
    // failure is refused with the host text as typed.
    const auto port = host ? modulePort(checks.checking()) : std::nullopt;
    if (!port)
        return checks.refused({{QStringLiteral("host"), args.at(0)}});
    // A file that cannot be used costs nothing on the wire.
    const ConfigFileLoad file = readConfigArgument(args.at(1));
    if (!file.result.ok) {
        checks.checking().err << "quorvelctl write: " << file.result.error
                              << "\nNothing was sent to the module.\n";
        return checks.refused({{QStringLiteral("host"), host->toString()}});
    }
    // Every input check is done by this point. Later failures return 1 or are told through the
    // report.
    checks.passed();
    const auto transport = openTransport(invocation, *port);
    if (!transport)
        return 1;

    // The report starts at the read stage. If the job never gets an image, it stays there and
    // carries the job's error and message.
    SingleWriteReport report{*host, {}, "read", {}, 0, int(settingsWords().size()), 0};
    QElapsedTimer clock;
    clock.start();
    // A fleet of one, with the file's fixed IP: the user named this one module.
    SettingsWriteJob job;
    // CopyFromFile gives this one module the file's fixed IP address and switch. The changed-only
    // flag decides whether unchanged words are written too.
    runSettingsWrite(job, transport->session(*host),
                     {file.bytes, options.isSet(QStringLiteral("changed-only")),
                      FixedIpRule::CopyFromFile, SettingsWriteJob::WriteDisable::AtOnce});
    const FleetModuleResult& result = job.result();
    report.mac = result.mac;
    // With an image, the report moves to the write stage and counts as ok. The job's write outcome
    // replaces that when there is one.
    if (result.image) {
        report.stage = "write";
        report.planned = result.wordsPlanned;
        report.outcome.ok = true;
        if (job.writeOutcome())
            report.outcome = *job.writeOutcome();
    } else {
        report.outcome.error = result.error;
        report.outcome.message = result.message;
    }
    // Timed from after the transport opened, so the seconds cover the read, the write and the
    // verify.
    report.seconds = double(clock.elapsed()) / 1000.0;
    return reportSingleWrite(invocation, report);
}

} // namespace quorvel::cli
