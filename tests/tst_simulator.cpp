/*
 * Tests a simulator of network modules that answers UDP datagrams over loopback, both in-process
 * through ModuleSimulator and as a separate executable. Rig pairs a simulator with a
 * UdpTestClient: its send counts datagrams the module has received to tell when a batch has been
 * dealt with, and read, value and discover build single request–reply exchanges on top of send.
 * The tests cover default word contents, discovery, the write-enable guard, write cycles,
 * protection of the MAC words, state files that survive a restart, the bounded history, injected
 * faults (loss, duplication, delay, exact drops, refused words, silent modules), refusal of
 * addresses that could leave the machine, and the command line and executable's exit codes and
 * messages. Each test builds its own Rig or process, so no module state carries from one test to
 * the next.
 */
#include "link/datagrams.h"
#include "sim/command_line.h"
#include "sim/default_words.h"
#include "sim/module_simulator.h"
#include "support/sim_process.h"
#include "support/udp_test_client.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <optional>

using namespace quorvel;
using namespace quorvel::sim;
namespace dg = quorvel::datagrams;

// Registers ReadFault so it can be a QTest data column in misbehaviourHooks_data.
Q_DECLARE_METATYPE(quorvel::sim::ReadFault)

namespace {

const QHostAddress Broadcast(QStringLiteral("127.255.255.255"));

// Most tests leave writeCycleMs at 0; writeCycleSilencesTheModule and logRecordsEveryDatagram pass
// 1000 to see datagrams arrive during a cycle.
SimulatorOptions optionsFor(int modules, int writeCycleMs = 0)
{
    SimulatorOptions o;
    o.modules = modules;
    o.writeCycleMs = writeCycleMs;
    return o;
}

// Replaces bytes 3 and 4 of a command, the pair the rows name guards. With wrong values the module
// refuses the enable, disable, erase or reboot, as the writesNeedWriteEnable rows and
// rebootTakesNewMac show.
QByteArray withGuards(QByteArray command, quint8 first, quint8 second)
{
    command[3] = static_cast<char>(first);
    command[4] = static_cast<char>(second);
    return command;
}

// A simulator and a client talking to it over loopback UDP.
struct Rig
{
    ModuleSimulator sim;
    UdpTestClient client;

    explicit Rig(const SimulatorOptions& options) : sim(options) {}

    // A failed start is only logged; the result needs both a running simulator and a bound client,
    // so QVERIFY on it catches either failure.
    bool start()
    {
        QString error;
        if (!sim.start(&error))
            qWarning() << "simulator did not start:" << error;
        return sim.isRunning() && client.isBound();
    }

    // Sends the datagrams to module m in order and waits until it has dealt with all of them.
    bool send(int m, const QList<QByteArray>& datagrams)
    {
        // The target is taken before anything is sent: the current count plus the batch size.
        // Datagrams that are ignored, refused or dropped still raise the count
        // (exactlyTheDatagramsToDropAreLost relies on this), so the wait ends once every datagram
        // has been handled, not only the answered ones. qWaitFor gives up after its default 5 s
        // and returns false.
        const int target = sim.module(m).counters().received() + static_cast<int>(datagrams.size());
        for (const QByteArray& d : datagrams)
            client.send(d, sim.module(m).address(), sim.port());
        return QTest::qWaitFor([&] { return sim.module(m).counters().received() >= target; });
    }

    // Reads one word and returns the reply, if exactly one came.
    std::optional<dg::ReadWordReply> read(int m, quint8 word)
    {
        // Clearing first keeps a reply left over from earlier traffic from being counted.
        // Requiring exactly one reply turns both silence and a duplicated reply into nullopt.
        client.clear();
        if (!send(m, {dg::readWordCommand(word)}) || client.collectNow() != 1)
            return std::nullopt;
        return dg::parseReadWordReply(client.received().constFirst().data());
    }

    std::optional<quint16> value(int m, quint8 word)
    {
        const auto reply = read(m, word);
        // Also gives nullopt when the reply names a different word, so a wrong-address fault can't
        // pass as a value.
        if (!reply || reply->address != word)
            return std::nullopt;
        return reply->value;
    }

    // The MAC that module m gives in its discovery reply, if it answers.
    std::optional<dg::MacAddress> discover(int m)
    {
        client.clear();
        if (!send(m, {dg::discoveryRequest()}) || client.collectNow() != 1)
            return std::nullopt;
        const auto reply = dg::parseDiscoveryReply(client.received().constFirst().data());
        // Gives nullopt too when the single reply does not parse as a discovery reply.
        return reply ? std::optional(reply->mac) : std::nullopt;
    }
};

} // namespace

class TestSimulator : public QObject
{
    Q_OBJECT
private slots:
    void defaultContentsTellModulesApart();
    void discoveryByUnicast();
    void discoveryByBroadcast();
    void broadcastCommandsAreIgnored();
    void readsReturnEveryWord();
    void writesNeedWriteEnable_data();
    void writesNeedWriteEnable();
    void writeCycleSilencesTheModule();
    void macWordsTakeWritesOnlyWithDefaultMac_data();
    void macWordsTakeWritesOnlyWithDefaultMac();
    void rebootTakesNewMac();
    void stateSurvivesRestart();
    void unreadableStateFileStopsStart();
    void logMayGoIntoTheStateDirItMakes();
    void otherDatagramsAreCountedNotAnswered();
    void historyKeepsTheLatestDatagramsCut();
    void misbehaviourHooks_data();
    void misbehaviourHooks();
    void refusedWordsAndSilentModulesFromOptions();
    void exactlyTheDatagramsToDropAreLost();
    void faultsRepeatWithTheSameSeed();
    void delayedRepliesAllArrive();
    void logRecordsEveryDatagram();
    void refusesUnsafeOptions_data();
    void refusesUnsafeOptions();
    void secondSimulatorOnTheSamePortFails();
    void otherAddressesOnlyInANamespaceOfItsOwn_data();
    void otherAddressesOnlyInANamespaceOfItsOwn();
    void commandLineReadsEveryOption();
    void executableRejectsBadArguments_data();
    void executableRejectsBadArguments();
    void executableAnswersHelpAndVersion_data();
    void executableAnswersHelpAndVersion();
    void executableRefusesUnusablePaths_data();
    void executableRefusesUnusablePaths();
    void executableAnswersDiscoveryAndStopsCleanly();
};

