#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QtGlobal>

#include <iterator>
#include <vector>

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
    qint64 atMs = 0;  // since the simulator started
    QByteArray bytes; // the first bytes only, see SimulatedModule::HistoryBytes
    int length = 0;   // of the whole datagram
    DatagramKind kind = DatagramKind::Other;
    QHostAddress sender;
    quint16 senderPort = 0;
    bool viaBroadcast = false;
    Outcome outcome = Outcome::Ignored;
    QString note; // why, for refusals and ignored datagrams
};

// The latest entries, oldest first, in a fixed number of slots: once they are all taken each
// new entry replaces the oldest, so a flood costs no more memory than a full history.
class DatagramHistory
{
public:
    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = ReceivedDatagram;
        using difference_type = qsizetype;
        using pointer = const ReceivedDatagram*;
        using reference = const ReceivedDatagram&;

        const_iterator() = default;
        const_iterator(const DatagramHistory* history, qsizetype i) : m_history(history), m_i(i) {}
        reference operator*() const { return m_history->at(m_i); }
        pointer operator->() const { return &m_history->at(m_i); }
        const_iterator& operator++()
        {
            ++m_i;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++m_i;
            return before;
        }
        bool operator==(const const_iterator&) const = default;

    private:
        const DatagramHistory* m_history = nullptr;
        qsizetype m_i = 0;
    };

    explicit DatagramHistory(qsizetype capacity);

    qsizetype capacity() const { return m_capacity; }
    qsizetype size() const { return static_cast<qsizetype>(m_slots.size()); }
    bool isEmpty() const { return m_slots.empty(); }
    // 0 is the oldest entry kept.
    const ReceivedDatagram& at(qsizetype i) const;
    const ReceivedDatagram& constFirst() const { return at(0); }
    const ReceivedDatagram& constLast() const { return at(size() - 1); }
    const ReceivedDatagram& first() const { return constFirst(); }
    const ReceivedDatagram& last() const { return constLast(); }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    void append(ReceivedDatagram entry);
    void clear();

private:
    qsizetype m_capacity;
    std::vector<ReceivedDatagram> m_slots; // grows up to m_capacity, then wraps
    qsizetype m_oldest = 0;                // the slot of entry 0 once the slots are all taken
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
