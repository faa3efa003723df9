#include "image/config_image.h"
#include "link/datagrams.h"
#include "link/module_reply.h"
#include "link/module_session.h"
#include "link/module_transport.h"
#include "link/session_options.h"
#include "operations/write_words.h"
#include "sim/default_words.h"
#include "support/sim_fixture.h"
#include "support/test_pacing.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace quorvel;
namespace dg = quorvel::datagrams;

Q_DECLARE_METATYPE(quorvel::sim::ReadFault)

namespace {

// Fast pacing for chains of many words: the simulated EEPROM's write cycle is shorter than the
// session's pause after a write, as a real module's is.
QList<int> wordRange(int first, int last)
{
    QList<int> words;
    for (int n = first; n <= last; ++n)
        words << n;
    return words;
}

// An image that differs from every default module in every word.
ConfigImage changedImage()
{
    ConfigImage image;
    for (int n = 0; n < ConfigImage::WordCount; ++n)
        image.setWord(n, quint16(0xA500 + n * 3));
    return image;
}

// One chain against one simulated module, with what it reported.
struct WriteRun
{
    ModuleTransport transport;
    ModuleSession& session;
    WriteWords chain;
    ConfigImage image = changedImage();
    std::optional<WriteOutcome> done;
    std::optional<WriteOutcome> finished;
    QList<std::pair<int, quint16>> started;
    QList<int> verified;

    WriteRun(SimFixture& fixture, int module, const SessionOptions& options)
        : transport(fixture.port(), options),
          session(transport.session(fixture.hostAddress(module)))
    {
        QVERIFY(transport.open());
        QObject::connect(&chain, &WriteWords::wordsDone,
                         [this](const WriteOutcome& o) { done = o; });
        QObject::connect(&chain, &WriteWords::finished,
                         [this](const WriteOutcome& o) { finished = o; });
        QObject::connect(&chain, &WriteWords::wordStarted, [this](int word, quint16 value) {
            started.append({word, value});
        });
        QObject::connect(&chain, &WriteWords::wordVerified,
                         [this](int word, int, int) { verified << word; });
    }

    // Runs the chain to its end, write disable included.
    bool run(const QList<int>& words, int timeoutMs = 60000)
    {
        if (!chain.start(session, words, [this](int n) { return image.word(n); }))
            return false;
        if (!QTest::qWaitFor([this] { return done.has_value(); }, timeoutMs))
            return false;
        if (!chain.awaitsWriteDisable() || !chain.isRunning())
            return false;
        chain.sendWriteDisable();
        return QTest::qWaitFor([this] { return finished.has_value(); }, 5000) && !chain.isRunning();
    }
};

// The kinds of datagram a module received, in order, as one letter each: E enable, W write,
// R read, D disable.
QString wireOrder(const sim::SimulatedModule& module)
{
    QString order;
    for (const sim::ReceivedDatagram& d : module.history()) {
        switch (d.kind) {
        case sim::DatagramKind::WriteEnable:
            order += u'E';
            break;
        case sim::DatagramKind::WriteWord:
            order += u'W';
            break;
        case sim::DatagramKind::ReadWord:
            order += u'R';
            break;
        case sim::DatagramKind::WriteDisable:
            order += u'D';
            break;
        default:
            order += u'?';
            break;
        }
    }
    return order;
}

int receivedOfWord(const sim::SimulatedModule& module, sim::DatagramKind kind, int word)
{
    int count = 0;
    for (const sim::ReceivedDatagram& d : module.history())
        if (d.kind == kind && d.bytes.size() > 2 && quint8(d.bytes.at(2)) == word)
            ++count;
    return count;
}

} // namespace

class TestWriteWords : public QObject
{
    Q_OBJECT
private slots:
    void writesEachWordAtTheModulesPace();
    void writesTheSettingsWordsAndNoOthers();
    void aMissingOrWrongReadBackIsWrittenAgain_data();
    void aMissingOrWrongReadBackIsWrittenAgain();
    void aLostWriteEnableIsSentAgain_data();
    void aLostWriteEnableIsSentAgain();
    void theWriteDisableGoesThreeTimesARoundTripApart();
    void aSendThatFailsEndsTheChainWithItsError_data();
    void aSendThatFailsEndsTheChainWithItsError();
    void abortMidWordSendsTheWriteDisable();
    void aDestroyedChainLeavesTheModuleRefusingWrites();
    void aModuleBusyLongerThanThePauseIsWritten_data();
    void aModuleBusyLongerThanThePauseIsWritten();
    void editsReachTheModuleUntilTheirWordHasGone();
    void lossyLinkNeverReportsSuccessWithOtherContents();
    void secondStartWhileRunningIsRefused();
};

