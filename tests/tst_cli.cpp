#include "config_file/config_file_format.h"
#include "image/config_image.h"
#include "sim/default_words.h"
#include "support/sim_fixture.h"
#include "support/sim_process.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quorvel;

namespace {

struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs quorvelctl while this process keeps serving the simulated modules.
CliRun runCli(const QStringList& args, int timeoutMs = 30000)
{
    QProcess process;
    QSignalSpy finished(&process, &QProcess::finished);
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
    const CliRun run = runCli({QStringLiteral("read"), fixture.address(0), QStringLiteral("--port"),
                               QString::number(fixture.port()), QStringLiteral("--timeout"),
                               QStringLiteral("30"), QStringLiteral("--image"), imagePath});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("Word 12 ")), qPrintable(run.err));
    QVERIFY(!QFile::exists(imagePath));
    QCOMPARE(run.out, QString());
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
