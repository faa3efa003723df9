// quorvelctl get, set, diff and verify against simulated modules over loopback and against
// configuration files.
#include "config_file/config_file_format.h"
#include "image/config_image.h"
#include "image/setting_table.h"
#include "operations/write_words.h"
#include "sim/default_words.h"
#include "support/sim_fixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quorvel;

namespace {

// exitCode stays -1 when the command did not start or finish in time; runCli sets -2 for a crash,
// so neither can match an expected exit code.
struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs quorvelctl while this process keeps serving the simulated modules.
CliRun runCli(const QStringList& args)
{
    // finished.wait() runs this process's event loop, so the fixture can answer the child; a
    // blocking waitForFinished would not.
    QProcess process;
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QStringLiteral(QUORVELCTL_EXE), args);
    CliRun run;
    // The command gets 5 s to start and 30 s to finish. After a timeout the process is killed and
    // reaped, and "did not finish" in err shows up in failure messages.
    if (!process.waitForStarted(5000) || !finished.wait(30000)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("did not finish");
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    // Both streams are read only after the process ends, so they hold everything it printed.
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

sim::SimulatorOptions modules(int count)
{
    sim::SimulatorOptions o;
    o.modules = count;
    o.writeCycleMs = 5;
    return o;
}

// Copies every word of the module, including its MAC words, so a file written from it holds
// exactly what the module holds.
ConfigImage moduleImage(const sim::SimulatedModule& module)
{
    ConfigImage image;
    for (int n = 0; n < ConfigImage::WordCount; ++n)
        image.setWord(n, module.word(n));
    return image;
}

// Overwrites every word, MAC words 2 to 4 included; tests that need the module's own MAC put those
// words back before calling this.
void setImage(sim::SimulatedModule& module, const ConfigImage& image)
{
    for (int n = 0; n < ConfigImage::WordCount; ++n)
        module.setWord(n, image.word(n));
}

bool writeFile(const QString& path, const ConfigImage& image)
{
    QFile file(path);
    const QByteArray bytes = configFileBytes(image);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be read gives "<missing>", which can never match configFileBytes output, so
// the comparison fails instead of matching empty bytes.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Sums every counter kind. A test that expects only reads can compare this sum with
// counters().read, so any other datagram shows up as a difference.
int datagramsReceived(const sim::SimulatedModule& m)
{
    const sim::ModuleCounters& c = m.counters();
    return c.discovery + c.read + c.write + c.erase + c.enable + c.disable + c.reboot + c.targetMe +
           c.portQuery + c.other;
}

// Module 0's settings with AutoScan off and a period of 100 ms.
ConfigImage autoScanOff()
{
    ConfigImage image;
    const sim::ModuleWords words = sim::defaultModuleWords(0);
    for (int n = 0; n < ConfigImage::WordCount; ++n)
        image.setWord(n, words[size_t(n)]);
    // Byte 10 lies in word 5 (bytes 10 and 11), which is why the set test sees word 5 lose the
    // AutoScan-off bit.
    image.setByte(10, quint8(image.byte(10) | option_bits::AutoScanOff));
    image.setWord(18, 100);
    return image;
}

// Three settings made different: the period, one line's direction and the target port.
ConfigImage threeSettingsChanged(ConfigImage image)
{
    image.setWord(18, 250);
    image.setByte(21, quint8(image.byte(21) ^ 0x04));
    // The default target port 2425 becomes 2525.
    image.setWord(24, 2525);
    return image;
}

// Listed in the order their bytes sit in the image (byte 21, then word 18, then word 24), which is
// the order diff and verify print them.
const QStringList ThreeDifferences{
    QStringLiteral("port.b.direction: OOOOOOOO → OOOOOIOO"),
    QStringLiteral("autoscan.period: 100 → 250"),
    QStringLiteral("autoscan.target.port: 2425 → 2525"),
};

// The single-argument "--port=N" form.
QString portOption(const SimFixture& fixture)
{
    return QStringLiteral("--port=%1").arg(fixture.port());
}

} // namespace

class TestCliSettings : public QObject
{
    Q_OBJECT
private slots:
    void helpListsTheCommands();
    void setWritesOnlyTheChangedWordsThenGetAndVerifyConfirm();
    void dryRunSendsNothingButTheRead();
    void setWithNothingToChangeWritesNothing();
    void everyValueIsCheckedBeforeSending_data();
    void everyValueIsCheckedBeforeSending();
    void aWordTheModuleDoesNotKeepEndsWithTheWriteDisable();
    void setEditsAFileInPlace();
    void getPrintsEverySettingOfAModuleOrAFile();
    void diffNamesExactlyTheSettingsThatDiffer_data();
    void diffNamesExactlyTheSettingsThatDiffer();
    void diffOfTwoModulesLeavesTheirMacsOut();
    void diffAndVerifyRefuseBadInputBeforeSending_data();
    void diffAndVerifyRefuseBadInputBeforeSending();
    void verifyNamesEachDifference();
    void verifyOfASilentModuleFails();
    void showNamesTheSettings();
};

void TestCliSettings::helpListsTheCommands()
{
    const CliRun run = runCli({QStringLiteral("--help")});
    QCOMPARE(run.exitCode, 0);
    // Each command must start a line, indented by two spaces and followed by two spaces.
    for (const char* name : {"get", "set", "diff", "verify"})
        QVERIFY2(run.out.contains(QStringLiteral("\n  %1  ").arg(QLatin1String(name))),
                 qPrintable(run.out));
    // get --names lists each setting with the values it takes; N stands for a line number.
    const CliRun names = runCli({QStringLiteral("get"), QStringLiteral("--names")});
    QCOMPARE(names.exitCode, 0);
    QVERIFY(names.out.contains(QStringLiteral("\nautoscan.period: a whole number from 0 to "
                                              "65535 ms")));
    QVERIFY(names.out.contains(QStringLiteral("\nport.a.line.N.direction: I or O")));
}

// The example of the README: AutoScan on with a period of 250 ms, on one module, with one set.
void TestCliSettings::setWritesOnlyTheChangedWordsThenGetAndVerifyConfirm()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    sim::SimulatedModule& m = fixture.module(0);
    setImage(m, autoScanOff());
    // This snapshot is the baseline every other word must still match after the set.
    const sim::ModuleWords before = m.words();

    const CliRun set =
        runCli({QStringLiteral("set"), fixture.address(0), QStringLiteral("autoscan.enabled=on"),
                QStringLiteral("autoscan.period=250"), portOption(fixture)});
    QCOMPARE(set.exitCode, 0);
    QVERIFY2(set.out.contains(QStringLiteral("autoscan.enabled: off → on\n"
                                             "autoscan.period: 100 → 250\n")),
             qPrintable(set.out + set.err));
    // Two settings map to exactly two words, 5 and 18, and only those are written.
    QVERIFY2(set.out.contains(QStringLiteral("2 settings changed: 2 of words 5, 18 written and "
                                             "verified")),
             qPrintable(set.out));
    // Word 5 lost the AutoScan-off bit, word 18 is the period; nothing else changed.
    for (int n = 0; n < ConfigImage::WordCount; ++n) {
        const quint16 expected = n == 5    ? quint16(before[5] & ~option_bits::AutoScanOff)
                                 : n == 18 ? quint16(250)
                                           : before[size_t(n)];
        QCOMPARE(m.word(n), expected);
    }
    // Exactly two write datagrams and one write-enable are expected, and the run must end with the
    // write-disable copies, so the module is left unable to take writes.
    QCOMPARE(m.counters().write, 2);
    QCOMPARE(m.counters().enable, 1);
    QCOMPARE(m.counters().disable, WriteWords::WriteDisableCopies);
    QCOMPARE(m.history().constLast().kind, sim::DatagramKind::WriteDisable);
    QVERIFY(!m.writeEnabled());

    const CliRun get =
        runCli({QStringLiteral("get"), fixture.address(0), QStringLiteral("autoscan.enabled"),
                QStringLiteral("autoscan.period"), portOption(fixture)});
    QCOMPARE(get.exitCode, 0);
    // get prints "name = value", one per line, in the order the names were given.
    QCOMPARE(get.out, QStringLiteral("autoscan.enabled = on\nautoscan.period = 250\n"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wanted.cfg"));
    // Built the same way the set changed the module: AutoScan-off bit cleared and a period of 250.
    ConfigImage wanted = autoScanOff();
    wanted.setByte(10, quint8(wanted.byte(10) & ~option_bits::AutoScanOff));
    wanted.setWord(18, 250);
    QVERIFY(writeFile(path, wanted));
    const CliRun verify =
        runCli({QStringLiteral("verify"), fixture.address(0), path, portOption(fixture)});
    QCOMPARE(verify.exitCode, 0);
    // verify compares only image bytes 10 to 127, so the module's MAC in bytes 0 to 9 plays no
    // part.
    QCOMPARE(verify.out, QStringLiteral("OK: %1 (MAC 02:C4:7E:00:00:01) holds %2 (compared image "
                                        "bytes 10 to 127, all a configuration file holds).\n")
                             .arg(fixture.address(0), path));
}

void TestCliSettings::dryRunSendsNothingButTheRead()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    sim::SimulatedModule& m = fixture.module(0);
    setImage(m, autoScanOff());
    const sim::ModuleWords before = m.words();
    const CliRun run =
        runCli({QStringLiteral("set"), fixture.address(0), QStringLiteral("autoscan.period=250"),
                QStringLiteral("--dry-run"), portOption(fixture)});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(QStringLiteral("autoscan.period: 100 → 250\n"
                                             "Dry run: 1 setting would change (word 18); "
                                             "nothing was written.\n")),
             qPrintable(run.out + run.err));
    // The module's words are untouched; the read count equals the total received, so no datagram
    // of any other kind was sent.
    QCOMPARE(m.words(), before);
    QCOMPARE(m.counters().read, 65);
    QCOMPARE(datagramsReceived(m), 65);
}

void TestCliSettings::setWithNothingToChangeWritesNothing()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    sim::SimulatedModule& m = fixture.module(0);
    setImage(m, autoScanOff());
    const CliRun run =
        runCli({QStringLiteral("set"), fixture.address(0), QStringLiteral("autoscan.enabled=false"),
                QStringLiteral("autoscan.period=0x64"), portOption(fixture)});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(QStringLiteral("autoscan.enabled: off (unchanged)\n"
                                             "autoscan.period: 100 (unchanged)\n"
                                             "Nothing to change; nothing was written.\n")),
             qPrintable(run.out + run.err));
    // Only the read reached the module; no enable, write or disable was sent.
    QCOMPARE(datagramsReceived(m), 65);
}