void TestSimulator::defaultContentsTellModulesApart()
{
    const ModuleWords first = defaultModuleWords(0);
    QCOMPARE(macFromWords(first), DefaultMac);
    // Controller config 192, 0, 112, 0 lies low byte first.
    QCOMPARE(first[0], quint16(0x00C0));
    QCOMPARE(first[1], quint16(0x0070));

    QSet<QByteArray> macs;
    QSet<QByteArray> images;
    for (int i = 0; i < MaxModules; ++i) {
        const ModuleWords words = defaultModuleWords(i);
        const dg::MacAddress mac = macFromWords(words);
        // Every default MAC starts 02:C4:7E, and only module 0's equals DefaultMac. The two sets
        // reach MaxModules only if every module has both its own MAC and its own full image.
        QCOMPARE(mac[0], quint8(0x02));
        QCOMPARE(mac[1], quint8(0xC4));
        QCOMPARE(mac[2], quint8(0x7E));
        QVERIFY((i == 0) == (mac == DefaultMac));
        macs.insert(QByteArray(reinterpret_cast<const char*>(mac.data()), 6));
        // The image is the raw words array, 2 * WordCount bytes.
        images.insert(QByteArray(reinterpret_cast<const char*>(words.data()), 2 * WordCount));
        QCOMPARE(words[0], first[0]);
        QCOMPARE(words[1], first[1]);
    }
    QCOMPARE(images.size(), MaxModules);
    QCOMPARE(macs.size(), MaxModules);
}

void TestSimulator::discoveryByUnicast()
{
    Rig rig(optionsFor(3));
    QVERIFY(rig.start());
    for (int i = 0; i < 3; ++i) {
        rig.client.clear();
        QVERIFY(rig.send(i, {dg::discoveryRequest()}));
        QCOMPARE(rig.client.collectNow(), 1);
        const QNetworkDatagram reply = rig.client.received().constFirst();
        // Each reply must come from the addressed module's own address and the simulator's port,
        // so a client can tell modules apart by sender.
        QCOMPARE(reply.senderAddress(), rig.sim.module(i).address());
        QCOMPARE(reply.senderPort(), int(rig.sim.port()));
        const auto parsed = dg::parseDiscoveryReply(reply.data());
        QVERIFY(parsed);
        QCOMPARE(parsed->mac, macFromWords(defaultModuleWords(i)));
        QCOMPARE(parsed->versionMajor, quint8(1));
        QCOMPARE(parsed->versionMinor, quint8(4));
        QCOMPARE(rig.sim.module(i).counters().discovery, 1);
    }
}

void TestSimulator::discoveryByBroadcast()
{
    Rig rig(optionsFor(3));
    QVERIFY(rig.start());
    // A single broadcast datagram must bring back one reply from each of the three modules.
    QVERIFY(rig.client.send(dg::discoveryRequest(), Broadcast, rig.sim.port()));
    QVERIFY(rig.client.waitFor(3));

    QSet<QString> senders;
    QSet<QByteArray> macs;
    for (const QNetworkDatagram& d : rig.client.received()) {
        const int m = rig.sim.moduleIndexOf(d.senderAddress());
        QVERIFY2(m >= 0, qPrintable(d.senderAddress().toString()));
        const auto parsed = dg::parseDiscoveryReply(d.data());
        QVERIFY(parsed);
        QCOMPARE(parsed->mac, rig.sim.module(m).mac());
        senders.insert(d.senderAddress().toString());
        // Bytes 4 through 9 of a discovery reply are the same six bytes parsed->mac was compared
        // against above, so three distinct slices means three distinct MACs.
        macs.insert(d.data().mid(4, 6));
    }
    QCOMPARE(senders.size(), 3);
    QCOMPARE(macs.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(rig.sim.module(i).counters().discovery, 1);
        // Every module records in its history that this datagram came by broadcast.
        QVERIFY(rig.sim.module(i).history().constFirst().viaBroadcast);
    }
}

void TestSimulator::broadcastCommandsAreIgnored()
{
    Rig rig(optionsFor(2));
    QVERIFY(rig.start());
    QVERIFY(rig.client.send(dg::writeEnableCommand(), Broadcast, rig.sim.port()));
    QVERIFY(rig.client.send(dg::writeWordCommand(9, 0x4242), Broadcast, rig.sim.port()));
    QVERIFY(rig.client.send(dg::readWordCommand(9), Broadcast, rig.sim.port()));
    // Only module 1 is waited on, reaching 3 once it has handled all three broadcasts; module 0 is
    // then checked the same way.
    QTRY_COMPARE(rig.sim.module(1).counters().received(), 3);
    QCOMPARE(rig.client.collectNow(), 0);
    for (int i = 0; i < 2; ++i) {
        const SimulatedModule& m = rig.sim.module(i);
        // The broadcast write is counted as a write but its history entry at index 1 says Ignored.
        // With the enable also ignored, write enable stays off and word 9 keeps its default, and
        // not even the broadcast read is answered.
        QCOMPARE(m.counters().write, 1);
        QCOMPARE(m.history().at(1).outcome, Outcome::Ignored);
        QVERIFY(m.history().at(1).viaBroadcast);
        QVERIFY(!m.writeEnabled());
        QCOMPARE(m.word(9), defaultModuleWords(i)[9]);
    }
}

void TestSimulator::readsReturnEveryWord()
{
    Rig rig(optionsFor(2));
    QVERIFY(rig.start());
    QList<QByteArray> reads;
    for (int n = 0; n < WordCount; ++n)
        reads << dg::readWordCommand(static_cast<quint8>(n));
    // All WordCount reads go to module 1 alone; module 0's received count staying 0 shows unicast
    // reaches only the module it is addressed to.
    QVERIFY(rig.send(1, reads));
    QVERIFY(rig.client.waitFor(WordCount));

    const ModuleWords expected = defaultModuleWords(1);
    QCOMPARE(rig.client.received().size(), WordCount);
    // Replies are checked in send order, each naming its own word, so none was lost, doubled or
    // reordered.
    for (int n = 0; n < WordCount; ++n) {
        const QNetworkDatagram& d = rig.client.received().at(n);
        QCOMPARE(d.senderAddress(), rig.sim.module(1).address());
        const auto reply = dg::parseReadWordReply(d.data());
        QVERIFY(reply);
        QCOMPARE(reply->address, quint8(n));
        QCOMPARE(reply->value, expected[n]);
    }
    QCOMPARE(rig.sim.module(1).counters().read, WordCount);
    QCOMPARE(rig.sim.module(0).counters().received(), 0);
    // A word beyond the EEPROM does not exist.
    QVERIFY(!rig.read(1, 64));
}

