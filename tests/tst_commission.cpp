/*
 * Tests module commissioning against simulated modules that live in the test's own event loop.
 * Each test builds a Bench of temporary files (two golden settings files, a MAC pool and a record
 * path), then drives the commissioning either in-process through ModuleTransport and
 * CommissionRun, or by starting quorvelctl's commission command as a child process. Results are
 * judged from three places: the simulated modules' words, effective MAC and counters; the pool
 * entries; and the record rows. Child processes are awaited with finish(), which keeps the event
 * loop spinning so the simulator can answer them.
 */
#include "config_file/config_file_format.h"
#include "link/datagrams.h"
#include "link/module_transport.h"
#include "operations/commission_inputs.h"
#include "operations/commission_run.h"
#include "operations/mac_pool.h"
#include "operations/settings_write.h"
#include "sim/command_line.h"
#include "sim/default_words.h"
#include "support/sim_fixture.h"
#include "support/udp_test_client.h"

#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace quorvel;

namespace {

// First MAC of every Bench pool. With the default 64 MACs the pool runs from 02:C4:7E:10:00:00 to
// 02:C4:7E:10:00:3F, so the first module served expects the ...:00 text.
constexpr quint64 PoolFirst = 0x02C47E100000;

// The golden settings: module 7's factory settings, fixed IP switched off unless asked.
ConfigFileBytes goldenBytes(bool fixedIpOn)
{
    // Starts from module 7's default words. Clearing FixedIpOff turns the fixed IP on, and setting
    // it turns the fixed IP off; every other option bit is kept.
    ConfigImage image = imageOfWords(sim::defaultModuleWords(7));
    const int flags = image.byte(regions::OptionFlags.first);
    image.setByte(regions::OptionFlags.first, quint8(fixedIpOn ? flags & ~option_bits::FixedIpOff
                                                               : flags | option_bits::FixedIpOff));
    // Element k of the returned bytes is compared with image byte k + 10 in holdsWhatWasMeant.
    return configBytesOf(image);
}

// The file name depends on the flag, so one Bench directory can hold both files. The path is
// returned even when the file can't be opened, so a write failure only shows later as an
// unreadable settings file.
QString writeGolden(const QTemporaryDir& dir, bool fixedIpOn)
{
    const QString path =
        dir.filePath(fixedIpOn ? QStringLiteral("golden-ip.cfg") : QStringLiteral("golden.cfg"));
    // The golden bytes go into an empty image, and configFileBytes turns that image into the
    // on-disk file form.
    ConfigImage image;
    storeConfigBytes(image, goldenBytes(fixedIpOn));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(configFileBytes(image));
    return path;
}

// One test's files. Members are initialised in declaration order, so dir must stay first: golden,
// goldenIp, pool and record all build paths inside it.
struct Bench
{
    QTemporaryDir dir;
    QString golden = writeGolden(dir, false);
    QString goldenIp = writeGolden(dir, true);
    QString pool = dir.filePath(QStringLiteral("pool.txt"));
    QString record = dir.filePath(QStringLiteral("record.csv"));