void TestCliSettings::everyValueIsCheckedBeforeSending_data()
{
    QTest::addColumn<QStringList>("assignments");
    QTest::addColumn<QString>("message"); // what standard error must say

    QTest::newRow("unknown name") << QStringList{"autoscan.perod=250"}
                                  << "unknown setting \"autoscan.perod\"; did you mean "
                                     "\"autoscan.period\"?";
    // A good value before the bad one shows that every assignment is checked before anything is
    // sent; the good one is not written either.
    QTest::newRow("out of range, after a good one")
        << QStringList{"autoscan.enabled=on", "autoscan.period=65536"}
        << "autoscan.period: \"65536\" is out of range. It takes a whole number from 0 to 65535 "
           "ms";
    QTest::newRow("wrong form of a switch")
        << QStringList{"fixed-ip.enabled=yes"}
        << "fixed-ip.enabled: \"yes\" is not a value it takes. It takes on or off";
    QTest::newRow("wrong letters") << QStringList{"port.a.pull-up=IIIIOOOO"}
                                   << "port.a.pull-up: \"IIIIOOOO\" is not a value it takes. It "
                                      "takes 8 letters N or Y";
    QTest::newRow("address") << QStringList{"fixed-ip.address=10.0.0.01"}
                             << "fixed-ip.address: \"10.0.0.01\" is not a value it takes. It "
                                "takes an IPv4 address";
    QTest::newRow("mac") << QStringList{"autoscan.target.mac=02:00:00"}
                         << "autoscan.target.mac: \"02:00:00\" is not a value it takes";
    // Refused as an unknown name, not as a bad value.
    QTest::newRow("line") << QStringList{"port.a.line.8.direction=I"}
                          << "unknown setting \"port.a.line.8.direction\"";
    QTest::newRow("read-only") << QStringList{"mac=02:C4:7E:00:00:09"}
                               << "mac is read-only: program-mac gives a module its MAC";
    QTest::newRow("twice") << QStringList{"autoscan.period=1", "autoscan.period=2"}
                           << "autoscan.period is given twice";
    QTest::newRow("no value") << QStringList{"autoscan.period"}
                              << "\"autoscan.period\" is not NAME=VALUE";
    // With only a host given, the command refuses the empty list of assignments.
    QTest::newRow("nothing to set")
        << QStringList{} << "give a HOST or a FILE and at least one NAME=VALUE";
}