// Each row gives the commands sent in order, word 7's value afterwards and the expected refused
// count. With wrong guards on the enable, the enable and the write are both refused, giving 2.
// With wrong guards on the disable, only the disable is refused, so write enable stays on and
// 0x1234 is stored. An erase leaves 0xFFFF.
void TestSimulator::writesNeedWriteEnable_data()
{
    QTest::addColumn<QList<QByteArray>>("commands");
    QTest::addColumn<quint16>("word7");
    QTest::addColumn<int>("refused");

    const QByteArray enable = dg::writeEnableCommand();
    const QByteArray disable = dg::writeDisableCommand();
    const QByteArray write = dg::writeWordCommand(7, quint16(0x1234));
    const QByteArray erase = dg::eraseWordCommand(7);
    const quint16 old = defaultModuleWords(0)[7];

    QTest::newRow("write without enable") << QList{write} << old << 1;
    QTest::newRow("write after enable") << QList{enable, write} << quint16(0x1234) << 0;
    QTest::newRow("write after disable") << QList{enable, disable, write} << old << 1;
    QTest::newRow("enable with wrong guards")
        << QList{withGuards(enable, 0x55, 0xAA), write} << old << 2;
    QTest::newRow("disable with wrong guards")
        << QList{enable, withGuards(disable, 0xAA, 0x00), write} << quint16(0x1234) << 1;
    QTest::newRow("erase without enable") << QList{erase} << old << 1;
    QTest::newRow("erase after enable") << QList{enable, erase} << quint16(0xFFFF) << 0;
    QTest::newRow("erase with wrong guards")
        << QList{enable, withGuards(erase, 0x55, 0xAA)} << old << 1;
}

void TestSimulator::writesNeedWriteEnable()
{
    QFETCH(QList<QByteArray>, commands);
    QFETCH(quint16, word7);
    QFETCH(int, refused);

    Rig rig(optionsFor(1));
    QVERIFY(rig.start());
    QVERIFY(rig.send(0, commands));
    QCOMPARE(rig.client.collectNow(), 0); // none of these commands is answered
    // The word is checked both by a read over the network and directly in the module, so reply and
    // storage must agree.
    QCOMPARE(rig.value(0, 7), std::optional<quint16>(word7));
    QCOMPARE(rig.sim.module(0).word(7), word7);
    QCOMPARE(rig.sim.module(0).counters().refused, refused);
}

void TestSimulator::writeCycleSilencesTheModule()
{
    // A long cycle, so the datagrams sent right after the write surely fall into it.
    Rig rig(optionsFor(1, 1000));
    QVERIFY(rig.start());
    SimulatedModule& m = rig.sim.module(0);
    // History indices follow send order: 0 is the enable, 1 the write that starts the cycle, and 2
    // and 3 are the read and the discovery that arrive during it.
    QVERIFY(rig.send(0, {dg::writeEnableCommand(), dg::writeWordCommand(12, quint16(0xBEEF)),
                         dg::readWordCommand(12), dg::discoveryRequest()}));
    QCOMPARE(rig.client.collectNow(), 0);
    QCOMPARE(m.history().at(2).outcome, Outcome::Busy);
    QCOMPARE(m.history().at(3).outcome, Outcome::Busy);
    QCOMPARE(m.counters().busyIgnored, 2);

    // Waits up to 5 s for the 1000 ms cycle to end; only then does a read answer, and it must
    // return the stored 0xBEEF.
    QTRY_VERIFY_WITH_TIMEOUT(!m.inWriteCycle(), 5000);
    QCOMPARE(rig.value(0, 12), std::optional<quint16>(0xBEEF));

    // An erase starts the cycle too.
    rig.client.clear();
    QVERIFY(rig.send(0, {dg::eraseWordCommand(12), dg::readWordCommand(12)}));
    QCOMPARE(rig.client.collectNow(), 0);
    QCOMPARE(m.history().last().outcome, Outcome::Busy);
}

// Module 0 carries DefaultMac, so its words 0..4 take writes. Module 1 has a MAC of its own, so
// its words 0..4 are refused while word 5, just past that range, is still stored.
void TestSimulator::macWordsTakeWritesOnlyWithDefaultMac_data()
{
    QTest::addColumn<int>("module");
    QTest::addColumn<int>("word");
    QTest::addColumn<bool>("stored");

    QTest::newRow("default MAC, word 0") << 0 << 0 << true;
    QTest::newRow("default MAC, word 4") << 0 << 4 << true;
    QTest::newRow("other MAC, word 0") << 1 << 0 << false;
    QTest::newRow("other MAC, word 2") << 1 << 2 << false;
    QTest::newRow("other MAC, word 4") << 1 << 4 << false;
    QTest::newRow("other MAC, word 5") << 1 << 5 << true;
}

void TestSimulator::macWordsTakeWritesOnlyWithDefaultMac()
{
    QFETCH(int, module);
    QFETCH(int, word);
    QFETCH(bool, stored);

    Rig rig(optionsFor(2));
    QVERIFY(rig.start());
    const quint8 w = static_cast<quint8>(word);
    const quint16 old = defaultModuleWords(module)[word];
    QVERIFY(rig.send(module, {dg::writeEnableCommand(), dg::writeWordCommand(w, quint16(0x0A0B))}));
    QCOMPARE(rig.value(module, w), std::optional<quint16>(stored ? quint16(0x0A0B) : old));
    QVERIFY(rig.send(module, {dg::eraseWordCommand(w)}));
    QCOMPARE(rig.value(module, w), std::optional<quint16>(stored ? quint16(0xFFFF) : old));
    // For a guarded word both the write and the erase count as refused, hence 2.
    QCOMPARE(rig.sim.module(module).counters().refused, stored ? 0 : 2);
}

void TestSimulator::rebootTakesNewMac()
{
    Rig rig(optionsFor(1));
    QVERIFY(rig.start());
    SimulatedModule& m = rig.sim.module(0);

    // New MAC 02:C4:7E:00:02:05 in words 2..4, first octet in the low byte of word 2.
    QVERIFY(rig.send(0, {dg::writeEnableCommand(), dg::writeWordCommand(2, quint16(0xC402)),
                         dg::writeWordCommand(3, quint16(0x007E)),
                         dg::writeWordCommand(4, quint16(0x0502))}));
    // Traced from the three writes: word 2 = 0xC402 gives octets 02, C4; word 3 = 0x007E gives 7E,
    // 00; word 4 = 0x0502 gives 02, 05.
    const dg::MacAddress newMac{0x02, 0xC4, 0x7E, 0x00, 0x02, 0x05};
    // The stored words change at once, but discovery keeps reporting the MAC the module started
    // with until a proper reboot.
    QCOMPARE(macFromWords(m.words()), newMac);
    // Until the reboot the module still has its default MAC.
    QCOMPARE(rig.discover(0), std::optional(DefaultMac));

    // A reboot with both guards set to 0xAA is not acted on, so discovery below still shows the
    // old MAC.
    QVERIFY(rig.send(0, {withGuards(dg::rebootCommand(), 0xAA, 0xAA)}));
    QCOMPARE(rig.discover(0), std::optional(DefaultMac));

    QVERIFY(rig.send(0, {dg::rebootCommand()}));
    QCOMPARE(rig.discover(0), std::optional(newMac));
    QCOMPARE(m.macText(), QStringLiteral("02:C4:7E:00:02:05"));
    QVERIFY(!m.writeEnabled()); // a reboot ends write enable

    // With its own MAC the module guards words 0..4.
    QVERIFY(rig.send(0, {dg::writeEnableCommand(), dg::writeWordCommand(2, quint16(0x0102))}));
    QCOMPARE(rig.value(0, 2), std::optional<quint16>(0xC402));
    // The last history entry is the read that value() sent, so the write just before it sits at
    // size() - 2.
    QCOMPARE(m.history().at(m.history().size() - 2).outcome, Outcome::Refused);
}

