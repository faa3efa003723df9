#include "link/datagrams.h"
#include "link/module_reply.h"
#include "link/module_session.h"
#include "link/module_transport.h"
#include "sim/default_words.h"
#include "support/sim_fixture.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <functional>
#include <memory>

using namespace quorvel;
namespace dg = quorvel::datagrams;

namespace {

// A stand-in module on 127.0.0.1 that records what reaches it and when, and answers only
// when the test says so.
struct Peer
{
    QUdpSocket socket;
    QList<QByteArray> received;
    QList<qint64> receivedAtNs;
    QElapsedTimer clock;

    Peer()
    {
        clock.start();
        QVERIFY(socket.bind(QHostAddress::LocalHost, 0));
        QObject::connect(&socket, &QUdpSocket::readyRead, [this] {
            while (socket.hasPendingDatagrams()) {
                received << socket.receiveDatagram().data();
                receivedAtNs << clock.nsecsElapsed();
            }
        });
    }
    quint16 port() const { return socket.localPort(); }
    void answer(const ModuleTransport& transport, const QByteArray& datagram)
    {
        QCOMPARE(socket.writeDatagram(datagram, QHostAddress::LocalHost, transport.localPort()),
                 datagram.size());
    }
};

// A transport and the session of the peer at 127.0.0.1.
struct Link
{
    ModuleTransport transport;
    ModuleSession& session;

    Link(quint16 port, const SessionOptions& options)
        : transport(port, options), session(transport.session(QHostAddress::LocalHost))
    {
        QVERIFY(transport.open());
    }
};

SessionOptions readPace(int timeoutMs, int retries)
{
    SessionOptions o;
    o.readTimeoutMs = timeoutMs;
    o.readRetries = retries;
    return o;
}

// Waits until the session has handled everything the peer sent before this call: loopback
// keeps the order, so the blank sent last arrives last.
bool drained(Peer& peer, Link& link)
{
    QSignalSpy blanks(&link.session, &ModuleSession::blankReceived);
    peer.answer(link.transport, QByteArray(" "));
    return blanks.wait(2000);
}

using Request = std::function<ModuleReply*(ModuleSession&)>;

// A transport and the session of one simulated module, which answers at once.
struct SimLink
{
    SimFixture fixture;
    ModuleTransport transport;
    ModuleSession& session;

    SimLink(const SessionOptions& options, const sim::SimulatorOptions& simOptions = {})
        : fixture(simOptions), transport(fixture.port(), options),
          session(transport.session(fixture.hostAddress(0)))
    {
        QVERIFY2(fixture.ok(), qPrintable(fixture.error()));
        QVERIFY(transport.open());
    }
    sim::SimulatedModule& module() { return fixture.module(0); }
    quint16 defaultWord(int n) const { return sim::defaultModuleWords(0)[size_t(n)]; }
};

// Runs the event loop until the reply is finished; the session does its requests in order, so
// every request made before it is finished then as well.
bool finished(ModuleReply* reply, int timeoutMs = 10000)
{
    if (reply->isFinished())
        return true;
    QSignalSpy done(reply, &ModuleReply::finished);
    return done.wait(timeoutMs);
}

// Reads words first..last one after the other, each answered on its first try: the session
// times a round trip from each.
void timeRoundTrips(SimLink& link, int first, int last)
{
    for (int n = first; n <= last; ++n) {
        ModuleReply* reply = link.session.readWord(quint8(n));
        QVERIFY(finished(reply));
        QCOMPARE(reply->error(), ModuleError::None);
        QCOMPARE(reply->tries(), 1);
    }
}

// The reads of one word that reached the module, oldest first.
QList<sim::ReceivedDatagram> readsOfWord(const sim::SimulatedModule& module, int word)
{
    QList<sim::ReceivedDatagram> reads;
    for (const sim::ReceivedDatagram& d : module.history())
        if (d.kind == sim::DatagramKind::ReadWord && d.bytes == dg::readWordCommand(quint8(word)))
            reads << d;
    return reads;
}

// A floor above any loopback round trip, even on a busy machine, so that the wait after timed
// round trips is known exactly.
constexpr int KnownFloorMs = 150;

sim::ReadFault unansweredOnce()
{
    sim::ReadFault fault;
    fault.noAnswer = true;
    fault.times = 1;
    return fault;
}

} // namespace

Q_DECLARE_METATYPE(Request)
Q_DECLARE_METATYPE(quorvel::ModuleRequest)
Q_DECLARE_METATYPE(quorvel::RequestTiming)

class TestModuleSession : public QObject
{
    Q_OBJECT
private slots:
    void typedRequestsSendTheirDatagrams_data();
    void typedRequestsSendTheirDatagrams();
    void timingComesFromSessionOptions_data();
    void timingComesFromSessionOptions();
    void timeoutAndRetriesComeFromSessionOptions_data();
    void timeoutAndRetriesComeFromSessionOptions();
    void lateAndDuplicateAnswersAreNeverTaken();
    void readBackTellsAMismatch();
    void writePausesOnlyItsOwnSession();
    void twoSessionsOneInAWritePause();
    void failedSendsAreReported();
    void lostAnswerIsAskedForAgainWithinARoundTrip_data();
    void lostAnswerIsAskedForAgainWithinARoundTrip();
    void waitsDoubleUpToTheTimeoutAndTheLastIsWhole_data();
    void waitsDoubleUpToTheTimeoutAndTheLastIsWhole();
    void onlyAReadAskedOnceEndsBeforeTheTimeout_data();
    void onlyAReadAskedOnceEndsBeforeTheTimeout();
    void answersThatMayBelongToAnotherSendAreNoSamples();
    void readBackAfterTheWritePause_data();
    void readBackAfterTheWritePause();
    void lossyLinkNeverAnswersWithAnotherReadsAnswer_data();
    void lossyLinkNeverAnswersWithAnotherReadsAnswer();
    void aForgerOnTheModulesAddressAnswersNothing_data();
    void aForgerOnTheModulesAddressAnswersNothing();
    void aReadBackWithinItsTimeoutIsAskedAgainAtItsOwnPace();
    void eachTryAgainIsToldWhy();
    void aRepeatedCommandGoesARoundTripApart();
    void aRepeatedCommandWithACopyUnsentFails();
    void anAbortedRequestIsNotSentAndTheNextGoesOn();
    void aDestroyedSessionFinishesEveryReply();
};

