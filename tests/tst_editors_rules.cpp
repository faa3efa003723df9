/*
 * Checks, through Qt Test data tables, the entry rules the editors rely on: how hex and decimal
 * box texts turn into numbers, how a decimal value becomes a stored byte or word, where the caret
 * lands after a box is rewritten, how bit captions toggle and map to a row's bits, how values are
 * judged against a range, and how a dotted address splits into four parts. Each rule has a _data
 * slot that builds rows and a slot of the same name that fetches one row and compares the call's
 * result with it, so a new case is just a new row.
 */
#include "editors/entry_rules.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace quorvel;

class TestEditorsRules : public QObject
{
    Q_OBJECT
private slots:
    void hexEntry_data();
    void hexEntry();
    void decimalEntry_data();
    void decimalEntry();
    void decimalByte_data();
    void decimalByte();
    void caret_data();
    void caret();
    void toggle_data();
    void toggle();
    void captionsRoundTrip_data();
    void captionsRoundTrip();
    void rowValueCountsOnlyExactLetter();
    void range_data();
    void range();
    void stored_data();
    void stored();
    void dotted_data();
    void dotted();
};

void TestEditorsRules::hexEntry_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    // Expected values keep only the low byte of the digits read: "FF3" gives 0xF3 and "12345"
    // gives 0x45, so the last two hex digits decide the value however many come before.
    QTest::newRow("typed after FF") << "FF3" << 0xF3;
    QTest::newRow("backspace leaves F") << "F" << 0x0F;
    QTest::newRow("emptied") << "" << 0;
    QTest::newRow("three digits") << "1FF" << 0xFF;
    QTest::newRow("no hex digit") << "G" << 0;
    QTest::newRow("lower case") << "0ab" << 0xAB;
    // Reading stops at the first character that is no hex digit, while blanks are skipped; text
    // with no leading digit gives 0.
    QTest::newRow("junk after digits") << "0AZ" << 0x0A;
    QTest::newRow("blanks ignored") << " F F " << 0xFF;
    // Only the low byte counts, whatever the top bit of the word: "FFFF" gives 0xFF and "8000"
    // gives 0.
    QTest::newRow("FFFF reads -1") << "FFFF" << 0xFF;
    QTest::newRow("8000 reads negative") << "8000" << 0x00;
    QTest::newRow("five digits") << "12345" << 0x45;
    QTest::newRow("nine digits keep low bits") << "123456789" << 0x89;
    // Four hundred digits still give 0xFF, the same low-byte rule as the short rows.
    QTest::newRow("very long") << QString(400, u'F') << 0xFF;
    // A leading minus sign counts as a non-digit, so the value is 0.
    QTest::newRow("minus is no digit") << "-1" << 0;
}

void TestEditorsRules::hexEntry()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(hexEntryValue(text), value);
}

void TestEditorsRules::decimalEntry_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    // Rows above 255 expect the text to lose its first character, again and again, until what is
    // left reads at most 255: " 256" becomes "256" and then "56", and " 1923" goes through "1923"
    // and "923" to "23".
    QTest::newRow("256 drops blank and 2") << " 256" << 56.0;
    // "300" drops to "00", which reads 0 rather than being held at 255.
    QTest::newRow("300 drops to 00") << "300" << 0.0;
    QTest::newRow("1234 drops the 1") << " 1234" << 234.0;
    QTest::newRow("1923 drops to 23") << " 1923" << 23.0;
    QTest::newRow("negative") << "-5" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("junk") << "abc" << 0.0;
    // A trailing point or a fraction stays in the double, so " 12.5" gives 12.5 unrounded;
    // rounding happens only in decimalEntryByte.
    QTest::newRow("point at end") << " 12." << 12.0;
    QTest::newRow("fraction") << " 12.5" << 12.5;
    QTest::newRow("largest") << "255" << 255.0;
    QTest::newRow("fraction above 255") << "255.5" << 55.5;
    QTest::newRow("blank between digits") << "25 6" << 56.0;
    // Exponent notation is read: "2e2" is 200, in range, while "1E3" is above 255 and, once its
    // first character is dropped, "E3" reads nothing, so 0.
    QTest::newRow("exponent in range") << "2e2" << 200.0;
    QTest::newRow("exponent above") << "1E3" << 0.0;
    QTest::newRow("exponent beyond double") << "1e999" << 0.0;
    QTest::newRow("minus exponent beyond double") << "-1e999" << 0.0;
    // Twenty nines lose characters one at a time until "99" is left.
    QTest::newRow("twenty nines") << QString(20, u'9') << 99.0;
    // The &H prefix reads hex: "&HFF" is 255, while "&H100" and "&HFFFF" give 0.
    QTest::newRow("hex form") << "&HFF" << 255.0;
    QTest::newRow("hex form above") << "&H100" << 0.0;
    QTest::newRow("hex word negative") << "&HFFFF" << 0.0;
}

