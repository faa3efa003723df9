/*
 * Tests ModuleOperations and its helpers against simulated modules on loopback: the text of a
 * module list entry and the address read back from it, discovery, choosing and reading a module,
 * the queue of work waiting behind a busy operation, where commands and Target Me go, and when
 * discovery replies are listed. Most tests build a SimFixture, then an Operations that opens a
 * transport on the fixture's port and records the signals of ModuleOperations into lists. The test
 * drives the operations and waits with QTRY on those lists or on the simulated modules' counters
 * and history.
 */
#include "app/module_names.h"
#include "link/module_session.h"
#include "link/module_transport.h"
#include "operations/module_list_entry.h"
#include "operations/module_operations.h"
#include "sim/default_words.h"
#include "support/sim_fixture.h"
#include "support/test_pacing.h"

#include <QSignalSpy>
#include <QTest>

using namespace quorvel;
namespace dg = quorvel::datagrams;

// Lets std::optional<WaitingWork> be a QTest data column, as waitingWork_data needs for the
// expected result of take().
Q_DECLARE_METATYPE(std::optional<quorvel::WaitingWork>)

class TestModuleOperations : public QObject
{
    Q_OBJECT
private slots:
    void listEntries_data();
    void listEntries();
    void entryAddresses_data();
    void entryAddresses();
    void discoveryListsEveryModule();
    void choicesDuringAReadWaitAndTheNewestWins();
    void discoveryDuringAReadWaits();
    void readWithoutASelectionIsRefused();
    void waitingWork_data();
    void waitingWork();
    void chosenModuleLastsUntilTheNextDiscovery();
    void targetMeGoesWhereCommandsGo();
    void discoveryRepliesCountOnlyWhileAwaited();
};

// Each MAC byte is written in upper-case hex without leading zeros, joined by colons, after the
// sender and two blanks, and followed by "V" major "." minor. For example, 0x0A becomes "A", 0xFF
// becomes "FF", and major 10 with minor 0 gives "V10.0".
void TestModuleOperations::listEntries_data()
{
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("entry");
    QTest::newRow("default module")
        << QByteArray::fromHex("02c47e000001") << 1 << 4 << "192.168.0.20"
        << "192.168.0.20  MAC 2:C4:7E:0:0:1 V1.4";
    QTest::newRow("no leading zeros")
        << QByteArray::fromHex("02c47e000aff") << 10 << 0 << "10.0.0.1"
        << "10.0.0.1  MAC 2:C4:7E:0:A:FF V10.0";
    QTest::newRow("shortest") << QByteArray(6, '\0') << 0 << 0 << "1.1.1.1"
                              << "1.1.1.1  MAC 0:0:0:0:0:0 V0.0";
}

void TestModuleOperations::listEntries()
{
    QFETCH(QByteArray, mac);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(QString, sender);
    QFETCH(QString, entry);
    dg::DiscoveryReply reply;
    // The row's MAC must be exactly as long as the reply's array; on a mismatch QCOMPARE returns
    // before copy_n could read past the byte array.
    QCOMPARE(size_t(mac.size()), reply.mac.size());
    std::copy_n(mac.cbegin(), reply.mac.size(), reply.mac.begin());
    reply.versionMajor = quint8(major);
    reply.versionMinor = quint8(minor);
    QCOMPARE(moduleListEntry(reply, QHostAddress(sender)), entry);
    // The "shortest" row is 29 characters: 7 for the address, 2 blanks, "MAC " (4), 11 for six
    // one-digit bytes and colons, a blank, and "V0.0" (4). Every row checks that it is no shorter.
    QVERIFY(entry.size() >= 29);
}

// Only a real entry gives an address; the placeholder text, short text, free text and an address
// run straight into "MAC" without a blank must each give none.
void TestModuleOperations::entryAddresses_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("address");
    QTest::newRow("entry") << "192.168.0.20  MAC 2:C4:7E:0:0:1 V1.4"
                           << "192.168.0.20";
    QTest::newRow("list's empty text") << "No Modules Found"
                                       << "";
    QTest::newRow("nineteen characters") << "1.2.3.4 56789012345"
                                         << "";
    QTest::newRow("typed text without an address") << "hello there, module!"
                                                   << "";
    QTest::newRow("no blank") << "192.168.000.020MAC2C47E"
                              << "";
}

void TestModuleOperations::entryAddresses()
{
    QFETCH(QString, entry);
    QFETCH(QString, address);
    // An empty expected address stands for the null QHostAddress that entryAddress returns for
    // text holding no address.
    QCOMPARE(entryAddress(entry), address.isEmpty() ? QHostAddress() : QHostAddress(address));
}