void TestModuleSession::typedRequestsSendTheirDatagrams_data()
{
    QTest::addColumn<Request>("request");
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("hasValue");
    QTest::newRow("read word 7") << Request([](ModuleSession& s) { return s.readWord(7); })
                                 << dg::readWordCommand(7) << true;
    QTest::newRow("write 1000 to word 7")
        << Request([](ModuleSession& s) { return s.writeWord(7, 1000); })
        << dg::writeWordCommand(7, 3, 232) << false;
    QTest::newRow("erase word 7") << Request([](ModuleSession& s) { return s.eraseWord(7); })
                                  << dg::eraseWordCommand(7) << false;
    QTest::newRow("write enable") << Request([](ModuleSession& s) { return s.writeEnable(); })
                                  << dg::writeEnableCommand() << false;
    QTest::newRow("write disable") << Request([](ModuleSession& s) { return s.writeDisable(); })
                                   << dg::writeDisableCommand() << false;
    QTest::newRow("reboot") << Request([](ModuleSession& s) { return s.reboot(); })
                            << dg::rebootCommand() << false;
    QTest::newRow("port query") << Request([](ModuleSession& s) { return s.portQuery(); })
                                << dg::portQueryString() << false;
    QTest::newRow("target me") << Request([](ModuleSession& s) { return s.targetMe(); })
                               << dg::targetMeRequest() << false;
}

void TestModuleSession::typedRequestsSendTheirDatagrams()
{
    QFETCH(Request, request);
    QFETCH(QByteArray, datagram);
    QFETCH(bool, hasValue);
    Peer peer;
    Link link(peer.port(), readPace(2000, 0));
    ModuleReply* reply = request(link.session);
    QSignalSpy finished(reply, &ModuleReply::finished);
    QTRY_COMPARE(peer.received.size(), 1);
    QCOMPARE(peer.received.constFirst(), datagram);
    if (hasValue) {
        peer.answer(link.transport, dg::readWordReply(7, 4660));
        QVERIFY(finished.wait(2000));
        QCOMPARE(reply->value(), std::optional<quint16>(4660));
    } else {
        // Nothing is answered to these: done once sent (and paused for).
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(!reply->value());
    }
    QCOMPARE(reply->error(), ModuleError::None);
    QCOMPARE(reply->tries(), 1);
    QVERIFY(link.session.isIdle());
}

void TestModuleSession::timingComesFromSessionOptions_data()
{
    QTest::addColumn<ModuleRequest>("request");
    QTest::addColumn<RequestTiming>("timing");
    // Values unlike the defaults, so that a number written into the code shows.
    QTest::newRow("read") << ModuleRequest{RequestKind::ReadWord, 3}
                          << RequestTiming{true, 11, 2, 0};
    QTest::newRow("read once") << ModuleRequest{RequestKind::ReadWord, 3, 0, Asking::Once}
                               << RequestTiming{true, 11, 0, 0};
    QTest::newRow("read-back") << ModuleRequest{RequestKind::ReadBack, 3, 9}
                               << RequestTiming{true, 33, 4, 0};
    QTest::newRow("write") << ModuleRequest{RequestKind::WriteWord, 3, 9}
                           << RequestTiming{false, 0, 0, 55};
    QTest::newRow("erase") << ModuleRequest{RequestKind::EraseWord, 3}
                           << RequestTiming{false, 0, 0, 66};
    for (RequestKind kind : {RequestKind::WriteEnable, RequestKind::WriteDisable,
                             RequestKind::Reboot, RequestKind::PortQuery, RequestKind::TargetMe})
        QTest::addRow("no wait, kind %d", int(kind)) << ModuleRequest{kind} << RequestTiming{};
}

void TestModuleSession::timingComesFromSessionOptions()
{
    QFETCH(ModuleRequest, request);
    QFETCH(RequestTiming, timing);
    SessionOptions o;
    o.readTimeoutMs = 11;
    o.readRetries = 2;
    o.readBackTimeoutMs = 33;
    o.readBackRetries = 4;
    o.writePauseMs = 55;
    o.erasePauseMs = 66;
    QCOMPARE(requestTiming(request, o), timing);
}

void TestModuleSession::timeoutAndRetriesComeFromSessionOptions_data()
{
    QTest::addColumn<bool>("readBack");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("retries");
    QTest::addColumn<QString>("tries");
    QTest::newRow("read, no retry") << false << 40 << 0 << "1 try";
    QTest::newRow("read, two retries") << false << 30 << 2 << "3 tries";
    QTest::newRow("read-back, one retry") << true << 60 << 1 << "2 tries";
}

