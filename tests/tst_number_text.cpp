/*
 * Table-driven checks for the text helpers: the lenient number reader with its decimal, exponent,
 * &H and &O forms, the plain hex reader, half-to-even rounding, four fixed text forms of a value,
 * and the strict dotted-quad address reader. Each data function lists inputs and expected results,
 * and its paired slot fetches one row and makes one comparison, so a new case is one more newRow
 * line. The rows pin edge behaviour: what is skipped, where reading stops, how overflow and
 * underflow end, and which hex widths read as signed.
 */
#include "util/ipv4_text.h"
#include "util/number_parse.h"
#include "util/rounding.h"
#include "util/text_forms.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace quorvel;

class TestNumberText : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void parseOutOfRange();
    void parseHex_data();
    void parseHex();
    void rounding_data();
    void rounding();
    void forms_data();
    void forms();
    void dottedQuad_data();
    void dottedQuad();
};

void TestNumberText::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    // Text that starts with a letter reads as 0 rather than failing, as do empty text, a lone
    // minus and letters only.
    QTest::newRow("register start text") << "Text1" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("blank-led") << " 7" << 7.0;
    // Blanks are skipped anywhere, even between digits, so " 1 2 3 " reads as 123; tab and line
    // feed are skipped too, but a carriage return ends reading, so "4\r5" gives 4.
    QTest::newRow("blanks inside") << " 1 2 3 " << 123.0;
    QTest::newRow("tab and line feed") << "\t4\n5" << 45.0;
    QTest::newRow("carriage return ends") << "4\r5" << 4.0;
    QTest::newRow("prefix only") << "12abc" << 12.0;
    QTest::newRow("letters") << "abc" << 0.0;
    QTest::newRow("sign") << "-5" << -5.0;
    QTest::newRow("plus") << "+5" << 5.0;
    QTest::newRow("lone minus") << "-" << 0.0;
    QTest::newRow("fraction") << "12.5" << 12.5;
    QTest::newRow("leading point") << ".5" << 0.5;
    // Reading stops at the second point, so only 1.2 counts; a D marks an exponent just as E does.
    QTest::newRow("two points") << "1.2.3" << 1.2;
    QTest::newRow("exponent") << "1e3" << 1000.0;
    QTest::newRow("D exponent") << "2D2" << 200.0;
    QTest::newRow("negative exponent") << "25E-1" << 2.5;
    // An exponent letter with no digits after it, signed or not, is ignored instead of spoiling
    // the number.
    QTest::newRow("dangling exponent") << "7e" << 7.0;
    QTest::newRow("dangling exponent sign") << "7e+" << 7.0;
    QTest::newRow("hex word") << "&H3F" << 63.0;
    QTest::newRow("hex lower case") << "&hff" << 255.0;
    // Up to four hex digits read as a signed 16-bit word, so FFFF is -1 and 8000 is -32768; five
    // to eight digits read as a signed 32-bit long, so 1FFFF stays 131071, FFFFFFFF is -1, and
    // 0000FFFF, padded to eight digits, is 65535.
    QTest::newRow("hex FFFF is -1") << "&HFFFF" << -1.0;
    QTest::newRow("hex 8000") << "&H8000" << -32768.0;
    QTest::newRow("hex five digits") << "&H1FFFF" << 131071.0;
    QTest::newRow("hex eight digits") << "&HFFFFFFFF" << -1.0;
    QTest::newRow("hex leading zeros make a long") << "&H0000FFFF" << 65535.0;
    QTest::newRow("hex stops at non-digit") << "&H1G" << 1.0;
    QTest::newRow("hex no digits") << "&HG1" << 0.0;
    QTest::newRow("hex spaced") << "& H F F" << 255.0;
    // Past eight digits only the low 32 bits survive: 0x123456789 keeps 0x23456789, which is
    // 591751049.
    QTest::newRow("hex beyond 32 bits keeps low bits") << "&H123456789" << 591751049.0;
    QTest::newRow("octal") << "&O17" << 15.0;
    // Octal follows the same word rule: 177777 octal is 0xFFFF, so -1.
    QTest::newRow("octal 177777 is -1") << "&O177777" << -1.0;
    QTest::newRow("non-ASCII ends a number") << QString::fromUtf8("12\u00e93") << 12.0;
}