void TestSimulator::stateSurvivesRestart()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SimulatorOptions options = optionsFor(2);
    options.stateDir = dir.filePath(QStringLiteral("state"));
    const dg::MacAddress newMac{0x02, 0xC4, 0x7E, 0x00, 0x00, 0x07};
    {
        Rig rig(options);
        QVERIFY(rig.start());
        // wordsStored counts 3: the two writes and the erase, but not the enable. Word 4 = 0x0700
        // puts octets 00 and 07 last in the MAC, which is newMac.
        QVERIFY(rig.send(0, {dg::writeEnableCommand(), dg::writeWordCommand(20, quint16(0xBEEF)),
                             dg::writeWordCommand(4, quint16(0x0700)), dg::eraseWordCommand(30)}));
        QCOMPARE(rig.sim.module(0).counters().wordsStored, 3);
    } // stopped without any goodbye: every change must already be on disk
    // Module 1 was never written, yet its file exists too.
    QVERIFY(QFile::exists(ModuleSimulator::stateFileName(
        options.stateDir, QHostAddress(QStringLiteral("127.0.0.2")))));
    QVERIFY(QFile::exists(ModuleSimulator::stateFileName(
        options.stateDir, QHostAddress(QStringLiteral("127.0.0.3")))));

    Rig rig(options);
    QVERIFY(rig.start());
    QCOMPARE(rig.value(0, 20), std::optional<quint16>(0xBEEF));
    QCOMPARE(rig.value(0, 30), std::optional<quint16>(0xFFFF));
    QCOMPARE(rig.discover(0), std::optional(newMac)); // a restart is a reboot
    // The untouched module comes back with exactly its default words.
    QCOMPARE(rig.sim.module(1).words(), defaultModuleWords(1));
}

void TestSimulator::unreadableStateFileStopsStart()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SimulatorOptions options = optionsFor(1);
    options.stateDir = dir.path();
    // The file name comes from the same function the simulator uses, for module 0 at the default
    // first address.
    const QString file = ModuleSimulator::stateFileName(dir.path(), options.firstAddress);
    // The second entry's value is not a number, so the file can't be fully read.
    const QByteArray damaged = "# half a file\n00 00C0\n01 zz\n";
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }
    ModuleSimulator sim(options);
    QString error;
    QVERIFY(!sim.start(&error));
    // The error names the damaged file's path, and the file keeps its exact bytes, since start
    // must neither go on with defaults nor overwrite it.
    QVERIFY2(error.contains(file), qPrintable(error));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), damaged); // left as it was for the user to repair
}

void TestSimulator::logMayGoIntoTheStateDirItMakes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SimulatorOptions options = optionsFor(1);
    // Neither folder exists yet and the log sits inside the state folder, so start has to make the
    // state folder before it opens the log. One discovery must then leave something in the log.
    options.stateDir = dir.filePath(QStringLiteral("new/state"));
    options.logFile = dir.filePath(QStringLiteral("new/state/traffic.log"));
    Rig rig(options);
    QVERIFY(rig.start());
    QVERIFY(rig.discover(0));
    QVERIFY(QFileInfo(options.logFile).size() > 0);
}

void TestSimulator::otherDatagramsAreCountedNotAnswered()
{
    Rig rig(optionsFor(1));
    QVERIFY(rig.start());
    // Five datagrams, none of them a command the module answers: a target-me request, a port query
    // and three more that count as other.
    const QList<QByteArray> sent{dg::targetMeRequest(), dg::portQueryString(),
                                 QByteArray("QRVL\x02\xC4\x7E\x00\x00\x01\x01\x04", 12),
                                 QByteArray("'X\x00\x00\x00", 5), QByteArray("R\x05\x00\x00", 4)};
    QVERIFY(rig.send(0, sent));
    QCOMPARE(rig.client.collectNow(), 0);
    const ModuleCounters& c = rig.sim.module(0).counters();
    QCOMPARE(c.targetMe, 1);
    QCOMPARE(c.portQuery, 1);
    QCOMPARE(c.other, 3);
    QCOMPARE(c.discovery, 0);
    QCOMPARE(c.repliesSent, 0);
    const DatagramHistory& history = rig.sim.module(0).history();
    QCOMPARE(history.size(), sent.size());
    // Every entry keeps the full bytes sent, the client's source port and the outcome Ignored;
    // only the first two get a kind of their own.
    for (int i = 0; i < sent.size(); ++i) {
        QCOMPARE(history.at(i).bytes, sent.at(i));
        QCOMPARE(history.at(i).senderPort, rig.client.port());
        QCOMPARE(history.at(i).outcome, Outcome::Ignored);
    }
    QCOMPARE(history.at(0).kind, DatagramKind::TargetMe);
    QCOMPARE(history.at(1).kind, DatagramKind::PortQuery);
}

