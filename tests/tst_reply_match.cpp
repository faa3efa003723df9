/*
 * Tests, row by row, how one received datagram is classified. routeArrival decides whether the
 * transport takes it as a discovery reply, drops it or hands it to a session, and matchReply then
 * decides what it means for the request outstanding there. outcomeOf chains the two, so each row
 * of the first table names the end result. The second table checks that nothing from a port other
 * than the module port is taken, not even a discovery reply.
 */
#include "link/datagrams.h"
#include "link/reply_match.h"

#include <QTest>

#include <optional>

using namespace quorvel;

namespace {

// Where one datagram ends up: the transport's routing, then the session's matching.
enum class Outcome { Discovery, Answer, OtherWord, Blank, Unrelated, Dropped };

// matchReply is consulted only for Arrival::Session, and a missing outstanding request is passed
// to it as a null pointer; fromModulePort defaults to true, so the first table varies only the
// sender and the request.
Outcome outcomeOf(const QByteArray& datagram, bool senderHasSession,
                  const std::optional<ModuleRequest>& outstanding, bool fromModulePort = true)
{
    switch (routeArrival(datagram, fromModulePort, senderHasSession)) {
    case Arrival::DiscoveryReply:
        return Outcome::Discovery;
    case Arrival::Dropped:
        return Outcome::Dropped;
    case Arrival::Session:
        break;
    }
    switch (matchReply(datagram, outstanding ? &*outstanding : nullptr)) {
    case ReplyMatch::Answer:
        return Outcome::Answer;
    case ReplyMatch::OtherWord:
        return Outcome::OtherWord;
    case ReplyMatch::Blank:
        return Outcome::Blank;
    case ReplyMatch::Unrelated:
        break;
    }
    return Outcome::Unrelated;
}

using Outstanding = std::optional<ModuleRequest>;

} // namespace

// Lets these types serve as data-table columns that QFETCH reads.
Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(Outstanding)

class TestReplyMatch : public QObject
{
    Q_OBJECT
private slots:
    void doesThisDatagramAnswerThisRequest_data();
    void doesThisDatagramAnswerThisRequest();
    void nothingFromAnotherPortCounts_data();
    void nothingFromAnotherPortCounts();
};