namespace {

// The operations over an open transport, with what they found and read kept.
struct Operations
{
    ModuleTransport transport;
    ModuleOperations ops;
    QStringList entries;
    QList<ModuleWords> reads;
    QList<QHostAddress> chosen;

    explicit Operations(quint16 port)
        : transport(port, readPace(100, 3)),
          ops(transport, {QHostAddress(QStringLiteral("127.255.255.255")), port})
    {
        QVERIFY(transport.open());
        // The lambdas capture this, so each Operations must outlive the signals it records.
        QObject::connect(&ops, &ModuleOperations::moduleChosen,
                         [this](const QHostAddress& a) { chosen << a; });
        QObject::connect(&ops, &ModuleOperations::moduleFound,
                         [this](const ModuleIdentity& m) { entries << moduleListText(m); });
        QObject::connect(&ops, &ModuleOperations::readSucceeded,
                         [this](const ModuleWords& w) { reads << w; });
    }
};

} // namespace

// Module 0's MAC ends in 0:0:1 and module i's in 0:1:i. Replies arrive in any order, so the
// entries are sorted before the comparison.
void TestModuleOperations::discoveryListsEveryModule()
{
    sim::SimulatorOptions o;
    o.modules = 3;
    SimFixture fixture(o);
    QVERIFY(fixture.ok());
    Operations s(fixture.port());
    QSignalSpy started(&s.ops, &ModuleOperations::discoveryStarted);
    s.ops.discover();
    // discoveryStarted is emitted inside discover() when nothing else is running.
    QCOMPARE(started.size(), 1);
    QTRY_COMPARE(s.entries.size(), 3);
    QStringList expected;
    for (int i = 0; i < 3; ++i) {
        expected << QStringLiteral("%1  MAC %2 V1.4")
                        .arg(fixture.address(i), i == 0 ? QStringLiteral("2:C4:7E:0:0:1")
                                                        : QStringLiteral("2:C4:7E:0:1:%1").arg(i));
        // Each module answered exactly one discovery request.
        QCOMPARE(fixture.module(i).counters().discovery, 1);
    }
    s.entries.sort();
    QCOMPARE(s.entries, expected);
}

// The first choice starts a read at once, so the two later choices wait; only the newest, module
// 2, is kept. That gives two reads and two moduleChosen signals, for modules 0 and 2.
void TestModuleOperations::choicesDuringAReadWaitAndTheNewestWins()
{
    sim::SimulatorOptions o;
    o.modules = 3;
    SimFixture fixture(o);
    QVERIFY(fixture.ok());
    Operations s(fixture.port());
    s.ops.selectModule(fixture.hostAddress(0));
    QVERIFY(s.ops.isBusy());
    s.ops.selectModule(fixture.hostAddress(1));
    s.ops.selectModule(fixture.hostAddress(2));
    QTRY_COMPARE(s.reads.size(), 2);
    QTRY_VERIFY(!s.ops.isBusy());
    QCOMPARE(s.reads.at(0), sim::defaultModuleWords(0));
    QCOMPARE(s.reads.at(1), sim::defaultModuleWords(2));
    QCOMPARE(s.chosen, (QList<QHostAddress>{fixture.hostAddress(0), fixture.hostAddress(2)}));
    QCOMPARE(s.ops.chosenSession()->address(), fixture.hostAddress(2));
    // The skipped choice never reached its module; each read ended with the port query.
    QCOMPARE(fixture.module(1).counters().received(), 0);
    for (int i : {0, 2}) {
        QTRY_COMPARE(fixture.module(i).counters().portQuery, 1);
        QCOMPARE(fixture.module(i).counters().read, 65);
        QCOMPARE(fixture.module(i).history().constLast().bytes, dg::portQueryString());
    }
}

// The discovery waits behind the read of module 1, so discoveryStarted is not emitted yet. The
// choice of module 0 made behind the discovery is dropped, so module 0 is never read.
void TestModuleOperations::discoveryDuringAReadWaits()
{
    sim::SimulatorOptions o;
    o.modules = 2;
    SimFixture fixture(o);
    QVERIFY(fixture.ok());
    Operations s(fixture.port());
    QSignalSpy started(&s.ops, &ModuleOperations::discoveryStarted);
    s.ops.selectModule(fixture.hostAddress(1));
    s.ops.discover();
    s.ops.selectModule(fixture.hostAddress(0));
    QCOMPARE(started.size(), 0);
    QTRY_COMPARE(started.size(), 1);
    QTRY_COMPARE(s.entries.size(), 2);
    QCOMPARE(s.reads.size(), 1);
    QCOMPARE(s.reads.at(0), sim::defaultModuleWords(1));
    // The read finished on the module it began with, then the port query, then discovery.
    QTRY_COMPARE(fixture.module(1).counters().discovery, 1);
    const auto& history = fixture.module(1).history();
    QCOMPARE(history.at(history.size() - 2).bytes, dg::portQueryString());
    QCOMPARE(history.constLast().bytes, dg::discoveryRequest());
    QCOMPARE(fixture.module(0).counters().read, 0);
}