void TestModuleSession::timeoutAndRetriesComeFromSessionOptions()
{
    QFETCH(bool, readBack);
    QFETCH(int, timeoutMs);
    QFETCH(int, retries);
    QFETCH(QString, tries);
    SessionOptions o;
    // The pace of the other kind of read is far off, so using it would show.
    o.readTimeoutMs = readBack ? 5000 : timeoutMs;
    o.readRetries = readBack ? 9 : retries;
    o.readBackTimeoutMs = readBack ? timeoutMs : 5000;
    o.readBackRetries = readBack ? retries : 9;
    Peer silent;
    Link link(silent.port(), o);
    QElapsedTimer clock;
    clock.start();
    ModuleReply* reply = readBack ? link.session.readBack(4, 1) : link.session.readWord(4);
    QSignalSpy finished(reply, &ModuleReply::finished);
    QVERIFY(finished.wait(5000));
    const qint64 tookMs = clock.elapsed();
    QCOMPARE(reply->error(), ModuleError::Timeout);
    QCOMPARE(reply->tries(), retries + 1);
    QVERIFY2(reply->errorText().contains(tries), qPrintable(reply->errorText()));
    QVERIFY(reply->errorText().contains(QStringLiteral("127.0.0.1")));
    QTRY_COMPARE(silent.received.size(), retries + 1);
    for (const QByteArray& d : std::as_const(silent.received))
        QCOMPARE(d, dg::readWordCommand(4));
    // Each try waited its whole time: a floor the module relies on, not a speed figure.
    QVERIFY2(tookMs >= qint64(retries + 1) * timeoutMs, qPrintable(QString::number(tookMs)));
    for (int i = 1; i < silent.receivedAtNs.size(); ++i)
        QVERIFY(silent.receivedAtNs.at(i) - silent.receivedAtNs.at(i - 1) >=
                qint64(timeoutMs - 1) * 1000000);
}

// A reply counts only for the request it answers: an answer to an earlier read that comes
// late, or a second copy of an answer already taken, is never taken for the current read.
void TestModuleSession::lateAndDuplicateAnswersAreNeverTaken()
{
    Peer peer;
    Link link(peer.port(), readPace(40, 0));

    ModuleReply* word5 = link.session.readWord(5);
    QSignalSpy word5Done(word5, &ModuleReply::finished);
    QVERIFY(word5Done.wait(2000));
    QCOMPARE(word5->error(), ModuleError::Timeout);

    // Word 5's answer comes only now, while word 6 is asked for.
    link.session.setOptions(readPace(5000, 0));
    ModuleReply* word6 = link.session.readWord(6);
    QSignalSpy word6Done(word6, &ModuleReply::finished);
    peer.answer(link.transport, dg::readWordReply(5, 0xBAD));
    QVERIFY(drained(peer, link));
    QCoreApplication::processEvents();
    QCOMPARE(word6Done.size(), 0);
    peer.answer(link.transport, dg::readWordReply(6, 606));
    QVERIFY(word6Done.wait(2000));
    QCOMPARE(word6->value(), std::optional<quint16>(606));

    // Word 6's answer comes twice; the copy must not answer word 7.
    ModuleReply* word7 = link.session.readWord(7);
    QSignalSpy word7Done(word7, &ModuleReply::finished);
    peer.answer(link.transport, dg::readWordReply(6, 606));
    QVERIFY(drained(peer, link));
    QCoreApplication::processEvents();
    QCOMPARE(word7Done.size(), 0);
    peer.answer(link.transport, dg::readWordReply(7, 707));
    QVERIFY(word7Done.wait(2000));
    QCOMPARE(word7->value(), std::optional<quint16>(707));
    QCOMPARE(word7->error(), ModuleError::None);
    QCOMPARE(peer.received, (QList<QByteArray>{dg::readWordCommand(5), dg::readWordCommand(6),
                                               dg::readWordCommand(7)}));
}

void TestModuleSession::readBackTellsAMismatch()
{
    Peer peer;
    SessionOptions o;
    o.readBackTimeoutMs = 5000;
    o.timeoutFloorMs = 5000; // the test answers by hand: no retry may come first
    Link link(peer.port(), o);
    ModuleReply* same = link.session.readBack(9, 0x1234);
    QTRY_COMPARE(peer.received.size(), 1);
    peer.answer(link.transport, dg::readWordReply(9, 0x1234));
    QTRY_VERIFY(same->isFinished());
    QCOMPARE(same->error(), ModuleError::None);

    ModuleReply* other = link.session.readBack(9, 0x1234);
    QTRY_COMPARE(peer.received.size(), 2);
    peer.answer(link.transport, dg::readWordReply(9, 0x1235));
    QTRY_VERIFY(other->isFinished());
    QCOMPARE(other->error(), ModuleError::Mismatch);
    QCOMPARE(other->value(), std::optional<quint16>(0x1235));
    QVERIFY(!other->errorText().isEmpty());
}

// After a word write the session's next request waits for the write pause; a reply that comes
// meanwhile answers nothing, and the event loop goes on.
void TestModuleSession::writePausesOnlyItsOwnSession()
{
    Peer peer;
    SessionOptions o = readPace(100, 0);
    o.writePauseMs = 150;
    Link link(peer.port(), o);

    ModuleReply* write = link.session.writeWord(5, 4660);
    ModuleReply* read = link.session.readWord(5);
    QVERIFY(link.session.isPaused());
    // The module answers at once, before it was asked: nothing may take that.
    peer.answer(link.transport, dg::readWordReply(5, 4660));
    QTRY_COMPARE(peer.received.size(), 1);
    QVERIFY(drained(peer, link));
    QVERIFY(!read->isFinished());
    QCOMPARE(peer.received.size(), 1);

    QTRY_COMPARE(peer.received.size(), 2);
    QVERIFY(write->isFinished());
    QCOMPARE(peer.received,
             (QList<QByteArray>{dg::writeWordCommand(5, quint16(4660)), dg::readWordCommand(5)}));
    // The write cycle is a floor the module relies on, not a speed figure.
    const qint64 gapNs = peer.receivedAtNs.at(1) - peer.receivedAtNs.at(0);
    QVERIFY2(gapNs >= qint64(o.writePauseMs - 1) * 1000000, qPrintable(QString::number(gapNs)));
    QTRY_VERIFY(read->isFinished());
    QCOMPARE(read->error(), ModuleError::Timeout);
}

