#include "config_file/config_file_format.h"
#include "image/config_image.h"
#include "sim/default_words.h"
#include "support/sim_fixture.h"
#include "support/sim_process.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

using namespace quorvel;

namespace {

struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs quorvelctl while this process keeps serving the simulated modules; `prepare` runs in
// the child just before quorvelctl starts.
CliRun runCli(const QStringList& args, int timeoutMs = 30000,
              const std::function<void()>& prepare = {})
{
    QProcess process;
    QSignalSpy finished(&process, &QProcess::finished);
#ifdef Q_OS_UNIX
    if (prepare)
        process.setChildProcessModifier(prepare);
#else
    Q_UNUSED(prepare);
#endif
    process.start(QStringLiteral(QUORVELCTL_EXE), args);
    CliRun run;
    if (!process.waitForStarted(5000) || !finished.wait(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("did not finish");
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

sim::SimulatorOptions modules(int count)
{
    sim::SimulatorOptions o;
    o.modules = count;
    return o;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

#ifdef Q_OS_UNIX
mode_t nodeType(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : mode_t(0);
}
#endif

} // namespace

class TestCli : public QObject
{
    Q_OBJECT
private slots:
    void discoverListsEveryModule();
    void discoverJson();
    void readPrintsAndSavesTheImage();
    void readJson();
    void readWritesAConfigurationFile();
    void readFromASilentModuleFails();
    void readRefusesAnUnfitOutputBeforeSending_data();
    void readRefusesAnUnfitOutputBeforeSending();
    void readWritesBothOutputsOrNeither();
    void readThroughALossySimulatorProcess_data();
    void readThroughALossySimulatorProcess();
    void badUsage_data();
    void badUsage();
};

void TestCli::discoverListsEveryModule()
{
    SimFixture fixture(modules(3));
    QVERIFY(fixture.ok());
    const CliRun run =
        runCli({QStringLiteral("discover"), QStringLiteral("--broadcast"),
                QStringLiteral("127.255.255.255"), QStringLiteral("--port"),
                QString::number(fixture.port()), QStringLiteral("--wait"), QStringLiteral("500")});
    QCOMPARE(run.exitCode, 0);
    QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    lines.sort();
    QCOMPARE(lines, (QStringList{fixture.address(0) + QStringLiteral("  MAC 2:C4:7E:0:0:1 V1.4"),
                                 fixture.address(1) + QStringLiteral("  MAC 2:C4:7E:0:1:1 V1.4"),
                                 fixture.address(2) + QStringLiteral("  MAC 2:C4:7E:0:1:2 V1.4")}));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(fixture.module(i).counters().discovery, 1);
}

void TestCli::discoverJson()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    const CliRun run =
        runCli({QStringLiteral("discover"), QStringLiteral("--broadcast"), fixture.address(0),
                QStringLiteral("--port"), QString::number(fixture.port()), QStringLiteral("--wait"),
                QStringLiteral("300"), QStringLiteral("--json")});
    QCOMPARE(run.exitCode, 0);
    const QJsonArray found = QJsonDocument::fromJson(run.out.toUtf8()).array();
    QCOMPARE(found.size(), 1);
    const QJsonObject module = found.at(0).toObject();
    QCOMPARE(module.value(QStringLiteral("address")).toString(), fixture.address(0));
    QCOMPARE(module.value(QStringLiteral("mac")).toString(), QStringLiteral("02:C4:7E:00:00:01"));
    QCOMPARE(module.value(QStringLiteral("version")).toString(), QStringLiteral("1.4"));
}

void TestCli::readPrintsAndSavesTheImage()
{
    SimFixture fixture(modules(2));
    QVERIFY(fixture.ok());
    QTemporaryDir dir;
    const QString imagePath = dir.filePath(QStringLiteral("module.bin"));
    const CliRun run =
        runCli({QStringLiteral("read"), fixture.address(1), QStringLiteral("--port"),
                QString::number(fixture.port()), QStringLiteral("--image"), imagePath});
    QCOMPARE(run.exitCode, 0);
    const sim::ModuleWords words = sim::defaultModuleWords(1);
    QFile image(imagePath);
    QVERIFY(image.open(QIODevice::ReadOnly));
    const QByteArray bytes = image.readAll();
    QCOMPARE(bytes.size(), 128);
    for (int n = 0; n < 64; ++n) {
        QCOMPARE(quint8(bytes.at(2 * n)), quint8(words[size_t(n)] & 0xFF));
        QCOMPARE(quint8(bytes.at(2 * n + 1)), quint8(words[size_t(n)] >> 8));
    }
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 65);
    QVERIFY(
        lines.at(1 + 18).contains(QStringLiteral("%1").arg(words[18], 4, 16, QLatin1Char('0'))));
    QVERIFY(lines.at(1 + 18).contains(QStringLiteral("scan period")));
}

void TestCli::readJson()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    const CliRun run = runCli({QStringLiteral("read"), fixture.address(0), QStringLiteral("--port"),
                               QString::number(fixture.port()), QStringLiteral("--json")});
    QCOMPARE(run.exitCode, 0);
    const QJsonObject doc = QJsonDocument::fromJson(run.out.toUtf8()).object();
    const QJsonArray words = doc.value(QStringLiteral("words")).toArray();
    QCOMPARE(words.size(), 64);
    const sim::ModuleWords expected = sim::defaultModuleWords(0);
    for (int n = 0; n < 64; ++n)
        QCOMPARE(words.at(n).toInt(), int(expected[size_t(n)]));
    QCOMPARE(doc.value(QStringLiteral("bytes")).toArray().size(), 128);
}

void TestCli::readWritesAConfigurationFile()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    QTemporaryDir dir;
    const QString cfg = dir.filePath(QStringLiteral("module.cfg"));
    const CliRun run = runCli({QStringLiteral("read"), fixture.address(0), QStringLiteral("--port"),
                               QString::number(fixture.port()), QStringLiteral("-o"), cfg});
    QCOMPARE(run.exitCode, 0);
    ConfigImage image;
    const sim::ModuleWords words = sim::defaultModuleWords(0);
    for (int n = 0; n < 64; ++n)
        image.setWord(n, words[size_t(n)]);
    QFile file(cfg);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), configFileBytes(image));
}

