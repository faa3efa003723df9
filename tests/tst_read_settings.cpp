#include "link/module_link.h"
#include "operations/read_settings.h"
#include "sim/default_words.h"
#include "support/sim_fixture.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

using namespace quorvel;

namespace {

// A read against one simulated module, with the outcome kept.
struct ReadRun
{
    ModuleLink link;
    ReadSettings reader;
    std::optional<ModuleWords> words;
    std::optional<int> failedWord;
    QString message;

    ReadRun(SimFixture& fixture, int module, ReadSettingsOptions options)
        : link({QStringLiteral("127.255.255.255"), fixture.port()}), reader(link, options)
    {
        QVERIFY(link.open());
        link.selectModule(fixture.addressAndBlank(module));
        QObject::connect(&reader, &ReadSettings::succeeded,
                         [this](const ModuleWords& w) { words = w; });
        QObject::connect(&reader, &ReadSettings::failed, [this](int word, const QString& m) {
            failedWord = word;
            message = m;
        });
    }

    bool finish(int timeoutMs = 30000)
    {
        if (!reader.start())
            return false;
        return QTest::qWaitFor([this] { return !reader.isRunning(); }, timeoutMs);
    }
};

sim::SimulatorOptions modules(int count, const char* first = "127.0.0.2")
{
    sim::SimulatorOptions o;
    o.modules = count;
    o.firstAddress = QHostAddress(QString::fromLatin1(first));
    return o;
}

} // namespace

class TestReadSettings : public QObject
{
    Q_OBJECT
private slots:
    void readsEveryWordOfTheChosenModule();
    void registersShowTheLastWord();
    void lossyNetworkGivesExactWordsOrAFailure_data();
    void lossyNetworkGivesExactWordsOrAFailure();
    void wrongAddressIsNeverStored_data();
    void wrongAddressIsNeverStored();
    void silentModuleFailsAtWordZero();
    void foreignSendersChangeNothing_data();
    void foreignSendersChangeNothing();
    void secondStartWhileRunningIsRefused();
};

void TestReadSettings::readsEveryWordOfTheChosenModule()
{
    SimFixture fixture(modules(3));
    QVERIFY2(fixture.ok(), qPrintable(fixture.error()));
    ReadRun run(fixture, 1, {});
    QVERIFY(run.finish());
    QVERIFY2(run.words, qPrintable(run.message));
    QCOMPARE(*run.words, sim::defaultModuleWords(1));
    // An opening read of word 0, then one read per word, and nothing else.
    QCOMPARE(fixture.module(1).counters().read, 65);
    QCOMPARE(fixture.module(1).counters().received(), 65);
    QCOMPARE(fixture.module(0).counters().received(), 0);
    QCOMPARE(fixture.module(2).counters().received(), 0);
    const auto& history = fixture.module(1).history();
    QCOMPARE(history.at(0).bytes, datagrams::readWordCommand(0));
    for (int n = 0; n < 64; ++n)
        QCOMPARE(history.at(n + 1).bytes, datagrams::readWordCommand(quint8(n)));
}

void TestReadSettings::registersShowTheLastWord()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    ReadRun run(fixture, 0, {});
    QVERIFY(run.finish());
    QVERIFY(run.words);
    QCOMPARE(run.link.text(Register::EEAdd), QStringLiteral(" 63"));
    QCOMPARE(run.link.text(Register::EEData),
             QStringLiteral(" %1").arg(sim::defaultModuleWords(0)[63]));
    QVERIFY(!run.link.readReplyPending());
}

void TestReadSettings::lossyNetworkGivesExactWordsOrAFailure_data()
{
    QTest::addColumn<double>("loss");
    QTest::addColumn<double>("duplicate");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<quint32>("seed");
    QTest::newRow("loss") << 0.2 << 0.0 << 0 << 1u;
    QTest::newRow("duplicates") << 0.0 << 0.5 << 0 << 2u;
    QTest::newRow("late replies reorder") << 0.0 << 0.0 << 90 << 3u;
    QTest::newRow("everything") << 0.15 << 0.3 << 60 << 4u;
    QTest::newRow("everything, other seed") << 0.15 << 0.3 << 60 << 5u;
    QTest::newRow("heavy loss") << 0.6 << 0.2 << 20 << 6u;
}