void TestCliSettings::everyValueIsCheckedBeforeSending()
{
    QFETCH(QStringList, assignments);
    QFETCH(QString, message);
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    const CliRun run = runCli(QStringList{QStringLiteral("set"), fixture.address(0)} + assignments +
                              QStringList{portOption(fixture)});
    // Exit code 2, nothing on standard output, and zero datagrams received: the refusal happens
    // before any contact with the module.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.startsWith(QStringLiteral("quorvelctl set: ") + message), qPrintable(run.err));
    QCOMPARE(run.out, QString());
    QCOMPARE(datagramsReceived(fixture.module(0)), 0);
}

void TestCliSettings::aWordTheModuleDoesNotKeepEndsWithTheWriteDisable()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    sim::SimulatedModule& m = fixture.module(0);
    setImage(m, autoScanOff());
    // Word 18 is the period, so the enable in word 5 can be written but the period cannot.
    m.refuseWritesTo(18);
    const CliRun run =
        runCli({QStringLiteral("set"), fixture.address(0), QStringLiteral("autoscan.enabled=on"),
                QStringLiteral("autoscan.period=250"), portOption(fixture)});
    QCOMPARE(run.exitCode, 1);
    // The error names the module by address and MAC, and names the word it would not keep.
    QVERIFY2(run.err.contains(
                 QStringLiteral("%1 (MAC 02:C4:7E:00:00:01): Word 18").arg(fixture.address(0))),
             qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("was left part-written")), qPrintable(run.err));
    // Even after the failure, the last datagram is the write-disable and the module's writes are
    // left disabled.
    QCOMPARE(m.history().constLast().kind, sim::DatagramKind::WriteDisable);
    QVERIFY(!m.writeEnabled());
    // The period keeps its old value of 100.
    QCOMPARE(m.word(18), quint16(100));
}

