#include "link/datagrams.h"
#include "link/module_link.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <atomic>
#include <thread>
#include <vector>

using namespace quorvel;
namespace dg = quorvel::datagrams;

namespace {

// A stand-in module on 127.0.0.1 that records what reaches it.
struct Peer
{
    QUdpSocket socket;
    QList<QByteArray> received;

    explicit Peer(const QString& address = QStringLiteral("127.0.0.1"), quint16 port = 0)
    {
        QVERIFY(socket.bind(QHostAddress(address), port));
        QObject::connect(&socket, &QUdpSocket::readyRead, [this] {
            while (socket.hasPendingDatagrams())
                received << socket.receiveDatagram().data();
        });
    }
    quint16 port() const { return socket.localPort(); }
};

} // namespace

class TestModuleLink : public QObject
{
    Q_OBJECT
private slots:
    void startRegisters();
    void guardedCommandsNeedASelectedModule_data();
    void guardedCommandsNeedASelectedModule();
    void commandsTakeTheirFieldsFromTheRegisters();
    void outOfRangeFieldsAreRefused();
    void writePausesLaterSendsAndArrivals();
    void readReplyFillsDataRegister();
    void singleBlankIsLogged();
    void targetMeClearsLogEvenWhenSendFails();
    void discoveryPointsAtBroadcastAddress();
    void discoveryAimedAtOneModuleStillAllowsItsCommands();
    void failedSendsAreReported();
    void replyBehindAFloodOfJunkIsDelivered();
    void floodDoesNotHoldTheEventLoop();
};

void TestModuleLink::startRegisters()
{
    ModuleLink link;
    QCOMPARE(link.text(Register::EEAdd), QStringLiteral("Text1"));
    QCOMPARE(link.text(Register::EEData), QStringLiteral("Text1"));
    QCOMPARE(link.text(Register::DeviceNumber), QStringLiteral("Text2"));
    QCOMPARE(link.text(Register::Text1), QStringLiteral("Text1"));
    QVERIFY(!link.readReplyPending() && !link.writeInProgress() && !link.macWriteInProgress() &&
            !link.targetMeArmed());
    QCOMPARE(link.socket().remoteHost(), QStringLiteral("255.255.255.255"));
    QCOMPARE(link.socket().remotePort(), quint16(2424));
    QVERIFY(!link.hasSelectedModule());
}

void TestModuleLink::guardedCommandsNeedASelectedModule_data()
{
    QTest::addColumn<int>("command");
    QTest::newRow("write") << 0;
    QTest::newRow("erase") << 1;
    QTest::newRow("write enable") << 2;
    QTest::newRow("write disable") << 3;
    QTest::newRow("reboot") << 4;
}

void TestModuleLink::guardedCommandsNeedASelectedModule()
{
    QFETCH(int, command);
    // The discovery address is loopback's broadcast here, so a send that slipped through would
    // be seen.
    Peer everyone(QStringLiteral("127.255.255.255"));
    Peer peer(QStringLiteral("127.0.0.1"), everyone.port());
    ModuleLink link({QStringLiteral("127.255.255.255"), peer.port()});
    QVERIFY(link.open());
    link.setText(Register::EEAdd, QStringLiteral("5"));
    link.setText(Register::EEData, QStringLiteral("1"));
    const std::array<std::function<CommandResult()>, 5> commands = {
        [&] { return link.writeEEByte(); }, [&] { return link.eraseEEByte(); },
        [&] { return link.eeWE(); }, [&] { return link.eeWD(); },
        [&] { return link.rebootQuorvel(); }};
    const CommandResult refused = commands[static_cast<size_t>(command)]();
    QVERIFY(!refused.sent);
    QVERIFY(refused.error.contains(QStringLiteral("No module is selected")));
    QVERIFY(link.readEEByte().sent); // harmless reads may still go out
    QTRY_COMPARE(everyone.received.size(), 1);
    QCOMPARE(everyone.received.constFirst(), dg::readWordCommand(5));

    link.selectModule(QStringLiteral("127.0.0.1 "));
    QVERIFY(link.hasSelectedModule());
    QVERIFY(commands[static_cast<size_t>(command)]().sent);
    QTRY_COMPARE(peer.received.size(), 1);
    QCOMPARE(everyone.received.size(), 1);
}

