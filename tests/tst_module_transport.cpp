#include "link/datagrams.h"
#include "link/module_reply.h"
#include "link/module_session.h"
#include "link/module_transport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

using namespace quorvel;
namespace dg = quorvel::datagrams;

namespace {

const QHostAddress Here(QStringLiteral("127.0.0.1"));

QHostAddress loopback(const char* address)
{
    return QHostAddress(QString::fromLatin1(address));
}

// A UDP socket on a loopback address and port of the test's choosing (0: any free port),
// standing for a module or a stranger on the LAN.
struct Sender
{
    QUdpSocket socket;
    explicit Sender(const QHostAddress& address, quint16 port = 0)
    {
        QVERIFY(socket.bind(address, port));
    }
    quint16 port() const { return socket.localPort(); }
    void sendTo(const ModuleTransport& transport, const QByteArray& datagram)
    {
        QCOMPARE(socket.writeDatagram(datagram, Here, transport.localPort()), datagram.size());
    }
};

dg::DiscoveryReply someModule()
{
    dg::DiscoveryReply reply;
    reply.mac = {2, 0xC4, 0x7E, 0, 0x0A, 0xFF};
    reply.versionMajor = 1;
    reply.versionMinor = 4;
    return reply;
}

} // namespace

class TestModuleTransport : public QObject
{
    Q_OBJECT
private slots:
    void onlyTheModulesOwnAddressReachesItsSession_data();
    void onlyTheModulesOwnAddressReachesItsSession();
    void discoveryRepliesComeFromAnySenderOnTheModulePort();
    void nothingFromAnotherPortOfTheModulesAddressCounts();
    void sessionsAreOnePerAddress();
    void failedSendsSayWhy();
    void replyBehindAFloodOfJunkIsDelivered();
    void floodDoesNotHoldTheEventLoop();
};

void TestModuleTransport::onlyTheModulesOwnAddressReachesItsSession_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("reaches");
    // The module lives at 127.0.0.12.
    QTest::newRow("the module itself") << "127.0.0.12" << true;
    QTest::newRow("sender that begins the module's address") << "127.0.0.1" << false;
    QTest::newRow("sender that the module's address begins") << "127.0.0.123" << false;
    QTest::newRow("another host") << "127.0.0.2" << false;
}

void TestModuleTransport::onlyTheModulesOwnAddressReachesItsSession()
{
    QFETCH(QString, sender);
    QFETCH(bool, reaches);
    Sender module{loopback("127.0.0.12")};
    // The other sender uses the module port too: only its address tells it apart.
    std::optional<Sender> other;
    if (QHostAddress(sender) != module.socket.localAddress())
        other.emplace(QHostAddress(sender), module.port());
    ModuleTransport transport(module.port());
    QVERIFY(transport.open());
    ModuleSession& session = transport.session(loopback("127.0.0.12"));
    QSignalSpy blanks(&session, &ModuleSession::blankReceived);
    (other ? *other : module).sendTo(transport, QByteArray(" "));
    module.sendTo(transport, QByteArray(" "));
    // Loopback keeps the order: once the module's own blank is in, the other one was seen.
    QTRY_COMPARE(blanks.size(), reaches ? 2 : 1);
    QTest::qWait(20);
    QCOMPARE(blanks.size(), reaches ? 2 : 1);
    QVERIFY(!transport.findSession(QHostAddress(sender)) || reaches);
}

void TestModuleTransport::discoveryRepliesComeFromAnySenderOnTheModulePort()
{
    Sender stranger{loopback("127.0.0.7")};
    ModuleTransport transport(stranger.port());
    QVERIFY(transport.open());
    QSignalSpy found(&transport, &ModuleTransport::discoveryReplyReceived);
    const dg::DiscoveryReply reply = someModule();
    const QByteArray whole = dg::discoveryReply(reply);
    // Under twelve bytes there is no whole reply to list: dropped.
    stranger.sendTo(transport, whole.left(11));
    stranger.sendTo(transport, QByteArray("QRVL"));
    stranger.sendTo(transport, whole + QByteArray("more"));
    QTRY_COMPARE(found.size(), 1);
    QTest::qWait(20);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.at(0).at(0).value<dg::DiscoveryReply>(), reply);
    QCOMPARE(found.at(0).at(1).value<QHostAddress>(), loopback("127.0.0.7"));
    QVERIFY(!transport.findSession(loopback("127.0.0.7")));
}