void TestCliSettings::setEditsAFileInPlace()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("module.cfg"));
    const ConfigImage image = autoScanOff();
    QVERIFY(writeFile(path, image));

    const CliRun dry = runCli({QStringLiteral("set"), path, QStringLiteral("autoscan.period=250"),
                               QStringLiteral("--dry-run")});
    QCOMPARE(dry.exitCode, 0);
    // A dry run leaves the file's bytes exactly as they were.
    QCOMPARE(readFile(path), configFileBytes(image));

    // "input" is accepted for a direction. The three named settings must give exactly the bytes
    // threeSettingsChanged produces.
    const CliRun run = runCli({QStringLiteral("set"), path, QStringLiteral("autoscan.period=250"),
                               QStringLiteral("port.b.line.2.direction=input"),
                               QStringLiteral("autoscan.target.port=2525")});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.endsWith(QStringLiteral("3 settings changed and saved.\n")),
             qPrintable(run.out + run.err));
    QCOMPARE(readFile(path), configFileBytes(threeSettingsChanged(image)));

    // A file holds no MAC to get, and a refused value leaves it as it is.
    const CliRun mac = runCli({QStringLiteral("get"), path, QStringLiteral("mac")});
    // A file has no MAC, so get mac on a file is refused with exit code 2.
    QCOMPARE(mac.exitCode, 2);
    QVERIFY2(mac.err.contains(QStringLiteral("a configuration file holds no mac")),
             qPrintable(mac.err));
    const CliRun refused =
        runCli({QStringLiteral("set"), path, QStringLiteral("autoscan.filter=256")});
    QCOMPARE(refused.exitCode, 2);
    // The refused value of 256 leaves the file as the previous set saved it.
    QCOMPARE(readFile(path), configFileBytes(threeSettingsChanged(image)));
}