void TestCli::readFromASilentModuleFails()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    sim::ReadFault never;
    never.noAnswer = true;
    fixture.module(0).setReadFault(12, never);
    QTemporaryDir dir;
    const QString imagePath = dir.filePath(QStringLiteral("module.bin"));
    const QString cfgPath = dir.filePath(QStringLiteral("module.cfg"));
    const CliRun run =
        runCli({QStringLiteral("read"), fixture.address(0), QStringLiteral("--port"),
                QString::number(fixture.port()), QStringLiteral("--timeout"), QStringLiteral("30"),
                QStringLiteral("--image"), imagePath, QStringLiteral("-o"), cfgPath});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("Word 12 ")), qPrintable(run.err));
    QVERIFY2(run.err.contains(fixture.address(0)), qPrintable(run.err));
    // The command line has no settings on show; it tells what became of the files.
    QVERIFY2(!run.err.contains(QStringLiteral("settings shown")), qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("Nothing was written")), qPrintable(run.err));
    QVERIFY(!QFile::exists(imagePath));
    QVERIFY(!QFile::exists(cfgPath));
    QCOMPARE(run.out, QString());
}

void TestCli::readRefusesAnUnfitOutputBeforeSending_data()
{
    // DIR/ stands for a folder that holds a named pipe "pipe" and a folder "folder".
    QTest::addColumn<QStringList>("outputs");
    QTest::addColumn<QString>("named"); // the output the message is about
    QTest::newRow("-o a named pipe") << QStringList{"-o", "DIR/pipe"} << "DIR/pipe";
    QTest::newRow("--image a named pipe") << QStringList{"--image", "DIR/pipe"} << "DIR/pipe";
    QTest::newRow("-o a folder") << QStringList{"-o", "DIR/folder"} << "DIR/folder";
    QTest::newRow("--image in a missing folder")
        << QStringList{"--image", "DIR/nowhere/x.img"} << "DIR/nowhere/x.img";
    QTest::newRow("good --image, -o in a missing folder")
        << QStringList{"--image", "DIR/ok.img", "-o", "DIR/nowhere/x.cfg"} << "DIR/nowhere/x.cfg";
    QTest::newRow("good -o, --image a folder")
        << QStringList{"-o", "DIR/ok.cfg", "--image", "DIR/folder"} << "DIR/folder";
    QTest::newRow("both the same file")
        << QStringList{"--image", "DIR/same", "-o", "DIR/same"} << "DIR/same";
    QTest::newRow("--image /dev/null") << QStringList{"--image", "/dev/null"} << "/dev/null";
}

// Every output is looked at before the module is asked for anything, so a bad name costs no
// read and leaves no file.
void TestCli::readRefusesAnUnfitOutputBeforeSending()
{
#ifdef Q_OS_UNIX
    QFETCH(QStringList, outputs);
    QFETCH(QString, named);
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    outputs.replaceInStrings(QStringLiteral("DIR/"), dir.path() + u'/');
    named.replace(QStringLiteral("DIR/"), dir.path() + u'/');
    const QStringList entriesBefore = QDir(dir.path()).entryList(QDir::AllEntries | QDir::System);

    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    const QStringList read{QStringLiteral("read"), fixture.address(0), QStringLiteral("--port"),
                           QString::number(fixture.port())};
    if (outputs.contains(QStringLiteral("/dev/null"))) {
        // Run as root, a faulty check would replace the machine's /dev/null; make sure first
        // that a pipe of our own is left alone.
        const CliRun canary = runCli(read + QStringList{QStringLiteral("--image"), pipe});
        QCOMPARE(canary.exitCode, 2);
        QCOMPARE(nodeType(pipe), mode_t(S_IFIFO));
    }

    const CliRun run = runCli(read + outputs);

    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(QStringLiteral("quorvelctl read: ")), qPrintable(run.err));
    QVERIFY2(run.err.contains(named), qPrintable(run.err));
    QCOMPARE(run.out, QString());
    QCOMPARE(fixture.module(0).history().size(), 0);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System), entriesBefore);
    QCOMPARE(nodeType(pipe), mode_t(S_IFIFO));
    QCOMPARE(nodeType(QStringLiteral("/dev/null")), mode_t(S_IFCHR));