void TestReplyMatch::doesThisDatagramAnswerThisRequest_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("senderHasSession"); // the sender is exactly a session's module
    QTest::addColumn<Outstanding>("outstanding");
    QTest::addColumn<Outcome>("outcome");

    // 12 bytes; its first 11 bytes alone are dropped in a row below.
    const QByteArray discovery = QByteArray::fromHex("5152564c02c47e0000010104");
    const QByteArray read = QByteArray::fromHex("52050102"); // word 5 holds 258
    // The same as read except for the first byte.
    const QByteArray notR = QByteArray::fromHex("57050102");
    const Outstanding none;
    const Outstanding read5 = ModuleRequest{RequestKind::ReadWord, 5};
    // A read-back also carries the value it expects, 258, which read holds too.
    const Outstanding readBack5 = ModuleRequest{RequestKind::ReadBack, 5, 258};

    QTest::newRow("discovery before any selection")
        << discovery << false << none << Outcome::Discovery;
    // A discovery reply passes whatever the sender is and whatever is outstanding.
    QTest::newRow("discovery from any sender, also a module in a read")
        << discovery << true << readBack5 << Outcome::Discovery;
    QTest::newRow("truncated discovery dropped")
        << discovery.left(11) << true << none << Outcome::Dropped;
    QTest::newRow("tag alone dropped") << QByteArray("QRVL") << true << none << Outcome::Dropped;
    QTest::newRow("read reply from the selected module")
        << read << true << read5 << Outcome::Answer;
    // Senders whose address begins, or is begun by, the module's: see tst_module_transport.
    QTest::newRow("other sender") << read << false << read5 << Outcome::Dropped;
    QTest::newRow("nothing passes before a selection") << read << false << none << Outcome::Dropped;
    QTest::newRow("read reply during a settings write answers its read-back")
        << read << true << readBack5 << Outcome::Answer;
    // Here only a four-byte R reply answers the read-back; anything else is Unrelated, not
    // OtherWord.
    QTest::newRow("any 4 bytes during a settings write: only an R reply answers")
        << notR << true << readBack5 << Outcome::Unrelated;
    QTest::newRow("MAC write: the read-back's reply")
        << read << true << readBack5 << Outcome::Answer;
    QTest::newRow("MAC write: not R") << notR << true << readBack5 << Outcome::Unrelated;
    QTest::newRow("4 bytes not R, no write") << notR << true << read5 << Outcome::Unrelated;
    // A single blank from the session's module is Blank, while two blanks or any other single byte
    // is Unrelated.
    QTest::newRow("single blank") << QByteArray(" ") << true << none << Outcome::Blank;
    QTest::newRow("single blank from another host")
        << QByteArray(" ") << false << none << Outcome::Dropped;
    QTest::newRow("two blanks") << QByteArray("  ") << true << none << Outcome::Unrelated;
    QTest::newRow("single other byte") << QByteArray("x") << true << none << Outcome::Unrelated;
    // Just one byte more than read already makes it Unrelated, and so does an empty datagram.
    QTest::newRow("five bytes") << QByteArray::fromHex("5205010200") << true << read5
                                << Outcome::Unrelated;
    QTest::newRow("empty datagram") << QByteArray() << true << read5 << Outcome::Unrelated;

    // A reply counts only for the word whose address it carries.
    QTest::newRow("reply for another word: late or duplicate")
        << datagrams::readWordReply(4, 258) << true << read5 << Outcome::OtherWord;
    // An R reply is OtherWord when nothing is outstanding or when a write is; only a ReadWord or
    // ReadBack of the same word takes it as Answer.
    QTest::newRow("reply with nothing asked") << read << true << none << Outcome::OtherWord;
    QTest::newRow("reply while a write is outstanding")
        << read << true << Outstanding(ModuleRequest{RequestKind::WriteWord, 5, 258})
        << Outcome::OtherWord;
    QTest::newRow("read-back of another word")
        << datagrams::readWordReply(6, 258) << true << readBack5 << Outcome::OtherWord;
    // Word 0 is matched like any other word.
    QTest::newRow("word 0 answers word 0")
        << datagrams::readWordReply(0, 0) << true
        << Outstanding(ModuleRequest{RequestKind::ReadWord, 0}) << Outcome::Answer;
}

void TestReplyMatch::doesThisDatagramAnswerThisRequest()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, senderHasSession);
    QFETCH(Outstanding, outstanding);
    QFETCH(Outcome, outcome);
    QCOMPARE(outcomeOf(datagram, senderHasSession, outstanding), outcome);
}

void TestReplyMatch::nothingFromAnotherPortCounts_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<Outstanding>("outstanding");
    // Each would count from the module port (the table above); from another port of the
    // module's own address none does.
    const QByteArray read = QByteArray::fromHex("52050102");
    QTest::newRow("discovery reply")
        << QByteArray::fromHex("5152564c02c47e0000010104") << Outstanding();
    QTest::newRow("answer to a read")
        << read << Outstanding(ModuleRequest{RequestKind::ReadWord, 5});
    QTest::newRow("answer to a read-back")
        << read << Outstanding(ModuleRequest{RequestKind::ReadBack, 5, 258});
    QTest::newRow("single blank") << QByteArray(" ") << Outstanding();
}

void TestReplyMatch::nothingFromAnotherPortCounts()
{
    QFETCH(QByteArray, datagram);
    QFETCH(Outstanding, outstanding);
    // Each passes from the module port, but from another port it is dropped whether or not the
    // sender has a session.
    QVERIFY(outcomeOf(datagram, true, outstanding) != Outcome::Dropped);
    QCOMPARE(outcomeOf(datagram, true, outstanding, false), Outcome::Dropped);
    QCOMPARE(outcomeOf(datagram, false, outstanding, false), Outcome::Dropped);
}

QTEST_GUILESS_MAIN(TestReplyMatch)
#include "tst_reply_match.moc"