// With no module chosen, readSettings() refuses synchronously, naming the operation and the reason
// in the signal's two arguments.
void TestModuleOperations::readWithoutASelectionIsRefused()
{
    SimFixture fixture;
    QVERIFY(fixture.ok());
    Operations s(fixture.port());
    QSignalSpy refused(&s.ops, &ModuleOperations::operationRefused);
    QSignalSpy failed(&s.ops, &ModuleOperations::commandFailed);
    s.ops.readSettings();
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused.at(0).at(0).value<ModuleOperations::Operation>(),
             ModuleOperations::Operation::Read);
    QCOMPARE(refused.at(0).at(1).value<ModuleOperations::Refusal>(),
             ModuleOperations::Refusal::NoModuleChosen);
    QCOMPARE(failed.size(), 0); // a refusal is no failure of the link
    QVERIFY(!s.ops.isBusy());
    // The 50 ms wait gives any stray datagram time to arrive; none must reach the module.
    QTest::qWait(50);
    QCOMPARE(fixture.module(0).counters().received(), 0);
}

using Pushes = QList<WaitingWork>;

// At most one piece of work waits. A newer choice replaces an older one, a discovery replaces a
// choice, a choice behind a discovery is dropped, and a newer discovery replaces an older one
// along with its report flag.
void TestModuleOperations::waitingWork_data()
{
    QTest::addColumn<Pushes>("pushed");
    QTest::addColumn<std::optional<WaitingWork>>("taken");
    const WaitingWork discover{WaitingWork::Kind::Discovery, true, {}};
    const WaitingWork quietDiscover{WaitingWork::Kind::Discovery, false, {}};
    const auto choose = [](const char* address) {
        return WaitingWork{WaitingWork::Kind::Choice, true, QHostAddress(QLatin1String(address))};
    };
    QTest::newRow("nothing") << Pushes{} << std::optional<WaitingWork>();
    QTest::newRow("a choice") << Pushes{choose("10.0.0.1")}
                              << std::optional<WaitingWork>(choose("10.0.0.1"));
    QTest::newRow("the newest choice wins")
        << Pushes{choose("10.0.0.1"), choose("10.0.0.2"), choose("10.0.0.3")}
        << std::optional<WaitingWork>(choose("10.0.0.3"));
    QTest::newRow("a discovery drops a waiting choice")
        << Pushes{choose("10.0.0.1"), discover} << std::optional<WaitingWork>(discover);
    QTest::newRow("a choice behind a discovery is dropped")
        << Pushes{discover, choose("10.0.0.1")} << std::optional<WaitingWork>(discover);
    QTest::newRow("the newest discovery says whether to report")
        << Pushes{discover, quietDiscover} << std::optional<WaitingWork>(quietDiscover);
}

void TestModuleOperations::waitingWork()
{
    QFETCH(Pushes, pushed);
    QFETCH(std::optional<WaitingWork>, taken);
    OperationQueue queue;
    for (const WaitingWork& work : std::as_const(pushed))
        queue.push(work);
    // take() hands out the single waiting item and empties the queue, so a second take() gives
    // nothing.
    QCOMPARE(queue.take(), taken);
    QVERIFY(queue.isEmpty());
    QCOMPARE(queue.take(), std::optional<WaitingWork>());
}

