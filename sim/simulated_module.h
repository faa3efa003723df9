#pragma once

#include "link/datagrams.h"
#include "sim/default_words.h"
#include "sim/module_records.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace quorvel::sim {

// A deliberate wrong answer to reads of one word, for tests that check the utility never
// stores a word it could not verify.
struct ReadFault
{
    bool noAnswer = false;              // the read goes unanswered
    std::optional<quint8> replyAddress; // the reply echoes this address instead
    std::optional<quint16> replyValue;  // the reply carries this value instead
    int times = -1;                     // how many reads it spoils; -1: every one
};

// One datagram as it reached a module.
struct Arrival
{
    QByteArray bytes;
    QHostAddress sender;
    quint16 senderPort = 0;
    bool viaBroadcast = false;
    qint64 atMs = 0;
};

struct Response
{
    Outcome outcome = Outcome::Ignored;
    QString note; // why, for refusals and ignored datagrams
    std::optional<QByteArray> reply;
};

// The behaviour of one module: its 64-word EEPROM, the MAC in effect, write enable, the
// write cycle, and what it received. It does no networking; ModuleSimulator gives it the
// datagrams that reach its address and sends what it answers.
//
// - A discovery request (exactly "QRVL") is answered with the MAC and version 1.4, whether
//   it came to the module's address or by broadcast. Every other datagram that comes by
//   broadcast is counted and ignored.
// - A read of word 0..63 is answered with the word, high byte first; higher words do not
//   exist and are not answered.
// - Writes and erases are carried out only between a write enable and a write disable (or a
//   reboot); words 0..4 only while the MAC in effect is the default 02:C4:7E:00:00:01. Each
//   stored word starts the EEPROM write cycle, during which every datagram is ignored.
// - Erase, enable, disable and reboot need the guard bytes 0xAA 0x55; otherwise they are
//   refused. A reboot takes the MAC from words 2..4 and clears write enable.
// - Target-me, the port query and anything unknown are counted and left unanswered.
class SimulatedModule
{
public:
    // The history keeps this many of the latest datagrams, and of each only its first
    // HistoryBytes: every datagram of the protocol fits whole, while junk cannot fill the
    // memory however long it comes. The counters count everything.
    static constexpr int HistoryLimit = 4096;
    static constexpr int HistoryBytes = 32;
    static_assert(HistoryBytes >= int(sizeof(datagrams::PortQueryText)) - 1,
                  "the longest datagram of the protocol must fit whole");

    SimulatedModule(int index, const QHostAddress& address, const ModuleWords& words,
                    int writeCycleMs, const QString& stateFile = {});

    int index() const { return m_index; }
    QHostAddress address() const { return m_address; }
    // The MAC in effect: read from words 2..4 at start and on every reboot.
    datagrams::MacAddress mac() const { return m_mac; }
    QString macText() const; // "02:C4:7E:00:00:01"
    QString stateFile() const { return m_stateFile; }

    quint16 word(int n) const { return m_words.at(static_cast<size_t>(n)); }
    const ModuleWords& words() const { return m_words; }
    // Test setup: stores a word as a write would (and saves it), without any checks. A MAC
    // stored this way takes effect on reboot().
    void setWord(int n, quint16 value);
    void reboot();

    bool writeEnabled() const { return m_writeEnabled; }
    bool inWriteCycle() const { return !m_writeCycleEnd.hasExpired(); }

    // Misbehaviour on request.
    void setSilent(bool silent) { m_silent = silent; } // ignores everything
    bool isSilent() const { return m_silent; }
    // Answers nothing until `arrival` has expired: a module plugged in later.
    void setArrival(const QDeadlineTimer& arrival) { m_arrival = arrival; }
    // After a reset the module is silent this long, then answers with the MAC now in effect;
    // `gone` makes it never answer again.
    void setResetBehaviour(int silenceMs, bool gone)
    {
        m_resetSilenceMs = silenceMs;
        m_goneAfterReset = gone;
    }
    void setReadFault(int word, const ReadFault& fault) { m_readFaults.insert(word, fault); }
    void clearReadFaults() { m_readFaults.clear(); }
    // Writes look accepted (the write cycle runs) but the old word stays: a worn-out EEPROM.
    void setWritesIgnored(bool ignored) { m_writesIgnored = ignored; }
    // The same for one word only: its read-back then shows the old value.
    void refuseWritesTo(int word) { m_refusedWords.insert(word); }
    void clearRefusedWords() { m_refusedWords.clear(); }
    // Loses the `nth` datagram of this kind that arrives from now on (1: the next one), and
    // the count - 1 after it, on their way in, whatever the seeded loss does: exactly one lost
    // write enable, say.
    void dropArrivals(DatagramKind kind, int nth, int count = 1);

    const ModuleCounters& counters() const { return m_counters; }
    // The latest HistoryLimit datagrams, oldest first.
    const DatagramHistory& history() const { return m_history; }
    void clearRecords();

    // For ModuleSimulator: handles one arrival (or only records it when the injected loss
    // took it) and says what to answer.
    Response receive(const Arrival& arrival, bool lostOnWayIn);
    void noteReplySent() { ++m_counters.repliesSent; }
    void noteReplyLost() { ++m_counters.lostReplies; }
    void noteDuplicate() { ++m_counters.duplicatedReplies; }

private:
    struct Handled
    {
        Outcome outcome;
        QString note;
        std::optional<QByteArray> reply;
    };

    Handled handle(const Arrival& arrival);
    Handled handleRead(quint8 address);
    Handled store(quint8 address, quint16 value);
    void record(const Arrival& arrival, DatagramKind kind, const Handled& handled);
    void persist();

    int m_index;
    QHostAddress m_address;
    ModuleWords m_words;
    datagrams::MacAddress m_mac{};
    int m_writeCycleMs;
    QString m_stateFile;
    bool m_writeEnabled = false;
    QDeadlineTimer m_writeCycleEnd{0};
    bool m_silent = false;
    QDeadlineTimer m_arrival{0};
    QDeadlineTimer m_resetting{0};
    int m_resetSilenceMs = 0;
    bool m_goneAfterReset = false;
    bool m_writesIgnored = false;
    QSet<int> m_refusedWords;
    QHash<int, ReadFault> m_readFaults;
    struct DropRule
    {
        DatagramKind kind;
        qint64 first; // the arrivals of the kind, counted from the start, lost first and last
        qint64 last;
    };
    QList<DropRule> m_drops;
    QHash<int, qint64> m_arrivalsOfKind; // never cleared, unlike the counters
    bool dropsArrival(DatagramKind kind) const;
    ModuleCounters m_counters;
    DatagramHistory m_history{HistoryLimit};
};

} // namespace quorvel::sim