void TestSimulator::historyKeepsTheLatestDatagramsCut()
{
    Rig rig(optionsFor(1));
    QVERIFY(rig.start());
    // With a capacity of 1000, say: junkCount = 1500 and total = 1503, so firstKept = 503 and
    // realFrom = 997. History entries 0..996 are then junk 503..1499, and entries 997..999 are the
    // three real datagrams.
    const int capacity = SimulatedModule::HistoryLimit;
    const int cut = SimulatedModule::HistoryBytes;
    // What a flood may cost: a few thousand entries of a few dozen bytes each.
    QVERIFY(capacity >= 1000 && capacity <= 10000);
    QVERIFY(cut <= 64);
    // Junk longer than the cut, numbered in its first bytes so the kept entries can be told.
    constexpr int junkLength = 200;
    // Each junk datagram is 200 bytes of 0xEE, with its index big-endian in the first four bytes,
    // so any kept entry can be matched to the number it was sent with.
    const auto junk = [](int n) {
        QByteArray d(junkLength, '\xEE');
        qToBigEndian(quint32(n), d.data());
        return d;
    };
    // 500 more than the capacity, so the ring has to wrap and drop its oldest entries before the
    // three real datagrams arrive.
    const int junkCount = capacity + 500;
    // Batches the socket buffer surely holds, each more than the simulator takes in one turn.
    const int batch = 80;
    for (int n = 0; n < junkCount; n += batch) {
        QList<QByteArray> datagrams;
        for (int k = n; k < qMin(n + batch, junkCount); ++k)
            datagrams << junk(k);
        // send waits after each batch until the module has handled it, so the batches never pile
        // up in the socket.
        QVERIFY2(rig.send(0, datagrams), qPrintable(QStringLiteral("at datagram %1").arg(n)));
    }
    const QList<QByteArray> real{dg::portQueryString(), dg::readWordCommand(3),
                                 dg::discoveryRequest()};
    QVERIFY(rig.send(0, real));

    const SimulatedModule& m = rig.sim.module(0);
    const int total = junkCount + int(real.size());
    QCOMPARE(m.counters().received(), total);
    QCOMPARE(m.counters().other, junkCount);
    QCOMPARE(m.counters().portQuery, 1);
    QCOMPARE(m.counters().read, 1);
    QCOMPARE(m.counters().discovery, 1);
    // The read and the discovery are answered, and the port query is not, hence 2 replies.
    QCOMPARE(m.counters().repliesSent, 2);

    const DatagramHistory& history = m.history();
    QCOMPARE(history.size(), capacity);
    const int firstKept = total - capacity;
    const int realFrom = capacity - int(real.size());
    for (int i = 0; i < realFrom; ++i) {
        const ReceivedDatagram& entry = history.at(i);
        // Junk longer than the cut keeps only its first cut bytes, but length still records all
        // 200.
        QCOMPARE(entry.bytes, junk(firstKept + i).left(cut));
        QCOMPARE(entry.length, junkLength);
        QCOMPARE(entry.kind, DatagramKind::Other);
    }
    for (int j = 0; j < real.size(); ++j) {
        QCOMPARE(history.at(realFrom + j).bytes, real.at(j)); // kept whole
        QCOMPARE(history.at(realFrom + j).length, int(real.at(j).size()));
    }
    QCOMPARE(history.constLast().outcome, Outcome::Answered);

    // Iterating the history must visit exactly capacity entries, oldest first, with atMs never
    // going backwards even where the ring's storage wraps.
    int walked = 0;
    qint64 lastAt = 0;
    for (const ReceivedDatagram& entry : history) {
        QVERIFY(entry.atMs >= lastAt); // oldest first across the place where the ring wraps
        lastAt = entry.atMs;
        ++walked;
    }
    QCOMPARE(walked, capacity);
}

// The fault is set for word 7 only, and each row sends two reads of word 7 and then one of word 6.
// With times = 1 only the first read is wrong and the second is right. A silent module answers
// nothing at all, discovery included.
void TestSimulator::misbehaviourHooks_data()
{
    QTest::addColumn<ReadFault>("fault");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QList<QByteArray>>("expected"); // replies to two reads of word 7

    const quint16 w7 = defaultModuleWords(0)[7];
    const QByteArray right = dg::readWordReply(7, w7);
    ReadFault noAnswer;
    noAnswer.noAnswer = true;
    ReadFault wrongAddress;
    wrongAddress.replyAddress = 8;
    ReadFault wrongValue;
    wrongValue.replyValue = 0xDEAD;
    ReadFault once = wrongValue;
    once.times = 1;

    QTest::newRow("no answer") << noAnswer << false << QList<QByteArray>{};
    QTest::newRow("wrong address")
        << wrongAddress << false << QList{dg::readWordReply(8, w7), dg::readWordReply(8, w7)};
    QTest::newRow("wrong value") << wrongValue << false
                                 << QList{dg::readWordReply(7, 0xDEAD),
                                          dg::readWordReply(7, 0xDEAD)};
    QTest::newRow("wrong once") << once << false << QList{dg::readWordReply(7, 0xDEAD), right};
    QTest::newRow("silent") << ReadFault{} << true << QList<QByteArray>{};
}

void TestSimulator::misbehaviourHooks()
{
    QFETCH(ReadFault, fault);
    QFETCH(bool, silent);
    QFETCH(QList<QByteArray>, expected);

    Rig rig(optionsFor(1));
    QVERIFY(rig.start());
    SimulatedModule& m = rig.sim.module(0);
    if (silent)
        m.setSilent(true);
    else
        m.setReadFault(7, fault);
    QVERIFY(rig.send(0, {dg::readWordCommand(7), dg::readWordCommand(7), dg::readWordCommand(6)}));
    QList<QByteArray> replies;
    for (const QNetworkDatagram& d : rig.client.take())
        replies << d.data();
    if (!silent)
        expected << dg::readWordReply(6, defaultModuleWords(0)[6]); // other words are untouched
    QCOMPARE(replies, expected);
    if (silent)
        QVERIFY(!rig.discover(0));
}

// The options name words a module does not keep and modules that answer nothing, so tests of
// the command line can set them on a simulator process.
void TestSimulator::refusedWordsAndSilentModulesFromOptions()
{
    SimulatorOptions options = optionsFor(3);
    // Each pair is a module and a word, and -1 stands for every module, so word 20 is refused only
    // by module 0 and word 30 by all modules. Module 2 answers nothing.
    options.refusedWords = {{0, 20}, {-1, 30}};
    options.silentModules = {2};
    Rig rig(options);
    QVERIFY(rig.start());
    // Each write is wrapped in enable and disable, so a refused word can't leave write enable on
    // for the next one.
    const auto write = [&](int m, quint8 word, quint16 value) {
        return rig.send(m, {dg::writeEnableCommand(), dg::writeWordCommand(word, value),
                            dg::writeDisableCommand()});
    };
    for (int m = 0; m < 2; ++m) {
        QVERIFY(write(m, 20, 0x1111));
        QVERIFY(write(m, 21, 0x2222));
        QVERIFY(write(m, 30, 0x3333));
    }
    const auto old = [](int m, int word) { return defaultModuleWords(m)[size_t(word)]; };
    QCOMPARE(rig.value(0, 20), std::optional<quint16>(old(0, 20))); // module 0 only
    QCOMPARE(rig.value(1, 20), std::optional<quint16>(0x1111));
    QCOMPARE(rig.value(0, 21), std::optional<quint16>(0x2222));
    QCOMPARE(rig.value(0, 30), std::optional<quint16>(old(0, 30))); // every module
    QCOMPARE(rig.value(1, 30), std::optional<quint16>(old(1, 30)));
    QVERIFY(!rig.discover(2));
    QVERIFY(rig.discover(1));

    // The same settings written on the command line: "0:20" names a module, while "30" alone
    // becomes module -1.
    const CommandLine parsed =
        parseCommandLine({"quorvel-sim", "--modules", "3", "--refuse-word", "0:20", "--refuse-word",
                          "30", "--silent-module", "2"});
    QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
    QCOMPARE(parsed.options.refusedWords, options.refusedWords);
    QCOMPARE(parsed.options.silentModules, options.silentModules);
}