void TestModuleLink::commandsTakeTheirFieldsFromTheRegisters()
{
    Peer peer;
    ModuleLink link({QStringLiteral("127.255.255.255"), peer.port()});
    QVERIFY(link.open());
    link.selectModule(QStringLiteral("127.0.0.1 "));
    link.setText(Register::EEAdd, QStringLiteral(" 7"));
    link.setText(Register::EEData, QStringLiteral(" 1000"));
    QVERIFY(link.readEEByte().sent);
    QVERIFY(link.writeEEByte().sent);
    QVERIFY(link.eraseEEByte().sent);
    QVERIFY(link.eeWE().sent);
    QVERIFY(link.eeWD().sent);
    QVERIFY(link.rebootQuorvel().sent);
    QVERIFY(link.sendPortQuery().sent);
    const QList<QByteArray> expected = {dg::readWordCommand(7),    dg::writeWordCommand(7, 3, 232),
                                        dg::eraseWordCommand(7),   dg::writeEnableCommand(),
                                        dg::writeDisableCommand(), dg::rebootCommand(),
                                        dg::portQueryString()};
    QTRY_COMPARE(peer.received.size(), expected.size());
    QCOMPARE(peer.received, expected);
}

void TestModuleLink::outOfRangeFieldsAreRefused()
{
    Peer peer;
    ModuleLink link({QStringLiteral("127.255.255.255"), peer.port()});
    QVERIFY(link.open());
    link.selectModule(QStringLiteral("127.0.0.1 "));
    link.setText(Register::EEAdd, QStringLiteral("300"));
    QVERIFY(!link.readEEByte().sent);
    link.setText(Register::EEAdd, QStringLiteral("5"));
    link.setText(Register::EEData, QStringLiteral("70000"));
    const CommandResult r = link.writeEEByte();
    QVERIFY(!r.sent);
    QVERIFY(r.error.contains(QStringLiteral("70000")));
    link.setText(Register::EEData, QStringLiteral("7"));
    QVERIFY(link.readEEByte().sent);
    QTRY_COMPARE(peer.received.size(), 1);
    QTest::qWait(50);
    QCOMPARE(peer.received, QList<QByteArray>{dg::readWordCommand(5)});
}

void TestModuleLink::writePausesLaterSendsAndArrivals()
{
    Peer peer;
    ModuleLink link({QStringLiteral("127.255.255.255"), peer.port()});
    QVERIFY(link.open());
    link.selectModule(QStringLiteral("127.0.0.1 "));

    QStringList events;
    QElapsedTimer clock;
    clock.start();
    qint64 writeSentAt = -1;
    qint64 readSentAt = -1;
    connect(&link.socket(), &ModuleSocket::datagramSent, this, [&](const QByteArray& d) {
        events << QStringLiteral("sent %1").arg(QString::fromLatin1(d.mid(1, 1)));
        (d.at(1) == 'W' ? writeSentAt : readSentAt) = clock.nsecsElapsed();
    });
    connect(&link.socket(), &ModuleSocket::datagramReceived, this,
            [&](const QByteArray& d) { events << QStringLiteral("received %1").arg(d.size()); });

    link.setText(Register::EEAdd, QStringLiteral("5"));
    link.setText(Register::EEData, QStringLiteral("4660"));
    QVERIFY(link.writeEEByte().sent);
    QVERIFY(link.socket().isPaused());
    // The module answers at once; the answer must wait for the pause, like the read below.
    peer.socket.writeDatagram(dg::readWordReply(5, 4660), QHostAddress::LocalHost,
                              link.socket().localPort());
    QVERIFY(link.readEEByte().sent);
    QCOMPARE(events, QStringList{QStringLiteral("sent W")});

    QTRY_COMPARE(events.size(), 3);
    QCOMPARE(events, (QStringList{QStringLiteral("sent W"), QStringLiteral("sent R"),
                                  QStringLiteral("received 4")}));
    // The write cycle is a floor the module relies on, not a speed figure.
    QVERIFY2(readSentAt - writeSentAt >= qint64(ModuleLink::WritePauseMs) * 1000000,
             qPrintable(QString::number(readSentAt - writeSentAt)));
    QCOMPARE(peer.received,
             (QList<QByteArray>{dg::writeWordCommand(5, quint16(4660)), dg::readWordCommand(5)}));
}

