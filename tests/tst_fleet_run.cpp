#include "config_file/config_file_format.h"
#include "image/config_image.h"
#include "link/module_reply.h"
#include "link/module_session.h"
#include "link/module_transport.h"
#include "operations/fleet_run.h"
#include "operations/write_words.h"
#include "sim/default_words.h"
#include "support/sim_fixture.h"
#include "support/test_pacing.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace quorvel;

namespace {

ConfigImage defaultImage(int module)
{
    ConfigImage image;
    const sim::ModuleWords words = sim::defaultModuleWords(module);
    for (int n = 0; n < ConfigImage::WordCount; ++n)
        image.setWord(n, words[size_t(n)]);
    return image;
}

// Module 0's settings with words 5 to 5 + changed - 1 made different, and the bytes a write
// never carries (0..9, 126, 127) made different too.
ConfigImage fileImage(int changed)
{
    ConfigImage image = defaultImage(0);
    for (int n = 5; n < 5 + changed; ++n)
        image.setWord(n, quint16(0x6100 + n));
    for (int i : {0, 1, 4, 9, 126, 127})
        image.setByte(i, quint8(image.byte(i) ^ 0x5A));
    return image;
}

// What module `module` must hold after the file's settings were written to it by a fleet
// write: words 5..62 from the file, but its own fixed IP (words 6 and 7) and fixed-IP switch
// (bit 0 of byte 10, which is word 5's low byte); every other word its own.
quint16 expectedWord(int module, const ConfigImage& file, int n)
{
    const sim::ModuleWords own = sim::defaultModuleWords(module);
    if (n == 6 || n == 7 || n < 5 || n > 62)
        return own[size_t(n)];
    if (n == 5)
        return quint16((file.word(5) & ~0x0001) | (own[5] & 0x0001));
    return file.word(n);
}

int wordsDiffering(int module, const ConfigImage& file)
{
    int count = 0;
    for (int n = 5; n <= 62; ++n)
        count += expectedWord(module, file, n) != sim::defaultModuleWords(module)[size_t(n)];
    return count;
}

QList<QHostAddress> addresses(SimFixture& fixture, const QList<int>& modules)
{
    QList<QHostAddress> hosts;
    for (int i : modules)
        hosts << fixture.hostAddress(i);
    return hosts;
}

MacOctets macOf(const sim::SimulatedModule& module)
{
    const datagrams::MacAddress held = module.mac();
    MacOctets mac{};
    std::copy(held.begin(), held.end(), mac.begin());
    return mac;
}

// A run with what it reported, and how many modules were busy at most by its signals.
struct Observed
{
    QList<FleetModuleResult> finished;
    int busy = 0;
    int mostBusy = 0;
    int mostBusyCounted = 0; // as busyCount() said
    bool overCap = false;    // busyCount() ever above the cap

    Observed(FleetRun& run, int cap)
    {
        QObject::connect(&run, &FleetRun::moduleStarted, [this, &run, cap] {
            mostBusy = std::max(mostBusy, ++busy);
            mostBusyCounted = std::max(mostBusyCounted, run.busyCount());
            overCap = overCap || run.busyCount() > cap;
        });
        QObject::connect(&run, &FleetRun::moduleFinished, [this] { --busy; });
        QObject::connect(&run, &FleetRun::finished,
                         [this](const QList<FleetModuleResult>& r) { finished = r; });
    }
};

// The most modules whose traffic, from their first datagram to their last, overlapped in the
// simulator's time. A module's next request can only go after its previous answer, so one
// that starts as another ends (the same millisecond) does not count as overlapping.
int mostOverlapping(SimFixture& fixture, int count)
{
    QList<std::pair<qint64, int>> edges; // (time, +1 start / -1 end), ends first on a tie
    for (int i = 0; i < count; ++i) {
        const sim::DatagramHistory& h = fixture.module(i).history();
        if (h.isEmpty())
            continue;
        edges.append({h.constFirst().atMs, +1});
        edges.append({h.constLast().atMs, -1});
    }
    std::sort(edges.begin(), edges.end());
    int now = 0;
    int most = 0;
    for (const auto& [at, step] : edges)
        most = std::max(most, now += step);
    return most;
}

} // namespace

