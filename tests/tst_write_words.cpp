#include "image/config_image.h"
#include "link/datagrams.h"
#include "link/module_session.h"
#include "link/module_transport.h"
#include "operations/write_words.h"
#include "sim/default_words.h"
#include "support/sim_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace quorvel;
namespace dg = quorvel::datagrams;

Q_DECLARE_METATYPE(quorvel::sim::ReadFault)

namespace {

// Fast pacing for chains of many words: the simulated EEPROM's write cycle is shorter than the
// session's pause after a write, as a real module's is.
SessionOptions quickPace()
{
    SessionOptions o;
    o.writePauseMs = 10;
    o.readBackTimeoutMs = 150;
    return o;
}

sim::SimulatorOptions quickModules(int count = 1)
{
    sim::SimulatorOptions o;
    o.modules = count;
    o.writeCycleMs = 5;
    return o;
}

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
    QCOMPARE(wireOrder(fixture.module(0)), QStringLiteral("EWRWRWRWRD"));
    const sim::DatagramHistory& h = fixture.module(0).history();
    for (int i = 1; i + 1 < h.size(); i += 2) {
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
    QCOMPARE(fixture.module(0).counters().disable, 1);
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
    QTest::newRow("read-back lost once") << lostOnce << false << true << 2 << none;
    QTest::newRow("wrong value once") << wrongOnce << false << true << 2 << none;
    QTest::newRow("word never stored")
        << sim::ReadFault{} << true << false << 4 << int(ModuleError::Mismatch);
    QTest::newRow("read-back never answered")
        << neverAnswered << false << false << 4 << int(ModuleError::Timeout);
    // An answer for another word is no answer.
    QTest::newRow("read-back names another word")
        << otherAddress << false << false << 4 << int(ModuleError::Timeout);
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
    QCOMPARE(receivedOfWord(module, sim::DatagramKind::ReadWord, 20), writesOfWord);
    QCOMPARE(w.finished->retries, writesOfWord - 1);
    // The write disable goes last, also after a failure.
    QCOMPARE(module.history().constLast().kind, sim::DatagramKind::WriteDisable);
    if (ok) {
        QCOMPARE(w.finished->wordsWritten, 5);
        QCOMPARE(module.word(22), w.image.word(22));
        return;
    }
    QCOMPARE(w.finished->failedWord, 20);
    QCOMPARE(w.finished->wordsWritten, 2);
    QVERIFY2(w.finished->message.contains(QStringLiteral("Word 20")),
             qPrintable(w.finished->message));
    QVERIFY(w.finished->message.contains(fixture.address(0)));
    // Nothing after the failing word was written.
    QCOMPARE(receivedOfWord(module, sim::DatagramKind::WriteWord, 21), 0);
    QCOMPARE(module.word(21), sim::defaultModuleWords(0)[21]);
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
    QCOMPARE(wireOrder(fixture.module(0)), QStringLiteral("EWRWRD"));
}

QTEST_GUILESS_MAIN(TestWriteWords)
#include "tst_write_words.moc"