void TestModuleLink::readReplyFillsDataRegister()
{
    Peer peer;
    ModuleLink link({QStringLiteral("127.255.255.255"), peer.port()});
    QSignalSpy replies(&link, &ModuleLink::readReplyReceived);
    link.handleDatagram(dg::readWordReply(5, 258), QStringLiteral("127.0.0.1"));
    QCOMPARE(link.text(Register::EEData), QStringLiteral("Text1")); // nothing selected yet
    link.selectModule(QStringLiteral("127.0.0.1 "));
    link.setReadReplyPending(true);
    link.handleDatagram(dg::readWordReply(5, 258), QStringLiteral("127.0.0.1"));
    QCOMPARE(link.text(Register::EEData), QStringLiteral(" 258"));
    QVERIFY(!link.readReplyPending());
    link.handleDatagram(dg::readWordReply(0, 0), QStringLiteral("127.0.0.1"));
    QCOMPARE(link.text(Register::EEData), QStringLiteral(" 0"));
    QCOMPARE(replies.size(), 2);

    link.setWriteInProgress(true);
    int verified = 0;
    link.setWriteVerifyHandler([&](const QByteArray&) { ++verified; });
    link.handleDatagram(dg::readWordReply(7, 999), QStringLiteral("127.0.0.1"));
    QCOMPARE(link.text(Register::EEData), QStringLiteral(" 0"));
    QCOMPARE(verified, 1);
}

void TestModuleLink::singleBlankIsLogged()
{
    ModuleLink link;
    link.selectModule(QStringLiteral("127.0.0.9 "));
    link.handleDatagram(QByteArray(" "), QStringLiteral("127.0.0.1"));
    QCOMPARE(link.text(Register::Text1), QStringLiteral("Text1"));
    link.handleDatagram(QByteArray("  "), QStringLiteral("127.0.0.9"));
    QCOMPARE(link.text(Register::Text1), QStringLiteral("Text1"));
    link.handleDatagram(QByteArray(" "), QStringLiteral("127.0.0.9"));
    QCOMPARE(link.text(Register::Text1), QStringLiteral("*** SPACE ***"));
}

void TestModuleLink::targetMeClearsLogEvenWhenSendFails()
{
    ModuleLink link; // never opened: the send cannot happen
    const CommandResult r = link.autoScanTargetMe();
    QVERIFY(!r.sent);
    QVERIFY(link.targetMeArmed());
    QCOMPARE(link.text(Register::Text1), QString());
}

void TestModuleLink::discoveryPointsAtBroadcastAddress()
{
    Peer peer;
    ModuleLink link({QStringLiteral("127.0.0.1"), peer.port()});
    QVERIFY(link.open());
    link.selectModule(QStringLiteral("127.0.0.5 "));
    link.socket().setRemotePort(1);
    QVERIFY(link.searchQuorvel().sent);
    QCOMPARE(link.socket().remoteHost(), QStringLiteral("127.0.0.1"));
    QCOMPARE(link.socket().remotePort(), peer.port());
    QCOMPARE(link.text(Register::DeviceNumber), QStringLiteral("127.0.0.5 "));
    QVERIFY(!link.hasSelectedModule());
    QTRY_COMPARE(peer.received, QList<QByteArray>{dg::discoveryRequest()});
}

void TestModuleLink::discoveryAimedAtOneModuleStillAllowsItsCommands()
{
    // Where broadcasts do not reach, discovery may be aimed at the module itself.
    Peer peer;
    ModuleLink link({QStringLiteral("127.0.0.1"), peer.port()});
    QVERIFY(link.open());
    QVERIFY(link.searchQuorvel().sent);
    QVERIFY(!link.rebootQuorvel().sent);
    link.selectModule(QStringLiteral("127.0.0.1 "));
    QVERIFY(link.hasSelectedModule());
    QVERIFY(link.rebootQuorvel().sent);
    QTRY_COMPARE(peer.received, (QList<QByteArray>{dg::discoveryRequest(), dg::rebootCommand()}));
}

