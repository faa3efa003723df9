/*
 * Carries out one module's behaviour. receive classifies and counts each arrival, applies forced
 * drops, runs handle unless the arrival was lost, and records the outcome in the history. handle
 * checks the write cycle, silence, plug-in delay and reset silence in that order, before it looks
 * at the datagram. Reads pass through handleRead and its table of read faults. Writes and erases
 * pass through store, which saves every kept word at once through setWord and persist.
 */
#include "sim/simulated_module.h"

#include "sim/sim_logging.h"
#include "sim/word_file.h"

#include <QStringList>

#include <algorithm>

namespace quorvel::sim {

// The MAC is derived from the starting words here; later word changes reach it only through
// reboot.
SimulatedModule::SimulatedModule(int index, const QHostAddress& address, const ModuleWords& words,
                                 int writeCycleMs, const QString& stateFile)
    : m_index(index), m_address(address), m_words(words), m_mac(macFromWords(words)),
      m_writeCycleMs(writeCycleMs), m_stateFile(stateFile)
{}

QString SimulatedModule::macText() const
{
    QStringList octets;
    // Each byte becomes two upper-case hex digits, for example 0x0a gives "0A".
    for (quint8 b : m_mac)
        octets << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    return octets.join(u':');
}

void SimulatedModule::setWord(int n, quint16 value)
{
    // No write-enable, range or lock check is made here; the word is saved to the state file
    // straight away.
    m_words.at(static_cast<size_t>(n)) = value;
    persist();
}

void SimulatedModule::reboot()
{
    m_mac = macFromWords(m_words);
    m_writeEnabled = false;
    // A reboot ends any write cycle at once and starts the reset silence from now; with
    // gone-after-reset the module stays silent until setSilent(false).
    m_writeCycleEnd = QDeadlineTimer(0);
    m_resetting = QDeadlineTimer(m_resetSilenceMs, Qt::PreciseTimer);
    if (m_goneAfterReset)
        m_silent = true;
}

void SimulatedModule::dropArrivals(DatagramKind kind, int nth, int count)
{
    // Example: after two arrivals of the kind, with nth 1 and count 3, arrivals 3 to 5 are lost (3
    // + 3 - 1 = 5). A count of 0 or less still drops one arrival.
    const qint64 seen = m_arrivalsOfKind.value(int(kind));
    m_drops.append({kind, seen + nth, seen + nth + std::max(1, count) - 1});
}

bool SimulatedModule::dropsArrival(DatagramKind kind) const
{
    // receive has already counted the current arrival, so n is that arrival's own number, which
    // lets it match the rule's first and last.
    const qint64 n = m_arrivalsOfKind.value(int(kind));
    return std::any_of(m_drops.begin(), m_drops.end(), [kind, n](const DropRule& rule) {
        return rule.kind == kind && n >= rule.first && n <= rule.last;
    });
}

void SimulatedModule::clearRecords()
{
    m_counters = {};
    m_history.clear();
}

Response SimulatedModule::receive(const Arrival& arrival, bool lostOnWayIn)
{
    // Counting happens before the drop check, so the counters and history include dropped and lost
    // arrivals as well.
    const DatagramKind kind = classifyDatagram(arrival.bytes);
    ++m_counters.ofKind(kind);
    ++m_arrivalsOfKind[int(kind)];
    // A lost arrival keeps this Lost outcome and no reply, and is still recorded.
    Handled handled{Outcome::Lost, {}, std::nullopt};
    if (dropsArrival(kind))
        lostOnWayIn = true;
    if (lostOnWayIn)
        ++m_counters.lostCommands;
    else
        handled = handle(arrival);
    if (handled.outcome == Outcome::Busy)
        ++m_counters.busyIgnored;
    if (handled.outcome == Outcome::Refused)
        ++m_counters.refused;
    record(arrival, kind, handled);
    return Response{handled.outcome, handled.note, handled.reply};
}

SimulatedModule::Handled SimulatedModule::handle(const Arrival& arrival)
{
    // The write cycle comes first, so a busy module reports Busy (counted as busyIgnored) even
    // when it is also silenced or resetting.
    if (inWriteCycle())
        return {Outcome::Busy, {}, std::nullopt};
    if (m_silent)
        return {Outcome::Ignored, QStringLiteral("module silenced"), std::nullopt};
    if (!m_arrival.hasExpired())
        return {Outcome::Ignored, QStringLiteral("not plugged in yet"), std::nullopt};
    if (!m_resetting.hasExpired())
        return {Outcome::Ignored, QStringLiteral("resetting"), std::nullopt};

    // Discovery is matched on exact bytes before the broadcast check, so it is answered both ways.
    if (arrival.bytes == datagrams::discoveryRequest()) {
        const datagrams::DiscoveryReply reply{m_mac, VersionMajor, VersionMinor};
        return {Outcome::Answered, {}, datagrams::discoveryReply(reply)};
    }
    if (arrival.viaBroadcast)
        return {Outcome::Ignored, QStringLiteral("only discovery is answered by broadcast"),
                std::nullopt};

    const auto command = datagrams::parseCommand(arrival.bytes);
    // Datagrams that do not parse as commands are ignored without a note.
    if (!command)
        return {Outcome::Ignored, {}, std::nullopt};

    using datagrams::CommandKind;
    // Only plain read and write skip the guard-byte check.
    const bool guarded =
        command->kind != CommandKind::ReadWord && command->kind != CommandKind::WriteWord;
    if (guarded && !command->guardsOk)
        return {Outcome::Refused, QStringLiteral("wrong guard bytes"), std::nullopt};

    switch (command->kind) {
    case CommandKind::ReadWord:
        return handleRead(command->address);
    case CommandKind::WriteWord:
        return store(command->address, command->data);
    case CommandKind::EraseWord:
        return store(command->address, 0xFFFF);
    case CommandKind::WriteEnable:
        m_writeEnabled = true;
        return {Outcome::Done, {}, std::nullopt};
    case CommandKind::WriteDisable:
        m_writeEnabled = false;
        return {Outcome::Done, {}, std::nullopt};
    case CommandKind::Reboot:
        reboot();
        return {Outcome::Done, QStringLiteral("MAC %1").arg(macText()), std::nullopt};
    }
    return {Outcome::Ignored, {}, std::nullopt};
}

SimulatedModule::Handled SimulatedModule::handleRead(quint8 address)
{
    if (address >= WordCount)
        return {Outcome::Refused, QStringLiteral("no word %1").arg(address), std::nullopt};
    quint8 replyAddress = address;
    quint16 value = word(address);
    QString note;
    auto fault = m_readFaults.find(address);
    if (fault != m_readFaults.end()) {
        // The fault is copied before the decrement, so the read that uses it up is still spoiled.
        // For example, times 2 spoils two reads and is then erased, while -1 never reaches zero
        // and spoils every read.
        const ReadFault f = *fault;
        if (f.times > 0 && --fault->times == 0)
            m_readFaults.erase(fault);
        if (f.noAnswer)
            return {Outcome::Ignored, QStringLiteral("told not to answer this word"), std::nullopt};
        replyAddress = f.replyAddress.value_or(address);
        value = f.replyValue.value_or(value);
        note = QStringLiteral("deliberately wrong reply");
    }
    return {Outcome::Answered, note, datagrams::readWordReply(replyAddress, value)};
}

SimulatedModule::Handled SimulatedModule::store(quint8 address, quint16 value)
{
    if (!m_writeEnabled)
        return {Outcome::Refused, QStringLiteral("write not enabled"), std::nullopt};
    if (address >= WordCount)
        return {Outcome::Refused, QStringLiteral("no word %1").arg(address), std::nullopt};
    // The MAC words lock as soon as the MAC in effect is not the default, which happens only after
    // a reboot, so a new MAC can be written in full before the reset.
    if (address <= LastMacWord && m_mac != DefaultMac)
        return {Outcome::Refused,
                QStringLiteral("word %1 is locked: the MAC is not the default").arg(address),
                std::nullopt};
    // The write cycle starts before the worn-EEPROM check, so a write that is not kept still makes
    // the module busy, just like a real one.
    m_writeCycleEnd = QDeadlineTimer(m_writeCycleMs, Qt::PreciseTimer);
    // Writes that are not kept do not count in wordsStored.
    if (m_writesIgnored || m_refusedWords.contains(address))
        return {Outcome::Done, QStringLiteral("word not kept (worn EEPROM)"), std::nullopt};
    ++m_counters.wordsStored;
    setWord(address, value);
    return {Outcome::Done, {}, std::nullopt};
}

void SimulatedModule::record(const Arrival& arrival, DatagramKind kind, const Handled& handled)
{
    // Only the first HistoryBytes bytes are kept, alongside the full size.
    m_history.append(ReceivedDatagram{arrival.atMs, arrival.bytes.left(HistoryBytes),
                                      static_cast<int>(arrival.bytes.size()), kind, arrival.sender,
                                      arrival.senderPort, arrival.viaBroadcast, handled.outcome,
                                      handled.note});
}

void SimulatedModule::persist()
{
    // With no state file the words live only in memory.
    if (m_stateFile.isEmpty())
        return;
    QString error;
    const QString title =
        QStringLiteral("quorvel-sim EEPROM of module %1").arg(m_address.toString());
    // A failed save is only logged; the word keeps its new value in memory.
    if (!saveWordFile(m_stateFile, title, m_words, &error))
        qCWarning(lcSim).noquote() << "cannot save the module's words:" << error;
}

} // namespace quorvel::sim