class TestFleetRun : public QObject
{
    Q_OBJECT
private slots:
    void writesEachModuleTheFilesSettings_data();
    void writesEachModuleTheFilesSettings();
    void aFailingModuleLeavesTheOthersWritten_data();
    void aFailingModuleLeavesTheOthersWritten();
    void neverMoreModulesBusyThanTheCap_data();
    void neverMoreModulesBusyThanTheCap();
    void lossyLinkNeverReportsOtherContents();
    void fixedIpIsEachModulesOwnUnlessCopied_data();
    void fixedIpIsEachModulesOwnUnlessCopied();
    void startIsRefused_data();
    void startIsRefused();
    void stopLeavesEveryModuleRefusingWrites();
    void aDestroyedRunFinishesEveryReplyAndDisablesWrites();
};

void TestFleetRun::writesEachModuleTheFilesSettings_data()
{
    QTest::addColumn<bool>("changedOnly");
    QTest::addColumn<int>("parallel");
    QTest::newRow("every settings word, all at once") << false << 8;
    QTest::newRow("changed words only, two at a time") << true << 2;
}

// Each module gets the file's bytes 10..125 over what it holds; a host given twice is
// read and written once.
void TestFleetRun::writesEachModuleTheFilesSettings()
{
    QFETCH(bool, changedOnly);
    QFETCH(int, parallel);
    SimFixture fixture(quickModules(4));
    QVERIFY(fixture.ok());
    ModuleTransport transport(fixture.port(), quickPace());
    QVERIFY(transport.open());
    FleetRun run(transport);
    Observed seen(run, parallel);
    QSignalSpy progress(&run, &FleetRun::wordsVerified);
    const ConfigImage file = fileImage(3);

    QVERIFY(run.startWrite(addresses(fixture, {2, 0, 3, 0, 1}), configBytesOf(file), changedOnly,
                           parallel));
    QVERIFY(run.isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!seen.finished.isEmpty(), 60000);

    QVERIFY(!run.isRunning());
    QCOMPARE(seen.finished.size(), 4);
    const QList<int> order{2, 0, 3, 1};
    int verified = 0;
    for (int k = 0; k < order.size(); ++k) {
        const int i = order.at(k);
        const FleetModuleResult& r = seen.finished.at(k);
        const sim::SimulatedModule& m = fixture.module(i);
        QCOMPARE(r.address, fixture.hostAddress(i));
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(r.stage, FleetModuleResult::Stage::Done);
        QVERIFY(r.mac.has_value());
        QCOMPARE(*r.mac, macOf(m));
        QCOMPARE(*r.image, defaultImage(i));
        const int planned = changedOnly ? wordsDiffering(i, file) : 58;
        QCOMPARE(r.wordsPlanned, planned);
        QCOMPARE(r.wordsWritten, planned);
        for (int n = 0; n < ConfigImage::WordCount; ++n)
            QCOMPARE(m.word(n), expectedWord(i, file, n));
        // A word is written again only after its read-back went astray, and then counted.
        QCOMPARE(m.counters().write, planned + r.retries);
        // Read and written once, though given twice.
        QCOMPARE(m.counters().enable, 1);
        QCOMPARE(m.counters().disable, WriteWords::WriteDisableCopies);
        QCOMPARE(m.history().constLast().kind, sim::DatagramKind::WriteDisable);
        QVERIFY(!m.writeEnabled());
        verified += planned;
    }
    QCOMPARE(progress.size(), verified);
    QCOMPARE(seen.mostBusy, std::min(parallel, 4));
}

