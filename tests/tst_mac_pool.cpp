/*
 * Tests the MAC address pool, a text file from which each module is given the next unused MAC, and
 * the commissioning record, a CSV file of one row per module. They are driven through the mac_pool
 * and commission_record functions and through the quorvelctl program's mac-pool action. Each test
 * works in a fresh temporary folder: it creates a pool over a MAC range, then takes entries,
 * changes their state or damages the file, and checks what load(), the file's bytes or the
 * program's output show afterwards. One test forks four processes that take from one pool at once,
 * to check that no MAC is handed out twice.
 */
#include "operations/commission_record.h"
#include "operations/mac_pool.h"
#include "operations/settings_write.h"

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

using namespace quorvel;

namespace {

// Dereferences the parse result without a check, so it is given only literals known to parse.
MacOctets mac(const char* text)
{
    return *parseMacText(QString::fromLatin1(text));
}

// Gives a marker instead of empty bytes when the file cannot be opened, so a missing file never
// compares equal to an empty one.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// exitCode stays -1 when the program is still running after 20 seconds and becomes -2 when it
// crashed, so neither can match an expected code.
CliRun runCli(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral(QUORVELCTL_EXE), args);
    CliRun run;
    if (!process.waitForFinished(20000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

class TestMacPool : public QObject
{
    Q_OBJECT
private slots:
    void unusableRangeMakesNoPool_data();
    void unusableRangeMakesNoPool();
    void handsOutEachMacOnceInOrder();
    void aPoolIsMadeOnlyOnce();
    void damagedPoolGivesNothing();
    void fixedIpsComeInOrderAndRunOut();
    void processesSharingAPoolNeverGetOneMac();
    void recordAppendsRowsUnderOneHeading();
    void recordRefusesAnotherFile();
    void commandLine_data();
    void commandLine();
    void showListsWhatWasHandedOut();
};

void TestMacPool::unusableRangeMakesNoPool_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("why");
    QTest::newRow("backwards") << "02:C4:7E:10:00:10"
                               << "02:C4:7E:10:00:0F"
                               << "backwards";
    QTest::newRow("multicast") << "01:00:5E:00:00:01"
                               << "01:00:5E:00:00:09"
                               << "multicast";
    // The range runs through first octet 03, whose multicast bit (the lowest bit of the first
    // octet) is set, although neither end has it.
    QTest::newRow("crosses a multicast first octet") << "02:FF:FF:FF:FF:F0"
                                                     << "04:00:00:00:00:10"
                                                     << "multicast";
    // Broadcast is refused with the multicast text, since FF also has that bit set.
    QTest::newRow("broadcast") << "FE:FF:FF:FF:FF:FF"
                               << "FF:FF:FF:FF:FF:FF"
                               << "multicast";
    QTest::newRow("holds the default MAC") << "02:C4:7E:00:00:00"
                                           << "02:C4:7E:00:00:FF"
                                           << "default MAC";
}

void TestMacPool::unusableRangeMakesNoPool()
{
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pool.txt"));
    const PoolResult made = mac_pool::create(path, mac(first.toLatin1()), mac(last.toLatin1()));
    QVERIFY(!made.ok);
    QVERIFY2(made.problem.contains(why), qPrintable(made.problem));
    // A refused range leaves no file behind, not even an empty one.
    QVERIFY(!QFile::exists(path));
}

void TestMacPool::handsOutEachMacOnceInOrder()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pool.txt"));
    // The range carries into the fifth octet: 10:00:FE, 10:00:FF, 10:01:00, 10:01:01, four MACs in
    // all.
    QVERIFY(mac_pool::create(path, mac("02:C4:7E:10:00:FE"), mac("02:C4:7E:10:01:01")).ok);
    QStringList taken;
    for (int i = 0; i < 4; ++i) {
        const PoolResult r = mac_pool::take(path, QHostAddress(0x7F000002u + quint32(i)), {});
        QVERIFY2(r.ok, qPrintable(r.problem));
        taken << macText(r.entry.mac);
        // On disk before take() returns: a crash now cannot give it again.
        QVERIFY(mac_pool::load(path).contents.find(r.entry.mac));
    }
    QCOMPARE(taken, (QStringList{"02:C4:7E:10:00:FE", "02:C4:7E:10:00:FF", "02:C4:7E:10:01:00",
                                 "02:C4:7E:10:01:01"}));
    // A fifth take from four MACs fails, and it leaves the entries as they were.
    const PoolResult empty = mac_pool::take(path, QHostAddress(QStringLiteral("127.0.0.9")), {});
    QVERIFY(!empty.ok);
    QVERIFY(empty.problem.contains(QStringLiteral("used up")));
    // A failed module keeps its MAC: it never goes back to the pool.
    QVERIFY(mac_pool::setState(path, mac("02:C4:7E:10:00:FF"), PoolEntry::State::Failed).ok);
    const PoolResult load = mac_pool::load(path);
    QVERIFY(load.ok);
    QCOMPARE(load.contents.entries.size(), 4);
    // A Failed entry still counts as used, so none is left.
    QCOMPARE(load.contents.left(), 0u);
    QCOMPARE(load.contents.entries.at(1).state, PoolEntry::State::Failed);
    QCOMPARE(load.contents.entries.at(2).address, QStringLiteral("127.0.0.4"));
}

void TestMacPool::aPoolIsMadeOnlyOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pool.txt"));
    QVERIFY(mac_pool::create(path, mac("02:C4:7E:10:00:00"), mac("02:C4:7E:10:00:09")).ok);
    QVERIFY(mac_pool::take(path, QHostAddress(QStringLiteral("127.0.0.2")), {}).ok);
    const QByteArray before = readAll(path);
    // Making it again would hand out 02:C4:7E:10:00:00 a second time.
    QVERIFY(!mac_pool::create(path, mac("02:C4:7E:10:00:00"), mac("02:C4:7E:10:00:09")).ok);
    // Byte-for-byte equal: a refused create does not rewrite the existing pool.
    QCOMPARE(readAll(path), before);
}