// Precise losses for tests: module 0 loses its first write enable, so the write after it is
// refused while the one after the second enable is kept; every module loses its second read.
void TestSimulator::exactlyTheDatagramsToDropAreLost()
{
    SimulatorOptions options = optionsFor(2);
    // Each entry is a module, a kind and which arrival of that kind to lose, with -1 for every
    // module. Module 0 thus loses two commands (its first enable and its second read) and module 1
    // loses one, as the lostCommands checks below show.
    options.drops = {{0, DatagramKind::WriteEnable, 1}, {-1, DatagramKind::ReadWord, 2}};
    Rig rig(options);
    QVERIFY(rig.start());
    for (int m = 0; m < 2; ++m) {
        QVERIFY(rig.send(m, {dg::writeEnableCommand(), dg::writeWordCommand(20, 0x1111),
                             dg::writeEnableCommand(), dg::writeWordCommand(21, 0x2222),
                             dg::writeDisableCommand()}));
        QVERIFY(rig.value(m, 20)); // the first read is answered
        QVERIFY(!rig.read(m, 20)); // the second is lost
        QVERIFY(rig.value(m, 20)); // and the third answered again
    }
    const auto old = [](int m, int word) { return defaultModuleWords(m)[size_t(word)]; };
    QCOMPARE(rig.value(0, 20), std::optional<quint16>(old(0, 20)));
    QCOMPARE(rig.value(0, 21), std::optional<quint16>(0x2222));
    QCOMPARE(rig.value(1, 20), std::optional<quint16>(0x1111));
    QCOMPARE(rig.sim.module(0).counters().lostCommands, 2);
    QCOMPARE(rig.sim.module(1).counters().lostCommands, 1);
    // A drop set later counts from then on.
    rig.sim.module(1).dropArrivals(DatagramKind::ReadWord, 1);
    QVERIFY(!rig.read(1, 5));
    QVERIFY(rig.read(1, 5));

    // "read:2" leaves out the module, which parses to -1, matching the second entry above.
    const CommandLine parsed = parseCommandLine(
        {"quorvel-sim", "--modules", "2", "--drop", "0:write-enable:1", "--drop", "read:2"});
    QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
    QCOMPARE(parsed.options.drops, options.drops);
}

void TestSimulator::faultsRepeatWithTheSameSeed()
{
    struct Run
    {
        QList<QByteArray> replies;
        int lostCommands;
        int lostReplies;
        int duplicated;
    };
    // Reads words 0..59 with loss and duplication at 0.3 each, and gives nullopt if the accounting
    // doesn't add up. The replies received must equal repliesSent and also 60 - lostCommands -
    // lostReplies + duplicated. For example 10 lost commands, 5 lost replies and 8 duplicates give
    // 53 replies.
    const auto run = [](quint32 seed) -> std::optional<Run> {
        SimulatorOptions options = optionsFor(1);
        options.loss = 0.3;
        options.duplicate = 0.3;
        options.seed = seed;
        Rig rig(options);
        if (!rig.start())
            return std::nullopt;
        QList<QByteArray> reads;
        for (int n = 0; n < 60; ++n)
            reads << dg::readWordCommand(static_cast<quint8>(n));
        if (!rig.send(0, reads))
            return std::nullopt;
        Run r;
        for (const QNetworkDatagram& d : rig.client.take())
            r.replies << d.data();
        const ModuleCounters& c = rig.sim.module(0).counters();
        r.lostCommands = c.lostCommands;
        r.lostReplies = c.lostReplies;
        r.duplicated = c.duplicatedReplies;
        if (c.repliesSent != r.replies.size() ||
            r.replies.size() != 60 - r.lostCommands - r.lostReplies + r.duplicated)
            return std::nullopt;
        return r;
    };

    const auto first = run(7);
    const auto second = run(7);
    const auto other = run(8);
    QVERIFY(first && second && other);
    // All three fault kinds must really occur with seed 7, or equal runs would prove little. The
    // same seed then repeats every reply and count, and seed 8 must give other replies.
    QVERIFY(first->lostCommands > 0 && first->lostReplies > 0 && first->duplicated > 0);
    QCOMPARE(second->replies, first->replies);
    QCOMPARE(second->lostCommands, first->lostCommands);
    QCOMPARE(second->lostReplies, first->lostReplies);
    QCOMPARE(second->duplicated, first->duplicated);
    QVERIFY(other->replies != first->replies);
}

void TestSimulator::delayedRepliesAllArrive()
{
    SimulatorOptions options = optionsFor(1);
    // Replies are held back 40 ms each; all 20 must still arrive, datagramSent must fire 20 times,
    // and the 20 distinct word addresses show that none was lost or sent twice.
    options.delayMs = 40;
    Rig rig(options);
    QVERIFY(rig.start());
    QSignalSpy sent(&rig.sim, &ModuleSimulator::datagramSent);
    QList<QByteArray> reads;
    for (int n = 0; n < 20; ++n)
        reads << dg::readWordCommand(static_cast<quint8>(n));
    QVERIFY(rig.send(0, reads));
    QVERIFY(rig.client.waitFor(20));
    QCOMPARE(sent.size(), 20);
    QSet<int> addresses;
    for (const QNetworkDatagram& d : rig.client.received())
        addresses.insert(dg::parseReadWordReply(d.data())->address);
    QCOMPARE(addresses.size(), 20);
}

void TestSimulator::logRecordsEveryDatagram()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SimulatorOptions options = optionsFor(1, 1000);
    options.logFile = dir.filePath(QStringLiteral("traffic.log"));
    // duplicate = 1 doubles every reply, and the 1000 ms write cycle makes the module ignore the
    // read of word 9 that comes right after the write.
    options.duplicate = 1;
    {
        Rig rig(options);
        QVERIFY(rig.start());
        QVERIFY(rig.send(0, {dg::readWordCommand(5), dg::writeEnableCommand(),
                             dg::writeWordCommand(9, quint16(1)), dg::readWordCommand(9)}));
    }
    QFile f(options.logFile);
    QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // In order: the first read and its reply and duplicate, then the enable, the write, and the
    // read of word 9, which is logged as ignored during the write cycle and sends nothing.
    QCOMPARE(lines.size(), 6); // four datagrams in, the first read's reply and its duplicate
    QVERIFY2(lines[0].contains(QStringLiteral("IN  127.0.0.2 from 127.0.0.1:")) &&
                 lines[0].contains(QStringLiteral("27 52 05 00 00")),
             qPrintable(lines[0]));
    QVERIFY2(lines[1].contains(QStringLiteral("OUT 127.0.0.2 to 127.0.0.1:")) &&
                 lines[1].contains(QStringLiteral("52 05 FF F8")),
             qPrintable(lines[1]));
    QVERIFY2(lines[2].contains(QStringLiteral("[duplicate]")), qPrintable(lines[2]));
    QVERIFY2(lines[5].contains(QStringLiteral("[ignored: write cycle]")), qPrintable(lines[5]));
}