// Two modules on one transport: while one module's session waits out a (long) write pause,
// the other module's reads go on as if nothing else were happening.
void TestModuleSession::twoSessionsOneInAWritePause()
{
    sim::SimulatorOptions simOptions;
    simOptions.modules = 2;
    SimFixture fixture(simOptions);
    QVERIFY2(fixture.ok(), qPrintable(fixture.error()));
    ModuleTransport transport(fixture.port());
    QVERIFY(transport.open());
    ModuleSession& writing = transport.session(fixture.hostAddress(0));
    ModuleSession& reading = transport.session(fixture.hostAddress(1));
    SessionOptions slowWrites;
    slowWrites.writePauseMs = 3000;
    writing.setOptions(slowWrites);

    ModuleReply* enable = writing.writeEnable();
    ModuleReply* write = writing.writeWord(40, 0x1234);
    ModuleReply* readBack = writing.readBack(40, 0x1234);
    QVERIFY(writing.isPaused());

    QList<ModuleReply*> reads;
    for (int n = 0; n < 10; ++n)
        reads << reading.readWord(quint8(n));
    QTRY_VERIFY(reading.isIdle());
    const sim::ModuleWords words = sim::defaultModuleWords(1);
    for (int n = 0; n < 10; ++n) {
        QVERIFY(reads.at(n)->isFinished());
        QCOMPARE(reads.at(n)->error(), ModuleError::None);
        QCOMPARE(reads.at(n)->value(), std::optional<quint16>(words[size_t(n)]));
    }
    // All ten reads were done within the other module's pause.
    QVERIFY(writing.isPaused());
    QVERIFY(enable->isFinished());
    QVERIFY(!write->isFinished());
    QCOMPARE(fixture.module(0).counters().read, 0);

    QTRY_VERIFY_WITH_TIMEOUT(readBack->isFinished(), 10000);
    QCOMPARE(readBack->error(), ModuleError::None);
    QCOMPARE(fixture.module(0).word(40), quint16(0x1234));
    const auto& history = fixture.module(0).history();
    QCOMPARE(history.size(), 3);
    QCOMPARE(history.at(1).bytes, dg::writeWordCommand(40, quint16(0x1234)));
    QCOMPARE(history.at(2).bytes, dg::readWordCommand(40));
    QVERIFY(history.at(2).atMs - history.at(1).atMs >= slowWrites.writePauseMs - 1);
}

void TestModuleSession::failedSendsAreReported()
{
    Peer peer;
    {
        // Port 0 cannot be sent to: the reply says so, naming the module.
        ModuleTransport transport(0);
        QVERIFY(transport.open());
        ModuleReply* reboot = transport.session(QHostAddress::LocalHost).reboot();
        QTRY_VERIFY(reboot->isFinished());
        QCOMPARE(reboot->error(), ModuleError::SendFailed);
        QVERIFY2(reboot->errorText().contains(QStringLiteral("127.0.0.1")),
                 qPrintable(reboot->errorText()));
    }
    // A read held back behind a write's pause fails when its turn comes, and says so.
    Link link(peer.port(), SessionOptions{});
    ModuleReply* write = link.session.writeWord(5, 1);
    ModuleReply* read = link.session.readWord(5);
    link.transport.close();
    QTRY_VERIFY(read->isFinished());
    QCOMPARE(write->error(), ModuleError::None);
    QCOMPARE(read->error(), ModuleError::SendFailed);
    QVERIFY(!read->errorText().isEmpty());
    QTRY_COMPARE(peer.received, QList<QByteArray>{dg::writeWordCommand(5, quint16(1))});
}

void TestModuleSession::lostAnswerIsAskedForAgainWithinARoundTrip_data()
{
    QTest::addColumn<bool>("readBack");
    QTest::newRow("read") << false;
    QTest::newRow("read-back") << true;
}

// Once the session has timed the module's round trips, a read whose answer does not come is
// asked again after about one round trip (here the floor), long before the configured timeout.
void TestModuleSession::lostAnswerIsAskedForAgainWithinARoundTrip()
{
    QFETCH(bool, readBack);
    SessionOptions o;
    o.readTimeoutMs = 1000;
    o.readBackTimeoutMs = 2000;
    o.timeoutFloorMs = KnownFloorMs;
    SimLink link(o);
    link.module().setReadFault(8, unansweredOnce());
    const RequestKind kind = readBack ? RequestKind::ReadBack : RequestKind::ReadWord;
    const int timeoutMs = readBack ? o.readBackTimeoutMs : o.readTimeoutMs;
    QCOMPARE(link.session.answerWaitMs(kind), timeoutMs); // nothing timed yet
    timeRoundTrips(link, 0, 7);
    QCOMPARE(link.session.roundTrip().samples(), 8);
    QCOMPARE(link.session.answerWaitMs(kind), o.timeoutFloorMs);

    const quint16 value = link.defaultWord(8);
    ModuleReply* reply = readBack ? link.session.readBack(8, value) : link.session.readWord(8);
    QVERIFY(finished(reply));
    QCOMPARE(reply->error(), ModuleError::None);
    QCOMPARE(reply->value(), std::optional<quint16>(value));
    QCOMPARE(reply->tries(), 2);
    const QList<sim::ReceivedDatagram> reads = readsOfWord(link.module(), 8);
    QCOMPARE(reads.size(), 2);
    QCOMPARE(reads.at(0).outcome, sim::Outcome::Ignored);
    QCOMPARE(reads.at(1).outcome, sim::Outcome::Answered);
    const qint64 gapMs = reads.at(1).atMs - reads.at(0).atMs;
    QVERIFY2(gapMs >= o.timeoutFloorMs - 1 && gapMs < timeoutMs,
             qPrintable(QString::number(gapMs)));

    // The answer may be to either send: no sample. It came within a round trip of the second
    // send, so the first was lost, not late: the doubling ends.
    QCOMPARE(link.session.roundTrip().samples(), 8);
    QCOMPARE(link.session.roundTrip().backOffs(), 0);
    QCOMPARE(link.session.answerWaitMs(kind), o.timeoutFloorMs);
    timeRoundTrips(link, 9, 9);
    QCOMPARE(link.session.roundTrip().samples(), 9);
    QCOMPARE(link.session.answerWaitMs(kind), o.timeoutFloorMs);
    QCOMPARE(link.module().counters().read, 11);
}

