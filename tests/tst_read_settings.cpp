/*
 * Tests ReadSettings by reading one module of a SimFixture of simulated modules over a real
 * ModuleTransport, then checking both the words it reports and what the simulated modules
 * received. ReadRun ties together a transport, the session for the chosen module's address and a
 * reader, and it collects the reader's succeeded, failed, wordAsked and wordAnswered signals.
 * finish starts the read and runs the event loop until it stops. A clean read is an opening read
 * of word 0 and then one read each for words 0 to 63, so 65 reads in all. Simulated loss,
 * duplicates, delays, wrong addresses, silence, stray senders or a closed transport must end in
 * either the exact default words or a failure naming a word.
 */
#include "link/module_session.h"
#include "link/module_transport.h"
#include "operations/read_settings.h"
#include "sim/default_words.h"
#include "support/sim_fixture.h"
#include "support/test_pacing.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

using namespace quorvel;

namespace {

// A read against one simulated module, with the outcome and the progress kept.
struct ReadRun
{
    ModuleTransport transport;
    // A reference obtained from transport, so transport must stay declared above it, because
    // members are built in declaration order.
    ModuleSession& session;
    ReadSettings reader;
    // Set only by succeeded; a finished run should hold exactly one of words and failedWord, as
    // the lossy test checks.
    std::optional<ModuleWords> words;
    // The word the failure names; the tests compare it and look for "Word N " in message.
    std::optional<int> failedWord;
    ModuleError kind = ModuleError::None;
    QString message;
    // Each wordAsked in order; in a clean read the first entry is the opening read, (0, true).
    QList<std::pair<int, bool>> asked;       // word, opening
    QList<std::pair<int, quint16>> answered; // word, value

    ReadRun(SimFixture& fixture, int module, const SessionOptions& options)
        : transport(fixture.port(), options),
          session(transport.session(fixture.hostAddress(module)))
    {
        QVERIFY(transport.open());
        QObject::connect(&reader, &ReadSettings::succeeded,
                         [this](const ModuleWords& w) { words = w; });
        QObject::connect(&reader, &ReadSettings::failed,
                         [this](int word, ModuleError k, const QString& m) {
                             failedWord = word;
                             kind = k;
                             message = m;
                         });
        QObject::connect(&reader, &ReadSettings::wordAsked, [this](quint8 word, bool opening) {
            asked.append({word, opening});
        });
        QObject::connect(&reader, &ReadSettings::wordAnswered, [this](quint8 word, quint16 value) {
            answered.append({word, value});
        });
    }

    // Returns false at once when start refuses, so QVERIFY(run.finish()) also asserts that the
    // read was accepted; otherwise it is true once isRunning turns false within timeoutMs.
    bool finish(int timeoutMs = 30000)
    {
        if (!reader.start(session))
            return false;
        return QTest::qWaitFor([this] { return !reader.isRunning(); }, timeoutMs);
    }
};

// Options for count simulated modules, the first one at first; the default puts it at 127.0.0.2.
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
    void progressNamesEveryWord();
    void lossyNetworkGivesExactWordsOrAFailure_data();
    void lossyNetworkGivesExactWordsOrAFailure();
    void wrongAddressIsNeverStored_data();
    void wrongAddressIsNeverStored();
    void silentModuleFailsAtWordZero_data();
    void silentModuleFailsAtWordZero();
    void foreignSendersChangeNothing_data();
    void foreignSendersChangeNothing();
    void secondStartWhileRunningIsRefused();
    void unsentReadFailsAtOnce();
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
    // received() also being 65 means only reads reached module 1; modules 0 and 2 share the
    // simulator yet got nothing, so the session addresses its own module alone.
    QCOMPARE(fixture.module(1).counters().received(), 65);
    QCOMPARE(fixture.module(0).counters().received(), 0);
    QCOMPARE(fixture.module(2).counters().received(), 0);
    const auto& history = fixture.module(1).history();
    QCOMPARE(history.at(0).bytes, datagrams::readWordCommand(0));
    // After the opening read at history index 0, entry n + 1 must be the read of word n, so the
    // words go out strictly in order.
    for (int n = 0; n < 64; ++n)
        QCOMPARE(history.at(n + 1).bytes, datagrams::readWordCommand(quint8(n)));
}

// The debug panel shows the word in flight from this progress.
void TestReadSettings::progressNamesEveryWord()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    ReadRun run(fixture, 0, {});
    QVERIFY(run.finish());
    QVERIFY(run.words);
    const sim::ModuleWords words = sim::defaultModuleWords(0);
    // 65 each way, the opening read plus 64 words; word 0's value is answered twice, once for the
    // opening read and once for its own read.
    QCOMPARE(run.asked.size(), 65);
    QCOMPARE(run.answered.size(), 65);
    QCOMPARE(run.asked.at(0), std::make_pair(0, true));
    QCOMPARE(run.answered.at(0), std::make_pair(0, words[0]));
    for (int n = 0; n < 64; ++n) {
        QCOMPARE(run.asked.at(n + 1), std::make_pair(n, false));
        QCOMPARE(run.answered.at(n + 1), std::make_pair(n, words[size_t(n)]));
    }
}

