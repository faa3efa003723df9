/*
 * Checks which broadcast addresses discovery sends to. Table rows build NetworkCard values with
 * card() and compare the text form of discoveryAddresses() with the expected list. The expected
 * lists always start with the limited broadcast 255.255.255.255. After it come the IPv4 directed
 * broadcasts, each listed once, of cards that are up, running, not loopback and able to broadcast.
 * A second test runs the same function on networkCards() of the machine the test runs on.
 */
#include "operations/discovery_addresses.h"

#include <QTest>

using namespace quorvel;

namespace {

// The defaults describe an ordinary working card, so a row only spells out the flags it is about.
// Each broadcast text is parsed by QHostAddress, so "ff02::1" becomes an IPv6 entry.
NetworkCard card(const char* name, std::initializer_list<const char*> broadcasts, bool up = true,
                 bool running = true, bool loopback = false, bool canBroadcast = true)
{
    NetworkCard c;
    c.name = QString::fromLatin1(name);
    c.up = up;
    c.running = running;
    c.loopback = loopback;
    c.canBroadcast = canBroadcast;
    for (const char* b : broadcasts)
        c.broadcasts << QHostAddress(QString::fromLatin1(b));
    return c;
}

// Turning the addresses into strings lets a failing QCOMPARE print both lists readably. The
// comparison keeps order, so expected rows must list addresses in the order they are returned.
QStringList texts(const QList<QHostAddress>& addresses)
{
    QStringList out;
    for (const QHostAddress& a : addresses)
        out << a.toString();
    return out;
}

} // namespace

// Needed so QTest::addColumn and QFETCH can carry a list of cards as a column value.
Q_DECLARE_METATYPE(QList<quorvel::NetworkCard>)

class TestDiscoveryAddresses : public QObject
{
    Q_OBJECT
private slots:
    void defaultAddressesFromTheCards_data();
    void defaultAddressesFromTheCards();
    void cardsOfThisMachineAreListed();
};

void TestDiscoveryAddresses::defaultAddressesFromTheCards_data()
{
    QTest::addColumn<QList<NetworkCard>>("cards");
    QTest::addColumn<QStringList>("expected");
    const QString all = QStringLiteral("255.255.255.255");
    QTest::newRow("no cards") << QList<NetworkCard>{} << QStringList{all};
    // A loopback card with no broadcast flag still leaves the limited broadcast, the same result
    // as having no cards at all.
    QTest::newRow("loopback only")
        << QList{card("lo", {}, true, true, true, false)} << QStringList{all};
    QTest::newRow("one card") << QList{card("eth0", {"192.168.1.255"})}
                              << QStringList{all, "192.168.1.255"};
    QTest::newRow("two cards, two subnets")
        << QList{card("eth0", {"192.168.1.255"}), card("eth1", {"10.0.255.255"})}
        << QStringList{all, "192.168.1.255", "10.0.255.255"};
    // Two cards on one subnet give one entry, in the position of its first occurrence.
    QTest::newRow("two cards on one subnet")
        << QList{card("eth0", {"192.168.1.255"}), card("wlan0", {"192.168.1.255"})}
        << QStringList{all, "192.168.1.255"};
    QTest::newRow("two subnets on one card")
        << QList{card("eth0", {"192.168.1.255", "172.16.3.255"})}
        << QStringList{all, "192.168.1.255", "172.16.3.255"};
    // A card that is down and a card that is up but not running (next row) are both left out.
    QTest::newRow("card down") << QList{card("eth0", {"192.168.1.255"}, false, false)}
                               << QStringList{all};
    QTest::newRow("cable out") << QList{card("eth0", {"192.168.1.255"}, true, false)}
                               << QStringList{all};
    QTest::newRow("no broadcast flag (point to point)")
        << QList{card("tun0", {"10.8.0.255"}, true, true, false, false)} << QStringList{all};
    // A card whose own broadcast is the limited broadcast does not make it appear a second time.
    QTest::newRow("limited broadcast not twice")
        << QList{card("eth0", {"255.255.255.255"})} << QStringList{all};
    QTest::newRow("IPv6 entries left out")
        << QList{card("eth0", {"ff02::1", "192.168.1.255"})} << QStringList{all, "192.168.1.255"};
}

void TestDiscoveryAddresses::defaultAddressesFromTheCards()
{
    QFETCH(QList<NetworkCard>, cards);
    QFETCH(QStringList, expected);
    // The order of the list is part of what is checked.
    QCOMPARE(texts(discoveryAddresses(cards)), expected);
}

// The system's list always has the loopback card, which never gives an address of its own.
void TestDiscoveryAddresses::cardsOfThisMachineAreListed()
{
    // This test depends on the host's real interfaces, not on table rows.
    const QList<NetworkCard> cards = networkCards();
    QVERIFY(
        std::any_of(cards.begin(), cards.end(), [](const NetworkCard& c) { return c.loopback; }));
    const QList<QHostAddress> addresses = discoveryAddresses(cards);
    // On a real machine the limited broadcast also leads the list, and nothing after it is a
    // loopback address.
    QCOMPARE(addresses.constFirst(), QHostAddress(QHostAddress::Broadcast));
    for (const QHostAddress& a : addresses)
        QVERIFY(!a.isLoopback());
}

QTEST_GUILESS_MAIN(TestDiscoveryAddresses)
#include "tst_discovery_addresses.moc"
