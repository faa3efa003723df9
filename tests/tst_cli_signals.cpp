/*
 * Starts the command-line tool against a fleet of simulated modules, sends it SIGINT, SIGTERM or
 * SIGHUP partway through, and checks what it leaves on the modules and what it prints to standard
 * error. Each test builds a SimFixture, starts the tool with startCli, and polls the modules'
 * counters until the chosen moment is reached. It then signals the process by its id and collects
 * exit code and output through finishCli. Both tests write the settings file with
 * writeSettingsFile, so a write always has words to send.
 */
#include "config_file/config_file_format.h"
#include "image/config_image.h"
#include "sim/default_words.h"
#include "support/cli_run.h"
#include "support/sim_fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace quorvel;

namespace {

// Only the module count is set; every other field keeps the value a default-constructed
// SimulatorOptions gives it.
sim::SimulatorOptions modules(int count)
{
    sim::SimulatorOptions o;
    o.modules = count;
    return o;
}

// Module 0's settings with ten words changed: every module then has words to take.
QString writeSettingsFile(const QTemporaryDir& dir)
{
    ConfigImage image;
    const sim::ModuleWords words = sim::defaultModuleWords(0);
    for (int n = 0; n < ConfigImage::WordCount; ++n)
        image.setWord(n, words[size_t(n)]);
    // Words 8 to 17 each get a value of their own, 0x6108 up to 0x6111, so this image differs from
    // module 0's defaults in exactly ten words.
    for (int n = 8; n < 18; ++n)
        image.setWord(n, quint16(0x6100 + n));
    const QString path = dir.filePath(QStringLiteral("settings.cfg"));
    QFile file(path);
    // An empty path tells the caller the file could not be made, and both tests check for it
    // before starting the tool.
    if (!file.open(QIODevice::WriteOnly) || file.write(configFileBytes(image)) < 0)
        return {};
    return path;
}

} // namespace

class TestCliSignals : public QObject
{
    Q_OBJECT
private slots:
    void aSignalMidWriteStopsItSafely_data();
    void aSignalMidWriteStopsItSafely();
    void aSignalDuringTheReadWritesNothing();
};

