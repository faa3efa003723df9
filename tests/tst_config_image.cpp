/*
 * Checks ConfigImage's two views of one memory, bytes and 16-bit words, with word n held low byte
 * first in bytes 2n and 2n+1. It also pins where the named byte regions and each port setting sit,
 * so a layout change fails here.
 */
#include "image/config_image.h"

#include <QTest>

using namespace quorvel;

class TestConfigImage : public QObject
{
    Q_OBJECT
private slots:
    void startsAllOnes();
    void words_data();
    void words();
    void wordViewAgreesWithByteMap();
    void portSettingBytes_data();
    void portSettingBytes();
};

// A fresh image reads 255 in every byte and so 65535 in every word; both loops use the class's own
// counts.
void TestConfigImage::startsAllOnes()
{
    ConfigImage image;
    for (int i = 0; i < ConfigImage::ByteCount; ++i)
        QCOMPARE(image.byte(i), quint8(255));
    for (int n = 0; n < ConfigImage::WordCount; ++n)
        QCOMPARE(image.word(n), quint16(65535));
}

void TestConfigImage::words_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    // 4660 is 18*256 + 52, so word 3 puts 52 in byte 6 and 18 in byte 7; 258 into word 18 gives 2
    // then 1.
    QTest::newRow("4660 into word 3") << 3 << 4660 << 52 << 18;
    QTest::newRow("65535 into word 63") << 63 << 65535 << 255 << 255;
    QTest::newRow("0 into word 0") << 0 << 0 << 0 << 0;
    QTest::newRow("258 into word 18") << 18 << 258 << 2 << 1;
}

void TestConfigImage::words()
{
    QFETCH(int, word);
    QFETCH(int, value);
    QFETCH(int, low);
    QFETCH(int, high);
    ConfigImage image;
    image.setWord(word, static_cast<quint16>(value));
    QCOMPARE(int(image.byte(2 * word)), low);
    QCOMPARE(int(image.byte(2 * word + 1)), high);
    QCOMPARE(int(image.word(word)), value);
    // Neighbours stay untouched.
    if (word > 0)
        QCOMPARE(image.word(word - 1), quint16(65535));
    // Word 63 is treated as the top word here, so no neighbour above it is read.
    if (word < 63)
        QCOMPARE(image.word(word + 1), quint16(65535));
}

void TestConfigImage::wordViewAgreesWithByteMap()
{
    ConfigImage image;
    // 232 and 3 at the start of ScanPeriod must read back as word 18 = 3*256 + 232 = 1000, tying
    // that region to bytes 36 and 37.
    image.setByte(regions::ScanPeriod.first, 232);
    image.setByte(regions::ScanPeriod.first + 1, 3);
    QCOMPARE(image.word(18), quint16(1000));
    image.setByte(regions::TargetPort.first, 168);
    image.setByte(regions::TargetPort.first + 1, 9);
    QCOMPARE(image.word(24), quint16(2472));
    image.setByte(regions::FixedIp.first, 192);
    image.setByte(regions::FixedIp.first + 1, 168);
    QCOMPARE(image.word(6), quint16(192 + 256 * 168));
    // Port settings end at byte 30, and TargetPort spans bytes 48 and 49.
    QCOMPARE(regions::PortSettings.last(), 30);
    QCOMPARE(regions::TargetPort.last(), 49);
}

void TestConfigImage::portSettingBytes_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("byte");
    // Each port takes five bytes from byte 16, at 16 + 5*port + offset, with Direction 0, Value 1,
    // Threshold 2, PullUp 3 and Schmitt 4; port C's Schmitt is 16 + 10 + 4 = 30.
    QTest::newRow("A direction") << 0 << int(PortSetting::Direction) << 16;
    QTest::newRow("A Schmitt") << 0 << int(PortSetting::Schmitt) << 20;
    QTest::newRow("B direction") << 1 << int(PortSetting::Direction) << 21;
    QTest::newRow("B pull-up") << 1 << int(PortSetting::PullUp) << 24;
    QTest::newRow("C value") << 2 << int(PortSetting::Value) << 27;
    QTest::newRow("C threshold") << 2 << int(PortSetting::Threshold) << 28;
    QTest::newRow("C Schmitt") << 2 << int(PortSetting::Schmitt) << 30;
}

void TestConfigImage::portSettingBytes()
{
    QFETCH(int, port);
    QFETCH(int, setting);
    QFETCH(int, byte);
    QCOMPARE(portSettingByte(port, static_cast<PortSetting>(setting)), byte);
}

QTEST_GUILESS_MAIN(TestConfigImage)
#include "tst_config_image.moc"