    // The pool range is inclusive, so macs = 64 spans PoolFirst to PoolFirst + 63.
    explicit Bench(int macs = 64)
    {
        mac_pool::create(pool, macOctets(PoolFirst), macOctets(PoolFirst + quint64(macs) - 1));
    }
    // Re-reads the pool file on every call, so it sees entries written by child processes.
    QList<PoolEntry> entries() const { return mac_pool::load(pool).contents.entries; }
    // Returns no rows when the record file doesn't exist. This is how tests check that nothing was
    // recorded.
    QStringList rows() const
    {
        QFile file(record);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        lines.removeFirst(); // the heading
        return lines;
    }
};

// exitCode stays -1 when the process timed out and was killed, and becomes -2 when it ended
// abnormally (crashed or was killed by a signal).
struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs quorvelctl while the test's event loop (and so the simulator in it) goes on.
CliRun finish(QProcess& process, int timeoutMs = 60000)
{
    // QSignalSpy::wait runs the event loop, where waitForFinished would block it and starve the
    // in-process simulator. The spy is made before the state check, and a process that has already
    // stopped skips the wait, so finishing one of two parallel runs first is harmless.
    QSignalSpy finished(&process, &QProcess::finished);
    CliRun run;
    if (process.state() != QProcess::NotRunning && !finished.wait(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("did not finish");
        return run;
    }
    // A normal exit's code passes through, so a program that handles SIGINT itself can report 130
    // here rather than -2.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

void startCli(QProcess& process, const QStringList& args)
{
    // QUORVELCTL_EXE is a path supplied at build time, and "commission" is placed before the
    // options.
    process.start(QStringLiteral(QUORVELCTL_EXE), QStringList{QStringLiteral("commission")} + args);
    process.waitForStarted(5000);
}

// The options shared by every CLI test. Tests append --hosts, --broadcast or --wait as needed, and
// badInputSendsNothing replaces single options by name.
QStringList commissionArgs(const Bench& bench, SimFixture& fixture)
{
    return {QStringLiteral("--settings"),   bench.golden,
            QStringLiteral("--mac-pool"),   bench.pool,
            QStringLiteral("--record"),     bench.record,
            QStringLiteral("--port"),       QString::number(fixture.port()),
            QStringLiteral("--reset-wait"), QStringLiteral("4")};
}

// Comma-separated addresses of the listed simulated modules, in the form --hosts takes.
QString hostsOf(SimFixture& fixture, const QList<int>& modules)
{
    QStringList hosts;
    for (int i : modules)
        hosts << fixture.address(i);
    return hosts.join(u',');
}

QString macOf(const sim::SimulatedModule& module)
{
    return module.macText();
}

// Anything but discovery reached the module.
int commandsReceived(const sim::SimulatedModule& module)
{
    // received() counts every datagram, so subtracting discovery leaves reads, writes, reboots and
    // anything else.
    const sim::ModuleCounters& c = module.counters();
    return c.received() - c.discovery;
}

// The module holds the golden settings, the controller bytes and `mac` in its words and in
// effect, and, when given, `fixedIp` switched on.
QString holdsWhatWasMeant(const sim::SimulatedModule& module, const QString& mac,
                          const QString& fixedIp)
{
    // Returns an empty string when the module matches, otherwise a short text naming the first
    // mismatch. The MAC is checked twice: once as stored in the words and once as the module
    // answers with it, so a MAC written but not yet reset into effect fails.
    const ConfigImage held = imageOfWords(module.words());
    if (macText(imageMac(held)) != mac || module.macText() != mac)
        return QStringLiteral("MAC %1 in words, %2 in effect")
            .arg(macText(imageMac(held)), module.macText());
    for (int i = 0; i < 4; ++i)
        if (held.byte(i) != (std::array<int, 4>{192, 0, 112, 0})[size_t(i)])
            return QStringLiteral("controller byte %1").arg(i);
    ConfigFileBytes golden = goldenBytes(false);
    if (!fixedIp.isEmpty()) {
        golden[0] = quint8(golden[0] & ~option_bits::FixedIpOff);
        const quint32 ip = QHostAddress(fixedIp).toIPv4Address();
        for (int k = 0; k < 4; ++k)
            golden[size_t(regions::FixedIp.first - 10 + k)] = quint8(ip >> (24 - 8 * k));
    }
    // Compares image bytes 10 to 125 against golden index b - 10.
    for (int b = 10; b <= 125; ++b)
        if (held.byte(b) != golden[size_t(b - 10)])
            return QStringLiteral("byte %1").arg(b);
    return {};
}

} // namespace

class TestCommission : public QObject
{
    Q_OBJECT
private slots:
    void simulatedBench();
    void simulatorBenchOptions_data();
    void simulatorBenchOptions();
    void tenModulesArrivingWithTwoFaulty();
    void killedHalfWayThenRerun_data();
    void killedHalfWayThenRerun();
    void resumesOnlyAMacHandedOutForIt_data();
    void resumesOnlyAMacHandedOutForIt();
    void twoRunsShareOnePool();
    void onlyNamedModulesAtTheDefaultMac();
    void interruptSendsWriteDisableAndRecordsIt();
    void badInputSendsNothing_data();
    void badInputSendsNothing();
};

// Checks the simulator's own behaviour that the commissioning tests rely on: late arrival, reset
// silence, a MAC change taking effect on reboot, and a module that never returns.
void TestCommission::simulatedBench()
{
    // Module 0 is new and plugged in 0.4 s after the start; module 1 never comes back from
    // a reset. A reset keeps a module silent for 0.3 s, then it answers with its new MAC.
    sim::SimulatorOptions o;
    o.modules = 2;
    o.newModules = 1;
    o.arriveAfterMs.append({0, 400});
    o.resetSilenceMs = 300;
    o.goneAfterReset.append(1);
    SimFixture fixture(o);
    QVERIFY(fixture.ok());
    UdpTestClient client;
    const auto answers = [&](int i, const QByteArray& datagram) {
        client.clear();
        client.send(datagram, fixture.hostAddress(i), fixture.port());
        return client.waitFor(1, 100) ? client.received().constFirst().data() : QByteArray();
    };
    // Module 0 arrives at 400 ms, so it stays silent during answers' 100 ms wait.
    QVERIFY(answers(0, datagrams::discoveryRequest()).isEmpty());
    QVERIFY(!answers(1, datagrams::discoveryRequest()).isEmpty());
    QTest::qWait(400);
    // A discovery answer carries the six MAC octets from offset 4.
    QCOMPARE(answers(0, datagrams::discoveryRequest()).mid(4, 6),
             QByteArray::fromHex("02C47E000001"));
    // As the expected answers show, word 4 holds the last two MAC octets low byte first, so 0x0500
    // turns ...00:01 into ...00:05 once the reset takes effect.
    fixture.module(0).setWord(4, 0x0500);
    client.send(datagrams::rebootCommand(), fixture.hostAddress(0), fixture.port());
    client.send(datagrams::rebootCommand(), fixture.hostAddress(1), fixture.port());
    QTRY_COMPARE(fixture.module(0).counters().reboot, 1);
    // Within the 300 ms reset silence the module gives no answer; after it, the new MAC is in
    // effect.
    QVERIFY(answers(0, datagrams::discoveryRequest()).isEmpty());
    QTest::qWait(300);
    QCOMPARE(answers(0, datagrams::discoveryRequest()).mid(4, 6),
             QByteArray::fromHex("02C47E000005"));
    QVERIFY(answers(1, datagrams::discoveryRequest()).isEmpty());
}

// "N:S" delays module N by S seconds, while a bare number delays every module. With four modules,
// index 4 doesn't exist and is refused.
void TestCommission::simulatorBenchOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("arriveMs"); // of the last --arrive-after, or -1
    QTest::newRow("defaults") << QStringList{} << "" << -1;
    QTest::newRow("every module late") << QStringList{"--arrive-after", "2.5"} << "" << 2500;
    QTest::newRow("one module late") << QStringList{"--arrive-after", "1:3"} << "" << 3000;
    QTest::newRow("no such module")
        << QStringList{"--arrive-after", "4:3"} << "--arrive-after" << -1;
    QTest::newRow("negative") << QStringList{"--arrive-after", "-1"} << "--arrive-after" << -1;
    QTest::newRow("gone: no such module")
        << QStringList{"--gone-after-reset", "4"} << "--gone-after-reset" << -1;
    QTest::newRow("too many new") << QStringList{"--new-modules", "101"} << "--new-modules" << -1;
}

void TestCommission::simulatorBenchOptions()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    QFETCH(int, arriveMs);
    const sim::CommandLine line =
        sim::parseCommandLine(QStringList{QStringLiteral("quorvel-sim"),
                                          QStringLiteral("--modules"), QStringLiteral("4")} +
                              args);
    // An error case passes when the parse error mentions the option at fault, and a good case
    // needs no error at all.
    QVERIFY2(error.isEmpty() ? line.error.isEmpty() : line.error.contains(error),
             qPrintable(line.error));
    if (!error.isEmpty())
        return;
    // Not set by any row, so this checks the default.
    QCOMPARE(line.options.resetSilenceMs, 1000); // a real module's reset takes about a second
    QCOMPARE(line.options.arriveAfterMs.isEmpty() ? -1 : line.options.arriveAfterMs.last().second,
             arriveMs);
}

