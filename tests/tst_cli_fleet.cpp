#include "config_file/config_file_format.h"
#include "image/config_image.h"
#include "sim/default_words.h"
#include "support/cli_run.h"
#include "support/sim_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace quorvel;

namespace {

sim::SimulatorOptions modules(int count)
{
    sim::SimulatorOptions o;
    o.modules = count;
    return o;
}

QString hostList(SimFixture& fixture, int count)
{
    QStringList hosts;
    for (int i = 0; i < count; ++i)
        hosts << fixture.address(i);
    return hosts.join(u',');
}

// Module `i`'s own fixed IP 10.1.0.i, switched on (bit 0 of the option flags clear).
void giveOwnFixedIp(sim::SimulatedModule& m, int i)
{
    m.setWord(5, quint16(m.word(5) & ~0x0001));
    m.setWord(6, quint16(10 | 1 << 8));
    m.setWord(7, quint16(0 | i << 8));
}

} // namespace

class TestCliFleet : public QObject
{
    Q_OBJECT
private slots:
    void fixedIpOfAFleetWrite_data();
    void fixedIpOfAFleetWrite();
    void everyModuleStartsAtOnceByDefault();
};

void TestCliFleet::fixedIpOfAFleetWrite_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<bool>("copied"); // each module holds the file's fixed IP afterwards
    QTest::addColumn<int>("exitCode");
    QTest::newRow("by default each keeps its own") << QStringList{} << false << 0;
    QTest::newRow("--same-fixed-ip gives every module the file's")
        << QStringList{"--same-fixed-ip"} << true << 0;
    QTest::newRow("--changed-only keeps them too") << QStringList{"--changed-only"} << false << 0;
}

// The file switches a fixed IP of 192.168.5.50 on. Each of three modules, with a fixed IP of
// its own, keeps its own address and switch unless --same-fixed-ip asks for the file's; the
// file's other settings reach every module.
void TestCliFleet::fixedIpOfAFleetWrite()
{
    QFETCH(QStringList, extra);
    QFETCH(bool, copied);
    QFETCH(int, exitCode);
    SimFixture fixture(modules(3));
    QVERIFY(fixture.ok());
    QList<sim::ModuleWords> before;
    for (int i = 0; i < 3; ++i) {
        if (i != 2)
            giveOwnFixedIp(fixture.module(i), i);
        before << fixture.module(i).words();
    }
    ConfigImage file;
    const sim::ModuleWords words = sim::defaultModuleWords(0);
    for (int n = 0; n < ConfigImage::WordCount; ++n)
        file.setWord(n, words[size_t(n)]);
    file.setByte(10, quint8(file.byte(10) & ~0x01));
    for (int k = 0; k < 4; ++k)
        file.setByte(12 + k, quint8(QList<int>{192, 168, 5, 50}.at(k)));
    file.setWord(20, 0x4242);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.cfg"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(configFileBytes(file));
    f.close();

    const CliRun run =
        runCli(QStringList{QStringLiteral("write"), QStringLiteral("--hosts"), hostList(fixture, 3),
                           path, QStringLiteral("--port"), QString::number(fixture.port())} +
               extra);

    QCOMPARE(run.exitCode, exitCode);
    for (int i = 0; i < 3; ++i) {
        const sim::SimulatedModule& m = fixture.module(i);
        QCOMPARE(m.word(20), quint16(0x4242));
        for (int n : {6, 7})
            QCOMPARE(m.word(n), copied ? file.word(n) : before.at(i)[size_t(n)]);
        QCOMPARE(m.word(5) & 0x0001, (copied ? file.word(5) : before.at(i)[5]) & 0x0001);
        QCOMPARE(m.word(5) & 0xFFFE, file.word(5) & 0xFFFE);
    }
    QCOMPARE(run.err.contains(QStringLiteral("fixed IP address 192.168.5.50 is not written")),
             !copied);
}

// Without --parallel every module of the list is read at once: the last of ten starts while
// the nine before it, which never answer, are still on their first tries (each is asked four
// times before it is given up, and only then could a tenth start were fewer allowed at once).
void TestCliFleet::everyModuleStartsAtOnceByDefault()
{
    SimFixture fixture(modules(10));
    QVERIFY(fixture.ok());
    for (int i = 0; i < 9; ++i)
        fixture.module(i).setSilent(true);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.cfg"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(" 1\r\n").repeated(118));
    f.close();
    QProcess process;
    startCli(process, {QStringLiteral("write"), QStringLiteral("--hosts"), hostList(fixture, 10),
                       path, QStringLiteral("--port"), QString::number(fixture.port())});
    QVERIFY(QTest::qWaitFor([&] { return fixture.module(9).counters().read > 0; }, 20000));
    for (int i = 0; i < 9; ++i)
        QVERIFY2(fixture.module(i).counters().read < 4,
                 qPrintable(QString::number(fixture.module(i).counters().read)));
    const CliRun run = finishCli(process);
    QCOMPARE(run.exitCode, 1); // the nine silent ones failed
    QVERIFY2(run.out.contains(QStringLiteral("1 of 10 modules written and verified")),
             qPrintable(run.out + run.err));
}

QTEST_GUILESS_MAIN(TestCliFleet)
#include "tst_cli_fleet.moc"