// On the wire: the write enable, then for each word its write and, at least the write pause
// later, its read-back; the write disable last, only when asked for.
void TestWriteWords::writesEachWordAtTheModulesPace()
{
    sim::SimulatorOptions options;
    SimFixture fixture(options); // the simulator's own 50 ms write cycle
    QVERIFY(fixture.ok());
    WriteRun w(fixture, 0, SessionOptions{}); // the 100 ms write pause
    QVERIFY(w.run(wordRange(5, 8)));
    QVERIFY(w.finished->ok);
    QCOMPARE(wireOrder(fixture.module(0)), QStringLiteral("EWRWRWRWRDDD"));
    const sim::DatagramHistory& h = fixture.module(0).history();
    for (int i = 1; i < 9; i += 2) { // the four words' writes and read-backs
        QCOMPARE(h.at(i).bytes, dg::writeWordCommand(quint8(5 + i / 2), w.image.word(5 + i / 2)));
        QCOMPARE(h.at(i + 1).bytes, dg::readWordCommand(quint8(5 + i / 2)));
        QVERIFY2(h.at(i + 1).atMs - h.at(i).atMs >= 99,
                 qPrintable(QString::number(h.at(i + 1).atMs - h.at(i).atMs)));
        QCOMPARE(h.at(i + 1).outcome, sim::Outcome::Answered); // not lost in the write cycle
    }
    QCOMPARE(w.verified, (QList<int>{5, 6, 7, 8}));
    QCOMPARE(w.finished->wordsWritten, 4);
    QCOMPARE(w.finished->retries, 0);
}

void TestWriteWords::writesTheSettingsWordsAndNoOthers()
{
    SimFixture fixture(quickModules());
    QVERIFY(fixture.ok());
    WriteRun w(fixture, 0, quickPace());
    QVERIFY(w.run(wordRange(5, 62)));
    QVERIFY(w.done->ok);
    QVERIFY(w.finished->ok);
    QCOMPARE(w.finished->wordsWritten, 58);
    const sim::ModuleWords defaults = sim::defaultModuleWords(0);
    for (int n = 0; n < ConfigImage::WordCount; ++n) {
        const bool written = n >= 5 && n <= 62;
        QCOMPARE(fixture.module(0).word(n), written ? w.image.word(n) : defaults[size_t(n)]);
    }
    QCOMPARE(fixture.module(0).counters().write, 58);
    QCOMPARE(fixture.module(0).counters().read, 58);
    QCOMPARE(fixture.module(0).counters().disable, WriteWords::WriteDisableCopies);
    QVERIFY(!fixture.module(0).writeEnabled());
    QCOMPARE(w.verified.size(), 58);
    QCOMPARE(w.started.constFirst(), std::make_pair(5, w.image.word(5)));
}

void TestWriteWords::aMissingOrWrongReadBackIsWrittenAgain_data()
{
    QTest::addColumn<sim::ReadFault>("fault");
    QTest::addColumn<bool>("neverStored");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("writesOfWord");
    QTest::addColumn<int>("error");

    sim::ReadFault lostOnce;
    lostOnce.noAnswer = true;
    lostOnce.times = 1;
    sim::ReadFault wrongOnce;
    wrongOnce.replyValue = 0xDEAD;
    wrongOnce.times = 1;
    sim::ReadFault neverAnswered;
    neverAnswered.noAnswer = true;
    sim::ReadFault otherAddress;
    otherAddress.replyAddress = 21;
    const int none = int(ModuleError::None);
    const int allWrites = 1 + SessionOptions().wordRewrites;
    // A lost read-back is asked again within its timeout: the word is not written again.
    QTest::newRow("read-back lost once") << lostOnce << false << true << 1 << none;
    QTest::newRow("wrong value once") << wrongOnce << false << true << 2 << none;
    QTest::newRow("word never stored")
        << sim::ReadFault{} << true << false << allWrites << int(ModuleError::Mismatch);
    QTest::newRow("read-back never answered")
        << neverAnswered << false << false << allWrites << int(ModuleError::Timeout);
    // An answer for another word is no answer.
    QTest::newRow("read-back names another word")
        << otherAddress << false << false << allWrites << int(ModuleError::Timeout);
}