void TestNumberText::parse()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(parseNumber(text), value);
}

void TestNumberText::parseOutOfRange()
{
    // Overflow ends at a signed infinity and underflow at zero; none of these inputs makes the
    // reader fail.
    QCOMPARE(parseNumber(u"1e999"), std::numeric_limits<double>::infinity());
    QCOMPARE(parseNumber(u"-1e999"), -std::numeric_limits<double>::infinity());
    QCOMPARE(parseNumber(u"1e-999"), 0.0);
    QCOMPARE(parseNumber(QString(5000, u'9')), std::numeric_limits<double>::infinity());
    QCOMPARE(parseNumber(QStringLiteral("0.") + QString(500, u'0') + QStringLiteral("1")), 0.0);
    // The exponent applies to the whole mantissa: 1e-501 times 1e100 is 1e-401, still below the
    // smallest double, so zero; with 1e900 the same digits give 1e399, past the largest double, so
    // infinity.
    QCOMPARE(parseNumber(QStringLiteral("-0.") + QString(500, u'0') + QStringLiteral("1e100")),
             -0.0);
    QCOMPARE(parseNumber(QStringLiteral("0.") + QString(500, u'0') + QStringLiteral("1e900")),
             std::numeric_limits<double>::infinity());
    QCOMPARE(parseNumber(u"1e99999999999999999999"), std::numeric_limits<double>::infinity());
    QCOMPARE(parseNumber(u"1e-99999999999999999999"), 0.0);
}

void TestNumberText::parseHex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("two digits") << "F3" << 243.0;
    QTest::newRow("lower case") << "a" << 10.0;
    // Without a prefix the same word rule holds: four F digits read as -1, while the three digits
    // 1FF stay 511.
    QTest::newRow("FFFF") << "FFFF" << -1.0;
    QTest::newRow("1FF") << "1FF" << 511.0;
    QTest::newRow("no digit") << "G" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("blank-led") << " 1f" << 31.0;
    QTest::newRow("digit then junk") << "1G" << 1.0;
}

void TestNumberText::parseHex()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(parseHexNumber(text), value);
}

void TestNumberText::rounding_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("rounded");
    // Exact halves go to the even neighbour: 2.5 and 12.5 round down, 3.5 and 13.5 round up, -0.5
    // goes to 0; other values round to nearest.
    QTest::newRow("2.5") << 2.5 << qint64(2);
    QTest::newRow("3.5") << 3.5 << qint64(4);
    QTest::newRow("12.5") << 12.5 << qint64(12);
    QTest::newRow("13.5") << 13.5 << qint64(14);
    QTest::newRow("-0.5") << -0.5 << qint64(0);
    QTest::newRow("-1.5") << -1.5 << qint64(-2);
    QTest::newRow("255.49") << 255.49 << qint64(255);
    QTest::newRow("255.5") << 255.5 << qint64(256);
    QTest::newRow("12.7") << 12.7 << qint64(13);
    // Infinities clamp to the ends of qint64 and NaN maps to 0, so every input yields an integer.
    QTest::newRow("infinity held")
        << std::numeric_limits<double>::infinity() << std::numeric_limits<qint64>::max();
    QTest::newRow("minus infinity held")
        << -std::numeric_limits<double>::infinity() << std::numeric_limits<qint64>::min();
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << qint64(0);
}

void TestNumberText::rounding()
{
    QFETCH(double, value);
    QFETCH(qint64, rounded);
    QCOMPARE(roundHalfEven(value), rounded);
}

