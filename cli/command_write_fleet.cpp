/*
 * Implements write --hosts. It checks the host list, port, parallel count and configuration file
 * together, then starts one FleetRun that reads, writes and verifies each listed module, at most
 * --parallel at once. It blocks in a JobWait until the run finishes or is stopped, then prints one
 * table or JSON report. By default each module keeps its own fixed IP settings, and a note says so
 * when the file has its fixed IP switched on. --same-fixed-ip copies the file's instead.
 */
#include "cli/command_parser.h"
#include "cli/file_arguments.h"
#include "cli/fleet_report.h"
#include "cli/host_list.h"
#include "cli/input_checks.h"
#include "cli/job_wait.h"
#include "cli/module_exchange.h"
#include "cli/write_report.h"
#include "link/module_transport.h"
#include "operations/fleet_run.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>

namespace quorvel::cli {
namespace {

// The file switches its fixed IP on: say that, by default, it is not what the modules get.
void noteFixedIpKept(const Invocation& invocation, const ConfigFileBytes& file)
{
    ConfigImage image;
    storeConfigBytes(image, file);
    if (image.byte(regions::OptionFlags.first) & option_bits::FixedIpOff)
        return;
    QStringList octets;
    for (int i = regions::FixedIp.first; i <= regions::FixedIp.last(); ++i)
        octets << QString::number(image.byte(i));
    invocation.err << "quorvelctl write: the file's fixed IP address " << octets.join(u'.')
                   << " is not written: each module keeps its own fixed IP address and "
                      "switch (--same-fixed-ip gives that one address to every listed module).\n";
}

// What write --hosts was given, every part of it checked.
struct FleetInput
{
    // Holds the parsed hosts, any problem text and the lookup notes, which runFleetWrite prints.
    HostList list;
    // Filled in only after every check has passed.
    quint16 port = 0;
    int parallel = 1;
    // The raw file bytes. Each module's write starts from these.
    ConfigFileBytes file{};
};

// Says what is wrong on the checking stream and gives nothing, or the checked input.
std::optional<FleetInput> checkFleetInput(const Invocation& checking, const QString& hostsText,
                                          const QString& path)
{
    QTextStream& err = checking.err;
    // Refused before reading either input, because both would consume the one standard input.
    if (hostsText == QLatin1String("@-") && isStandardStream(path)) {
        err << "quorvelctl write: standard input can be read once: give either --hosts @- or "
               "FILE.cfg -\n";
        return std::nullopt;
    }
    FleetInput input;
    input.list = parseHostList(hostsText, networkCards());
    if (!input.list.problem.isEmpty()) {
        err << "quorvelctl write: " << input.list.problem << "\nNothing was sent to any module.\n";
        return std::nullopt;
    }
    const auto port = modulePort(checking);
    // --parallel is checked only once the port is valid, and it is checked against the number of
    // hosts listed.
    const auto parallel = port ? parallelModules(checking, input.list.hosts.size()) : std::nullopt;
    if (!parallel)
        return std::nullopt;
    // Read last, so standard input given as FILE is not consumed when an earlier check already
    // failed.
    const ConfigFileLoad file = readConfigArgument(path);
    if (!file.result.ok) {
        err << "quorvelctl write: " << file.result.error << "\nNothing was sent to any module.\n";
        return std::nullopt;
    }
    input.port = *port;
    input.parallel = *parallel;
    input.file = file.bytes;
    return input;
}

} // namespace

// write --hosts: every module read, then written and verified, at most --parallel at once,
// under one wait; a table or JSON of what became of each.
int runFleetWrite(const Invocation& invocation)
{
    const QCommandLineParser& options = invocation.options();
    InputChecks checks(invocation, options.isSet(QStringLiteral("json")));
    // The payload sent with any refusal, so JSON output still reports 0 failed and an empty module
    // list.
    const QJsonObject none{{QStringLiteral("failed"), 0},
                           {QStringLiteral("modules"), QJsonArray()}};
    const QStringList args = options.positionalArguments();
    if (args.size() != 1)
        return checks.usageError(QStringLiteral("give FILE.cfg alone with --hosts"), none);
    const auto input =
        checkFleetInput(checks.checking(), options.value(QStringLiteral("hosts")), args.at(0));
    if (!input)
        return checks.refused(none);
    for (const QString& lookUp : input->list.lookUps)
        invocation.err << "quorvelctl write: " << lookUp << "\n";
    const bool sameFixedIp = options.isSet(QStringLiteral("same-fixed-ip"));
    // The note is printed before the transport opens, so it appears even if opening fails.
    if (!sameFixedIp)
        noteFixedIpKept(invocation, input->file);
    const auto transport = openTransport(invocation, input->port);
    if (!transport)
        return 1;

    QElapsedTimer clock;
    clock.start();
    FleetRun run(*transport);
    // Stopping the wait stops the run. The finished connection is made before the run starts, so
    // an early finish cannot be missed.
    JobWait wait([&run] { run.stop(); });
    QObject::connect(&run, &FleetRun::finished, [&wait] { wait.finish(); });
    {
        // Scoped so the progress display ends before the report prints.
        FleetProgress progress(run, true);
        if (!run.startWrite(input->list.hosts, input->file,
                            options.isSet(QStringLiteral("changed-only")), input->parallel,
                            sameFixedIp ? FixedIpRule::CopyFromFile : FixedIpRule::KeepEach)) {
            invocation.err << "quorvelctl write: the write could not start\n";
            return 1;
        }
        wait.wait();
    }
    // The seconds cover the whole run, from before the start to the last module's result.
    return reportFleetWrite(invocation, run.results(), double(clock.elapsed()) / 1000.0);
}

} // namespace quorvel::cli
