#pragma once

#include "sim/module_records.h"

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

namespace quorvel::sim {

inline constexpr int MaxModules = 100;
inline constexpr int MaxDelayMs = 60000;

// Everything a simulator run is made of. The defaults suit tests: one module, a port chosen by
// the system, no faults.
struct SimulatorOptions
{
    int modules = 1;
    QHostAddress firstAddress{QStringLiteral("127.0.0.2")};
    quint16 port = 0; // 0: the system picks a free port, the same for every module
    QHostAddress broadcastAddress{QStringLiteral("127.255.255.255")};
    QString stateDir;     // empty: the EEPROM contents live in memory only
    QString logFile;      // empty: no datagram log
    double loss = 0;      // probability that a command or its reply is lost
    double duplicate = 0; // probability that a reply is sent twice
    int delayMs = 0;      // each reply leaves after a random 0..delayMs ms
    quint32 seed = 1;
    int writeCycleMs = 50; // after a stored word the module ignores everything this long
    // Misbehaviour for tests of the utility's command line: words whose writes a module
    // (index, or -1 for every module) does not keep, and modules that answer nothing.
    QList<QPair<int, int>> refusedWords;
    QList<int> silentModules;
    // Exactly these datagrams lost on their way in: module (index, or -1 for every module)
    // loses the nth datagram of the kind it receives.
    struct Drop
    {
        int module = -1;
        DatagramKind kind = DatagramKind::Other;
        int nth = 1;
        friend bool operator==(const Drop&, const Drop&) = default;
    };
    QList<Drop> drops;
    // Commissioning benches: the first newModules modules start with the default MAC; module
    // I (or every module, -1) answers nothing until S ms after the start, as if plugged in
    // then; a reset keeps a module silent resetSilenceMs; modules in goneAfterReset never
    // answer again after a reset.
    int newModules = 0;
    QList<QPair<int, int>> arriveAfterMs;
    int resetSilenceMs = 0;
    QList<int> goneAfterReset;
};

// The address of module i: first address + i.
QHostAddress moduleAddress(const SimulatorOptions& options, int index);

// True when the options describe a run that only ever touches the loopback network. The
// simulator answers whatever reaches its sockets, so it must never be bound to a real LAN.
bool validateOptions(const SimulatorOptions& options, QString* error);

// True when the state folder can be used or made and the log file written, judged from what
// is on disk now, without creating anything: a file where the folder should be, a folder or a
// missing folder for the log. The message names the option, on one line.
bool checkFilePaths(const SimulatorOptions& options, QString* error);

} // namespace quorvel::sim