void TestSimulator::refusesUnsafeOptions_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("broadcast");
    QTest::addColumn<int>("modules");

    QTest::newRow("LAN module address") << "192.168.1.20"
                                        << "127.255.255.255" << 1;
    QTest::newRow("LAN broadcast") << "127.0.0.2"
                                   << "255.255.255.255" << 1;
    QTest::newRow("loopback network address") << "127.0.0.0"
                                              << "127.255.255.255" << 1;
    QTest::newRow("runs past loopback") << "127.255.255.254"
                                        << "127.0.0.1" << 2;
    QTest::newRow("broadcast among modules") << "127.0.0.2"
                                             << "127.0.0.3" << 3;
    QTest::newRow("no modules") << "127.0.0.2"
                                << "127.255.255.255" << 0;
}

void TestSimulator::refusesUnsafeOptions()
{
    QFETCH(QString, first);
    QFETCH(QString, broadcast);
    QFETCH(int, modules);

    SimulatorOptions options = optionsFor(modules);
    options.firstAddress = QHostAddress(first);
    options.broadcastAddress = QHostAddress(broadcast);
    ModuleSimulator sim(options);
    QString error;
    // Every row must fail at start with a message and leave the simulator not running.
    QVERIFY(!sim.start(&error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!sim.isRunning());
}

void TestSimulator::secondSimulatorOnTheSamePortFails()
{
    Rig rig(optionsFor(1));
    QVERIFY(rig.start());
    SimulatorOptions options = optionsFor(1);
    // The second simulator gets the first one's port and the same default first address, so its
    // bind fails. The error names that address, and the first simulator keeps answering.
    options.port = rig.sim.port();
    ModuleSimulator second(options);
    QString error;
    QVERIFY(!second.start(&error));
    QVERIFY2(error.contains(QStringLiteral("127.0.0.2")), qPrintable(error));
    QVERIFY(rig.discover(0)); // the first one still has its datagrams
}

void TestSimulator::otherAddressesOnlyInANamespaceOfItsOwn_data()
{
    // Shell steps run in a network namespace made for the row (empty: this machine's own).
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("starts");
    const QString veth =
        QStringLiteral("ip link set lo up && ip link add qa type veth peer name qb && "
                       "ip addr add 10.77.1.1/24 dev qa && ip addr add 10.77.1.2/24 dev qb && "
                       "ip link set qa up && ip link set qb up");
    QTest::newRow("this machine's namespace") << QString() << false;
    QTest::newRow("veth pair, no default route") << veth << true;
    QTest::newRow("veth pair with a default route")
        << veth + QStringLiteral(" && ip route add default via 10.77.1.9 dev qa") << false;
}

// Addresses outside 127.0.0.0/8 are taken only where nothing can leave the machine: in a
// namespace of veth pairs without a default route, as a test makes it.
void TestSimulator::otherAddressesOnlyInANamespaceOfItsOwn()
{
    QFETCH(QString, setup);
    QFETCH(bool, starts);
    const QString sim =
        QStringLiteral(QUORVEL_SIM_EXE " --first-address 10.77.1.2 --broadcast 10.77.1.255 "
                                       "--port 0");
    QProcess process;
    if (setup.isEmpty()) {
        // exec replaces the shell with the simulator, so terminate() reaches the simulator itself
        // and the exit code is its own.
        process.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec ") + sim});
    } else {
        QProcess probe;
        // Probes whether a network namespace can be made at all, and skips the row instead of
        // failing where it can't.
        probe.start(QStringLiteral("unshare"), {QStringLiteral("-n"), QStringLiteral("true")});
        if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
            QSKIP("network namespaces cannot be made here (needs root and unshare)");
        process.start(QStringLiteral("unshare"),
                      {QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"),
                       setup + QStringLiteral(" && exec ") + sim});
    }
    QVERIFY(process.waitForStarted());
    if (starts) {
        QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), 10000);
        QCOMPARE(process.readLine().left(28), QByteArray("listening on 10.77.1.2 port "));
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
        // SIGTERM from terminate() must give a clean exit with status 0.
        QCOMPARE(process.exitCode(), 0);
    } else {
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardError().contains("must be loopback addresses"));
    }
}

void TestSimulator::commandLineReadsEveryOption()
{
    const CommandLine defaults = parseCommandLine({QStringLiteral("quorvel-sim")});
    QVERIFY(defaults.error.isEmpty());
    // With no options, the port is the modules' standard port.
    QCOMPARE(defaults.options.port, dg::ModulePort);

    // Every option and its value, parsed in one call and then read back field by field.
    const CommandLine all = parseCommandLine(
        {"quorvel-sim", "--modules",   "3",           "--first-address",  "127.0.1.5", "--port",
         "0",           "--broadcast", "127.0.1.255", "--state-dir",      "/tmp/s",    "--log",
         "/tmp/l",      "--loss",      "0.25",        "--duplicate",      "0.5",       "--delay-ms",
         "30",          "--seed",      "42",          "--write-cycle-ms", "10"});
    QVERIFY2(all.error.isEmpty(), qPrintable(all.error));
    const SimulatorOptions& o = all.options;
    QCOMPARE(o.modules, 3);
    QCOMPARE(o.firstAddress, QHostAddress(QStringLiteral("127.0.1.5")));
    QCOMPARE(o.port, quint16(0));
    QCOMPARE(o.broadcastAddress, QHostAddress(QStringLiteral("127.0.1.255")));
    QCOMPARE(o.stateDir, QStringLiteral("/tmp/s"));
    QCOMPARE(o.logFile, QStringLiteral("/tmp/l"));
    QCOMPARE(o.loss, 0.25);
    QCOMPARE(o.duplicate, 0.5);
    QCOMPARE(o.delayMs, 30);
    QCOMPARE(o.seed, quint32(42));
    QCOMPARE(o.writeCycleMs, 10);
}