void TestModuleSession::waitsDoubleUpToTheTimeoutAndTheLastIsWhole_data()
{
    QTest::addColumn<int>("floorMs");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("retries");
    QTest::addColumn<QList<int>>("gapsMs"); // between the tries; the last waits timeoutMs
    QTest::addColumn<int>("waitAfterMs");
    QTest::newRow("doubling from the floor") << 20 << 300 << 3 << QList<int>{20, 40, 80} << 300;
    QTest::newRow("doubling held at the timeout")
        << 40 << 100 << 3 << QList<int>{40, 80, 100} << 100;
    QTest::newRow("floor above the timeout") << 500 << 60 << 2 << QList<int>{60, 60} << 60;
}

// A module that stops answering: each wait run out doubles the next, never beyond the
// timeout, and the read is given up only after a whole timeout without an answer.
void TestModuleSession::waitsDoubleUpToTheTimeoutAndTheLastIsWhole()
{
    QFETCH(int, floorMs);
    QFETCH(int, timeoutMs);
    QFETCH(int, retries);
    QFETCH(QList<int>, gapsMs);
    QFETCH(int, waitAfterMs);
    SessionOptions o = readPace(timeoutMs, retries);
    o.timeoutFloorMs = floorMs;
    SimLink link(o);
    timeRoundTrips(link, 0, 3);
    link.module().setSilent(true);

    QElapsedTimer clock;
    clock.start();
    ModuleReply* reply = link.session.readWord(10);
    QVERIFY(finished(reply));
    const qint64 tookMs = clock.elapsed();
    QCOMPARE(reply->error(), ModuleError::Timeout);
    QCOMPARE(reply->tries(), retries + 1);
    const QList<sim::ReceivedDatagram> reads = readsOfWord(link.module(), 10);
    QCOMPARE(reads.size(), retries + 1);
    qint64 leastMs = timeoutMs;
    for (int i = 1; i < reads.size(); ++i) {
        const qint64 gapMs = reads.at(i).atMs - reads.at(i - 1).atMs;
        QVERIFY2(gapMs >= gapsMs.at(i - 1) - 1,
                 qPrintable(QStringLiteral("try %1 after %2 ms").arg(i + 1).arg(gapMs)));
        leastMs += gapsMs.at(i - 1);
    }
    QVERIFY2(tookMs >= leastMs - 1, qPrintable(QString::number(tookMs)));
    QCOMPARE(link.session.answerWaitMs(RequestKind::ReadWord), waitAfterMs);
}

void TestModuleSession::onlyAReadAskedOnceEndsBeforeTheTimeout_data()
{
    QTest::addColumn<Request>("request");
    QTest::addColumn<bool>("wholeTimeout");
    QTest::newRow("read asked once: its loss costs nothing")
        << Request([](ModuleSession& s) { return s.readWordOnce(10); }) << false;
    QTest::newRow("read-back asked once: its loss costs a write")
        << Request([](ModuleSession& s) { return s.readBackOnce(10, 1); }) << true;
    QTest::newRow("read without retries")
        << Request([](ModuleSession& s) { return s.readWord(10); }) << true;
}

// A request with no try left ends unanswered only after the whole timeout, however quick the
// module's round trips were; only a read asked once, whose loss costs nothing, ends sooner.
void TestModuleSession::onlyAReadAskedOnceEndsBeforeTheTimeout()
{
    QFETCH(Request, request);
    QFETCH(bool, wholeTimeout);
    SessionOptions o;
    o.readTimeoutMs = 400;
    o.readRetries = 0;
    o.readBackTimeoutMs = 400;
    o.timeoutFloorMs = 20;
    SimLink link(o);
    timeRoundTrips(link, 0, 3);
    link.module().setSilent(true);
    QElapsedTimer clock;
    clock.start();
    ModuleReply* reply = request(link.session);
    QVERIFY(finished(reply));
    const qint64 tookMs = clock.elapsed();
    QCOMPARE(reply->error(), ModuleError::Timeout);
    QCOMPARE(reply->tries(), 1);
    if (wholeTimeout)
        QVERIFY2(tookMs >= 399, qPrintable(QString::number(tookMs)));
    else
        QVERIFY2(tookMs >= o.timeoutFloorMs - 1 && tookMs < 400,
                 qPrintable(QString::number(tookMs)));
}