void TestCliSettings::getPrintsEverySettingOfAModuleOrAFile()
{
    SimFixture fixture(modules(2));
    QVERIFY(fixture.ok());
    const CliRun run = runCli(
        {QStringLiteral("get"), fixture.address(1), QStringLiteral("--json"), portOption(fixture)});
    QCOMPARE(run.exitCode, 0);
    const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8()).object();
    // 29 keys for a module: the file output below has 28 lines, with the MAC as the difference.
    QCOMPARE(json.size(), 29);
    // Module 1's factory settings (see the simulator's default words).
    QCOMPARE(json.value(QStringLiteral("mac")).toString(), QStringLiteral("02:C4:7E:00:01:01"));
    QCOMPARE(json.value(QStringLiteral("fixed-ip.enabled")).toBool(true), false);
    QCOMPARE(json.value(QStringLiteral("fixed-ip.address")).toString(),
             QStringLiteral("192.168.1.101"));
    QCOMPARE(json.value(QStringLiteral("port.b.value")).toString(), QStringLiteral("10100100"));
    QCOMPARE(json.value(QStringLiteral("autoscan.period")).toInt(), 6);
    QCOMPARE(json.value(QStringLiteral("autoscan.target.port")).toInt(), 2426);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("module.cfg"));
    QVERIFY(writeFile(path, moduleImage(fixture.module(1))));
    const CliRun file = runCli({QStringLiteral("get"), path});
    QCOMPARE(file.exitCode, 0);
    const QStringList lines = file.out.split(u'\n', Qt::SkipEmptyParts);
    // One line fewer than the module's JSON, because a file has no MAC.
    QCOMPARE(lines.size(), 28); // no MAC in a file
    QCOMPARE(lines.constFirst(), QStringLiteral("option-flags = 0xF9"));
    QVERIFY(lines.contains(QStringLiteral("autoscan.target.mac = 02:00:00:00:00:02")));
    // Per-line names such as port.a.line.N.direction are not printed by get; only port-wide values
    // are.
    QVERIFY(!file.out.contains(QStringLiteral("line.")));
}

void TestCliSettings::diffNamesExactlyTheSettingsThatDiffer_data()
{
    // Each side is either a module or a file; "differ" picks whether B has the three settings
    // changed.
    QTest::addColumn<bool>("aIsModule");
    QTest::addColumn<bool>("bIsModule");
    QTest::addColumn<bool>("differ");
    QTest::newRow("two modules") << true << true << true;
    QTest::newRow("two modules alike") << true << true << false;
    QTest::newRow("module and file") << true << false << true;
    QTest::newRow("file and module alike") << false << true << false;
    QTest::newRow("two files") << false << false << true;
}

// A holds module 0's settings with AutoScan off; B the same, or three settings changed.
void TestCliSettings::diffNamesExactlyTheSettingsThatDiffer()
{
    QFETCH(bool, aIsModule);
    QFETCH(bool, bIsModule);
    QFETCH(bool, differ);
    SimFixture fixture(modules(2));
    QVERIFY(fixture.ok());
    QTemporaryDir dir;
    const ConfigImage a = autoScanOff();
    const ConfigImage b = differ ? threeSettingsChanged(a) : a;
    QStringList args{QStringLiteral("diff")};
    const ConfigImage sides[] = {a, b};
    for (int i : {0, 1}) {
        // A module side gets its image loaded into the matching fixture module; a file side is
        // written as 0.cfg or 1.cfg.
        if ((i == 0 ? aIsModule : bIsModule)) {
            ConfigImage image = sides[i];
            // Each module keeps its own MAC (words 2 to 4).
            for (int n = 2; n <= 4; ++n)
                image.setWord(n, fixture.module(i).word(n));
            setImage(fixture.module(i), image);
            args << fixture.address(i);
        } else {
            const QString path = dir.filePath(QStringLiteral("%1.cfg").arg(i));
            QVERIFY(writeFile(path, sides[i]));
            args << path;
        }
    }
    const CliRun run = runCli(args << portOption(fixture));
    // diff exits with 1 when the sides differ and 0 when they hold the same.
    QCOMPARE(run.exitCode, differ ? 1 : 0);
    QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    // At least the A line, the B line and the verdict, even when nothing differs.
    QVERIFY2(lines.size() >= 3, qPrintable(run.out + run.err));
    QVERIFY(lines.takeFirst().startsWith(QStringLiteral("A: ")));
    QVERIFY(lines.takeFirst().startsWith(QStringLiteral("B: ")));
    const QString verdict = lines.takeLast();
    QCOMPARE(lines, differ ? ThreeDifferences : QStringList{});
    QVERIFY2(verdict.startsWith(differ ? QStringLiteral("A and B differ in 3 settings (compared ")
                                       : QStringLiteral("A and B hold the same (compared ")),
             qPrintable(verdict));
    // Only two modules compare bytes 0 to 3 as well; if a file is on either side, the comparison
    // is limited to bytes 10 to 127.
    QVERIFY2(verdict.contains(aIsModule && bIsModule
                                  ? QStringLiteral("image bytes 0 to 3 and 10 to 127")
                                  : QStringLiteral("image bytes 10 to 127")),
             qPrintable(verdict));
    QCOMPARE(run.err, QString());
}