void TestSimulator::executableRejectsBadArguments_data()
{
    // Each row has one bad argument; the run must exit with status 2, print nothing on standard
    // output and show the usage text on standard error.
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no modules") << QStringList{"--modules", "0"};
    QTest::newRow("LAN address") << QStringList{"--first-address", "10.0.0.2"};
    QTest::newRow("LAN broadcast") << QStringList{"--broadcast", "255.255.255.255"};
    QTest::newRow("port too big") << QStringList{"--port", "70000"};
    QTest::newRow("loss above one") << QStringList{"--loss", "2"};
    QTest::newRow("not a number") << QStringList{"--delay-ms", "soon"};
    QTest::newRow("unknown option") << QStringList{"--colour"};
    QTest::newRow("stray argument") << QStringList{"modules"};
    QTest::newRow("refused word 64") << QStringList{"--refuse-word", "64"};
    QTest::newRow("refused word of no module")
        << QStringList{"--modules", "2", "--refuse-word", "2:5"};
    QTest::newRow("refused word not a number") << QStringList{"--refuse-word", "a:b"};
    QTest::newRow("silent module of none") << QStringList{"--silent-module", "1"};
    QTest::newRow("drop of no kind") << QStringList{"--drop", "enable:1"};
    QTest::newRow("drop of the 0th") << QStringList{"--drop", "write-enable:0"};
    QTest::newRow("drop at no module") << QStringList{"--drop", "1:read:1"};
    QTest::newRow("drop without a count") << QStringList{"--drop", "read"};
    QTest::newRow("empty state dir") << QStringList{"--port", "0", "--state-dir", ""};
    // The "--log=" form with an empty value must be refused in the same way as "--state-dir"
    // followed by an empty word.
    QTest::newRow("empty log") << QStringList{"--port", "0", "--log="};
}

void TestSimulator::executableRejectsBadArguments()
{
    QFETCH(QStringList, arguments);
    QProcess process;
    process.start(QStringLiteral(QUORVEL_SIM_EXE), arguments);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(process.readAllStandardOutput().isEmpty());
    QVERIFY(process.readAllStandardError().contains("Usage: quorvel-sim"));
}

void TestSimulator::executableAnswersHelpAndVersion_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("out");
    QTest::newRow("--help") << QStringList{"--help"} << "Usage: quorvel-sim [options]\n";
    QTest::newRow("-h") << QStringList{"-h"} << "Usage: quorvel-sim [options]\n";
    QTest::newRow("--version") << QStringList{"--version"} << "quorvel-sim " QUORVEL_VERSION "\n";
    QTest::newRow("-v") << QStringList{"-v"} << "quorvel-sim " QUORVEL_VERSION "\n";
    // The help option is answered even though "--modules 0" on its own is refused.
    QTest::newRow("help wins over the rest")
        << QStringList{"--modules", "0", "--help"} << "Usage: quorvel-sim [options]\n";
}

// Help and version go to standard output with exit 0, and nothing starts.
void TestSimulator::executableAnswersHelpAndVersion()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, out);
    QProcess process;
    process.start(QStringLiteral(QUORVEL_SIM_EXE), arguments);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    QVERIFY2(text.startsWith(out), qPrintable(text));
    // No "listening on" line, so nothing was bound.
    QVERIFY(!text.contains(QStringLiteral("listening on 127.")));
    QCOMPARE(process.readAllStandardError(), QByteArray());
}

void TestSimulator::executableRefusesUnusablePaths_data()
{
    // "@" stands for a fresh folder that holds one plain file, "file".
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("option"); // the one the message must name

    QTest::newRow("state dir is a file") << QStringList{"--state-dir", "@/file"} << "--state-dir";
    QTest::newRow("state dir inside a file")
        << QStringList{"--state-dir", "@/file/state"} << "--state-dir";
    QTest::newRow("log is a folder") << QStringList{"--log", "@"} << "--log";
    QTest::newRow("log names a folder") << QStringList{"--log", "@/logs/"} << "--log";
    QTest::newRow("log in a missing folder")
        << QStringList{"--log", "@/missing/sim.log"} << "--log";
    QTest::newRow("log inside a file") << QStringList{"--log", "@/file/sim.log"} << "--log";
    // With one good path and one bad, the message must name the bad option, whichever of the two
    // comes first.
    QTest::newRow("good state dir, log is a folder")
        << QStringList{"--state-dir", "@/state", "--log", "@"} << "--log";
    QTest::newRow("good log, state dir is a file")
        << QStringList{"--log", "@/sim.log", "--state-dir", "@/file"} << "--state-dir";
}

void TestSimulator::executableRefusesUnusablePaths()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, option);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Every "@" becomes the temporary folder's path before the run.
    for (QString& argument : arguments)
        argument.replace(u'@', dir.path());
    // The module's address and port are taken: a run that got as far as binding would fail
    // there, with another message and status 1.
    QUdpSocket holder;
    // Port 0 lets the system choose a free port, which localPort() then passes on to the
    // simulator.
    QVERIFY(holder.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0,
                        QAbstractSocket::DontShareAddress));
    arguments << "--port" << QString::number(holder.localPort());

    QProcess process;
    process.start(QStringLiteral(QUORVEL_SIM_EXE), arguments);
    QVERIFY(process.waitForFinished(10000));
    const QString stderrText = QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 2, qPrintable(stderrText));
    QVERIFY(process.readAllStandardOutput().isEmpty());
    // The error must be a single line that starts with the program name and then the option,
    // followed by a space.
    QVERIFY2(stderrText.startsWith(QStringLiteral("quorvel-sim: ") + option + u' ') &&
                 stderrText.count(u'\n') == 1 && stderrText.endsWith(u'\n'),
             qPrintable(stderrText));
    // Nothing was made: no state folder, no state file, no log.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"file"});
}

void TestSimulator::executableAnswersDiscoveryAndStopsCleanly()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // SimProcess runs the executable with two modules and port 0; the listening line shows the
    // range of module addresses, and port() gives the port that was actually bound.
    SimProcess sim({"--modules", "2", "--first-address", "127.0.0.2", "--port", "0", "--state-dir",
                    dir.path()});
    QString error;
    QVERIFY2(sim.start(&error), qPrintable(error));
    QVERIFY2(
        sim.listeningLine().startsWith(QStringLiteral("listening on 127.0.0.2-127.0.0.3 port ")),
        qPrintable(sim.listeningLine()));
    QVERIFY(sim.port() != 0);

    UdpTestClient client;
    QVERIFY(client.send(dg::discoveryRequest(), Broadcast, sim.port()));
    // One broadcast datagram reaches both processes' modules, and the reply senders must be
    // exactly the two module addresses.
    QVERIFY(client.waitFor(2));
    QSet<QString> senders;
    for (const QNetworkDatagram& d : client.received()) {
        QVERIFY(dg::parseDiscoveryReply(d.data()));
        senders.insert(d.senderAddress().toString());
    }
    QCOMPARE(senders, (QSet<QString>{"127.0.0.2", "127.0.0.3"}));

    QVERIFY(sim.stop()); // SIGTERM: a clean exit with status 0
    // After a clean stop the state folder holds a file for the second module as well.
    QVERIFY(QFile::exists(
        ModuleSimulator::stateFileName(dir.path(), QHostAddress(QStringLiteral("127.0.0.3")))));
}

QTEST_GUILESS_MAIN(TestSimulator)
#include "tst_simulator.moc"
