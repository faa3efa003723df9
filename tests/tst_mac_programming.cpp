/*
 * Checks with Qt Test how macOctetFromText turns the hex text of a MAC box into an optional byte,
 * and how setMacProgramBytes writes six MAC octets into a ConfigImage. It also checks the fixed
 * word lists macProgramWords and settingsWords. The first test is data-driven: octetFromBoxText
 * fetches each row that octetFromBoxText_data adds.
 */
#include "operations/mac_programming.h"

#include <QTest>

using namespace quorvel;

class TestMacProgramming : public QObject
{
    Q_OBJECT
private slots:
    void octetFromBoxText_data();
    void octetFromBoxText();
    void programBytesAndWords();
};

void TestMacProgramming::octetFromBoxText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("octet"); // -1: not an octet
    QTest::newRow("initial 02") << "02" << 2;
    // Hex digits are read case-insensitively: C4 is 12 × 16 + 4 = 196, and 1f is 31.
    QTest::newRow("initial C4") << "C4" << 196;
    QTest::newRow("lowercase") << "1f" << 31;
    // A text with no leading hex digit, and an empty text, still yield a value, 0. Reading stops
    // at the first non-hex character, so 1G gives 1.
    QTest::newRow("no digit first") << "G1" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("digits up to a non-digit") << "1G" << 1;
    QTest::newRow("leading blank") << " 7e" << 126;
    QTest::newRow("largest") << "FF" << 255;
    // Leading zeros and a leading blank do not count against the length, so 0FF reads as 255. 1FF
    // (511) and 100 (256) exceed a byte and give no value.
    QTest::newRow("leading zero") << "0FF" << 255;
    QTest::newRow("three significant digits") << "1FF" << -1;
    QTest::newRow("just past a byte") << "100" << -1;
    QTest::newRow("reads negative") << "8000" << -1;
}

void TestMacProgramming::octetFromBoxText()
{
    QFETCH(QString, text);
    QFETCH(int, octet);
    const std::optional<quint8> got = macOctetFromText(text);
    QCOMPARE(got.has_value(), octet >= 0);
    if (got)
        QCOMPARE(int(*got), octet);
}

void TestMacProgramming::programBytesAndWords()
{
    ConfigImage image;
    // Filling byte i with i makes any byte the call changes stand out against the ramp.
    for (int i = 0; i < ConfigImage::ByteCount; ++i)
        image.setByte(i, quint8(i));
    setMacProgramBytes(image, {0x02, 0xC4, 0x7E, 0x02, 0x02, 0x00});
    // Bytes 4 to 9 take the six octets in the order given, bytes 0 to 3 also change, and every
    // byte from 10 on must keep its ramp value.
    const QList<int> expected{192, 0, 112, 0, 2, 196, 126, 2, 2, 0};
    for (int i = 0; i < 10; ++i)
        QCOMPARE(int(image.byte(i)), expected.at(i));
    for (int i = 10; i < ConfigImage::ByteCount; ++i)
        QCOMPARE(int(image.byte(i)), i);
    // Word 0 goes out with high byte 0 and low byte 192, word 2 with 196 and 2.
    QCOMPARE(image.word(0), quint16(192));
    // Word n pairs byte 2n+1 as the high byte with byte 2n as the low byte. Word 2 is byte 5, 196,
    // times 256 plus byte 4, 2, which is 50178.
    QCOMPARE(image.word(2), quint16(196 * 256 + 2));
    QCOMPARE(macProgramWords().constFirst(), 0);
    QCOMPARE(macProgramWords().constLast(), 10);
    QCOMPARE(macProgramWords().size(), 11);
    QCOMPARE(settingsWords().constFirst(), 5);
    QCOMPARE(settingsWords().constLast(), 62);
    // The size equals the count of words from 5 to 62 inclusive, 62 − 5 + 1.
    QCOMPARE(settingsWords().size(), 58);
}

// No widget is used, so the test runs without a GUI application object.
QTEST_GUILESS_MAIN(TestMacProgramming)
#include "tst_mac_programming.moc"