// Each row sets the simulator's loss and duplicate rates, a reply delay in ms and a seed, and the
// seed makes a row's faults repeat from run to run.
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
    ReadRun run(fixture, 1, readPace(50, 4));
    QVERIFY(run.finish(60000));
    // Exactly one outcome is allowed: words with no failed word, or the reverse.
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
    // Word 7's reply carries address 8 and value 0xBAD for `times` replies, or for every reply
    // when times is -1; the reader must not take it for word 7.
    sim::ReadFault fault;
    fault.replyAddress = 8;
    fault.replyValue = 0xBAD;
    fault.times = times;
    fixture.module(0).setReadFault(7, fault);
    ReadRun run(fixture, 0, readPace(40, 3));
    QVERIFY(run.finish());
    QCOMPARE(bool(run.words), succeeds);
    if (succeeds) {
        QCOMPARE(*run.words, sim::defaultModuleWords(0));
        // Each wrong reply costs one extra read, so once gives 66 reads and three times gives 68.
        QCOMPARE(fixture.module(0).counters().read, 65 + times);
    } else {
        QCOMPARE(*run.failedWord, 7);
        QCOMPARE(run.kind, ModuleError::Timeout);
        QVERIFY(run.message.contains(QStringLiteral("did not answer after 4 tries")));
        QVERIFY(!run.message.contains(QStringLiteral("settings shown")));
        // Word 7 was asked for four times in all, then the read stopped.
        QCOMPARE(fixture.module(0).counters().read, 1 + 7 + 4);
    }
}

void TestReadSettings::silentModuleFailsAtWordZero_data()
{
    QTest::addColumn<int>("retries");
    QTest::addColumn<QString>("tries");
    QTest::newRow("three retries") << 3 << "after 4 tries.";
    QTest::newRow("no retry") << 0 << "after 1 try.";
}

void TestReadSettings::silentModuleFailsAtWordZero()
{
    QFETCH(int, retries);
    QFETCH(QString, tries);
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    // A silent module answers nothing, not even the opening read.
    fixture.module(0).setSilent(true);
    ReadRun run(fixture, 0, readPace(20, retries));
    QVERIFY(run.finish());
    QVERIFY(!run.words);
    QCOMPARE(*run.failedWord, 0);
    QCOMPARE(run.kind, ModuleError::Timeout);
    // The opening read is asked once, word 0 with its retries.
    QCOMPARE(fixture.module(0).counters().read, 1 + retries + 1);
    // The message names the module's address and the try count, singular for one try and plural
    // otherwise.
    QVERIFY(run.message.contains(fixture.address(0)));
    QVERIFY2(run.message.contains(tries), qPrintable(run.message));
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
    // Word 10 goes unanswered once, so the reader has to wait and ask again there while stray
    // replies keep arriving.
    late.noAnswer = true;
    late.times = 1;
    fixture.module(0).setReadFault(10, late);
    ReadRun run(fixture, 0, readPace(60, 3));

    // While the read runs, another host keeps offering a wrong answer for every word.
    QUdpSocket stray;
    // Binding to the foreign address makes it the sender of every stray datagram; port 0 lets the
    // system choose the port.
    QVERIFY(stray.bind(QHostAddress(foreign), 0));
    QTimer spam;
    int sentStray = 0;
    // Every 5 ms this sends a reply with value 0xBAD for each of the 64 words, straight to the
    // transport's local port.
    connect(&spam, &QTimer::timeout, this, [&] {
        for (int n = 0; n < 64; ++n)
            stray.writeDatagram(datagrams::readWordReply(quint8(n), 0xBAD), QHostAddress::LocalHost,
                                run.transport.localPort());
        ++sentStray;
    });
    spam.start(5);
    QVERIFY(run.finish());
    spam.stop();
    // Proves the flood ran during the read, so a success here is not due to an absence of strays.
    QVERIFY(sentStray > 0);
    QVERIFY2(run.words, qPrintable(run.message));
    QCOMPARE(*run.words, sim::defaultModuleWords(0));
}

void TestReadSettings::secondStartWhileRunningIsRefused()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    ReadRun run(fixture, 0, {});
    QVERIFY(run.reader.start(run.session));
    // The second start comes before any event is processed, while the first read is still running,
    // and it must be refused.
    QVERIFY(!run.reader.start(run.session));
    QTRY_VERIFY(!run.reader.isRunning());
    QVERIFY(run.words);
    // Still 65 reads, so the refused start sent nothing.
    QCOMPARE(fixture.module(0).counters().read, 65);
}

void TestReadSettings::unsentReadFailsAtOnce()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    ReadRun run(fixture, 0, {});
    // Closed before start: start still accepts, the first send fails, and the read stops at word 0
    // with SendFailed before any datagram reaches the module.
    run.transport.close();
    QVERIFY(run.finish());
    QVERIFY(!run.words);
    QCOMPARE(*run.failedWord, 0);
    QCOMPARE(run.kind, ModuleError::SendFailed);
    QVERIFY(!run.message.isEmpty());
    QCOMPARE(fixture.module(0).counters().received(), 0);
}

QTEST_GUILESS_MAIN(TestReadSettings)
#include "tst_read_settings.moc"