void TestEditorsRules::decimalEntry()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(decimalEntryValue(text), value);
}

void TestEditorsRules::decimalByte_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("byte");
    // Rounding goes half to even: 12.5 gives 12, 13.5 gives 14 and 0.5 gives 0.
    QTest::newRow("half to even down") << 12.5 << 12;
    QTest::newRow("half to even up") << 13.5 << 14;
    QTest::newRow("below half") << 12.4 << 12;
    QTest::newRow("small half") << 0.5 << 0;
    QTest::newRow("top half") << 254.5 << 254;
    QTest::newRow("largest") << 255.0 << 255;
    // Values beyond 255, infinity included, are held at 255, negatives at 0, and NaN gives 0.
    QTest::newRow("beyond is held") << 1e300 << 255;
    QTest::newRow("infinity is held") << std::numeric_limits<double>::infinity() << 255;
    QTest::newRow("negative is held") << -3.0 << 0;
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 0;
}

void TestEditorsRules::decimalByte()
{
    QFETCH(double, value);
    QFETCH(int, byte);
    QCOMPARE(decimalEntryByte(value), byte);
}

void TestEditorsRules::caret_data()
{
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("shift");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("result");
    // The expected result is caret plus shift, held between 0 and the text length: 3 plus 0 with
    // length 2 gives 2, 4 plus 1 with length 3 gives 3, and -2 plus 0 gives 0.
    QTest::newRow("hex shorter text: end") << 3 << 0 << 2 << 2;
    QTest::newRow("hex stays between") << 1 << 0 << 2 << 1;
    QTest::newRow("decimal one right") << 3 << 1 << 4 << 4;
    QTest::newRow("decimal past end") << 4 << 1 << 3 << 3;
    QTest::newRow("empty text") << 0 << 1 << 0 << 0;
    QTest::newRow("never before start") << -2 << 0 << 2 << 0;
}

void TestEditorsRules::caret()
{
    QFETCH(int, caret);
    QFETCH(int, shift);
    QFETCH(int, length);
    QFETCH(int, result);
    QCOMPARE(caretAfterRewrite(caret, shift, length), result);
}

void TestEditorsRules::toggle_data()
{
    QTest::addColumn<QString>("one");
    QTest::addColumn<QString>("zero");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("toggled");
    // A caption equal to the one-letter toggles to the zero-letter; any other caption, whether the
    // other case, empty or a letter of another row, toggles to the one-letter.
    QTest::newRow("I to O") << "I"
                            << "O"
                            << "I"
                            << "O";
    QTest::newRow("O to I") << "I"
                            << "O"
                            << "O"
                            << "I";
    QTest::newRow("case-sensitive") << "I"
                                    << "O"
                                    << "i"
                                    << "I";
    QTest::newRow("other caption") << "N"
                                   << "S"
                                   << "x"
                                   << "N";
    QTest::newRow("empty caption") << "1"
                                   << "0"
                                   << ""
                                   << "1";
    QTest::newRow("letter of another row") << "N"
                                           << "Y"
                                           << "S"
                                           << "N";
}

void TestEditorsRules::toggle()
{
    QFETCH(QString, one);
    QFETCH(QString, zero);
    QFETCH(QString, caption);
    QFETCH(QString, toggled);
    QCOMPARE(toggledCaption(caption, {one, zero}), toggled);
}

void TestEditorsRules::captionsRoundTrip_data()
{
    QTest::addColumn<QString>("one");
    QTest::addColumn<QString>("zero");
    QTest::newRow("direction") << "I"
                               << "O";
    QTest::newRow("value") << "1"
                           << "0";
    QTest::newRow("threshold") << "T"
                               << "C";
    QTest::newRow("pull-up") << "N"
                             << "Y";
    QTest::newRow("schmitt") << "N"
                             << "S";
}