void TestWriteWords::aMissingOrWrongReadBackIsWrittenAgain()
{
    QFETCH(sim::ReadFault, fault);
    QFETCH(bool, neverStored);
    QFETCH(bool, ok);
    QFETCH(int, writesOfWord);
    QFETCH(int, error);
    SimFixture fixture(quickModules());
    QVERIFY(fixture.ok());
    sim::SimulatedModule& module = fixture.module(0);
    if (neverStored)
        module.refuseWritesTo(20);
    else
        module.setReadFault(20, fault);
    WriteRun w(fixture, 0, quickPace());
    QVERIFY(w.run(wordRange(18, 22)));
    QCOMPARE(w.finished->ok, ok);
    QCOMPARE(int(w.finished->error), error);
    QCOMPARE(receivedOfWord(module, sim::DatagramKind::WriteWord, 20), writesOfWord);
    const int readsOfWord = receivedOfWord(module, sim::DatagramKind::ReadWord, 20);
    if (fault.noAnswer || fault.replyAddress)
        QVERIFY2(readsOfWord > writesOfWord, qPrintable(QString::number(readsOfWord)));
    else
        QCOMPARE(readsOfWord, writesOfWord);
    QCOMPARE(w.finished->retries, writesOfWord - 1);
    // Each write again is told why, and follows a write enable of its own.
    QCOMPARE(w.finished->retryReasons.size(), w.finished->retries);
    for (const QString& reason : std::as_const(w.finished->retryReasons))
        QVERIFY2(reason.startsWith(QStringLiteral("word 20, write ")), qPrintable(reason));
    QCOMPARE(module.counters().enable, 1 + w.finished->retries);
    // The write disable goes last, also after a failure.
    QCOMPARE(module.history().constLast().kind, sim::DatagramKind::WriteDisable);
    QVERIFY(!module.writeEnabled());
    if (ok) {
        QCOMPARE(w.finished->wordsWritten, 5);
        QCOMPARE(module.word(22), w.image.word(22));
        return;
    }
    QCOMPARE(w.finished->failedWord, 20);
    QCOMPARE(w.finished->wordsWritten, 2);
    QVERIFY(w.finished->partWritten);
    QVERIFY2(w.finished->message.contains(QStringLiteral("Word 20")),
             qPrintable(w.finished->message));
    QVERIFY(w.finished->message.contains(fixture.address(0)));
    // Words were stored before it: the write enable is not in doubt.
    QVERIFY(!w.finished->message.contains(QStringLiteral("write enable")));
    // Nothing after the failing word was written.
    QCOMPARE(receivedOfWord(module, sim::DatagramKind::WriteWord, 21), 0);
    QCOMPARE(module.word(21), sim::defaultModuleWords(0)[21]);
}

void TestWriteWords::aLostWriteEnableIsSentAgain_data()
{
    QTest::addColumn<int>("enablesLost"); // from the first on
    QTest::addColumn<bool>("ok");
    QTest::newRow("the first write enable lost") << 1 << true;
    QTest::newRow("the first two lost") << 2 << true;
    QTest::newRow("every write enable lost") << 1 + SessionOptions().wordRewrites << false;
}

// Nothing answers a write enable. When it is lost the module refuses the word, whose read-back
// then shows the old value: the enable goes again before the word is written again.
void TestWriteWords::aLostWriteEnableIsSentAgain()
{
    QFETCH(int, enablesLost);
    QFETCH(bool, ok);
    SimFixture fixture(quickModules());
    QVERIFY(fixture.ok());
    sim::SimulatedModule& module = fixture.module(0);
    module.dropArrivals(sim::DatagramKind::WriteEnable, 1, enablesLost);
    WriteRun w(fixture, 0, quickPace());
    QVERIFY(w.run(wordRange(5, 9)));
    QCOMPARE(w.finished->ok, ok);
    QCOMPARE(module.counters().lostCommands, enablesLost);
    QVERIFY(!module.writeEnabled());
    if (ok) {
        QCOMPARE(w.finished->retries, enablesLost);
        QCOMPARE(wireOrder(module).left(3 * (enablesLost + 1)),
                 QStringLiteral("EWR").repeated(enablesLost + 1));
        for (int n = 5; n <= 9; ++n)
            QCOMPARE(module.word(n), w.image.word(n));
        return;
    }
    QCOMPARE(w.finished->error, ModuleError::Mismatch);
    QCOMPARE(w.finished->failedWord, 5);
    QVERIFY(w.finished->partWritten);
    QVERIFY2(w.finished->message.contains(QStringLiteral("may not have taken the write enable")),
             qPrintable(w.finished->message));
    QVERIFY(w.finished->message.contains(fixture.address(0)));
    QCOMPARE(module.word(5), sim::defaultModuleWords(0)[5]);
}