// Choosing sets the session and command target without sending anything. discover() clears the
// choice, so the target returns to the broadcast address.
void TestModuleOperations::chosenModuleLastsUntilTheNextDiscovery()
{
    SimFixture fixture;
    QVERIFY(fixture.ok());
    Operations s(fixture.port());
    const QHostAddress broadcast(QStringLiteral("127.255.255.255"));
    QVERIFY(!s.ops.chosenSession());
    QCOMPARE(s.ops.commandTarget(), broadcast);
    s.ops.chooseModule(fixture.hostAddress(0));
    QVERIFY(s.ops.chosenSession());
    QCOMPARE(s.ops.chosenSession(), &s.transport.session(fixture.hostAddress(0)));
    QCOMPARE(s.ops.commandTarget(), fixture.hostAddress(0));
    QCOMPARE(s.chosen, QList<QHostAddress>{fixture.hostAddress(0)});
    // Choosing alone reads nothing.
    QVERIFY(!s.ops.isBusy());

    s.ops.discover();
    QVERIFY(!s.ops.chosenSession());
    QCOMPARE(s.ops.commandTarget(), broadcast);
    QTRY_COMPARE(s.entries.size(), 1);
    // The only datagram module 0 received is the broadcast discovery request.
    QCOMPARE(fixture.module(0).counters().received(), 1);
    QVERIFY(fixture.module(0).history().at(0).viaBroadcast);
}

// targetMe() follows commandTarget(). It is broadcast at first, so module 1 gets it; after module
// 0 is chosen it goes only to module 0. That brings module 0 to two datagrams, one broadcast and
// one direct.
void TestModuleOperations::targetMeGoesWhereCommandsGo()
{
    sim::SimulatorOptions o;
    o.modules = 2;
    SimFixture fixture(o);
    QVERIFY(fixture.ok());
    Operations s(fixture.port());
    QSignalSpy requested(&s.ops, &ModuleOperations::targetMeRequested);
    // With no module chosen it goes to the discovery address, as every command would.
    s.ops.targetMe();
    QTRY_COMPARE(fixture.module(1).counters().received(), 1);
    QVERIFY(fixture.module(1).history().at(0).viaBroadcast);
    QCOMPARE(fixture.module(1).history().at(0).bytes, dg::targetMeRequest());
    s.ops.chooseModule(fixture.hostAddress(0));
    s.ops.targetMe();
    QTRY_COMPARE(fixture.module(0).counters().received(), 2);
    QCOMPARE(fixture.module(0).history().at(1).bytes, dg::targetMeRequest());
    QVERIFY(!fixture.module(0).history().at(1).viaBroadcast);
    // The wait shows that module 1 got no second Target Me.
    QTest::qWait(50);
    QCOMPARE(fixture.module(1).counters().received(), 1);
    QCOMPARE(requested.size(), 2);
    QVERIFY(s.ops.targetMeArmed());
}

// A discovery reply lists a module only within DiscoveryListenMs of a discovery, or while Add
// Module waits for that module; any other is dropped.
void TestModuleOperations::discoveryRepliesCountOnlyWhileAwaited()
{
    sim::SimulatorOptions o;
    o.modules = 3;
    SimFixture fixture(o);
    QVERIFY(fixture.ok());
    Operations s(fixture.port());
    // Sends module i's discovery reply from the simulator straight to the transport, so each reply
    // arrives unasked unless a discovery or Add Module is waiting.
    const auto replyFrom = [&](int i) {
        dg::DiscoveryReply reply;
        reply.mac = fixture.module(i).mac();
        QVERIFY(fixture.sim().sendFrom(i, dg::discoveryReply(reply), QHostAddress::LocalHost,
                                       s.transport.localPort()));
    };
    replyFrom(0); // nobody asked
    QTest::qWait(100);
    QVERIFY(s.entries.isEmpty());

    // The modules are silenced so that discover()'s broadcast brings no replies; only the replies
    // sent by hand can be listed.
    for (int i : {0, 1, 2})
        fixture.module(i).setSilent(true);
    s.ops.discover();
    replyFrom(1); // while the discovery waits
    QTRY_COMPARE(s.entries.size(), 1);
    QVERIFY(s.entries.at(0).startsWith(fixture.address(1) + u' '));
    // Waits past the listen window, so the next reply from module 0 arrives when nothing awaits
    // it.
    QTest::qWait(ModuleOperations::DiscoveryListenMs + 100);
    replyFrom(0); // too late
    QTest::qWait(100);
    QCOMPARE(s.entries.size(), 1);

    // Add Module waits for its own module only.
    s.ops.addModule(fixture.hostAddress(2));
    replyFrom(0);
    replyFrom(2);
    QTRY_COMPARE(s.entries.size(), 2);
    QTest::qWait(100);
    QCOMPARE(s.entries.size(), 2);
    QVERIFY(s.entries.at(1).startsWith(fixture.address(2) + u' '));
    QVERIFY(s.chosen.isEmpty()); // listing alone chooses nothing here
}

// Runs the tests on a QCoreApplication, whose event loop the QTRY waits, signal spies and UDP
// sockets need.
QTEST_GUILESS_MAIN(TestModuleOperations)
#include "tst_module_operations.moc"