// Runs CommissionRun in-process on ten modules arriving 250 ms apart. Module 3 refuses word 8 and
// module 6 never comes back after its reset; both must fail without stopping the rest.
void TestCommission::tenModulesArrivingWithTwoFaulty()
{
    sim::SimulatorOptions o;
    o.modules = 12; // 10 new ones, then two that have MACs of their own
    o.newModules = 10;
    o.resetSilenceMs = 300;
    for (int i = 0; i < 10; ++i)
        o.arriveAfterMs.append({i, 250 * i});
    o.refusedWords.append({3, 8}); // never keeps word 8
    o.goneAfterReset.append(6);    // does not come back after its reset
    SimFixture fixture(o);
    QVERIFY2(fixture.ok(), qPrintable(fixture.error()));
    Bench bench;
    SessionOptions session;
    session.writePauseMs = 60;
    ModuleTransport transport(fixture.port(), session);
    QVERIFY(transport.open());
    CommissionSettings settings;
    const QString problem = checkCommissionFiles(
        {bench.golden, bench.pool, bench.record, QStringLiteral("10.1.0.250-10.1.1.10"), false},
        &settings);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // The simulated modules listen on loopback, so discovery goes to the loopback broadcast. Watch
    // mode with a 300 ms rediscovery keeps picking up modules that arrive late.
    settings.discoveryTargets = {QHostAddress(QStringLiteral("127.255.255.255"))};
    settings.watch = true;
    settings.rediscoverMs = 300;
    settings.comeBackMs = 4000;
    CommissionRun run(transport);
    QVERIFY(run.start(settings));
    const auto ended = [&run] {
        return std::count_if(run.results().begin(), run.results().end(),
                             [](const CommissionResult& r) { return r.finished; });
    };
    // Waits until all ten are finished (ok or failed) before stopping the run.
    QTRY_COMPARE_WITH_TIMEOUT(ended(), 10, 60000);
    run.stop();
    QTRY_VERIFY(!run.isRunning());

    QCOMPARE(run.results().size(), 10);
    QSet<QString> macs;
    QSet<QString> ips;
    for (const CommissionResult& r : run.results()) {
        const int i = fixture.sim().moduleIndexOf(r.address);
        const sim::SimulatedModule& module = fixture.module(i);
        QVERIFY(r.mac);
        macs.insert(macText(*r.mac));
        ips.insert(r.fixedIp);
        // Every module, including the failed ones, must be left with writing disabled.
        QVERIFY2(!module.writeEnabled(), qPrintable(r.address.toString()));
        if (i == 3) {
            QVERIFY2(!r.ok && r.outcome.startsWith(QStringLiteral("write: Word 8 ")),
                     qPrintable(r.outcome));
        } else if (i == 6) {
            QVERIFY2(!r.ok && r.outcome.startsWith(QStringLiteral("come-back:")),
                     qPrintable(r.outcome));
        } else {
            QVERIFY2(r.ok, qPrintable(r.address.toString() + u' ' + r.outcome));
            const QString wrong = holdsWhatWasMeant(module, macText(*r.mac), r.fixedIp);
            QVERIFY2(wrong.isEmpty(), qPrintable(r.address.toString() + u' ' + wrong));
        }
    }
    QCOMPARE(macs.size(), 10);
    QCOMPARE(ips.size(), 10);
    QVERIFY(ips.contains(QStringLiteral("10.1.0.250")) && ips.contains(QStringLiteral("10.1.1.3")));
    // Modules with MACs of their own were found by discovery and sent nothing else.
    for (int i : {10, 11})
        QCOMPARE(commandsReceived(fixture.module(i)), 0);

    const QList<PoolEntry> entries = bench.entries();
    QCOMPARE(entries.size(), 10);
    const QStringList rows = bench.rows();
    QCOMPARE(rows.size(), 10);
    // Each pool entry matches exactly one record row by MAC text. Its state must agree with
    // whether that row holds ",ok,".
    for (const PoolEntry& e : entries) {
        const QString mac = macText(e.mac);
        const QStringList row = rows.filter(mac);
        QCOMPARE(row.size(), 1);
        const bool ok = row.constFirst().contains(QStringLiteral(",ok,"));
        QCOMPARE(e.state, ok ? PoolEntry::State::Ok : PoolEntry::State::Failed);
        // A MAC taken for a module that failed stays taken, with its row.
        if (!ok)
            QVERIFY(e.address == fixture.address(3) || e.address == fixture.address(6));
    }
}