void TestReadSettings::lossyNetworkGivesExactWordsOrAFailure()
{
    QFETCH(double, loss);
    QFETCH(double, duplicate);
    QFETCH(int, delayMs);
    QFETCH(quint32, seed);
    sim::SimulatorOptions o = modules(2);
    o.loss = loss;
    o.duplicate = duplicate;
    o.delayMs = delayMs;
    o.seed = seed;
    SimFixture fixture(o);
    QVERIFY(fixture.ok());
    // Replies may come later than the wait; a wrong word must still never be taken.
    ReadRun run(fixture, 1, {50, 4});
    QVERIFY(run.finish(60000));
    QVERIFY(bool(run.words) != bool(run.failedWord));
    if (run.words)
        QCOMPARE(*run.words, sim::defaultModuleWords(1));
    else
        QVERIFY2(run.message.contains(QStringLiteral("Word %1 ").arg(*run.failedWord)),
                 qPrintable(run.message));
}

void TestReadSettings::wrongAddressIsNeverStored_data()
{
    QTest::addColumn<int>("times");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("once: asked again") << 1 << true;
    QTest::newRow("three times: asked again") << 3 << true;
    QTest::newRow("always: fails") << -1 << false;
}

void TestReadSettings::wrongAddressIsNeverStored()
{
    QFETCH(int, times);
    QFETCH(bool, succeeds);
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    sim::ReadFault fault;
    fault.replyAddress = 8;
    fault.replyValue = 0xBAD;
    fault.times = times;
    fixture.module(0).setReadFault(7, fault);
    ReadRun run(fixture, 0, {40, 3});
    QVERIFY(run.finish());
    QCOMPARE(bool(run.words), succeeds);
    if (succeeds) {
        QCOMPARE(*run.words, sim::defaultModuleWords(0));
        QCOMPARE(fixture.module(0).counters().read, 65 + times);
    } else {
        QCOMPARE(*run.failedWord, 7);
        QVERIFY(run.message.contains(QStringLiteral("did not answer")));
        // Word 7 was asked for four times in all, then the read stopped.
        QCOMPARE(fixture.module(0).counters().read, 1 + 7 + 4);
    }
}

void TestReadSettings::silentModuleFailsAtWordZero()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    fixture.module(0).setSilent(true);
    ReadRun run(fixture, 0, {20, 3});
    QVERIFY(run.finish());
    QVERIFY(!run.words);
    QCOMPARE(*run.failedWord, 0);
    QCOMPARE(fixture.module(0).counters().read, 5);
    QVERIFY(run.message.contains(fixture.address(0)));
}

void TestReadSettings::foreignSendersChangeNothing_data()
{
    QTest::addColumn<QString>("foreign");
    // The module lives at 127.0.0.12; the first sender's address begins its address.
    QTest::newRow("prefix of the module's address") << "127.0.0.1";
    QTest::newRow("module's address is its prefix") << "127.0.0.123";
    QTest::newRow("another host") << "127.0.0.13";
}

void TestReadSettings::foreignSendersChangeNothing()
{
    QFETCH(QString, foreign);
    SimFixture fixture(modules(1, "127.0.0.12"));
    QVERIFY(fixture.ok());
    sim::ReadFault late;
    late.noAnswer = true;
    late.times = 1;
    fixture.module(0).setReadFault(10, late);
    ReadRun run(fixture, 0, {60, 3});

    // While the read runs, another host keeps offering a wrong answer for every word.
    QUdpSocket stray;
    QVERIFY(stray.bind(QHostAddress(foreign), 0));
    QTimer spam;
    int sentStray = 0;
    connect(&spam, &QTimer::timeout, this, [&] {
        for (int n = 0; n < 64; ++n)
            stray.writeDatagram(datagrams::readWordReply(quint8(n), 0xBAD), QHostAddress::LocalHost,
                                run.link.socket().localPort());
        ++sentStray;
    });
    spam.start(5);
    QVERIFY(run.finish());
    spam.stop();
    QVERIFY(sentStray > 0);
    QVERIFY2(run.words, qPrintable(run.message));
    QCOMPARE(*run.words, sim::defaultModuleWords(0));
}

void TestReadSettings::secondStartWhileRunningIsRefused()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    ReadRun run(fixture, 0, {});
    QVERIFY(run.reader.start());
    QVERIFY(!run.reader.start());
    QTRY_VERIFY(!run.reader.isRunning());
    QVERIFY(run.words);
    QCOMPARE(fixture.module(0).counters().read, 65);
}

QTEST_GUILESS_MAIN(TestReadSettings)
#include "tst_read_settings.moc"