void TestFleetRun::aFailingModuleLeavesTheOthersWritten_data()
{
    QTest::addColumn<int>("parallel");
    QTest::newRow("one at a time") << 1;
    QTest::newRow("all at once") << 8;
}

// One module keeps no write to word 8 (word 7 is its own fixed IP, which a fleet write leaves
// as it is), another answers nothing: each is reported with what
// failed, and the modules after and beside them are written in full all the same.
void TestFleetRun::aFailingModuleLeavesTheOthersWritten()
{
    QFETCH(int, parallel);
    SimFixture fixture(quickModules(4));
    QVERIFY(fixture.ok());
    fixture.module(1).refuseWritesTo(8);
    fixture.module(2).setSilent(true);
    ModuleTransport transport(fixture.port(), quickPace());
    QVERIFY(transport.open());
    FleetRun run(transport);
    Observed seen(run, parallel);
    const ConfigImage file = fileImage(10);

    QVERIFY(run.startWrite(addresses(fixture, {0, 1, 2, 3}), configBytesOf(file), false, parallel));
    QTRY_VERIFY_WITH_TIMEOUT(!seen.finished.isEmpty(), 60000);

    const FleetModuleResult& refused = seen.finished.at(1);
    QVERIFY(!refused.ok);
    QCOMPARE(refused.stage, FleetModuleResult::Stage::Write);
    QCOMPARE(refused.failedWord, 8);
    QCOMPARE(refused.error, ModuleError::Mismatch);
    QCOMPARE(refused.wordsWritten, 3);
    QVERIFY(refused.retries >= 3);
    QVERIFY2(refused.message.contains(QStringLiteral("Word 8")), qPrintable(refused.message));
    QVERIFY(refused.message.contains(fixture.address(1)));
    QCOMPARE(fixture.module(1).history().constLast().kind, sim::DatagramKind::WriteDisable);
    QCOMPARE(fixture.module(1).word(9), sim::defaultModuleWords(1)[9]);

    const FleetModuleResult& silent = seen.finished.at(2);
    QVERIFY(!silent.ok);
    QCOMPARE(silent.stage, FleetModuleResult::Stage::Read);
    QCOMPARE(silent.error, ModuleError::Timeout);
    QCOMPARE(silent.failedWord, 0);
    QVERIFY(!silent.image.has_value());
    QVERIFY(!silent.mac.has_value());
    QVERIFY(silent.message.contains(fixture.address(2)));
    QCOMPARE(fixture.module(2).counters().received(), fixture.module(2).counters().read);
    QCOMPARE(fixture.module(2).words(), sim::defaultModuleWords(2));

    for (int i : {0, 3}) {
        QVERIFY2(seen.finished.at(i).ok, qPrintable(seen.finished.at(i).message));
        QCOMPARE(seen.finished.at(i).wordsWritten, 58);
        for (int n = 0; n < ConfigImage::WordCount; ++n)
            QCOMPARE(fixture.module(i).word(n), expectedWord(i, file, n));
    }
}

void TestFleetRun::neverMoreModulesBusyThanTheCap_data()
{
    QTest::addColumn<bool>("write");
    QTest::addColumn<int>("parallel");
    QTest::newRow("read, one at a time") << false << 1;
    QTest::newRow("read, three at a time") << false << 3;
    QTest::newRow("read, more room than modules") << false << 20;
    QTest::newRow("write, three at a time") << true << 3;
}

