/*
 * Pins the bytes of every datagram the utility builds against fixed hex strings. It also checks
 * that parsing a built command, or rebuilding a parsed reply, gives back the same bytes. Commands
 * carry the word address in their third byte and data high byte first, the opposite order to the
 * config image.
 */
#include "link/datagrams.h"

#include <QTest>

using namespace quorvel;
namespace dg = quorvel::datagrams;

class TestDatagrams : public QObject
{
    Q_OBJECT
private slots:
    void commands_data();
    void commands();
    void modulesParseWhatTheUtilitySends();
    void discoveryReply_data();
    void discoveryReply();
    void readWordReply_data();
    void readWordReply();
};

void TestDatagrams::commands_data()
{
    QTest::addColumn<QByteArray>("built");
    QTest::addColumn<QByteArray>("golden");
    // Commands are five bytes: 1000 written to word 5 ends in 03 e8, high byte first, and erase,
    // write enable, write disable and reboot all end in the same two guard bytes.
    QTest::newRow("discovery") << dg::discoveryRequest() << QByteArray::fromHex("5152564c");
    QTest::newRow("read word 7") << dg::readWordCommand(7) << QByteArray::fromHex("2752070000");
    QTest::newRow("read word 63") << dg::readWordCommand(63) << QByteArray::fromHex("27523f0000");
    QTest::newRow("write 1000 to word 5")
        << dg::writeWordCommand(5, quint16(1000)) << QByteArray::fromHex("27570503e8");
    // The byte overload sends its high and low bytes in the order given.
    QTest::newRow("write bytes") << dg::writeWordCommand(62, 0xFF, 0x01)
                                 << QByteArray::fromHex("27573eff01");
    QTest::newRow("erase word 9") << dg::eraseWordCommand(9) << QByteArray::fromHex("274509aa55");
    QTest::newRow("write enable") << dg::writeEnableCommand() << QByteArray::fromHex("273100aa55");
    QTest::newRow("write disable")
        << dg::writeDisableCommand() << QByteArray::fromHex("273000aa55");
    QTest::newRow("reboot") << dg::rebootCommand() << QByteArray::fromHex("274000aa55");
    QTest::newRow("target me") << dg::targetMeRequest() << QByteArray::fromHex("25");
    QTest::newRow("port query") << dg::portQueryString()
                                << QByteArray("abc!a!b!c@a@b@c#a#b#c$a$b$c");
}

void TestDatagrams::commands()
{
    QFETCH(QByteArray, built);
    QFETCH(QByteArray, golden);
    // Comparing spaced hex text makes a failure show which byte differs.
    QCOMPARE(built.toHex(' '), golden.toHex(' '));
}

void TestDatagrams::modulesParseWhatTheUtilitySends()
{
    const auto write = dg::parseCommand(dg::writeWordCommand(5, quint16(4660)));
    QVERIFY(write);
    QCOMPARE(write->kind, dg::CommandKind::WriteWord);
    QCOMPARE(write->address, quint8(5));
    QCOMPARE(write->data, quint16(4660));
    const auto reboot = dg::parseCommand(dg::rebootCommand());
    QVERIFY(reboot && reboot->guardsOk && reboot->kind == dg::CommandKind::Reboot);
    // A changed last guard byte still parses, but with guardsOk false, so a module can recognise
    // the command yet refuse it.
    const auto badGuard = dg::parseCommand(QByteArray::fromHex("274000aa56"));
    QVERIFY(badGuard && !badGuard->guardsOk);
    // A sixth byte makes a datagram unparseable, as does a second byte that matches no command
    // kind.
    QVERIFY(!dg::parseCommand(QByteArray::fromHex("2752070000ff")));
    QVERIFY(!dg::parseCommand(QByteArray::fromHex("2758070000")));
    QVERIFY(dg::isTargetMeRequest(dg::targetMeRequest()));
    QVERIFY(dg::isPortQuery(dg::portQueryString()));
}

void TestDatagrams::discoveryReply_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    // A reply is a four-byte tag, a six-byte MAC, then major and minor version bytes. Bytes after
    // the twelfth are ignored, while eleven bytes or a changed tag byte are refused.
    QTest::newRow("default module") << QByteArray::fromHex("5152564c02c47e0000010104") << true
                                    << QByteArray::fromHex("02c47e000001") << 1 << 4;
    QTest::newRow("extra bytes ignored") << QByteArray::fromHex("5152564c02c47e000aff0a00deadbeef")
                                         << true << QByteArray::fromHex("02c47e000aff") << 10 << 0;
    QTest::newRow("eleven bytes") << QByteArray::fromHex("5152564c02c47e00000101") << false
                                  << QByteArray() << 0 << 0;
    // Four bytes only, too short to hold a reply.
    QTest::newRow("tag only") << QByteArray("QRVL") << false << QByteArray() << 0 << 0;
    QTest::newRow("wrong tag") << QByteArray::fromHex("5152564d02c47e0000010104") << false
                               << QByteArray() << 0 << 0;
}

void TestDatagrams::discoveryReply()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    const auto reply = dg::parseDiscoveryReply(bytes);
    QCOMPARE(bool(reply), valid);
    if (!valid)
        return;
    QFETCH(QByteArray, mac);
    QFETCH(int, major);
    QFETCH(int, minor);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(reply->mac.data()), 6), mac);
    QCOMPARE(int(reply->versionMajor), major);
    QCOMPARE(int(reply->versionMinor), minor);
    // Rebuilding from the parsed fields must give the first twelve bytes, which also shows
    // trailing bytes were dropped.
    QCOMPARE(dg::discoveryReply(*reply), bytes.left(12));
}

void TestDatagrams::readWordReply_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("value");
    // A read reply is a leading byte, the address, then the value high byte first: 01 02 is 258
    // and 12 34 is 4660. Any length other than four, or a different leading byte, is refused.
    QTest::newRow("258 at word 5") << QByteArray::fromHex("52050102") << true << 5 << 258;
    QTest::newRow("4660 at word 9") << QByteArray::fromHex("52091234") << true << 9 << 4660;
    QTest::newRow("zero") << QByteArray::fromHex("52000000") << true << 0 << 0;
    QTest::newRow("not R") << QByteArray::fromHex("57050102") << false << 0 << 0;
    QTest::newRow("five bytes") << QByteArray::fromHex("5205010200") << false << 0 << 0;
    QTest::newRow("three bytes") << QByteArray::fromHex("520501") << false << 0 << 0;
}

void TestDatagrams::readWordReply()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(int, address);
    QFETCH(int, value);
    const auto reply = dg::parseReadWordReply(bytes);
    QCOMPARE(bool(reply), valid);
    if (!valid)
        return;
    QCOMPARE(int(reply->address), address);
    QCOMPARE(int(reply->value), value);
    QCOMPARE(dg::readWordReply(reply->address, reply->value), bytes);
}

QTEST_GUILESS_MAIN(TestDatagrams)
#include "tst_datagrams.moc"