// Another program on a module's own address (any local user can bind one) sends what the
// module would: a discovery reply and a blank from a port that is not the module port. The
// transport takes neither; the module's own copies, sent after them, arrive.
void TestModuleTransport::nothingFromAnotherPortOfTheModulesAddressCounts()
{
    Sender module{loopback("127.0.0.12")};
    Sender forger{loopback("127.0.0.12")};
    QVERIFY(forger.port() != module.port());
    ModuleTransport transport(module.port());
    QVERIFY(transport.open());
    ModuleSession& session = transport.session(loopback("127.0.0.12"));
    QSignalSpy blanks(&session, &ModuleSession::blankReceived);
    QSignalSpy found(&transport, &ModuleTransport::discoveryReplyReceived);
    dg::DiscoveryReply forged = someModule();
    forged.mac[5] = 0x66;
    forger.sendTo(transport, dg::discoveryReply(forged));
    forger.sendTo(transport, QByteArray(" "));
    module.sendTo(transport, dg::discoveryReply(someModule()));
    module.sendTo(transport, QByteArray(" "));
    QTRY_COMPARE(blanks.size(), 1);
    QTest::qWait(20);
    QCOMPARE(blanks.size(), 1);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.at(0).at(0).value<dg::DiscoveryReply>(), someModule());
}

void TestModuleTransport::sessionsAreOnePerAddress()
{
    SessionOptions options;
    options.readTimeoutMs = 1234;
    ModuleTransport transport(4321, options);
    ModuleSession& a = transport.session(loopback("127.0.0.2"));
    QCOMPARE(&transport.session(loopback("127.0.0.2")), &a);
    QCOMPARE(transport.findSession(loopback("127.0.0.2")), &a);
    QVERIFY(&transport.session(loopback("127.0.0.3")) != &a);
    QVERIFY(!transport.findSession(loopback("127.0.0.4")));
    QCOMPARE(a.address(), loopback("127.0.0.2"));
    QCOMPARE(a.port(), quint16(4321));
    QCOMPARE(a.options().readTimeoutMs, 1234);
}

void TestModuleTransport::failedSendsSayWhy()
{
    ModuleTransport transport;
    QVERIFY(!transport.send(Here, 2424, dg::rebootCommand())); // never opened
    QVERIFY(transport.lastError().contains(QStringLiteral("socket")));
    QVERIFY(transport.open());
    QSignalSpy sent(&transport, &ModuleTransport::datagramSent);
    // Port 0 cannot be sent to.
    QVERIFY(!transport.send(loopback("127.0.0.5"), 0, dg::rebootCommand()));
    QVERIFY2(transport.lastError().contains(QStringLiteral("127.0.0.5")),
             qPrintable(transport.lastError()));
    QCOMPARE(sent.size(), 0);
}

// Junk from other loopback addresses piles up in the socket while the event loop is busy; the
// socket's receive buffer holds enough of it that the module's reply behind it is not lost.
void TestModuleTransport::replyBehindAFloodOfJunkIsDelivered()
{
    QUdpSocket module;
    QVERIFY(module.bind(loopback("127.0.0.2"), 0));
    SessionOptions patient;
    patient.readTimeoutMs = 10000;
    patient.readRetries = 0;
    ModuleTransport transport(module.localPort(), patient);
    QVERIFY(transport.open());
    ModuleReply* reply = transport.session(loopback("127.0.0.2")).readWord(7);
    Sender flood{loopback("127.0.0.50")};
    constexpr int Junk = 1500;
    const QByteArray junk(16, 'x');
    for (int i = 0; i < Junk; ++i)
        flood.sendTo(transport, junk);
    const QByteArray answer = dg::readWordReply(7, 0x1234);
    QCOMPARE(module.writeDatagram(answer, Here, transport.localPort()), answer.size());
    QTRY_VERIFY(reply->isFinished());
    QCOMPARE(reply->error(), ModuleError::None);
    QCOMPARE(reply->value(), std::optional<quint16>(0x1234));
}

// A sender faster than the socket can be read must not keep the event loop in the socket's
// reading: other events (here a timer) still come through while the flood goes on.
void TestModuleTransport::floodDoesNotHoldTheEventLoop()
{
    // The flood comes from modules with sessions, from the module port, so every datagram
    // takes the whole path. Three addresses share one port the system picks.
    quint16 modulePort = 0;
    {
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress(QStringLiteral("127.0.0.51")), 0));
        modulePort = probe.localPort();
    }
    ModuleTransport transport(modulePort);
    QVERIFY(transport.open());
    int arrivals = 0;
    for (int i = 0; i < 3; ++i)
        connect(&transport.session(QHostAddress(QStringLiteral("127.0.0.%1").arg(51 + i))),
                &ModuleSession::blankReceived, [&arrivals] { ++arrivals; });
    std::atomic<bool> stop{false};
    const quint16 port = transport.localPort();
    const auto flood = [&stop, port, modulePort](int sender) {
        QUdpSocket out;
        if (!out.bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(51 + sender)), modulePort))
            return;
        const QByteArray blank(" ");
        QElapsedTimer clock;
        clock.start();
        while (!stop && clock.elapsed() < 5000) // bounded, whatever the transport does
            out.writeDatagram(blank, Here, port);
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

QTEST_GUILESS_MAIN(TestModuleTransport)
#include "tst_module_transport.moc"
