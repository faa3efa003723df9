#include "link/reply_dispatch.h"

#include <QTest>

using namespace quorvel;

Q_DECLARE_METATYPE(quorvel::Route)

class TestReplyDispatch : public QObject
{
    Q_OBJECT
private slots:
    void route_data();
    void route();
};

void TestReplyDispatch::route_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("deviceNumber");
    QTest::addColumn<bool>("writing");
    QTest::addColumn<bool>("macWriting");
    QTest::addColumn<Route>("route");

    const QByteArray discovery = QByteArray::fromHex("5152564c02c47e0000010104");
    const QByteArray read = QByteArray::fromHex("52050102");
    const QByteArray notR = QByteArray::fromHex("57050102");
    const QString selected = QStringLiteral("10.0.0.12 ");

    QTest::newRow("discovery before any selection")
        << discovery << "10.0.0.5"
        << "Text2" << false << false << Route::DiscoveryReply;
    QTest::newRow("discovery from any sender")
        << discovery << "10.0.0.99" << selected << true << true << Route::DiscoveryReply;
    QTest::newRow("truncated discovery dropped")
        << discovery.left(11) << "10.0.0.12" << selected << false << false << Route::Dropped;
    QTest::newRow("tag alone dropped")
        << QByteArray("QRVL") << "10.0.0.12" << selected << false << false << Route::Dropped;
    QTest::newRow("read reply from the selected module")
        << read << "10.0.0.12" << selected << false << false << Route::ReadReply;
    QTest::newRow("sender that begins the selected address")
        << read << "10.0.0.1" << selected << false << false << Route::Dropped;
    QTest::newRow("sender that the selected address begins")
        << read << "10.0.0.123" << selected << false << false << Route::Dropped;
    QTest::newRow("other sender") << read << "10.0.0.2" << selected << false << false
                                  << Route::Dropped;
    QTest::newRow("nothing passes before a selection")
        << read << "10.0.0.12"
        << "Text2" << false << false << Route::Dropped;
    QTest::newRow("read reply during a settings write goes to its check")
        << read << "10.0.0.12" << selected << true << false << Route::WriteVerify;
    QTest::newRow("any 4 bytes during a settings write")
        << notR << "10.0.0.12" << selected << true << false << Route::WriteVerify;
    QTest::newRow("MAC write first")
        << read << "10.0.0.12" << selected << true << true << Route::MacVerify;
    QTest::newRow("MAC write alone")
        << notR << "10.0.0.12" << selected << false << true << Route::MacVerify;
    QTest::newRow("4 bytes not R, no write")
        << notR << "10.0.0.12" << selected << false << false << Route::Ignored;
    QTest::newRow("single blank") << QByteArray(" ") << "10.0.0.12" << selected << false << false
                                  << Route::Space;
    QTest::newRow("single blank from another host")
        << QByteArray(" ") << "10.0.0.1" << selected << false << false << Route::Dropped;
    QTest::newRow("two blanks") << QByteArray("  ") << "10.0.0.12" << selected << false << false
                                << Route::Ignored;
    QTest::newRow("single other byte")
        << QByteArray("x") << "10.0.0.12" << selected << false << false << Route::Ignored;
    QTest::newRow("five bytes") << QByteArray::fromHex("5205010200") << "10.0.0.12" << selected
                                << false << false << Route::Ignored;
    QTest::newRow("empty datagram")
        << QByteArray() << "10.0.0.12" << selected << false << false << Route::Ignored;
}

void TestReplyDispatch::route()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QString, sender);
    QFETCH(QString, deviceNumber);
    QFETCH(bool, writing);
    QFETCH(bool, macWriting);
    QFETCH(Route, route);
    QCOMPARE(routeDatagram(datagram, sender, {deviceNumber, writing, macWriting}), route);
}

QTEST_GUILESS_MAIN(TestReplyDispatch)
#include "tst_reply_dispatch.moc"