void TestCommission::killedHalfWayThenRerun_data()
{
    QTest::addColumn<bool>("afterReset");
    QTest::newRow("MAC words written, no reset yet") << false;
    QTest::newRow("reset, new MAC in effect, no record") << true;
}

// Kills the CLI outright (no cleanup) once every module holds its pool MAC. Depending on the row,
// this is either stored in the words only, or already in effect after a reset. A rerun must carry
// on with those MACs without taking new ones.
void TestCommission::killedHalfWayThenRerun()
{
    QFETCH(bool, afterReset);
    sim::SimulatorOptions o;
    o.modules = 3;
    o.newModules = 3;
    // A 1500 ms reset silence leaves modules quiet when the rerun starts, and the rerun's --wait
    // 3000 covers that.
    o.resetSilenceMs = 1500;
    SimFixture fixture(o);
    QVERIFY(fixture.ok());
    Bench bench;
    const QStringList args = commissionArgs(bench, fixture) +
                             QStringList{QStringLiteral("--hosts"), hostsOf(fixture, {0, 1, 2})};
    QProcess first;
    startCli(first, args);
    // Each module holds the whole MAC the pool handed out for it, in its words or in effect.
    const auto reached = [&] {
        const QList<PoolEntry> entries = bench.entries();
        for (int i = 0; i < 3; ++i) {
            const sim::SimulatedModule& m = fixture.module(i);
            const auto entry =
                std::find_if(entries.begin(), entries.end(),
                             [&](const PoolEntry& e) { return e.address == fixture.address(i); });
            const QString held =
                afterReset ? m.macText() : macText(imageMac(imageOfWords(m.words())));
            if (entry == entries.end() || held != macText(entry->mac))
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(reached(), 30000);
    first.kill();
    QVERIFY(first.waitForFinished(5000));
    // Three MACs were taken, but no row was written before the kill.
    QCOMPARE(bench.entries().size(), 3);
    QVERIFY(bench.rows().isEmpty());

    // A module in its reset answers nothing for a moment: the rerun waits for it.
    QProcess again;
    startCli(again, args + QStringList{QStringLiteral("--wait"), QStringLiteral("3000")});
    const CliRun run = finish(again);
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    // Each module went on with the MAC it was given the first time.
    QSet<QString> macs;
    for (int i = 0; i < 3; ++i) {
        const QString mac = macOf(fixture.module(i));
        macs.insert(mac);
        QVERIFY2(holdsWhatWasMeant(fixture.module(i), mac, {}).isEmpty(), qPrintable(mac));
    }
    // Three distinct MACs and still three pool entries, all Ok, means nothing new was taken.
    QCOMPARE(macs.size(), 3);
    const QList<PoolEntry> entries = bench.entries();
    QCOMPARE(entries.size(), 3);
    for (const PoolEntry& e : entries) {
        QCOMPARE(e.state, PoolEntry::State::Ok);
        QVERIFY(macs.contains(macText(e.mac)));
    }
    QCOMPARE(bench.rows().filter(QStringLiteral(",ok,")).size(), 3);
}

void TestCommission::resumesOnlyAMacHandedOutForIt_data()
{
    // Module 0 still answers with the default MAC, while its words hold 02:C4:7E:10:00:00,
    // which the pool handed out for `takenFor`; a stop between words 3 and 4 leaves a MAC
    // like that, and it may be another module's.
    QTest::addColumn<int>("takenFor");
    QTest::addColumn<QString>("expected");
    QTest::newRow("handed out for it") << 0 << "02:C4:7E:10:00:00";
    QTest::newRow("handed out for another module") << 1 << "02:C4:7E:10:00:01";
}

// The first take hands out PoolFirst. Words 3 and 4 then give module 0 that MAC in its words only.
void TestCommission::resumesOnlyAMacHandedOutForIt()
{
    QFETCH(int, takenFor);
    QFETCH(QString, expected);
    sim::SimulatorOptions o;
    o.modules = 2;
    o.newModules = 2;
    SimFixture fixture(o);
    QVERIFY(fixture.ok());
    Bench bench;
    QVERIFY(mac_pool::take(bench.pool, fixture.hostAddress(takenFor), {}).ok);
    fixture.module(0).setWord(3, 0x107E);
    fixture.module(0).setWord(4, 0x0000);
    QProcess process;
    startCli(process, commissionArgs(bench, fixture) +
                          QStringList{QStringLiteral("--hosts"), hostsOf(fixture, {0})});
    const CliRun run = finish(process);
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    QCOMPARE(macOf(fixture.module(0)), expected);
    // Resuming reuses the one entry. Otherwise module 0 takes the next MAC, making two.
    QCOMPARE(bench.entries().size(), takenFor == 0 ? 1 : 2);
}

// Two CLI processes share one pool and one record concurrently. Eight distinct MACs, eight entries
// and eight ok rows show that no MAC was handed out twice.
void TestCommission::twoRunsShareOnePool()
{
    sim::SimulatorOptions o;
    o.modules = 8;
    o.newModules = 8;
    o.resetSilenceMs = 200;
    SimFixture fixture(o);
    QVERIFY(fixture.ok());
    Bench bench;
    QProcess a;
    QProcess b;
    startCli(a, commissionArgs(bench, fixture) +
                    QStringList{QStringLiteral("--hosts"), hostsOf(fixture, {0, 2, 4, 6})});
    startCli(b, commissionArgs(bench, fixture) +
                    QStringList{QStringLiteral("--hosts"), hostsOf(fixture, {1, 3, 5, 7})});
    const CliRun ra = finish(a);
    const CliRun rb = finish(b);
    QVERIFY2(ra.exitCode == 0, qPrintable(ra.out + ra.err));
    QVERIFY2(rb.exitCode == 0, qPrintable(rb.out + rb.err));
    QSet<QString> macs;
    for (int i = 0; i < 8; ++i)
        macs.insert(macOf(fixture.module(i)));
    QCOMPARE(macs.size(), 8);
    QCOMPARE(bench.entries().size(), 8);
    QCOMPARE(bench.rows().filter(QStringLiteral(",ok,")).size(), 8);
}

// Modules 0 and 1 are new. Only 1, 2 and 3 are named, and 2 and 3 already have MACs of their own.
void TestCommission::onlyNamedModulesAtTheDefaultMac()
{
    sim::SimulatorOptions o;
    o.modules = 4;
    o.newModules = 2; // modules 2 and 3 have MACs of their own
    SimFixture fixture(o);
    QVERIFY(fixture.ok());
    Bench bench;
    QProcess process;
    startCli(process, commissionArgs(bench, fixture) +
                          QStringList{QStringLiteral("--hosts"), hostsOf(fixture, {1, 2, 3})});
    const CliRun run = finish(process);
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    // 64 MACs less the one handed to module 1 leaves 63.
    QVERIFY2(run.out.contains(QStringLiteral("1 commissioned, 0 failed, 63 MACs left")),
             qPrintable(run.out));
    // An unnamed module gets not even a discovery request.
    QCOMPARE(fixture.module(0).counters().received(), 0); // not named
    QCOMPARE(commandsReceived(fixture.module(2)), 0);
    QCOMPARE(commandsReceived(fixture.module(3)), 0);
    QCOMPARE(macOf(fixture.module(1)), QStringLiteral("02:C4:7E:10:00:00"));
}

// Interrupts the CLI with SIGINT once both modules have ten stored words. The CLI must disable
// writing, name the modules, record them as interrupted, and leave their MACs for a rerun.
void TestCommission::interruptSendsWriteDisableAndRecordsIt()
{
    sim::SimulatorOptions o;
    o.modules = 2;
    o.newModules = 2;
    SimFixture fixture(o);
    QVERIFY(fixture.ok());
    Bench bench;
    const QStringList args = commissionArgs(bench, fixture) +
                             QStringList{QStringLiteral("--hosts"), hostsOf(fixture, {0, 1})};
    QProcess process;
    startCli(process, args);
    QTRY_VERIFY_WITH_TIMEOUT(fixture.module(0).counters().wordsStored >= 10 &&
                                 fixture.module(1).counters().wordsStored >= 10,
                             20000);
    ::kill(pid_t(process.processId()), SIGINT);
    const CliRun run = finish(process);
    // finish maps a signal death to -2, so 130 means the CLI handled SIGINT and exited normally.
    QCOMPARE(run.exitCode, 130);
    for (int i = 0; i < 2; ++i) {
        QVERIFY(!fixture.module(i).writeEnabled());
        // The prefix 02:C4:7E:10:00:0 matches either of the two MACs handed out, whichever module
        // got which.
        QVERIFY2(run.err.contains(fixture.address(i) + QStringLiteral(" (02:C4:7E:10:00:0")),
                 qPrintable(run.err));
    }
    QVERIFY(run.err.contains(QStringLiteral("part-written")));
    const QStringList rows = bench.rows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.filter(QStringLiteral(",interrupted: write: ")).size(), 2);
    for (const PoolEntry& e : bench.entries())
        QCOMPARE(e.state, PoolEntry::State::Interrupted);

    // The next run finishes them with the MACs they were given.
    QProcess again;
    startCli(again, args);
    const CliRun rerun = finish(again);
    QVERIFY2(rerun.exitCode == 0, qPrintable(rerun.out + rerun.err));
    QCOMPARE(bench.entries().size(), 2);
    QCOMPARE(bench.rows().filter(QStringLiteral(",ok,")).size(), 2);
}

// "DIR" is replaced by the Bench directory. An empty value only removes the option, and an empty
// "says" matches any error text.
void TestCommission::badInputSendsNothing_data()
{
    QTest::addColumn<QStringList>("change"); // option, value ("" drops the option)
    QTest::addColumn<QString>("says");
    QTest::newRow("no settings") << QStringList{"--settings", ""} << "--settings is needed";
    QTest::newRow("settings unreadable") << QStringList{"--settings", "DIR/none.cfg"} << "none.cfg";
    QTest::newRow("no pool") << QStringList{"--mac-pool", "DIR/none.txt"} << "no such file";
    QTest::newRow("pool used up") << QStringList{"--mac-pool", "DIR/used.txt"} << "used up";
    QTest::newRow("record is a folder") << QStringList{"--record", "DIR"} << "record";
    QTest::newRow("record of something else")
        << QStringList{"--record", "DIR/golden.cfg"} << "not a commissioning record";
    QTest::newRow("IP range backwards")
        << QStringList{"--ip-range", "10.0.0.9-10.0.0.1"} << "backwards";
    QTest::newRow("IP range with a leading zero")
        << QStringList{"--ip-range", "10.0.0.01-10.0.0.9"} << "--ip-range needs FIRST-LAST";
    QTest::newRow("one fixed IP for every module")
        << QStringList{"--settings", "DIR/golden-ip.cfg"} << "same address";
    QTest::newRow("bad host") << QStringList{"--hosts", "127.0.0.2,255.255.255.255"} << "";
    QTest::newRow("parallel 0") << QStringList{"--parallel", "0"} << "--parallel needs";
    QTest::newRow("bad broadcast") << QStringList{"--broadcast", "127.1"} << "--broadcast needs";
}

// Each row alters one option and expects exit code 2, with no datagram, pool entry or record file.
void TestCommission::badInputSendsNothing()
{
    QFETCH(QStringList, change);
    QFETCH(QString, says);
    SimFixture fixture;
    QVERIFY(fixture.ok());
    Bench bench;
    // A one-MAC pool whose single MAC is taken at once, so it is used up.
    mac_pool::create(bench.dir.filePath(QStringLiteral("used.txt")), macOctets(PoolFirst),
                     macOctets(PoolFirst));
    mac_pool::take(bench.dir.filePath(QStringLiteral("used.txt")), QHostAddress::LocalHost, {});
    QStringList args =
        commissionArgs(bench, fixture) +
        QStringList{QStringLiteral("--broadcast"), QStringLiteral("127.255.255.255")};
    change.replaceInStrings(QStringLiteral("DIR"), bench.dir.path());
    // An option already in args is removed along with its value. Options not present (--ip-range,
    // --hosts, --parallel) are just appended.
    const qsizetype at = args.indexOf(change.at(0));
    if (at >= 0)
        args.remove(at, 2);
    if (!change.at(1).isEmpty())
        args << change;
    QProcess process;
    startCli(process, args);
    const CliRun run = finish(process);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(says), qPrintable(run.err));
    QCOMPARE(fixture.module(0).counters().received(), 0);
    QCOMPARE(bench.entries().size(), 0);
    QVERIFY(!QFile::exists(bench.record));
}

// Runs the tests under a QCoreApplication, whose event loop the simulator and finish() depend on.
QTEST_GUILESS_MAIN(TestCommission)
#include "tst_commission.moc"