void TestNumberText::forms_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("twoHex");
    QTest::addColumn<QString>("plainHexForm");
    QTest::addColumn<QString>("blankLed");
    QTest::addColumn<QString>("plain");
    // Columns are the two-digit hex, the unpadded hex, the blank-led decimal and the plain decimal
    // of one value; 65535 shows that the two-digit form keeps only the low byte, FF.
    QTest::newRow("0") << 0.0 << "00"
                       << "0"
                       << " 0"
                       << "0";
    QTest::newRow("5") << 5.0 << "05"
                       << "5"
                       << " 5"
                       << "5";
    QTest::newRow("10") << 10.0 << "0A"
                        << "A"
                        << " 10"
                        << "10";
    QTest::newRow("171") << 171.0 << "AB"
                         << "AB"
                         << " 171"
                         << "171";
    QTest::newRow("255") << 255.0 << "FF"
                         << "FF"
                         << " 255"
                         << "255";
    QTest::newRow("65535") << 65535.0 << "FF"
                           << "FFFF"
                           << " 65535"
                           << "65535";
    QTest::newRow("fraction") << 12.5 << "0C"
                              << "C"
                              << " 12.5"
                              << "12.5";
}

void TestNumberText::forms()
{
    QFETCH(double, value);
    QFETCH(QString, twoHex);
    QFETCH(QString, plainHexForm);
    QFETCH(QString, blankLed);
    QFETCH(QString, plain);
    // The cast truncates, so the fraction row hands 12 to the hex forms, 0C and C, while both
    // decimal forms keep 12.5.
    const auto integral = static_cast<qint64>(value);
    QCOMPARE(twoDigitHex(integral), twoHex);
    QCOMPARE(plainHex(static_cast<quint64>(integral)), plainHexForm);
    QCOMPARE(blankDecimal(value), blankLed);
    QCOMPARE(plainDecimal(value), plain);
}

void TestNumberText::dottedQuad_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address"); // empty: refused
    QTest::newRow("plain") << "192.168.1.20"
                           << "192.168.1.20";
    QTest::newRow("zeros") << "0.0.0.0"
                           << "0.0.0.0";
    QTest::newRow("top") << "255.255.255.255"
                         << "255.255.255.255";
    // Any octet with a leading zero is refused rather than read as octal; short forms, a bare
    // integer, hex, octets above 255, blanks, signs, names and IPv6 text are refused as well.
    QTest::newRow("octal-looking octet") << "127.0.7.010"
                                         << "";
    QTest::newRow("leading zero first") << "127.010.0.1"
                                        << "";
    QTest::newRow("zero padded") << "127.0.0.01"
                                 << "";
    QTest::newRow("three parts") << "1.2.3"
                                 << "";
    QTest::newRow("two parts") << "127.1"
                               << "";
    QTest::newRow("one number") << "2130706434"
                                << "";
    QTest::newRow("hex") << "0x7f.0.0.2"
                         << "";
    QTest::newRow("octet too big") << "127.0.0.256"
                                   << "";
    QTest::newRow("five parts") << "1.2.3.4.5"
                                << "";
    QTest::newRow("empty part") << "1..3.4"
                                << "";
    QTest::newRow("trailing dot") << "1.2.3.4."
                                  << "";
    QTest::newRow("blank") << " 1.2.3.4"
                           << "";
    QTest::newRow("sign") << "+1.2.3.4"
                          << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("name") << "localhost"
                          << "";
    QTest::newRow("ipv6") << "::1"
                          << "";
}

void TestNumberText::dottedQuad()
{
    QFETCH(QString, text);
    QFETCH(QString, address);
    const std::optional<QHostAddress> parsed = parseDottedQuad(text);
    QCOMPARE(parsed ? parsed->toString() : QString(), address);
}

QTEST_GUILESS_MAIN(TestNumberText)
#include "tst_number_text.moc"