// With seven modules, exactly `parallel` (or all seven) are ever busy together: by the run's
// own signals and, for reads, by what the modules received when.
void TestFleetRun::neverMoreModulesBusyThanTheCap()
{
    QFETCH(bool, write);
    QFETCH(int, parallel);
    constexpr int Count = 7;
    SimFixture fixture(quickModules(Count));
    QVERIFY(fixture.ok());
    ModuleTransport transport(fixture.port(), quickPace());
    QVERIFY(transport.open());
    FleetRun run(transport);
    Observed seen(run, parallel);
    const QList<QHostAddress> hosts = addresses(fixture, {0, 1, 2, 3, 4, 5, 6});
    if (write)
        QVERIFY(run.startWrite(hosts, configBytesOf(fileImage(2)), true, parallel));
    else
        QVERIFY(run.startRead(hosts, parallel));
    QTRY_VERIFY_WITH_TIMEOUT(!seen.finished.isEmpty(), 60000);

    const int cap = std::min(parallel, Count);
    QCOMPARE(seen.mostBusy, cap);
    QCOMPARE(seen.mostBusyCounted, cap);
    QVERIFY(!seen.overCap);
    QCOMPARE(run.busyCount(), 0);
    for (int i = 0; i < Count; ++i) {
        const FleetModuleResult& r = seen.finished.at(i);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(*r.image, defaultImage(i));
        QCOMPARE(fixture.module(i).counters().write,
                 write ? wordsDiffering(i, fileImage(2)) + r.retries : 0);
        QCOMPARE(fixture.module(i).counters().enable, write ? 1 : 0);
    }
    if (!write)
        QVERIFY(mostOverlapping(fixture, Count) <= cap);
}

// Whatever the link loses, repeats or delays, a module reported ok holds exactly what was
// written (or was read as it is); any other is reported with the word that failed.
void TestFleetRun::lossyLinkNeverReportsOtherContents()
{
    sim::SimulatorOptions options = quickModules(4);
    options.loss = 0.1;
    options.duplicate = 0.15;
    options.delayMs = 20;
    options.seed = 5;
    SimFixture fixture(options);
    QVERIFY(fixture.ok());
    ModuleTransport transport(fixture.port(), quickPace());
    QVERIFY(transport.open());
    FleetRun run(transport);
    QSignalSpy finished(&run, &FleetRun::finished);
    const ConfigImage file = fileImage(20);

    QVERIFY(run.startWrite(addresses(fixture, {0, 1, 2, 3}), configBytesOf(file), false, 4));
    QVERIFY(finished.wait(120000));
    int ok = 0;
    for (int i = 0; i < 4; ++i) {
        const FleetModuleResult& r = run.results().at(i);
        if (r.ok) {
            ++ok;
            for (int n = 0; n < ConfigImage::WordCount; ++n)
                QCOMPARE(fixture.module(i).word(n), expectedWord(i, file, n));
        } else {
            QVERIFY(r.failedWord >= 0 && r.failedWord <= 62);
            QVERIFY2(r.message.contains(QStringLiteral("Word %1").arg(r.failedWord)),
                     qPrintable(r.message));
        }
    }

    QVERIFY(run.startRead(addresses(fixture, {0, 1, 2, 3}), 4));
    QVERIFY(finished.wait(120000));
    for (int i = 0; i < 4; ++i) {
        const FleetModuleResult& r = run.results().at(i);
        if (r.ok)
            for (int n = 0; n < ConfigImage::WordCount; ++n)
                QCOMPARE(r.image->word(n), fixture.module(i).word(n));
        else
            QVERIFY(!r.image.has_value());
    }
    qInfo("lossy fleet write: %d of 4 modules written", ok);
}

void TestFleetRun::fixedIpIsEachModulesOwnUnlessCopied_data()
{
    QTest::addColumn<bool>("copy");
    QTest::addColumn<bool>("fileSwitchOn"); // the file's fixed-IP switch
    QTest::newRow("each keeps its own, file's switch on") << false << true;
    QTest::newRow("each keeps its own, file's switch off") << false << false;
    QTest::newRow("copied, switch on") << true << true;
    QTest::newRow("copied, switch off") << true << false;
}