// Only an answer that can belong to one send is a round trip: not one after retries, and not
// one to a read of a word whose earlier read may still be answered.
void TestModuleSession::answersThatMayBelongToAnotherSendAreNoSamples()
{
    SessionOptions o = readPace(2000, 3);
    o.timeoutFloorMs = KnownFloorMs;
    SimLink link(o);
    link.module().setReadFault(2, unansweredOnce());
    link.module().setReadFault(3, unansweredOnce());
    struct Step
    {
        Request request;
        ModuleError error;
        int tries;
        int samples;
        int waitMs;
    };
    const int f = KnownFloorMs;
    const QList<Step> steps = {
        {[](ModuleSession& s) { return s.readWord(1); }, ModuleError::None, 1, 1, f},
        // A read asked once waits the round trip only, and its loss doubles the next wait.
        {[](ModuleSession& s) { return s.readWordOnce(2); }, ModuleError::Timeout, 1, 1, 2 * f},
        // The answer could be the one the read before was waiting for. (Each of these answers
        // comes within a round trip of its latest send, which ends the doubling.)
        {[](ModuleSession& s) { return s.readWord(2); }, ModuleError::None, 1, 1, f},
        {[](ModuleSession& s) { return s.readWord(3); }, ModuleError::None, 2, 1, f},
        // The answer could be to the other send of the read before.
        {[](ModuleSession& s) { return s.readWord(3); }, ModuleError::None, 1, 1, f},
        {[](ModuleSession& s) { return s.readWord(4); }, ModuleError::None, 1, 2, f},
    };
    for (const Step& step : steps) {
        ModuleReply* reply = step.request(link.session);
        QVERIFY(finished(reply));
        QCOMPARE(reply->error(), step.error);
        QCOMPARE(reply->tries(), step.tries);
        QCOMPARE(link.session.roundTrip().samples(), step.samples);
        QCOMPARE(link.session.answerWaitMs(RequestKind::ReadWord), step.waitMs);
    }
}

void TestModuleSession::readBackAfterTheWritePause_data()
{
    QTest::addColumn<int>("writePauseMs");
    QTest::addColumn<int>("writeCycleMs");
    QTest::newRow("pause longer than the write cycle") << 100 << 50;
    QTest::newRow("pause shorter than the write cycle") << 5 << 40;
}

// The pause after a write is the module's write cycle, fixed by the options and never
// shortened by the timing. A read-back sent after it is an ordinary round trip; one that meets
// the module still busy goes unanswered, is asked again, and its answer is no sample, so the
// write cycle never makes later reads wait longer or shorter.
void TestModuleSession::readBackAfterTheWritePause()
{
    QFETCH(int, writePauseMs);
    QFETCH(int, writeCycleMs);
    SessionOptions o;
    o.timeoutFloorMs = KnownFloorMs;
    o.writePauseMs = writePauseMs;
    sim::SimulatorOptions simOptions;
    simOptions.writeCycleMs = writeCycleMs;
    SimLink link(o, simOptions);
    timeRoundTrips(link, 0, 3);
    QCOMPARE(link.session.answerWaitMs(RequestKind::ReadWord), o.timeoutFloorMs);

    link.session.writeEnable();
    ModuleReply* write = link.session.writeWord(40, 0x1234);
    ModuleReply* readBack = link.session.readBack(40, 0x1234);
    QVERIFY(finished(readBack));
    QCOMPARE(write->error(), ModuleError::None);
    QCOMPARE(readBack->error(), ModuleError::None);
    const QList<sim::ReceivedDatagram> reads = readsOfWord(link.module(), 40);
    QCOMPARE(reads.size(), readBack->tries());
    QCOMPARE(reads.constLast().outcome, sim::Outcome::Answered);
    const bool metTheWriteCycle = writePauseMs < writeCycleMs;
    if (metTheWriteCycle) {
        QVERIFY(readBack->tries() >= 2);
        for (int i = 0; i + 1 < reads.size(); ++i)
            QCOMPARE(reads.at(i).outcome, sim::Outcome::Busy);
        QCOMPARE(link.session.roundTrip().samples(), 4);
    } else {
        QCOMPARE(readBack->tries(), 1);
        QCOMPARE(link.session.roundTrip().samples(), 5);
        QCOMPARE(link.session.answerWaitMs(RequestKind::ReadWord), o.timeoutFloorMs);
    }
    // Later reads are timed as before the write.
    timeRoundTrips(link, 41, 41);
    QCOMPARE(link.session.answerWaitMs(RequestKind::ReadWord), o.timeoutFloorMs);
}

void TestModuleSession::lossyLinkNeverAnswersWithAnotherReadsAnswer_data()
{
    QTest::addColumn<double>("loss");
    QTest::addColumn<double>("duplicate");
    QTest::addColumn<quint32>("seed");
    QTest::newRow("loss") << 0.1 << 0.0 << 11u;
    QTest::newRow("duplicates") << 0.0 << 0.3 << 12u;
    QTest::newRow("loss and duplicates") << 0.15 << 0.3 << 13u;
}

// Replies delayed by up to 30 ms, overtaking each other, with the default waits: reads are
// asked again well before their answers come, so late answers and copies abound. Each read
// still gives exactly its own word, and each read-back after a write tells what the module
// holds; anything else is a named failure.
void TestModuleSession::lossyLinkNeverAnswersWithAnotherReadsAnswer()
{
    QFETCH(double, loss);
    QFETCH(double, duplicate);
    QFETCH(quint32, seed);
    sim::SimulatorOptions simOptions;
    simOptions.loss = loss;
    simOptions.duplicate = duplicate;
    simOptions.delayMs = 30;
    simOptions.seed = seed;
    SimLink link(SessionOptions{}, simOptions);
    const auto readAll = [&link] {
        QList<ModuleReply*> reads;
        for (int n = 0; n < 32; ++n)
            reads << link.session.readWord(quint8(n));
        QVERIFY(finished(reads.constLast(), 60000));
        for (int n = 0; n < 32; ++n) {
            const ModuleReply* read = reads.at(n);
            QVERIFY(read->isFinished());
            if (read->error() == ModuleError::None)
                QCOMPARE(*read->value(), link.module().word(n));
            else
                QCOMPARE(read->error(), ModuleError::Timeout);
        }
    };
    readAll();
    QVERIFY(link.session.roundTrip().samples() > 0);

    link.session.writeEnable();
    QList<ModuleReply*> readBacks;
    for (int n = 10; n < 20; ++n) {
        link.session.writeWord(quint8(n), quint16(0xA000 + n));
        readBacks << link.session.readBack(quint8(n), quint16(0xA000 + n));
    }
    QVERIFY(finished(link.session.writeDisable(), 60000));
    for (int n = 10; n < 20; ++n) {
        const ModuleReply* readBack = readBacks.at(n - 10);
        const quint16 held = link.module().word(n);
        switch (readBack->error()) {
        case ModuleError::None:
            QCOMPARE(held, quint16(0xA000 + n));
            break;
        case ModuleError::Mismatch: // the write or the write enable was lost
            QCOMPARE(*readBack->value(), held);
            QVERIFY(held != quint16(0xA000 + n));
            break;
        default:
            QCOMPARE(readBack->error(), ModuleError::Timeout);
        }
    }
    readAll();
}