// The MAC of each module is its own: two modules otherwise alike are the same, and raw words
// outside the named settings are told as words.
void TestCliSettings::diffOfTwoModulesLeavesTheirMacsOut()
{
    SimFixture fixture(modules(2));
    QVERIFY(fixture.ok());
    // Words 0 to 4 are left as each module's own. Since only word 40 is reported, the two modules'
    // words 0 and 1 (bytes 0 to 3, which are compared) must already agree.
    for (int n = 5; n < ConfigImage::WordCount; ++n)
        fixture.module(1).setWord(n, fixture.module(0).word(n));
    // Word 40 is outside the named settings, so it is reported as a raw word and counted as "other
    // word".
    fixture.module(1).setWord(40, 0x1234);
    const CliRun run = runCli(
        {QStringLiteral("diff"), fixture.address(0), fixture.address(1), portOption(fixture)});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QStringLiteral("A: %1 (MAC 02:C4:7E:00:00:01)\n"
                                     "B: %2 (MAC 02:C4:7E:00:01:01)\n"
                                     "word 40: 0x0128 → 0x1234\n"
                                     "A and B differ in 1 other word (compared image bytes 0 to "
                                     "3 and 10 to 127; each module's MAC is its own).\n")
                          .arg(fixture.address(0), fixture.address(1)));
}

void TestCliSettings::diffAndVerifyRefuseBadInputBeforeSending_data()
{
    QTest::addColumn<QStringList>("args"); // HOST stands for the module, FILE for a good file
    QTest::addColumn<QString>("message");
    QTest::newRow("diff: a missing file")
        << QStringList{"diff", "HOST", "missing.cfg"}
        << "quorvelctl diff: \"missing.cfg\" is neither a module's IPv4 address nor a "
           "configuration file that exists";
    QTest::newRow("diff: broadcast") << QStringList{"diff", "127.255.255.255", "FILE"}
                                     << "quorvelctl diff: \"127.255.255.255\" is not one "
                                        "module's address";
    QTest::newRow("diff: one side")
        << QStringList{"diff", "HOST"} << "quorvelctl diff: give two, A and B, to compare";
    // Only the prefix is checked; the reason a short file is refused comes from the file reader.
    QTest::newRow("diff: a file that is not one")
        << QStringList{"diff", "HOST", "SHORT"} << "quorvelctl diff: ";
    QTest::newRow("verify: file first")
        << QStringList{"verify", "FILE", "HOST"}
        << "quorvelctl verify: give the module's address first, then the configuration file";
    QTest::newRow("verify: two modules")
        << QStringList{"verify", "HOST", "HOST"}
        << "quorvelctl verify: give the module's address first, then the configuration file";
    // Port 0 is refused as not a usable number.
    QTest::newRow("verify: bad port") << QStringList{"verify", "HOST", "FILE", "--port", "0"}
                                      << "quorvelctl verify: --port needs a number";
}