void TestMacPool::damagedPoolGivesNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pool.txt"));
    QVERIFY(mac_pool::create(path, mac("02:C4:7E:10:00:00"), mac("02:C4:7E:10:00:09")).ok);
    QVERIFY(mac_pool::take(path, QHostAddress(QStringLiteral("127.0.0.2")), {}).ok);
    QByteArray text = readAll(path);
    // An unknown state word on the entry already taken, which is reported by its line number.
    text.replace("02:C4:7E:10:00:00 taken", "02:C4:7E:10:00:00 gone");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    const PoolResult r = mac_pool::take(path, QHostAddress(QStringLiteral("127.0.0.3")), {});
    QVERIFY(!r.ok);
    QVERIFY2(r.problem.contains(QStringLiteral("line 5")), qPrintable(r.problem));
    // The damaged pool is left as found and no MAC is handed out from it.
    QCOMPARE(readAll(path), text);
}

void TestMacPool::fixedIpsComeInOrderAndRunOut()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pool.txt"));
    QVERIFY(mac_pool::create(path, mac("02:C4:7E:10:00:00"), mac("02:C4:7E:10:00:09")).ok);
    QString problem;
    const auto ips = mac_pool::parseIpRange(QStringLiteral("10.0.0.254-10.0.1.0"), &problem);
    QVERIFY(ips);
    QStringList given;
    for (int i = 0; i < 3; ++i)
        given << mac_pool::take(path, QHostAddress(QStringLiteral("127.0.0.2")), ips).entry.fixedIp;
    QCOMPARE(given, (QStringList{"10.0.0.254", "10.0.0.255", "10.0.1.0"}));
    const PoolResult out = mac_pool::take(path, QHostAddress(QStringLiteral("127.0.0.2")), ips);
    QVERIFY(!out.ok);
    // No IP left: no MAC is taken either.
    QCOMPARE(mac_pool::load(path).contents.entries.size(), 3);
    // Refused: a backwards range, a single address, an octet with a leading zero, and text that is
    // not an address.
    for (const char* bad : {"10.0.0.9-10.0.0.1", "10.0.0.1", "10.0.0.01-10.0.0.9", "a-b"})
        QVERIFY2(!mac_pool::parseIpRange(QString::fromLatin1(bad), &problem), bad);
}

void TestMacPool::processesSharingAPoolNeverGetOneMac()
{
    // Four programs take from one pool at once, as two benches sharing a folder would; the
    // lock is all that keeps their read-change-write from overlapping.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pool.txt"));
    // 4096 MACs, far more than the 160 taken, so no take can fail for want of one.
    QVERIFY(mac_pool::create(path, mac("02:C4:7E:10:00:00"), mac("02:C4:7E:10:0F:FF")).ok);
    constexpr int Processes = 4;
    constexpr int Takes = 40;
    QList<pid_t> children;
    for (int p = 0; p < Processes; ++p) {
        // Each child runs its takes and leaves through _exit, which skips the atexit handlers and
        // stdio flushing copied from the parent; exit status 1 means at least one take failed.
        const pid_t pid = fork();
        QVERIFY(pid >= 0);
        if (pid == 0) {
            int failures = 0;
            for (int i = 0; i < Takes; ++i)
                if (!mac_pool::take(path, QHostAddress(0x7F000002u + quint32(p)), {}).ok)
                    ++failures;
            _exit(failures == 0 ? 0 : 1);
        }
        children << pid;
    }
    for (pid_t pid : children) {
        int status = 0;
        QCOMPARE(waitpid(pid, &status, 0), pid);
        // Every child must have exited normally with status 0, so all 160 takes succeeded.
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const PoolResult load = mac_pool::load(path);
    QVERIFY2(load.ok, qPrintable(load.problem));
    QCOMPARE(load.contents.entries.size(), Processes * Takes);
    QSet<quint64> macs;
    for (const PoolEntry& e : load.contents.entries)
        macs.insert(macNumber(e.mac));
    // As many distinct MAC numbers as entries: no MAC was given to two takes.
    QCOMPARE(macs.size(), Processes * Takes);
}

void TestMacPool::recordAppendsRowsUnderOneHeading()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.csv"));
    QVERIFY(commission_record::problem(path).isEmpty());
    // Fields follow the heading's order; the outcome holds a comma and quotes, so it must be
    // written quoted with the inner quotes doubled, and seconds of 6.54 are written with one
    // decimal as 6.5.
    CommissionRow row{"2026-01-02T03:04:05Z",
                      "127.0.0.2",
                      "02:C4:7E:10:00:00",
                      "",
                      "gold.cfg",
                      "ab",
                      "write: word 7 \"held\" 0x0001, not 0x0002",
                      3,
                      6.54,
                      "1.4"};
    // An empty string means success; the first append to a new file also writes the heading.
    QVERIFY(commission_record::append(path, row).isEmpty());
    row.outcome = QStringLiteral("ok");
    QVERIFY(commission_record::append(path, row).isEmpty());
    QVERIFY(commission_record::problem(path).isEmpty());
    const QList<QByteArray> lines = readAll(path).split('\n');
    QCOMPARE(lines.size(), 4); // heading, two rows, the final newline
    QCOMPARE(lines.at(0),
             QByteArray("time,address,mac,fixed_ip,settings_file,settings_sha256,outcome,retries,"
                        "seconds,version"));
    QCOMPARE(lines.at(1), QByteArray("2026-01-02T03:04:05Z,127.0.0.2,02:C4:7E:10:00:00,,gold.cfg,"
                                     "ab,\"write: word 7 \"\"held\"\" 0x0001, not 0x0002\",3,6.5,"
                                     "1.4"));
}