// Two modules, one with its fixed IP switched on and one off, each with its own address: a
// fleet write leaves both as they were, unless told to copy the file's address and switch,
// while the rest of the option flags and the settings around them come from the file.
void TestFleetRun::fixedIpIsEachModulesOwnUnlessCopied()
{
    QFETCH(bool, copy);
    QFETCH(bool, fileSwitchOn);
    SimFixture fixture(quickModules(2));
    QVERIFY(fixture.ok());
    ModuleTransport transport(fixture.port(), quickPace());
    QVERIFY(transport.open());
    FleetRun run(transport);
    QSignalSpy finished(&run, &FleetRun::finished);
    ConfigImage file = fileImage(3);
    for (int k = 0; k < 4; ++k)
        file.setByte(12 + k, quint8(QList<int>{10, 0, 0, 99}.at(k)));
    // FixedIpOff is bit 0: the switch is on when it is clear. The other flags differ from
    // every module's, so that they are seen to come from the file.
    file.setByte(10, quint8(fileSwitchOn ? 0x02 : 0x03));
    for (int i = 0; i < 2; ++i)
        QCOMPARE(fixture.module(i).word(5) & 0x01, i == 0 ? 0 : 0x01); // on, off

    QVERIFY(run.startWrite(addresses(fixture, {0, 1}), configBytesOf(file), false, 2,
                           copy ? FixedIpRule::CopyFromFile : FixedIpRule::KeepEach));
    QVERIFY(finished.wait(30000));
    for (int i = 0; i < 2; ++i) {
        const sim::SimulatedModule& m = fixture.module(i);
        const sim::ModuleWords own = sim::defaultModuleWords(i);
        QVERIFY2(run.results().at(i).ok, qPrintable(run.results().at(i).message));
        const ConfigImage& from = copy ? file : defaultImage(i);
        QCOMPARE(m.word(6), from.word(6));
        QCOMPARE(m.word(7), from.word(7));
        QCOMPARE(m.word(5) & 0x01, from.byte(10) & 0x01);
        QCOMPARE(m.word(5) & 0xFE, file.byte(10) & 0xFE);
        QCOMPARE(m.word(5) >> 8, file.byte(11));
        QCOMPARE(m.word(8), file.word(8));
        QCOMPARE(m.word(4), own[4]);
    }
}

void TestFleetRun::startIsRefused_data()
{
    QTest::addColumn<int>("hosts");
    QTest::addColumn<int>("parallel");
    QTest::newRow("no hosts") << 0 << 8;
    QTest::newRow("parallel 0") << 1 << 0;
    QTest::newRow("parallel above the most") << 1 << FleetRun::MaxParallel + 1;
}

void TestFleetRun::startIsRefused()
{
    QFETCH(int, hosts);
    QFETCH(int, parallel);
    SimFixture fixture(quickModules(1));
    QVERIFY(fixture.ok());
    ModuleTransport transport(fixture.port(), quickPace());
    QVERIFY(transport.open());
    FleetRun run(transport);
    const QList<QHostAddress> list = addresses(fixture, hosts ? QList<int>{0} : QList<int>{});
    QVERIFY(!run.startRead(list, parallel));
    QVERIFY(!run.startWrite(list, configBytesOf(fileImage(1)), false, parallel));
    QVERIFY(!run.isRunning());

    // And while a run goes on, another start is refused too.
    QVERIFY(run.startRead(addresses(fixture, {0}), 1));
    QVERIFY(!run.startRead(addresses(fixture, {0}), 1));
    QSignalSpy finished(&run, &FleetRun::finished);
    QVERIFY(finished.wait(10000));
    QTest::qWait(20);
    const int reads = fixture.module(0).counters().read;
    QVERIFY2(reads >= 65 && reads < 130, qPrintable(QString::number(reads))); // read once
}