void TestModuleSession::aForgerOnTheModulesAddressAnswersNothing_data()
{
    QTest::addColumn<Request>("request");
    QTest::addColumn<bool>("moduleAnswers");
    // Word 12 of module 0 holds this; a read-back expects it.
    const quint16 held = sim::defaultModuleWords(0)[12];
    const QList<std::pair<const char*, Request>> kinds = {
        {"read", [](ModuleSession& s) { return s.readWord(12); }},
        {"read asked once", [](ModuleSession& s) { return s.readWordOnce(12); }},
        {"read-back", [held](ModuleSession& s) { return s.readBack(12, held); }},
        {"read-back asked once", [held](ModuleSession& s) { return s.readBackOnce(12, held); }},
        {"read-back within its timeout",
         [held](ModuleSession& s) { return s.readBackWithinTimeout(12, held); }},
    };
    for (const auto& [name, request] : kinds) {
        QTest::addRow("%s, module silent", name) << request << false;
        QTest::addRow("%s, module answering", name) << request << true;
    }
}

// Another program on the module's own address (any local user may bind one) answers every
// read of word 12 with what the request awaits, from a port that is not the module port, as
// fast as it can. It answers nothing: a silent module's requests end unanswered, an answering
// module's with its own word.
void TestModuleSession::aForgerOnTheModulesAddressAnswersNothing()
{
    QFETCH(Request, request);
    QFETCH(bool, moduleAnswers);
    SessionOptions o;
    o.readTimeoutMs = 60;
    o.readRetries = 1;
    o.readBackTimeoutMs = 60;
    o.readBackRetries = 1;
    SimLink link(o);
    link.module().setSilent(!moduleAnswers);
    QUdpSocket forger;
    QVERIFY(forger.bind(link.fixture.hostAddress(0), 0));
    QVERIFY(forger.localPort() != link.fixture.port());
    const quint16 held = link.defaultWord(12);
    QTimer forging;
    QObject::connect(&forging, &QTimer::timeout, [&] {
        forger.writeDatagram(dg::readWordReply(12, moduleAnswers ? 0xDEAD : held),
                             QHostAddress::LocalHost, link.transport.localPort());
    });
    forging.start(1);
    ModuleReply* reply = request(link.session);
    QVERIFY(finished(reply));
    forging.stop();
    if (moduleAnswers) {
        QCOMPARE(reply->error(), ModuleError::None);
        QCOMPARE(reply->value(), std::optional<quint16>(held));
    } else {
        QCOMPARE(reply->error(), ModuleError::Timeout);
        QVERIFY(!reply->value());
    }
}

// A read-back asked within its timeout, of a module that has stopped answering: asked again
// after a round trip (here the floor), each wait doubling, however doubled the session's own
// waits are, and given up only once its whole timeout has passed since the first ask.
void TestModuleSession::aReadBackWithinItsTimeoutIsAskedAgainAtItsOwnPace()
{
    SessionOptions o;
    o.timeoutFloorMs = 20;
    o.readBackTimeoutMs = 400;
    SimLink link(o);
    timeRoundTrips(link, 0, 3);
    link.module().setSilent(true);
    // Three reads lost in a row: the session's waits are doubled three times.
    for (int n = 0; n < 3; ++n)
        QVERIFY(finished(link.session.readWordOnce(4)));
    QCOMPARE(link.session.roundTrip().backOffs(), 3);

    QElapsedTimer clock;
    clock.start();
    ModuleReply* reply = link.session.readBackWithinTimeout(10, 1);
    QVERIFY(finished(reply));
    const qint64 tookMs = clock.elapsed();
    QCOMPARE(reply->error(), ModuleError::Timeout);
    QVERIFY2(tookMs >= o.readBackTimeoutMs - 1, qPrintable(QString::number(tookMs)));
    // Asked at 0, 20, 60, 140 and 300 ms; the 100 ms left are too few for a wait of 320.
    const QList<sim::ReceivedDatagram> reads = readsOfWord(link.module(), 10);
    // (A machine too busy to keep the timers may leave time for one ask less.)
    QVERIFY2(reads.size() == 5 || reads.size() == 4, qPrintable(QString::number(reads.size())));
    QCOMPARE(reply->tries(), reads.size());
    const QList<int> gapsMs = {20, 40, 80, 160};
    for (int i = 1; i < reads.size(); ++i) {
        const qint64 gapMs = reads.at(i).atMs - reads.at(i - 1).atMs;
        QVERIFY2(gapMs >= gapsMs.at(i - 1) - 1,
                 qPrintable(QStringLiteral("ask %1 after %2 ms").arg(i + 1).arg(gapMs)));
    }
    // Not the session's doubled wait of 160 ms.
    QVERIFY2(reads.at(1).atMs - reads.at(0).atMs < 8 * o.timeoutFloorMs,
             qPrintable(QString::number(reads.at(1).atMs - reads.at(0).atMs)));
}