void TestMacPool::recordRefusesAnotherFile()
{
    QTemporaryDir dir;
    const QString other = dir.filePath(QStringLiteral("notes.csv"));
    QFile file(other);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("name,age\n");
    file.close();
    // A CSV with another heading is refused, and so are a folder and a path in a missing folder.
    QVERIFY(!commission_record::problem(other).isEmpty());
    QVERIFY(!commission_record::problem(dir.path()).isEmpty());
    QVERIFY(
        !commission_record::problem(dir.filePath(QStringLiteral("no/such/folder.csv"))).isEmpty());
}

void TestMacPool::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");
    const QString pool = QStringLiteral("POOL");
    // Lower case and dash-separated MACs are accepted; 00 to FF is 256 addresses.
    QTest::newRow("init") << QStringList{"init", pool, "02:c4:7e:10:00:00", "02-C4-7E-10-00-FF"}
                          << 0 << "256 MAC addresses";
    QTest::newRow("backwards") << QStringList{"init", pool, "02:C4:7E:10:00:FF",
                                              "02:C4:7E:10:00:00"}
                               << 2 << "backwards";
    QTest::newRow("not a MAC") << QStringList{"init", pool, "02:C4:7E:10:00", "02:C4:7E:10:00:FF"}
                               << 2 << "is no MAC address";
    QTest::newRow("init without range") << QStringList{"init", pool} << 2 << "usage:";
    QTest::newRow("show of no pool") << QStringList{"show", pool} << 2 << "no such file";
    QTest::newRow("unknown action") << QStringList{"drain", pool} << 2 << "unknown action";
}

void TestMacPool::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    QTemporaryDir dir;
    // The POOL placeholder becomes a path in this test's own folder.
    args.replaceInStrings(QStringLiteral("POOL"), dir.filePath(QStringLiteral("pool.txt")));
    const CliRun run = runCli(QStringList{QStringLiteral("mac-pool")} + args);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2((run.out + run.err).contains(says), qPrintable(run.out + run.err));
    // A failing command creates no pool file.
    if (exitCode != 0)
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("pool.txt"))));
}

void TestMacPool::showListsWhatWasHandedOut()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pool.txt"));
    QCOMPARE(runCli({"mac-pool", "init", path, "02:C4:7E:10:00:00", "02:C4:7E:10:00:09"}).exitCode,
             0);
    // A second init over an existing pool exits with 2, as create() refuses.
    QCOMPARE(runCli({"mac-pool", "init", path, "02:C4:7E:10:00:00", "02:C4:7E:10:00:09"}).exitCode,
             2);
    QVERIFY(mac_pool::take(path, QHostAddress(QStringLiteral("127.0.0.7")), {}).ok);
    QVERIFY(mac_pool::setState(path, mac("02:C4:7E:10:00:00"), PoolEntry::State::Ok).ok);
    const CliRun run = runCli({"mac-pool", "show", path});
    QCOMPARE(run.exitCode, 0);
    // Ten MACs with one taken leaves 9, and the next is the one after the MAC taken.
    QVERIFY2(run.out.contains(QStringLiteral("left   9\n")), qPrintable(run.out));
    QVERIFY(run.out.contains(QStringLiteral("next   02:C4:7E:10:00:01\n")));
    // The taken MAC's row: state ok, a time ending in Z, the address, and a dash at the end, since
    // no IP range was given to the take.
    QVERIFY(run.out.contains(
        QRegularExpression(QStringLiteral("02:C4:7E:10:00:00  ok +\\S+Z  127\\.0\\.0\\.7 +-\n"))));
}

QTEST_GUILESS_MAIN(TestMacPool)
#include "tst_mac_pool.moc"