// Stopped with two modules being written and two not started: nothing is sent to those two,
// the two under way get no further word and the write disable, and each is told as stopped,
// part-written where a word went out.
void TestFleetRun::stopLeavesEveryModuleRefusingWrites()
{
    SimFixture fixture(quickModules(4));
    QVERIFY(fixture.ok());
    ModuleTransport transport(fixture.port(), quickPace());
    QVERIFY(transport.open());
    FleetRun run(transport);
    Observed seen(run, 2);
    QSignalSpy finished(&run, &FleetRun::finished);
    QList<int> verified(4, 0);
    QObject::connect(&run, &FleetRun::wordsVerified,
                     [&verified](int index, int done, int) { verified[index] = done; });
    QVERIFY(
        run.startWrite(addresses(fixture, {0, 1, 2, 3}), configBytesOf(fileImage(58)), false, 2));
    QTRY_VERIFY(verified.at(0) >= 3 && verified.at(1) >= 3);
    run.stop();
    QTRY_COMPARE(finished.size(), 1);
    QTest::qWait(50);
    QCOMPARE(finished.size(), 1);
    QVERIFY(!run.isRunning());
    for (int i = 0; i < 4; ++i) {
        const FleetModuleResult& r = run.results().at(i);
        const sim::SimulatedModule& m = fixture.module(i);
        QVERIFY(!r.ok);
        QCOMPARE(r.error, ModuleError::Aborted);
        QVERIFY2(r.message.contains(fixture.address(i)), qPrintable(r.message));
        QVERIFY(!m.writeEnabled());
        if (i < 2) {
            QVERIFY(r.partWritten);
            QVERIFY(r.wordsWritten >= 3 && r.wordsWritten < 58);
            QCOMPARE(m.counters().disable, WriteWords::WriteDisableCopies);
            QCOMPARE(m.history().constLast().kind, sim::DatagramKind::WriteDisable);
            QVERIFY(m.counters().write <= r.wordsWritten + 1);
        } else {
            QVERIFY(!r.partWritten);
            QCOMPARE(m.counters().received(), 0);
        }
    }
}

// A run that goes away mid-way: every request it had waiting ends with Aborted, told to
// whoever waits on it, the module being read is asked nothing more, and the modules being
// written are left refusing writes.
void TestFleetRun::aDestroyedRunFinishesEveryReplyAndDisablesWrites()
{
    SimFixture fixture(quickModules(3));
    QVERIFY(fixture.ok());
    fixture.module(2).setSilent(true); // its read waits for an answer all along
    SessionOptions pace = quickPace();
    pace.readTimeoutMs = 5000;
    ModuleTransport transport(fixture.port(), pace);
    QVERIFY(transport.open());
    auto run = std::make_unique<FleetRun>(transport);
    QList<int> verified(3, 0);
    QObject::connect(run.get(), &FleetRun::wordsVerified,
                     [&verified](int index, int done, int) { verified[index] = done; });
    QVERIFY(run->startWrite(addresses(fixture, {0, 1, 2}), configBytesOf(fileImage(58)), false, 3));
    QTRY_VERIFY(verified.at(0) >= 3 && verified.at(1) >= 3);

    QList<ModuleError> ended;
    int waiting = 0;
    for (int i = 0; i < 3; ++i) {
        const auto replies = transport.session(fixture.hostAddress(i)).findChildren<ModuleReply*>();
        for (ModuleReply* reply : replies) {
            if (reply->isFinished())
                continue;
            ++waiting;
            QObject::connect(reply, &ModuleReply::finished,
                             [&ended, reply] { ended << reply->error(); });
        }
    }
    QVERIFY(waiting >= 1);
    const int readsOfSilent = fixture.module(2).counters().read;
    run.reset();
    QTRY_COMPARE(ended.size(), waiting);
    for (ModuleError error : std::as_const(ended))
        QCOMPARE(error, ModuleError::Aborted);
    for (int i = 0; i < 2; ++i) {
        QTRY_VERIFY(transport.session(fixture.hostAddress(i)).isIdle());
        QVERIFY(!fixture.module(i).writeEnabled());
        QCOMPARE(fixture.module(i).counters().disable, WriteWords::WriteDisableCopies);
    }
    QTest::qWait(100);
    QCOMPARE(fixture.module(2).counters().read, readsOfSilent);
}

QTEST_GUILESS_MAIN(TestFleetRun)
#include "tst_fleet_run.moc"
