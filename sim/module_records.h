#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QtGlobal>

// What a simulated module keeps about the datagrams it received, so tests can check exactly
// what the utility sent, how many times and in which order.
namespace quorvel::sim {

enum class DatagramKind {
    Discovery,
    ReadWord,
    WriteWord,
    EraseWord,
    WriteEnable,
    WriteDisable,
    Reboot,
    TargetMe,
    PortQuery,
    Other
};

DatagramKind classifyDatagram(const QByteArray& datagram);
QString kindName(DatagramKind kind);

// What became of a received datagram.
enum class Outcome {
    Answered, // a reply was sent (or lost or delayed on its way, see the counters)
    Done,     // acted on; the command has no reply (enable, disable, reboot, a stored word)
    Refused,  // a command the module would not carry out (write not enabled, protected word,
              // wrong guard bytes, no such word)
    Busy,     // arrived during the EEPROM write cycle and was ignored
    Lost,     // dropped by the injected loss before the module saw it
    Ignored   // nothing to do: target-me, port query, unknown datagrams, commands that came by
              // broadcast, a silenced module, a read a test told the module not to answer
};

QString outcomeName(Outcome outcome);

struct ReceivedDatagram
{
    qint64 atMs = 0; // since the simulator started
    QByteArray bytes;
    DatagramKind kind = DatagramKind::Other;
    QHostAddress sender;
    quint16 senderPort = 0;
    bool viaBroadcast = false;
    Outcome outcome = Outcome::Ignored;
    QString note; // why, for refusals and ignored datagrams
};

// Every datagram that reached the module's address (or the broadcast address) is counted by
// kind, whatever became of it, so the counts are what the utility sent.
struct ModuleCounters
{
    int discovery = 0;
    int read = 0;
    int write = 0;
    int erase = 0;
    int enable = 0;
    int disable = 0;
    int reboot = 0;
    int targetMe = 0;
    int portQuery = 0;
    int other = 0;

    int busyIgnored = 0;  // of those, how many fell into a write cycle
    int refused = 0;      // refused commands
    int lostCommands = 0; // dropped on the way in
    int lostReplies = 0;  // replies dropped on the way out
    int duplicatedReplies = 0;
    int repliesSent = 0; // datagrams actually sent, duplicates included
    int wordsStored = 0; // writes and erases carried out

    int& ofKind(DatagramKind kind);
    int ofKind(DatagramKind kind) const;
    int received() const; // all kinds together
};

} // namespace quorvel::sim