#else
    QSKIP("named pipes are a Unix matter");
#endif
}

// The configuration file cannot be written in full (the file size limit stops it, whoever
// runs the test); the image file, already written by then, must not be put in place either.
void TestCli::readWritesBothOutputsOrNeither()
{
#ifdef Q_OS_UNIX
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    QTemporaryDir dir;
    const QString imagePath = dir.filePath(QStringLiteral("module.bin"));
    const QString cfgPath = dir.filePath(QStringLiteral("module.cfg"));
    QFile earlier(imagePath);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    QCOMPARE(earlier.write("earlier"), 7);
    earlier.close();

    const CliRun run = runCli({QStringLiteral("read"), fixture.address(0), QStringLiteral("--port"),
                               QString::number(fixture.port()), QStringLiteral("--image"),
                               imagePath, QStringLiteral("-o"), cfgPath},
                              30000, [] {
                                  // Room for the 128-byte image but not for the 472 or more
                                  // bytes of the configuration file.
                                  ::signal(SIGXFSZ, SIG_IGN);
                                  rlimit small{300, 300};
                                  ::setrlimit(RLIMIT_FSIZE, &small);
                              });

    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(cfgPath), qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("No file was written")), qPrintable(run.err));
    QCOMPARE(readAll(imagePath), QByteArray("earlier"));
    QVERIFY(!QFile::exists(cfgPath));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"module.bin"});
#else
    QSKIP("file size limits are a Unix matter");
#endif
}

void TestCli::readThroughALossySimulatorProcess_data()
{
    QTest::addColumn<QString>("seed");
    QTest::newRow("seed 7") << "7";
    QTest::newRow("seed 8") << "8";
}

// The simulator program itself drops, repeats and delays; the read gives the exact words or
// names the word it could not get, and a failed read writes nothing.
void TestCli::readThroughALossySimulatorProcess()
{
    QFETCH(QString, seed);
    QTemporaryDir dir;
    SimProcess sim({QStringLiteral("--modules"), QStringLiteral("2"),
                    QStringLiteral("--first-address"), QStringLiteral("127.0.0.2"),
                    QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--loss"),
                    QStringLiteral("0.3"), QStringLiteral("--duplicate"), QStringLiteral("0.3"),
                    QStringLiteral("--delay-ms"), QStringLiteral("40"), QStringLiteral("--seed"),
                    seed});
    QString error;
    QVERIFY2(sim.start(&error), qPrintable(error));
    const QString imagePath = dir.filePath(QStringLiteral("module.bin"));
    const CliRun run = runCli(
        {QStringLiteral("read"), QStringLiteral("127.0.0.3"), QStringLiteral("--port"),
         QString::number(sim.port()), QStringLiteral("--timeout"), QStringLiteral("30"),
         QStringLiteral("--retries"), QStringLiteral("3"), QStringLiteral("--image"), imagePath},
        120000);
    if (run.exitCode == 1) {
        QVERIFY2(run.err.contains(QRegularExpression(QStringLiteral("Word \\d+ "))),
                 qPrintable(run.err));
        QVERIFY(!QFile::exists(imagePath));
        return;
    }
    QCOMPARE(run.exitCode, 0);
    const sim::ModuleWords words = sim::defaultModuleWords(1);
    const QByteArray bytes = [&] {
        QFile f(imagePath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QCOMPARE(bytes.size(), 128);
    for (int n = 0; n < 64; ++n)
        QCOMPARE(quint16(quint8(bytes.at(2 * n)) + 256 * quint8(bytes.at(2 * n + 1))),
                 words[size_t(n)]);
}

void TestCli::badUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no command") << QStringList{};
    QTest::newRow("unknown command") << QStringList{QStringLiteral("fly")};
    QTest::newRow("read without host") << QStringList{QStringLiteral("read")};
    QTest::newRow("read of a name")
        << QStringList{QStringLiteral("read"), QStringLiteral("module")};
    QTest::newRow("read of broadcast")
        << QStringList{QStringLiteral("read"), QStringLiteral("255.255.255.255")};
    QTest::newRow("bad port") << QStringList{QStringLiteral("read"), QStringLiteral("127.0.0.2"),
                                             QStringLiteral("--port"), QStringLiteral("70000")};
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("discover"), QStringLiteral("--fast")};
    QTest::newRow("wait without value")
        << QStringList{QStringLiteral("discover"), QStringLiteral("--wait")};
    QTest::newRow("bad broadcast") << QStringList{
        QStringLiteral("discover"), QStringLiteral("--broadcast"), QStringLiteral("everyone")};
}

void TestCli::badUsage()
{
    QFETCH(QStringList, args);
    const CliRun run = runCli(args);
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.err.contains(QStringLiteral("usage")) ||
            run.err.contains(QStringLiteral("quorvelctl")));
    QCOMPARE(run.out, QString());
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