// Nine rows: each of the three command lines crossed with each of the three signals, named like
// "write --hosts, SIGTERM".
void TestCliSignals::aSignalMidWriteStopsItSafely_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("signalNumber");
    const QList<std::pair<const char*, int>> signalNumbers{
        {"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
    for (const char* command : {"write", "write --hosts", "program-mac"})
        for (const auto& [name, number] : signalNumbers)
            QTest::addRow("%s, %s", command, name) << QString::fromLatin1(command) << number;
}

// Stopped in the middle of its words, the command sends the write disable to every module it
// was writing, names each module left part-written by address and MAC, and exits with 128 and
// the signal's number. With --parallel 2 the third module of the fleet is never started.
void TestCliSignals::aSignalMidWriteStopsItSafely()
{
    QFETCH(QString, command);
    QFETCH(int, signalNumber);
    SimFixture fixture(modules(3));
    QVERIFY(fixture.ok());
    QTemporaryDir dir;
    const QString settings = writeSettingsFile(dir);
    QVERIFY(!settings.isEmpty());
    const QString port = QString::number(fixture.port());
    QStringList args;
    // Indices of the modules the tool writes to at the same time: module 0 in every row, plus
    // module 1 in the --hosts row.
    QList<int> writing{0};
    if (command == QLatin1String("write")) {
        args = QStringList{QStringLiteral("write"), fixture.address(0), settings};
    } else if (command == QLatin1String("program-mac")) {
        args =
            QStringList{QStringLiteral("program-mac"), fixture.address(0), QStringLiteral("1A:2B")};
    } else {
        args =
            QStringList{QStringLiteral("write"),
                        QStringLiteral("--hosts"),
                        fixture.address(0) + u',' + fixture.address(1) + u',' + fixture.address(2),
                        settings,
                        QStringLiteral("--parallel"),
                        QStringLiteral("2")};
        // With --parallel 2 the first two hosts are written together, so both must be seen
        // mid-write before the signal is sent.
        writing << 1;
    }
    args << QStringLiteral("--port") << port;

    QProcess process;
    startCli(process, args);
    // Waits, up to 15 s per module, until each module being written has taken at least two words,
    // so the signal lands after writing began.
    for (int i : writing)
        QVERIFY(QTest::qWaitFor([&] { return fixture.module(i).counters().write >= 2; }, 15000));
    // kill returning 0 only means the signal was delivered; what the tool did about it is judged
    // from its exit and the modules.
    QCOMPARE(::kill(pid_t(process.processId()), signalNumber), 0);
    const CliRun run = finishCli(process);

    // For example 128 + 2 = 130 for SIGINT, and 128 + 15 = 143 for SIGTERM.
    QCOMPARE(run.exitCode, 128 + signalNumber);
    // One notice per module being written: one for write and program-mac, two for the --hosts row.
    QCOMPARE(run.err.count(QStringLiteral(" was left part-written: ")), writing.size());
    for (int i : writing) {
        const sim::SimulatedModule& m = fixture.module(i);
        // QTRY_VERIFY retries until this holds or its timeout passes, rather than checking once.
        QTRY_VERIFY(!m.writeEnabled());
        // The write disable must be the last datagram the module saw, not merely one sent at some
        // point.
        QCOMPARE(m.history().constLast().kind, sim::DatagramKind::WriteDisable);
        QVERIFY2(run.err.contains(QStringLiteral("%1 (MAC %2) was left part-written: ")
                                      .arg(fixture.address(i), m.macText())),
                 qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("the write disable was sent")),
                 qPrintable(run.err));
        // The chain stopped: far fewer words went out than a whole write takes.
        QVERIFY(m.counters().write < 10);
    }
    // Only the --hosts row addressed module 2 at all; there it must not have received a single
    // datagram.
    if (writing.size() > 1)
        QCOMPARE(fixture.module(2).counters().received(), 0);
    // The --hosts row is exempt from this check; the single-host commands must say which signal
    // stopped them.
    if (command != QLatin1String("write --hosts"))
        QVERIFY2(run.err.contains(QStringLiteral("stopped by ")), qPrintable(run.err));
    // Holds in every row: the single-host rows never name modules 1 or 2, and the --hosts row
    // never starts module 2.
    QCOMPARE(fixture.module(1).writeEnabled() || fixture.module(2).writeEnabled(), false);
}

// A stop before any word went out leaves nothing part-written: nothing is written and the
// module never takes a write enable.
void TestCliSignals::aSignalDuringTheReadWritesNothing()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    // A ReadFault with noAnswer set, given to module 0 with the value 30, keeps the tool's read
    // from completing, so no word is ever written.
    sim::ReadFault never;
    never.noAnswer = true;
    fixture.module(0).setReadFault(30, never);
    QTemporaryDir dir;
    const QString settings = writeSettingsFile(dir);
    QProcess process;
    startCli(process, {QStringLiteral("write"), fixture.address(0), settings,
                       QStringLiteral("--port"), QString::number(fixture.port())});
    // At least 32 reads, more than the 30 passed to the fault, shows the tool is still busy
    // reading when the signal arrives.
    QVERIFY(QTest::qWaitFor([&] { return fixture.module(0).counters().read >= 32; }, 15000));
    QCOMPARE(::kill(pid_t(process.processId()), SIGINT), 0);
    const CliRun run = finishCli(process);

    QCOMPARE(run.exitCode, 128 + SIGINT);
    QVERIFY2(run.err.contains(QStringLiteral("Nothing was written.")), qPrintable(run.err));
    QVERIFY2(!run.err.contains(QStringLiteral("part-written")), qPrintable(run.err));
    // Neither a write enable nor a single word reached the module.
    QCOMPARE(fixture.module(0).counters().enable, 0);
    QCOMPARE(fixture.module(0).counters().write, 0);
}

// QTEST_GUILESS_MAIN builds a main that runs these tests with a QCoreApplication, needing no
// display.
QTEST_GUILESS_MAIN(TestCliSignals)
#include "tst_cli_signals.moc"