// The write disable goes three times, a round trip apart (here the session's floor), and the
// module is left refusing writes.
void TestWriteWords::theWriteDisableGoesThreeTimesARoundTripApart()
{
    SimFixture fixture(quickModules());
    QVERIFY(fixture.ok());
    SessionOptions pace = quickPace();
    pace.timeoutFloorMs = 40;
    WriteRun w(fixture, 0, pace);
    QVERIFY(w.run(wordRange(5, 6)));
    QVERIFY(w.finished->ok);
    QVERIFY(w.finished->writeDisableError.isEmpty());
    QCOMPARE(wireOrder(fixture.module(0)), QStringLiteral("EWRWRDDD"));
    const sim::DatagramHistory& h = fixture.module(0).history();
    for (qsizetype i = h.size() - 2; i < h.size(); ++i)
        QVERIFY2(h.at(i).atMs - h.at(i - 1).atMs >= pace.timeoutFloorMs - 1,
                 qPrintable(QString::number(h.at(i).atMs - h.at(i - 1).atMs)));
    QVERIFY(!fixture.module(0).writeEnabled());
}

void TestWriteWords::aSendThatFailsEndsTheChainWithItsError_data()
{
    // When the socket goes: "start", after N datagrams sent ("sent N"), once the first word
    // is verified, or once the words are done.
    QTest::addColumn<QString>("closeAt");
    QTest::addColumn<bool>("wordsOk");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("failedWord");
    QTest::addColumn<bool>("partWritten");
    QTest::addColumn<QString>("says");
    QTest::addColumn<int>("disablesReceived");
    const int failed = int(ModuleError::SendFailed);
    // Two words: E W R W R D D D.
    QTest::newRow("the write enable")
        << "start" << false << failed << -1 << false << "could not start" << 0;
    QTest::newRow("the first word's write")
        << "sent 1" << false << failed << 5 << false << "Word 5 could not be sent" << 0;
    QTest::newRow("a read-back") << "sent 2" << false << failed << 5 << true
                                 << "Word 5 could not be verified" << 0;
    QTest::newRow("the second word's write")
        << "verified" << false << failed << 6 << true << "Word 6 could not be sent" << 0;
    QTest::newRow("every write disable")
        << "words done" << true << int(ModuleError::None) << -1 << false << "" << 0;
    QTest::newRow("the last copy of the write disable")
        << "sent 7" << true << int(ModuleError::None) << -1 << false << "" << 2;
}

// A socket that can no longer send (closed) at each step of the chain: the chain ends there,
// telling what could not be sent, and a write disable that could not go out in full is told
// apart, since the module may then still take writes.
void TestWriteWords::aSendThatFailsEndsTheChainWithItsError()
{
    QFETCH(QString, closeAt);
    QFETCH(bool, wordsOk);
    QFETCH(int, error);
    QFETCH(int, failedWord);
    QFETCH(bool, partWritten);
    QFETCH(QString, says);
    QFETCH(int, disablesReceived);
    SimFixture fixture(quickModules());
    QVERIFY(fixture.ok());
    WriteRun w(fixture, 0, quickPace());
    int sent = 0;
    QObject::connect(&w.transport, &ModuleTransport::datagramSent, [&] {
        if (QStringLiteral("sent %1").arg(++sent) == closeAt)
            w.transport.close();
    });
    QObject::connect(&w.chain, &WriteWords::wordVerified, [&] {
        if (closeAt == u"verified")
            w.transport.close();
    });
    QObject::connect(&w.chain, &WriteWords::wordsDone, [&] {
        if (closeAt == u"words done")
            w.transport.close();
    });
    if (closeAt == u"start")
        w.transport.close();
    QVERIFY(w.run(wordRange(5, 6)));
    QCOMPARE(w.done->ok, wordsOk);
    QCOMPARE(int(w.done->error), error);
    QCOMPARE(w.done->failedWord, failedWord);
    QCOMPARE(w.done->partWritten, partWritten);
    QVERIFY2(w.done->message.contains(says), qPrintable(w.done->message));
    if (!wordsOk)
        QVERIFY(w.done->message.contains(fixture.address(0)));
    // The write disable could not go out in full: the module may still take writes.
    QVERIFY2(w.finished->writeDisableError.contains(QStringLiteral("may still take writes")),
             qPrintable(w.finished->writeDisableError));
    QVERIFY(w.finished->writeDisableError.contains(fixture.address(0)));
    QTest::qWait(20);
    QCOMPARE(fixture.module(0).counters().disable, disablesReceived);
}

