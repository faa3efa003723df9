/*
 * Sorts received datagrams into kinds, names kinds and outcomes for notes and logs, keeps
 * per-module counters by kind and holds a fixed-size ring of the latest received datagrams.
 */
#include "sim/module_records.h"

#include "link/datagrams.h"

namespace quorvel::sim {

DatagramKind classifyDatagram(const QByteArray& datagram)
{
    using datagrams::CommandKind;
    // The discovery, target-me and port-query forms are checked before the general command parse,
    // so a datagram matching one of them gets that kind even if it would also parse as a command.
    if (datagram == datagrams::discoveryRequest())
        return DatagramKind::Discovery;
    if (datagrams::isTargetMeRequest(datagram))
        return DatagramKind::TargetMe;
    if (datagrams::isPortQuery(datagram))
        return DatagramKind::PortQuery;
    const auto command = datagrams::parseCommand(datagram);
    if (!command)
        return DatagramKind::Other;
    switch (command->kind) {
    case CommandKind::ReadWord:
        return DatagramKind::ReadWord;
    case CommandKind::WriteWord:
        return DatagramKind::WriteWord;
    case CommandKind::EraseWord:
        return DatagramKind::EraseWord;
    case CommandKind::WriteEnable:
        return DatagramKind::WriteEnable;
    case CommandKind::WriteDisable:
        return DatagramKind::WriteDisable;
    case CommandKind::Reboot:
        return DatagramKind::Reboot;
    }
    // Reached only for a command kind that none of the cases above lists.
    return DatagramKind::Other;
}

QString kindName(DatagramKind kind)
{
    switch (kind) {
    case DatagramKind::Discovery:
        return QStringLiteral("discovery");
    case DatagramKind::ReadWord:
        return QStringLiteral("read");
    case DatagramKind::WriteWord:
        return QStringLiteral("write");
    case DatagramKind::EraseWord:
        return QStringLiteral("erase");
    case DatagramKind::WriteEnable:
        return QStringLiteral("write-enable");
    case DatagramKind::WriteDisable:
        return QStringLiteral("write-disable");
    case DatagramKind::Reboot:
        return QStringLiteral("reboot");
    case DatagramKind::TargetMe:
        return QStringLiteral("target-me");
    case DatagramKind::PortQuery:
        return QStringLiteral("port-query");
    case DatagramKind::Other:
        break;
    }
    return QStringLiteral("other");
}

QString outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Answered:
        return QStringLiteral("answered");
    case Outcome::Done:
        return QStringLiteral("done");
    case Outcome::Refused:
        return QStringLiteral("refused");
    case Outcome::Busy:
        return QStringLiteral("ignored: write cycle");
    case Outcome::Lost:
        return QStringLiteral("dropped");
    case Outcome::Ignored:
        break;
    }
    return QStringLiteral("ignored");
}

// Returns a reference so callers can add to the counter of a kind; Other and any unlisted value
// share the other counter.
int& ModuleCounters::ofKind(DatagramKind kind)
{
    switch (kind) {
    case DatagramKind::Discovery:
        return discovery;
    case DatagramKind::ReadWord:
        return read;
    case DatagramKind::WriteWord:
        return write;
    case DatagramKind::EraseWord:
        return erase;
    case DatagramKind::WriteEnable:
        return enable;
    case DatagramKind::WriteDisable:
        return disable;
    case DatagramKind::Reboot:
        return reboot;
    case DatagramKind::TargetMe:
        return targetMe;
    case DatagramKind::PortQuery:
        return portQuery;
    case DatagramKind::Other:
        break;
    }
    return other;
}

int ModuleCounters::ofKind(DatagramKind kind) const
{
    // Reuses the non-const switch and only reads the counter it returns.
    return const_cast<ModuleCounters*>(this)->ofKind(kind);
}

// A capacity below 1 becomes 1, which also keeps the modulo in at() and append() from dividing by
// zero.
DatagramHistory::DatagramHistory(qsizetype capacity) : m_capacity(qMax<qsizetype>(1, capacity)) {}

const ReceivedDatagram& DatagramHistory::at(qsizetype i) const
{
    Q_ASSERT(i >= 0 && i < size());
    // While the slots grow, m_oldest stays 0 and this is just i. Once they are full, with capacity
    // 3 after A, B, C, D, slot 0 holds D and m_oldest is 1, so at(0) is slot 1 (B) and at(2) is
    // slot (1 + 2) % 3 = 0 (D).
    return m_slots[static_cast<size_t>((m_oldest + i) % size())];
}

void DatagramHistory::append(ReceivedDatagram entry)
{
    if (size() < m_capacity) {
        m_slots.push_back(std::move(entry));
        return;
    }
    m_slots[static_cast<size_t>(m_oldest)] = std::move(entry);
    m_oldest = (m_oldest + 1) % m_capacity;
}

// Resetting m_oldest makes the next appends grow from slot 0 again.
void DatagramHistory::clear()
{
    m_slots.clear();
    m_oldest = 0;
}

// Only the kind counters are added; outcome counters such as refused or repliesSent are left out,
// so each datagram counts once.
int ModuleCounters::received() const
{
    return discovery + read + write + erase + enable + disable + reboot + targetMe + portQuery +
           other;
}

} // namespace quorvel::sim