void TestCliSettings::diffAndVerifyRefuseBadInputBeforeSending()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.cfg"));
    QVERIFY(writeFile(good, autoScanOff()));
    const QString shortFile = dir.filePath(QStringLiteral("short.cfg"));
    QFile f(shortFile);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(" 1\r\n 2\r\n") == 8);
    f.close();
    // A placeholder is replaced only when it is the whole argument. missing.cfg is placed in the
    // temporary folder so it surely does not exist.
    for (QString& a : args) {
        if (a == QLatin1String("HOST"))
            a = fixture.address(0);
        else if (a == QLatin1String("FILE"))
            a = good;
        else if (a == QLatin1String("SHORT"))
            a = shortFile;
        else if (a == QLatin1String("missing.cfg"))
            a = dir.filePath(a);
    }
    // The expected message is given the same full path the argument now holds.
    message.replace(QStringLiteral("missing.cfg"), dir.filePath(QStringLiteral("missing.cfg")));
    // The port is added only when the row does not give its own, so the "bad port" row keeps
    // --port 0.
    if (!args.contains(QStringLiteral("--port")))
        args << portOption(fixture);
    const CliRun run = runCli(args);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.startsWith(message), qPrintable(run.err));
    QCOMPARE(datagramsReceived(fixture.module(0)), 0);
}

// The module holds the file's settings but for three, and word 63, which a write never sends.
void TestCliSettings::verifyNamesEachDifference()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    setImage(fixture.module(0), autoScanOff());
    ConfigImage file = threeSettingsChanged(autoScanOff());
    // The file differs in the three settings plus word 63; verify reports word 63 separately
    // because a settings write never sends it.
    file.setWord(63, 0x1234);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wanted.cfg"));
    QVERIFY(writeFile(path, file));
    const CliRun run =
        runCli({QStringLiteral("verify"), fixture.address(0), path, portOption(fixture)});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out,
             QStringLiteral("What the module holds → what the file holds:\n") +
                 ThreeDifferences.join(u'\n') +
                 // Module 0's word 63 is its filler 0x013F.
                 QStringLiteral("\nword 63: 0x013F → 0x1234\n"
                                "(word 63 is never sent by a settings write)\n"
                                "DIFFERS: %1 (MAC 02:C4:7E:00:00:01) differs from %2 in 3 "
                                "settings and 1 other word (compared image bytes 10 to 127, all "
                                "a configuration file holds).\n")
                     .arg(fixture.address(0), path));
    // verify only reads; no write datagram reaches the module.
    QCOMPARE(fixture.module(0).counters().write, 0);
}

void TestCliSettings::verifyOfASilentModuleFails()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    fixture.module(0).setSilent(true);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("good.cfg"));
    QVERIFY(writeFile(path, autoScanOff()));
    const CliRun run =
        runCli({QStringLiteral("verify"), fixture.address(0), path, portOption(fixture)});
    // A silent module gives exit code 1 and nothing on standard output; the error names the
    // address and says no comparison was made.
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.err.contains(fixture.address(0)), qPrintable(run.err));
    QVERIFY(run.err.contains(QStringLiteral("Nothing was compared.")));
}

void TestCliSettings::showNamesTheSettings()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("module.cfg"));
    QVERIFY(writeFile(path, autoScanOff()));
    const CliRun text = runCli({QStringLiteral("show"), path});
    QCOMPARE(text.exitCode, 0);
    // show's text output includes a "By name" section using the same names and value forms as get
    // and set.
    QVERIFY2(text.out.contains(QStringLiteral("\nBy name (quorvelctl get and set)\n"
                                              "option-flags = 0xFC\nfixed-ip.enabled = on\n")),
             qPrintable(text.out));
    QVERIFY(text.out.contains(QStringLiteral("\nautoscan.period = 100\n")));
    const CliRun json = runCli({QStringLiteral("show"), path, QStringLiteral("--json")});
    const QJsonObject settings = QJsonDocument::fromJson(json.out.toUtf8())
                                     .object()
                                     .value(QStringLiteral("settings"))
                                     .toObject();
    // A file gives the same 28 settings as get on a file; autoScanOff() turns autoscan.enabled
    // off.
    QCOMPARE(settings.size(), 28);
    QCOMPARE(settings.value(QStringLiteral("autoscan.enabled")).toBool(true), false);
    QCOMPARE(settings.value(QStringLiteral("port.c.schmitt")).toString(),
             QStringLiteral("NNNNSSSS"));
}

QTEST_GUILESS_MAIN(TestCliSettings)
#include "tst_cli_settings.moc"