// Stopped in the middle of a word, in the module's pause after its write: nothing more is
// written, the write disable still goes out (after the pause), and the outcome says the module
// was left part-written.
void TestWriteWords::abortMidWordSendsTheWriteDisable()
{
    SimFixture fixture;
    QVERIFY(fixture.ok());
    WriteRun w(fixture, 0, SessionOptions{});
    QVERIFY(w.chain.start(w.session, wordRange(5, 20), [&w](int n) { return w.image.word(n); }));
    QTRY_COMPARE(w.verified.size(), 2);
    QTRY_VERIFY(w.session.isPaused()); // the third word's write cycle
    QVERIFY(fixture.module(0).writeEnabled());
    w.chain.abort();
    QVERIFY(w.done.has_value());
    QCOMPARE(w.done->error, ModuleError::Aborted);
    QVERIFY(w.done->partWritten);
    QCOMPARE(w.done->wordsWritten, 2);
    QVERIFY2(w.done->message.contains(fixture.address(0)), qPrintable(w.done->message));
    QTRY_VERIFY(w.finished.has_value());
    QVERIFY(!w.chain.isRunning());
    QVERIFY(w.finished->writeDisableError.isEmpty());
    QVERIFY(!fixture.module(0).writeEnabled());
    QCOMPARE(fixture.module(0).counters().write, 3);
    QCOMPARE(wireOrder(fixture.module(0)), QStringLiteral("EWRWRWDDD"));
}

// A chain destroyed half-way stops as abort() does: its module is left refusing writes.
void TestWriteWords::aDestroyedChainLeavesTheModuleRefusingWrites()
{
    SimFixture fixture(quickModules());
    QVERIFY(fixture.ok());
    ModuleTransport transport(fixture.port(), quickPace());
    QVERIFY(transport.open());
    ModuleSession& session = transport.session(fixture.hostAddress(0));
    auto chain = std::make_unique<WriteWords>();
    QSignalSpy verified(chain.get(), &WriteWords::wordVerified);
    QVERIFY(chain->start(session, wordRange(5, 40), [](int n) { return quint16(0x7000 + n); }));
    QTRY_VERIFY(verified.size() >= 3);
    chain.reset();
    QTRY_VERIFY(session.isIdle());
    QVERIFY(!fixture.module(0).writeEnabled());
    QCOMPARE(fixture.module(0).counters().disable, WriteWords::WriteDisableCopies);
    QCOMPARE(fixture.module(0).history().constLast().kind, sim::DatagramKind::WriteDisable);
}

// A module whose write cycle outlasts the pause after each word ignores the first read-back;
// asked again within the read-back's timeout, it is written and verified without writing a
// word twice.
void TestWriteWords::aModuleBusyLongerThanThePauseIsWritten_data()
{
    QTest::addColumn<int>("writeCycleMs");
    QTest::newRow("120 ms write cycle") << 120;
    QTest::newRow("300 ms write cycle") << 300;
}