void TestModuleLink::failedSendsAreReported()
{
    Peer peer;
    ModuleLink link({QStringLiteral("127.255.255.255"), peer.port()});
    QVERIFY(link.open());
    link.selectModule(QStringLiteral("127.0.0.1 "));
    QSignalSpy later(&link.socket(), &ModuleSocket::sendFailed);
    // Port 0 cannot be sent to: the caller hears of it at once.
    link.socket().setRemotePort(0);
    const CommandResult now = link.rebootQuorvel();
    QVERIFY(!now.sent);
    QVERIFY2(now.error.contains(QStringLiteral("127.0.0.1")), qPrintable(now.error));
    QCOMPARE(later.size(), 0);
    // A read held back behind a write's pause fails when its turn comes; the window hears of it.
    link.socket().setRemotePort(peer.port());
    link.setText(Register::EEAdd, QStringLiteral("5"));
    link.setText(Register::EEData, QStringLiteral("1"));
    QVERIFY(link.writeEEByte().sent);
    link.socket().setRemotePort(0);
    QVERIFY(link.readEEByte().sent);
    QVERIFY(later.wait(2000));
    QCOMPARE(later.size(), 1);
    QCOMPARE(peer.received, QList<QByteArray>{dg::writeWordCommand(5, quint16(1))});
}

// Junk from other loopback addresses piles up in the socket while the event loop is busy; the
// socket's receive buffer holds enough of it that the module's reply behind it is not lost.
void TestModuleLink::replyBehindAFloodOfJunkIsDelivered()
{
    ModuleSocket socket;
    QVERIFY(socket.bind());
    QSignalSpy arrivals(&socket, &ModuleSocket::datagramReceived);
    QUdpSocket flood;
    QVERIFY(flood.bind(QHostAddress(QStringLiteral("127.0.0.50")), 0));
    QUdpSocket module;
    QVERIFY(module.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    const QHostAddress to(QStringLiteral("127.0.0.1"));
    constexpr int Junk = 1500;
    const QByteArray junk(16, 'x');
    for (int i = 0; i < Junk; ++i)
        QCOMPARE(flood.writeDatagram(junk, to, socket.localPort()), junk.size());
    const QByteArray reply = dg::readWordReply(7, 0x1234);
    QCOMPARE(module.writeDatagram(reply, to, socket.localPort()), reply.size());
    QTRY_COMPARE(arrivals.size(), Junk + 1);
    QCOMPARE(arrivals.constLast().at(0).toByteArray(), reply);
    QCOMPARE(arrivals.constLast().at(1).toString(), QStringLiteral("127.0.0.2"));
}

// A sender faster than the socket can be read must not keep the event loop in the socket's
// reading: other events (here a timer) still come through while the flood goes on.
void TestModuleLink::floodDoesNotHoldTheEventLoop()
{
    ModuleSocket socket;
    QVERIFY(socket.bind());
    int arrivals = 0;
    connect(&socket, &ModuleSocket::datagramReceived, [&arrivals] { ++arrivals; });
    std::atomic<bool> stop{false};
    const quint16 port = socket.localPort();
    const auto flood = [&stop, port](int sender) {
        QUdpSocket out;
        if (!out.bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(51 + sender)), 0))
            return;
        const QByteArray junk(16, 'j');
        QElapsedTimer clock;
        clock.start();
        while (!stop && clock.elapsed() < 5000) // bounded, whatever the socket does
            out.writeDatagram(junk, QHostAddress(QStringLiteral("127.0.0.1")), port);
    };
    std::vector<std::thread> senders;
    for (int i = 0; i < 3; ++i)
        senders.emplace_back(flood, i);
    QElapsedTimer clock;
    clock.start();
    qint64 firedAfterMs = -1;
    QTimer::singleShot(100, [&] {
        firedAfterMs = clock.elapsed();
        stop = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(stop.load(), 10000);
    for (std::thread& t : senders)
        t.join();
    QVERIFY(arrivals > 0);
    // Held for the flood's whole length, the timer would fire only after about 5 s.
    QVERIFY2(firedAfterMs < 2500, qPrintable(QString::number(firedAfterMs)));
}

QTEST_GUILESS_MAIN(TestModuleLink)
#include "tst_module_link.moc"