// Why a request was asked again stays on its reply, one reason for each try before the last.
void TestModuleSession::eachTryAgainIsToldWhy()
{
    SessionOptions o = readPace(300, 2);
    o.timeoutFloorMs = 30;
    SimLink link(o);
    timeRoundTrips(link, 0, 3);
    sim::ReadFault twice = unansweredOnce();
    twice.times = 2;
    link.module().setReadFault(8, twice);
    ModuleReply* reply = link.session.readWord(8);
    QVERIFY(finished(reply));
    QCOMPARE(reply->error(), ModuleError::None);
    QCOMPARE(reply->tries(), 3);
    QCOMPARE(reply->tryReasons(), (QStringList{QStringLiteral("no answer within 30 ms"),
                                               QStringLiteral("no answer within 60 ms")}));
    ModuleReply* clean = link.session.readWord(9);
    QVERIFY(finished(clean));
    QVERIFY(clean->tryReasons().isEmpty());
}

// A command sent in copies goes out that many times, a round trip apart (at least the floor),
// and is done once the last has gone.
void TestModuleSession::aRepeatedCommandGoesARoundTripApart()
{
    Peer peer;
    SessionOptions o;
    o.timeoutFloorMs = 30;
    Link link(peer.port(), o);
    QCOMPARE(link.session.copyGapMs(), o.timeoutFloorMs); // nothing timed yet
    ModuleReply* disable = link.session.writeDisable(3);
    ModuleReply* next = link.session.reboot();
    QVERIFY(finished(next));
    QCOMPARE(disable->error(), ModuleError::None);
    QCOMPARE(disable->tries(), 3);
    QCOMPARE(peer.received, (QList<QByteArray>{dg::writeDisableCommand(), dg::writeDisableCommand(),
                                               dg::writeDisableCommand(), dg::rebootCommand()}));
    for (int i = 1; i < 3; ++i)
        QVERIFY2(
            peer.receivedAtNs.at(i) - peer.receivedAtNs.at(i - 1) >=
                qint64(o.timeoutFloorMs - 1) * 1000000,
            qPrintable(QString::number(peer.receivedAtNs.at(i) - peer.receivedAtNs.at(i - 1))));
}

// Every copy is tried, and the command counts as sent only when all went out.
void TestModuleSession::aRepeatedCommandWithACopyUnsentFails()
{
    Peer peer;
    Link link(peer.port(), SessionOptions{});
    int sent = 0;
    QObject::connect(&link.transport, &ModuleTransport::datagramSent, [&] {
        if (++sent == 2)
            link.transport.close();
    });
    ModuleReply* disable = link.session.writeDisable(3);
    QVERIFY(finished(disable));
    QCOMPARE(disable->error(), ModuleError::SendFailed);
    QVERIFY2(disable->errorText().contains(QStringLiteral("127.0.0.1")),
             qPrintable(disable->errorText()));
    QTRY_COMPARE(peer.received.size(), 2);
}

// A request given up before its turn never goes out; the current one given up ends at once and
// the next goes on.
void TestModuleSession::anAbortedRequestIsNotSentAndTheNextGoesOn()
{
    Peer peer;
    Link link(peer.port(), readPace(5000, 0));
    ModuleReply* current = link.session.readWord(1);
    ModuleReply* waiting = link.session.readWord(2);
    ModuleReply* last = link.session.readWord(3);
    QSignalSpy currentDone(current, &ModuleReply::finished);
    QSignalSpy waitingDone(waiting, &ModuleReply::finished);
    waiting->abort();
    QVERIFY(waiting->isFinished());
    QCOMPARE(waiting->error(), ModuleError::Aborted);
    QCOMPARE(waitingDone.size(), 0); // delivered later, never inside the call
    current->abort();
    QCOMPARE(current->error(), ModuleError::Aborted);
    QTRY_COMPARE(peer.received.size(), 2);
    peer.answer(link.transport, dg::readWordReply(3, 33));
    QVERIFY(finished(last));
    QCOMPARE(last->value(), std::optional<quint16>(33));
    QCOMPARE(currentDone.size(), 1);
    QCOMPARE(waitingDone.size(), 1);
    QCOMPARE(peer.received, (QList<QByteArray>{dg::readWordCommand(1), dg::readWordCommand(3)}));
    last->abort(); // finished already: nothing changes
    QCOMPARE(last->error(), ModuleError::None);
}

// A session that goes away (with its transport) finishes every reply still waiting with
// Aborted, and delivers the finished() of replies that ended just before, so nobody waits
// forever on a reply.
void TestModuleSession::aDestroyedSessionFinishesEveryReply()
{
    Peer peer;
    auto link = std::make_unique<Link>(peer.port(), readPace(5000, 0));
    ModuleReply* enable = link->session.writeEnable(); // done once sent: finished() on its way
    QVERIFY(enable->isFinished());
    ModuleReply* write = link->session.writeWord(5, 1); // in its pause
    ModuleReply* read = link->session.readWord(5);      // waiting behind it
    QList<ModuleReply*> replies = {enable, write, read};
    QList<std::optional<ModuleError>> ended(replies.size());
    for (int i = 0; i < replies.size(); ++i)
        QObject::connect(replies.at(i), &ModuleReply::finished,
                         [&ended, i, r = replies.at(i)] { ended[i] = r->error(); });
    int destroyed = 0;
    for (ModuleReply* reply : replies)
        QObject::connect(reply, &QObject::destroyed, [&destroyed] { ++destroyed; });
    link.reset();
    QTRY_COMPARE(destroyed, 3);
    QCOMPARE(ended.at(0), std::optional(ModuleError::None));
    QCOMPARE(ended.at(1), std::optional(ModuleError::Aborted));
    QCOMPARE(ended.at(2), std::optional(ModuleError::Aborted));
}

QTEST_GUILESS_MAIN(TestModuleSession)
#include "tst_module_session.moc"
