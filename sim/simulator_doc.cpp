// What the manual page says about quorvel-sim beyond its options.
#include "sim/command_line.h"

namespace quorvel::sim {

// Builds the manual page content for quorvel-sim. The options section is filled from
// simulatorOptions() rather than written out here.
ProgramDoc simulatorDoc()
{
    ProgramDoc doc;
    doc.name = QStringLiteral("quorvel-sim");
    doc.summary = QStringLiteral("simulate Quorvel Ethernet I/O modules on the loopback network");
    doc.synopsis = {QStringLiteral("[OPTIONS]")};
    // This text has to keep agreeing with SimulatedModule's rules, such as the write enable, the
    // write cycle and the words locked by a non-default MAC.
    doc.description = {
        QStringLiteral(
            "quorvel-sim stands in for Quorvel Ethernet digital I/O modules, for trying "
            "quorvel-utility and quorvelctl without hardware. It runs N modules at consecutive "
            "loopback addresses (it refuses anything outside 127.0.0.0/8), each answering "
            "discovery (to its own address or the loopback broadcast) and word reads, and "
            "storing writes only between a write enable and a write disable, with a write cycle "
            "during which it ignores everything."),
        QStringLiteral("Words 0 to 4 take writes only while the module still has the default MAC "
                       "address 02:C4:7E:00:00:01; a new MAC address takes effect on reset. With "
                       "--state-dir each module's words are kept in a file between runs."),
        QStringLiteral("Loss, duplication and delays are seeded and repeatable; --log writes one "
                       "line per datagram in hex. Once ready it prints \"listening on ADDRESSES "
                       "port P\" on standard output; it stops on SIGINT or SIGTERM."),
    };
    doc.options = simulatorOptions();
    // Each entry pairs a command line with its explanation. P in the third example stands for the
    // port that the simulator's "listening on" line printed.
    doc.examples = {
        {QStringLiteral("quorvel-sim --modules 3 --port 0"),
         QStringLiteral("Three modules at 127.0.0.2 to 127.0.0.4 on a free port, which the "
                        "\"listening on\" line names.")},
        {QStringLiteral("quorvel-sim --modules 3 --port 0 --state-dir ~/.local/state/modules"),
         QStringLiteral("The same modules, keeping their EEPROM words between runs.")},
        {QStringLiteral("quorvel-utility --broadcast 127.255.255.255 --port P"),
         QStringLiteral("The window, finding the simulated modules on port P.")},
        {QStringLiteral("quorvel-sim --port 0 --loss 0.1 --seed 7 --log sim.log"),
         QStringLiteral("One module that loses a command or its reply in one exchange of ten, "
                        "logging every datagram.")},
    };
    // Each exit code is paired with the cases that lead to it.
    doc.exitStatus = {
        {0, QStringLiteral("stopped by SIGINT or SIGTERM, or help or the version was shown")},
        {1, QStringLiteral("the modules could not start (an address or port in use)")},
        {2, QStringLiteral("bad usage: an unknown option, a value out of range, or a state folder "
                           "or log file that cannot be used")},
    };
    // Related manual pages, written as name(section).
    doc.seeAlso = {QStringLiteral("quorvel-utility(1)"), QStringLiteral("quorvelctl(1)")};
    return doc;
}

} // namespace quorvel::sim