void TestEditorsRules::captionsRoundTrip()
{
    QFETCH(QString, one);
    QFETCH(QString, zero);
    const BitLetters letters{one, zero};
    // All 256 byte values are turned into eight captions and read back, so bitCaption and rowValue
    // must undo each other for every pair of letters in the table.
    for (int value = 0; value < 256; ++value) {
        std::array<QString, 8> captions;
        for (int bit = 0; bit < 8; ++bit)
            captions[static_cast<size_t>(bit)] = bitCaption(value, bit, letters);
        QCOMPARE(rowValue(captions, letters), value);
    }
    // Bit 0 is the lowest bit: 0x0F has bit 0 set and bit 7 clear.
    QCOMPARE(bitCaption(0x0F, 7, letters), zero);
    QCOMPARE(bitCaption(0x0F, 0, letters), one);
}

void TestEditorsRules::rowValueCountsOnlyExactLetter()
{
    const BitLetters letters{QStringLiteral("I"), QStringLiteral("O")};
    const std::array<QString, 8> captions{"I", "i", "O", "I ", "", "X", "I", "I"};
    // Only indices 0, 6 and 7 hold exactly "I", so bits 0, 6 and 7 give 1 + 64 + 128 = 193; "i",
    // "I " and "X" count as zero.
    QCOMPARE(rowValue(captions, letters), 1 + 64 + 128);
}

void TestEditorsRules::range_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("largest");
    QTest::addColumn<int>("verdict");
    const int in = int(RangeVerdict::InRange);
    const int large = int(RangeVerdict::TooLarge);
    const int small = int(RangeVerdict::TooSmall);
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("300") << 300.0 << 255.0 << large;
    // The verdict is taken on the value before any rounding: 255.3 is too large against 255 and
    // -0.1 too small, though they would round to 255 and 0; infinities give TooLarge and TooSmall.
    QTest::newRow("255.3 before rounding") << 255.3 << 255.0 << large;
    QTest::newRow("255") << 255.0 << 255.0 << in;
    QTest::newRow("0") << 0.0 << 255.0 << in;
    QTest::newRow("-1") << -1.0 << 255.0 << small;
    QTest::newRow("-0.1 before rounding") << -0.1 << 255.0 << small;
    QTest::newRow("65536") << 65536.0 << 65535.0 << large;
    QTest::newRow("65535") << 65535.0 << 65535.0 << in;
    QTest::newRow("infinity") << inf << 255.0 << large;
    QTest::newRow("minus infinity") << -inf << 255.0 << small;
}

void TestEditorsRules::range()
{
    QFETCH(double, value);
    QFETCH(double, largest);
    QFETCH(int, verdict);
    QCOMPARE(int(checkRange(value, largest)), verdict);
}

void TestEditorsRules::stored_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("largest");
    QTest::addColumn<int>("stored");
    // storedValue rounds half to even and holds the result at the given largest value: 300.5 gives
    // 300 against 65535, 1e30 gives 255 against 255, and NaN gives 0.
    QTest::newRow("12.5") << 12.5 << 255 << 12;
    QTest::newRow("13.5") << 13.5 << 255 << 14;
    QTest::newRow("300.5") << 300.5 << 65535 << 300;
    QTest::newRow("258") << 258.0 << 65535 << 258;
    QTest::newRow("held at largest") << 1e30 << 255 << 255;
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 255 << 0;
}

void TestEditorsRules::stored()
{
    QFETCH(double, value);
    QFETCH(int, largest);
    QFETCH(int, stored);
    QCOMPARE(storedValue(value, largest), stored);
}

void TestEditorsRules::dotted_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("parts");
    QTest::newRow("module") << "192.168.1.20" << QStringList{"192", "168", "1", "20"};
    // Parts are split at the first three dots with nothing trimmed: a trailing blank stays in the
    // fourth part, a fifth field stays joined to the fourth as "4.5", and missing parts come back
    // empty.
    QTest::newRow("trailing blank stays")
        << "192.168.1.20 " << QStringList{"192", "168", "1", "20 "};
    QTest::newRow("broadcast") << "255.255.255.255" << QStringList{"255", "255", "255", "255"};
    QTest::newRow("no dot") << "abc" << QStringList{"abc", "", "", ""};
    QTest::newRow("one dot") << "1.2" << QStringList{"1", "2", "", ""};
    QTest::newRow("four dots") << "1.2.3.4.5" << QStringList{"1", "2", "3", "4.5"};
}

void TestEditorsRules::dotted()
{
    QFETCH(QString, address);
    QFETCH(QStringList, parts);
    const auto got = dottedParts(address);
    // The four parts are gathered into a QStringList so the whole split is compared in one step.
    QCOMPARE((QStringList{got[0], got[1], got[2], got[3]}), parts);
}

// QTEST_GUILESS_MAIN runs the slots without a GUI application; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestEditorsRules)
#include "tst_editors_rules.moc"
