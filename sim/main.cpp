// quorvel-sim: Quorvel I/O modules on the loopback network, for tests and demonstrations.

#include "sim/command_line.h"
#include "sim/module_simulator.h"
#include "util/signal_watcher.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

using namespace quorvel;
using namespace quorvel::sim;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const CommandLine commandLine = parseCommandLine(QCoreApplication::arguments());
    if (commandLine.help) {
        std::fputs(qPrintable(usageText()), stdout);
        return 0;
    }
    if (commandLine.version) {
        std::puts("quorvel-sim " QUORVEL_VERSION);
        return 0;
    }
    if (!commandLine.error.isEmpty()) {
        std::fprintf(stderr, "quorvel-sim: %s\n%s\n", qPrintable(commandLine.error),
                     qPrintable(usageHint()));
        return 2;
    }

    // Paths that cannot work are a usage error like any bad argument, found before anything
    // is created or bound; the usage text would not help here.
    QString error;
    if (!checkFilePaths(commandLine.options, &error)) {
        std::fprintf(stderr, "quorvel-sim: %s\n", qPrintable(error));
        return 2;
    }

    // Watch the signals before the sockets open, so a stop request is never lost.
    SignalWatcher watcher({SIGINT, SIGTERM});
    QObject::connect(&watcher, &SignalWatcher::terminationRequested, &app,
                     [](int) { QCoreApplication::quit(); });

    ModuleSimulator simulator(commandLine.options);
    if (!simulator.start(&error)) {
        std::fprintf(stderr, "quorvel-sim: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s\n", qPrintable(simulator.listeningText()));
    std::fflush(stdout);

    const int status = QCoreApplication::exec();
    simulator.stop();
    return status;
}