void TestWriteWords::aModuleBusyLongerThanThePauseIsWritten()
{
    QFETCH(int, writeCycleMs);
    sim::SimulatorOptions options;
    options.writeCycleMs = writeCycleMs;
    SimFixture fixture(options);
    QVERIFY(fixture.ok());
    WriteRun w(fixture, 0, SessionOptions{}); // the 100 ms pause, the 0.5 s read-back
    // The module's round trips are known, as after the read a write begins with.
    for (int n = 0; n < 4; ++n) {
        ModuleReply* read = w.session.readWord(quint8(n));
        QTRY_VERIFY(read->isFinished());
        QCOMPARE(read->error(), ModuleError::None);
    }
    QVERIFY(w.run(wordRange(5, 9)));
    QVERIFY2(w.finished->ok, qPrintable(w.finished->message));
    QCOMPARE(w.finished->retries, 0);
    QCOMPARE(fixture.module(0).counters().write, 5);
    QVERIFY(fixture.module(0).counters().busyIgnored > 0);
    for (int n = 5; n <= 9; ++n)
        QCOMPARE(fixture.module(0).word(n), w.image.word(n));
    QVERIFY(!fixture.module(0).writeEnabled());
    // No word was read back sooner than the pause after its write.
    const sim::DatagramHistory& h = fixture.module(0).history();
    for (qsizetype i = 1; i < h.size(); ++i)
        if (h.at(i).kind == sim::DatagramKind::ReadWord &&
            h.at(i - 1).kind == sim::DatagramKind::WriteWord)
            QVERIFY(h.at(i).atMs - h.at(i - 1).atMs >= 99);
}

// Each word's value is taken when its turn comes.
void TestWriteWords::editsReachTheModuleUntilTheirWordHasGone()
{
    SimFixture fixture(quickModules());
    QVERIFY(fixture.ok());
    WriteRun w(fixture, 0, quickPace());
    QObject::connect(&w.chain, &WriteWords::wordVerified, [&w](int word, int, int) {
        if (word == 10) {
            w.image.setWord(6, 0x6666);  // gone already
            w.image.setWord(30, 0x3030); // still to come
        }
    });
    const ConfigImage before = w.image;
    QVERIFY(w.run(wordRange(5, 40)));
    QVERIFY(w.finished->ok);
    QCOMPARE(fixture.module(0).word(6), before.word(6));
    QCOMPARE(fixture.module(0).word(30), quint16(0x3030));
}

// Whatever the link loses, duplicates or delays, a chain either ends with the module holding
// exactly what was written, or names the word it could not verify.
void TestWriteWords::lossyLinkNeverReportsSuccessWithOtherContents()
{
    int succeeded = 0;
    int failed = 0;
    for (quint32 seed = 1; seed <= 6; ++seed) {
        sim::SimulatorOptions options = quickModules();
        options.loss = 0.15;
        options.duplicate = 0.15;
        options.delayMs = 20;
        options.seed = seed;
        SimFixture fixture(options);
        QVERIFY(fixture.ok());
        WriteRun w(fixture, 0, quickPace());
        QVERIFY(w.run(wordRange(5, 30), 120000));
        if (w.finished->ok) {
            ++succeeded;
            for (int n = 5; n <= 30; ++n)
                QCOMPARE(fixture.module(0).word(n), w.image.word(n));
        } else {
            ++failed;
            QVERIFY(w.finished->failedWord >= 5 && w.finished->failedWord <= 30);
            QVERIFY(w.finished->message.contains(
                QStringLiteral("Word %1").arg(w.finished->failedWord)));
            for (int n = 5; n < w.finished->failedWord; ++n)
                QCOMPARE(fixture.module(0).word(n), w.image.word(n));
        }
    }
    qInfo("lossy chains: %d succeeded, %d reported a word", succeeded, failed);
    QVERIFY(succeeded > 0);
}

void TestWriteWords::secondStartWhileRunningIsRefused()
{
    SimFixture fixture(quickModules());
    QVERIFY(fixture.ok());
    WriteRun w(fixture, 0, quickPace());
    QVERIFY(w.chain.start(w.session, wordRange(5, 6), [](int) { return quint16(1); }));
    QVERIFY(!w.chain.start(w.session, wordRange(7, 8), [](int) { return quint16(2); }));
    QTRY_VERIFY(w.done.has_value());
    // Still running until the write disable has gone out.
    QVERIFY(!w.chain.start(w.session, wordRange(7, 8), [](int) { return quint16(2); }));
    w.chain.sendWriteDisable();
    QTRY_VERIFY(w.finished.has_value());
    QCOMPARE(wireOrder(fixture.module(0)), QStringLiteral("EWRWRDDD"));
}

QTEST_GUILESS_MAIN(TestWriteWords)
#include "tst_write_words.moc"
