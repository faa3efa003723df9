// The table of named settings: each name's text form read from a known image, what storing a
// value changes (those bytes or bits and no others), the values each kind refuses, and the
// comparison of two images by name.
#include "image/setting_diff.h"
#include "image/setting_table.h"
#include "image/setting_values.h"

#include <QJsonValue>
#include <QMap>
#include <QSet>
#include <QTest>

using namespace quorvel;

using ByteMap = QMap<int, int>; // image byte -> value

namespace {

// A known image in which every byte of a setting is different from its neighbours, so a name
// that reads the wrong byte or bit shows it.
ConfigImage knownImage()
{
    // Each byte first gets 0x30 plus its index, so a byte no setting claims still has a value of
    // its own; byte 11 holds 0x3B and byte 127 holds 0xAF, the values the comparison rows expect.
    ConfigImage image;
    for (int i = 0; i < ConfigImage::ByteCount; ++i)
        image.setByte(i, quint8(0x30 + i));
    // These values are what knownTexts() and the setThenGet and comparison rows are worked out
    // from, so changing one means changing those rows too; the five bytes of each port differ in
    // bit pattern, so reading a neighbour's byte gives other letters.
    const int bytes[][2] = {
        {4, 0x02},  {5, 0xC4},  {6, 0x7E},  {7, 0x12},  {8, 0x34},  {9, 0x56},  // MAC
        {10, 0xAA},                                                             // option flags
        {12, 10},   {13, 1},    {14, 2},    {15, 3},                            // fixed IP
        {16, 0x53}, {17, 0xA5}, {18, 0x0F}, {19, 0xF0}, {20, 0x81},             // port A
        {21, 0x00}, {22, 0xFF}, {23, 0x3C}, {24, 0xC3}, {25, 0x01},             // port B
        {26, 0x80}, {27, 0x7F}, {28, 0xFE}, {29, 0x55}, {30, 0xAA},             // port C
        {32, 0x0F}, {33, 0x00}, {34, 0xF1},                                     // scan masks
        {35, 7},    {36, 0x34}, {37, 0x12},                                     // filter, period
        {38, 0x02}, {39, 0x00}, {40, 0x00}, {41, 0x0A}, {42, 0xBB}, {43, 0xFF}, // target MAC
        {44, 192},  {45, 168},  {46, 1},    {47, 20},                           // target IP
        {48, 0xCD}, {49, 0xAB},                                                 // target port
    };
    // Applied after the filler, so these values replace 0x30 plus the index.
    for (const auto& b : bytes)
        image.setByte(b[0], quint8(b[1]));
    return image;
}

// The byte and the bit mask a setting may change when it is stored.
QMap<int, quint8> footprint(const Setting& s)
{
    // Switches and lines own only the bits of s.bit in their byte, every other kind all of each
    // byte from firstByte to lastByte() inclusive; a byte outside that range is absent, which
    // everySettingStoresOnlyItsOwnBits reads as mask 0.
    QMap<int, quint8> bits;
    for (int i = s.firstByte; i <= s.lastByte(); ++i)
        bits[i] = (s.kind == SettingKind::Switch || s.kind == SettingKind::Line) ? s.bit : 0xFF;
    return bits;
}

// Keeps the order settingsNamed returns, since namesAndGroups compares whole lists and so checks
// the order as well.
QStringList names(const QList<const Setting*>& settings)
{
    QStringList list;
    for (const Setting* s : settings)
        list << s->name;
    return list;
}

// What each name reads in knownImage(): every byte-wide setting, and some lines.
QList<QPair<const char*, const char*>> knownTexts()
{
    // Letters run from bit 7 on the left to bit 0 on the right: port A direction 0x53 is 01010011,
    // read OIOIOOII, so a set bit is I; threshold 0x0F reads CCCCTTTT, while for pull-up and
    // schmitt a set bit is N. Numbers read low byte first: period 0x34, 0x12 is 0x1234 = 4660.
    return {
        {"mac", "02:C4:7E:12:34:56"},
        {"option-flags", "0xAA"},
        // 0xAA: bit 0 clear (fixed IP on), bit 1 set (power-up off), bit 2 clear (AutoScan on)
        {"fixed-ip.enabled", "on"},
        {"fixed-ip.address", "10.1.2.3"},
        {"power-up.enabled", "off"},
        {"port.a.direction", "OIOIOOII"},
        {"port.a.value", "10100101"},
        {"port.a.threshold", "CCCCTTTT"},
        {"port.a.pull-up", "NNNNYYYY"},
        {"port.a.schmitt", "NSSSSSSN"},
        {"port.b.direction", "OOOOOOOO"},
        {"port.b.value", "11111111"},
        {"port.b.threshold", "CCTTTTCC"},
        {"port.b.pull-up", "NNYYYYNN"},
        {"port.b.schmitt", "SSSSSSSN"},
        {"port.c.direction", "IOOOOOOO"},
        {"port.c.value", "01111111"},
        {"port.c.threshold", "TTTTTTTC"},
        {"port.c.pull-up", "YNYNYNYN"},
        {"port.c.schmitt", "NSNSNSNS"},
        {"autoscan.enabled", "on"},
        {"autoscan.mask.a", "00001111"},
        {"autoscan.mask.b", "00000000"},
        {"autoscan.mask.c", "11110001"},
        {"autoscan.period", "4660"},
        {"autoscan.filter", "7"},
        {"autoscan.target.ip", "192.168.1.20"},
        {"autoscan.target.mac", "02:00:00:0A:BB:FF"},
        {"autoscan.target.port", "43981"},
        {"port.a.line.0.direction", "I"},
        {"port.a.line.7.direction", "O"},
        {"port.c.line.7.direction", "I"},
        {"port.b.line.0.schmitt", "N"},
        {"port.b.line.1.schmitt", "S"},
        {"autoscan.mask.c.line.0", "1"},
        {"autoscan.mask.c.line.1", "0"},
    };
}

} // namespace

// Works through the table's free functions only, and every test that reads or stores an image
// starts from knownImage().
class TestSettingTable : public QObject
{
    Q_OBJECT
private slots:
    void namesAreUniqueAndLieInTheImage();
    void knownTextsNameEverySetting();
    // QtTest runs each slot that has a matching _data function once per row added there, and the
    // slot takes that row's columns with QFETCH.
    void getOfAKnownImage_data();
    void getOfAKnownImage();
    void eachLineIsItsLetterOfTheByte();
    void setThenGet_data();
    void setThenGet();
    void everySettingStoresOnlyItsOwnBits();
    void refusedValues_data();
    void refusedValues();
    void jsonTypes();
    void namesAndGroups_data();
    void namesAndGroups();
    void didYouMean_data();
    void didYouMean();
    void comparison_data();
    void comparison();
    void comparedBytesText_data();
    void comparedBytesText();
};

// Each name may appear once, since findSetting looks settings up by name, and each byte range must
// lie inside the image.
void TestSettingTable::namesAreUniqueAndLieInTheImage()
{
    QSet<QString> seen;
    int lines = 0;
    for (const Setting& s : settingTable()) {
        QVERIFY2(!seen.contains(s.name), qPrintable(s.name));
        seen.insert(s.name);
        QVERIFY(s.firstByte >= 0 && s.lastByte() < ConfigImage::ByteCount);
        // lineDetail marks the per-line settings of a byte setting; they are counted apart from
        // the rest.
        lines += s.lineDetail ? 1 : 0;
    }
    // Eight lines of each of the 15 port settings and the 3 scan masks.
    QCOMPARE(lines, 8 * 18);
    // A new setting that is not a line means raising this count and giving it a text in
    // knownTexts(), which the next test demands.
    QCOMPARE(int(seen.size()) - lines, 29);
}

void TestSettingTable::knownTextsNameEverySetting()
{
    QSet<QString> named;
    for (const auto& row : knownTexts())
        named.insert(QString::fromLatin1(row.first));
    // Every setting that is not a line must have a row in knownTexts(), so getOfAKnownImage reads
    // each of them; lines are left to eachLineIsItsLetterOfTheByte.
    for (const Setting& s : settingTable())
        QVERIFY2(s.lineDetail || named.contains(s.name), qPrintable(s.name));
}

void TestSettingTable::getOfAKnownImage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    // The setting's name also names the row in the test output.
    for (const auto& [name, text] : knownTexts())
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromUtf8(text);
}

void TestSettingTable::getOfAKnownImage()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    // A name findSetting does not know gives null; QVERIFY ends the row before the dereference.
    const Setting* s = findSetting(name);
    QVERIFY(s);
    QCOMPARE(settingText(*s, knownImage()), text);
}

// Line N of a byte setting shows the letter at position 7 - N of its byte's eight letters.
void TestSettingTable::eachLineIsItsLetterOfTheByte()
{
    const ConfigImage image = knownImage();
    for (const Setting& line : settingTable()) {
        if (!line.lineDetail)
            continue;
        // A line name splits at ".line.": port.a.line.3.direction gives group port.a and rest
        // 3.direction, so n is 3 and the leaf direction; autoscan.mask.c.line.0 gives rest 0 and
        // an empty leaf.
        const QString group = line.name.section(QStringLiteral(".line."), 0, 0);
        const QString rest = line.name.section(QStringLiteral(".line."), 1);
        const int n = rest.section(u'.', 0, 0).toInt();
        const QString leaf = rest.section(u'.', 1);
        // With no leaf the byte setting is the group itself, as autoscan.mask.c; otherwise group
        // and leaf, as port.a.direction.
        const Setting* byte = findSetting(leaf.isEmpty() ? group : group + u'.' + leaf);
        QVERIFY2(byte, qPrintable(line.name));
        QCOMPARE(settingText(line, image), settingText(*byte, image).mid(7 - n, 1));
    }
}

void TestSettingTable::setThenGet_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");  // what get gives afterwards
    QTest::addColumn<ByteMap>("bytes"); // every byte that changes, with its new value

    // Switches: a set bit is off; bits 3..7 (0xA8 of 0xAA) never change.
    QTest::newRow("fixed-ip off") << "fixed-ip.enabled"
                                  << "off"
                                  << "off" << ByteMap{{10, 0xAB}};
    // Switch words are matched without regard to case, and 0 and 1 stand for off and on.
    QTest::newRow("fixed-ip false") << "fixed-ip.enabled"
                                    << "FALSE"
                                    << "off" << ByteMap{{10, 0xAB}};
    QTest::newRow("fixed-ip 0") << "fixed-ip.enabled"
                                << "0"
                                << "off" << ByteMap{{10, 0xAB}};
    // Power-up on clears bit 1 of 0xAA, giving 0xA8.
    QTest::newRow("power-up on") << "power-up.enabled"
                                 << "on"
                                 << "on" << ByteMap{{10, 0xA8}};
    QTest::newRow("power-up true") << "power-up.enabled"
                                   << "true"
                                   << "on" << ByteMap{{10, 0xA8}};
    QTest::newRow("power-up 1") << "power-up.enabled"
                                << "1"
                                << "on" << ByteMap{{10, 0xA8}};
    // Autoscan off sets bit 2: 0xAA with 0x04 is 0xAE.
    QTest::newRow("autoscan off") << "autoscan.enabled"
                                  << "Off"
                                  << "off" << ByteMap{{10, 0xAE}};
    // Storing the value a switch already has changes no byte, so the empty map means every byte
    // keeps its knownImage() value.
    QTest::newRow("autoscan on, as it is") << "autoscan.enabled"
                                           << "on"
                                           << "on" << ByteMap{};

    // The first octet goes to the lowest byte, 172 at byte 12 through 255 at byte 15.
    QTest::newRow("fixed-ip.address")
        << "fixed-ip.address"
        << "172.16.0.255"
        << "172.16.0.255" << ByteMap{{12, 172}, {13, 16}, {14, 0}, {15, 255}};
    // The same order for the target address at bytes 44 to 47; all four differ from 192.168.1.20.
    QTest::newRow("target ip") << "autoscan.target.ip"
                               << "10.0.0.1"
                               << "10.0.0.1" << ByteMap{{44, 10}, {45, 0}, {46, 0}, {47, 1}};

    // A byte of letters: letters (either case), hex, binary or decimal.
    QTest::newRow("letters") << "port.b.direction"
                             << "OIOIOOII"
                             << "OIOIOOII" << ByteMap{{21, 0x53}};
    // Letters read back in upper case; port B direction was 0x00, so byte 21 becomes 0x53.
    QTest::newRow("lower-case letters") << "port.b.direction"
                                        << "oioiooii"
                                        << "OIOIOOII" << ByteMap{{21, 0x53}};
    // 0x53, 0b01010011 and 83 are one value, so these three rows and the letters rows store the
    // same byte.
    QTest::newRow("hex") << "port.b.direction"
                         << "0x53"
                         << "OIOIOOII" << ByteMap{{21, 0x53}};
    QTest::newRow("binary") << "port.b.direction"
                            << "0b01010011"
                            << "OIOIOOII" << ByteMap{{21, 0x53}};
    QTest::newRow("decimal") << "port.b.direction"
                             << "83"
                             << "OIOIOOII" << ByteMap{{21, 0x53}};
    // A value byte uses digits, 1 for a set bit; byte 17 goes from 0xA5 to 0x01.
    QTest::newRow("value letters") << "port.a.value"
                                   << "00000001"
                                   << "00000001" << ByteMap{{17, 0x01}};
    // Mixed case is taken too; CCCCTTTT is 0x0F, replacing 0xFE at byte 28.
    QTest::newRow("threshold") << "port.c.threshold"
                               << "ccccttTT"
                               << "CCCCTTTT" << ByteMap{{28, 0x0F}};
    // For pull-up N is the set bit, so YYYYYYYN is 0x01, not 0xFE.
    QTest::newRow("pull-up") << "port.a.pull-up"
                             << "YYYYYYYN"
                             << "YYYYYYYN" << ByteMap{{19, 0x01}};
    // A number stores the raw byte, so 0xFF reads back as eight N.
    QTest::newRow("schmitt") << "port.c.schmitt"
                             << "0xFF"
                             << "NNNNNNNN" << ByteMap{{30, 0xFF}};
    // Fewer than eight binary digits are taken: 0b1 is 0x01.
    QTest::newRow("mask b") << "autoscan.mask.b"
                            << "0b1"
                            << "00000001" << ByteMap{{33, 0x01}};

    // One line: its letter or a word; the other seven bits stay.
    QTest::newRow("line letter") << "port.a.line.2.direction"
                                 << "I"
                                 << "I" << ByteMap{{16, 0x57}};
    // Clearing bit 0 of 0x53 gives 0x52; the row above sets bit 2 instead, 0x53 with 0x04 being
    // 0x57.
    QTest::newRow("line word") << "port.a.line.0.direction"
                               << "output"
                               << "O" << ByteMap{{16, 0x52}};
    // OUT in capitals acts as output does.
    QTest::newRow("line short word") << "port.a.line.0.direction"
                                     << "OUT"
                                     << "O" << ByteMap{{16, 0x52}};
    // Y clears the line's bit: bit 0 of port C pull-up 0x55 gives 0x54.
    QTest::newRow("pull-up line on") << "port.c.line.0.pull-up"
                                     << "on"
                                     << "Y" << ByteMap{{29, 0x54}};
    // N sets it: bit 1 of 0x55 gives 0x57.
    QTest::newRow("pull-up line N") << "port.c.line.1.pull-up"
                                    << "n"
                                    << "N" << ByteMap{{29, 0x57}};
    // S clears bit 7 of port A schmitt 0x81, leaving 0x01.
    QTest::newRow("schmitt line on") << "port.a.line.7.schmitt"
                                     << "schmitt"
                                     << "S" << ByteMap{{20, 0x01}};
    // T sets bit 7 of port B threshold 0x3C, giving 0xBC.
    QTest::newRow("threshold line") << "port.b.line.7.threshold"
                                    << "ttl"
                                    << "T" << ByteMap{{23, 0xBC}};
    // low clears bit 3 of 0xFF, giving 0xF7, read back as the digit 0.
    QTest::newRow("value line") << "port.b.line.3.value"
                                << "low"
                                << "0" << ByteMap{{22, 0xF7}};
    // on sets bit 6 of the empty mask b, giving 0x40.
    QTest::newRow("mask line") << "autoscan.mask.b.line.6"
                               << "on"
                               << "1" << ByteMap{{33, 0x40}};

    // Numbers lie low byte first.
    QTest::newRow("period") << "autoscan.period"
                            << "250"
                            << "250" << ByteMap{{36, 250}, {37, 0}};
    // 0x0102 is 258: low byte 2 at 36, high byte 1 at 37.
    QTest::newRow("period hex") << "autoscan.period"
                                << "0x0102"
                                << "258" << ByteMap{{36, 2}, {37, 1}};
    // 65535 is the largest period; 65536 is refused below as out of range.
    QTest::newRow("period max") << "autoscan.period"
                                << "65535"
                                << "65535" << ByteMap{{36, 255}, {37, 255}};
    // The filter is one byte, so 255 is its top.
    QTest::newRow("filter") << "autoscan.filter"
                            << "255"
                            << "255" << ByteMap{{35, 255}};
    QTest::newRow("filter 0") << "autoscan.filter"
                              << "0"
                              << "0" << ByteMap{{35, 0}};
    // 2424 is 0x0978: 0x78 at byte 48, 0x09 at byte 49.
    QTest::newRow("target port") << "autoscan.target.port"
                                 << "2424"
                                 << "2424" << ByteMap{{48, 0x78}, {49, 0x09}};

    // Hex digits in either case; the read-back is upper case with colons, first octet at byte 38.
    QTest::newRow("target mac") << "autoscan.target.mac"
                                << "0a:1b:2c:3d:4e:5f"
                                << "0A:1B:2C:3D:4E:5F"
                                << ByteMap{{38, 0x0A}, {39, 0x1B}, {40, 0x2C},
                                           {41, 0x3D}, {42, 0x4E}, {43, 0x5F}};
    // Hyphens work as separators too; only byte 43 changes, 0xFF to 0xFE, as the other five
    // already match.
    QTest::newRow("target mac, hyphens") << "autoscan.target.mac"
                                         << "02-00-00-0A-BB-FE"
                                         << "02:00:00:0A:BB:FE" << ByteMap{{43, 0xFE}};
}

// storeSettingText gives an empty string when it stores the value, otherwise the problem text.
void TestSettingTable::setThenGet()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QString, text);
    QFETCH(ByteMap, bytes);
    const Setting* s = findSetting(name);
    QVERIFY(s);
    // before keeps the unchanged image, so each byte missing from the map is compared with its old
    // value.
    const ConfigImage before = knownImage();
    ConfigImage image = before;
    QCOMPARE(storeSettingText(*s, value, image), QString());
    QCOMPARE(settingText(*s, image), text);
    // Every byte of the image is checked, so a store that touches a byte the map does not list
    // fails here.
    for (int i = 0; i < ConfigImage::ByteCount; ++i)
        QCOMPARE(int(image.byte(i)), bytes.value(i, before.byte(i)));
}

// Storing any value (here: what another image holds) changes the setting's own bits and
// nothing else, and reads back as stored; read-only settings take nothing.
void TestSettingTable::everySettingStoresOnlyItsOwnBits()
{
    // other is the known image with every bit flipped, so each setting's text in it differs from
    // its text in the known image and each store has something to change.
    ConfigImage other;
    for (int i = 0; i < ConfigImage::ByteCount; ++i)
        other.setByte(i, quint8(~knownImage().byte(i)));
    for (const Setting& s : settingTable()) {
        ConfigImage image = knownImage();
        // One image's text is stored into another, so each text that settingText can produce must
        // be a value storeSettingText takes.
        const QString problem = storeSettingText(s, settingText(s, other), image);
        // Read-only settings must refuse with a problem text and leave the whole image untouched.
        if (s.readOnly) {
            QVERIFY2(!problem.isEmpty(), qPrintable(s.name));
            QVERIFY(image == knownImage());
            continue;
        }
        QVERIFY2(problem.isEmpty(), qPrintable(s.name + ": " + problem));
        QCOMPARE(settingText(s, image), settingText(s, other));
        const QMap<int, quint8> mine = footprint(s);
        for (int i = 0; i < ConfigImage::ByteCount; ++i) {
            // XOR marks each bit the store changed; any such bit outside the footprint fails the
            // row, while bits inside it need not all change.
            const quint8 changed = quint8(image.byte(i) ^ knownImage().byte(i));
            QVERIFY2((changed & ~mine.value(i, 0)) == 0,
                     qPrintable(QStringLiteral("%1 changed byte %2").arg(s.name).arg(i)));
        }
    }
}

void TestSettingTable::refusedValues_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("problem");
    // The three problem texts are compared exactly, so their wording in storeSettingText and here
    // must agree.
    const QString range = QStringLiteral("is out of range");
    const QString form = QStringLiteral("is not a value it takes");
    const QString readOnly = QStringLiteral("cannot be set: the setting is read-only");

    QTest::newRow("switch: yes") << "autoscan.enabled"
                                 << "yes" << form;
    QTest::newRow("switch: 2") << "autoscan.enabled"
                               << "2" << form;
    QTest::newRow("switch: empty") << "fixed-ip.enabled"
                                   << "" << form;
    // Nothing is trimmed: a trailing blank makes on a refused form.
    QTest::newRow("switch: blank after") << "power-up.enabled"
                                         << "on " << form;
    QTest::newRow("letters: seven") << "port.a.direction"
                                    << "OIOIOOI" << form;
    // Each letter byte has its own letters; pull-up's Y and N are refused for a direction.
    QTest::newRow("letters: another setting's") << "port.a.direction"
                                                << "YYYYNNNN" << form;
    // Above 255 is a range problem, while a malformed number such as -1 or 0x alone is a form
    // problem.
    QTest::newRow("byte: 256") << "port.a.direction"
                               << "256" << range;
    QTest::newRow("byte: 0x100") << "port.a.value"
                                 << "0x100" << range;
    QTest::newRow("byte: nine binary ones") << "autoscan.mask.a"
                                            << "0b111111111" << range;
    QTest::newRow("byte: negative") << "autoscan.mask.a"
                                    << "-1" << form;
    QTest::newRow("byte: 0x alone") << "autoscan.mask.a"
                                    << "0x" << form;
    QTest::newRow("byte: binary digit 2") << "autoscan.mask.a"
                                          << "0b102" << form;
    QTest::newRow("line: another letter") << "port.a.line.0.direction"
                                          << "Y" << form;
    // A direction line takes its letters or words; a digit is refused.
    QTest::newRow("line: a digit") << "port.a.line.0.direction"
                                   << "1" << form;
    // input is a direction word, so a threshold line refuses it.
    QTest::newRow("line: word of another") << "port.a.line.0.threshold"
                                           << "input" << form;
    QTest::newRow("number: 65536") << "autoscan.period"
                                   << "65536" << range;
    QTest::newRow("number: filter 256") << "autoscan.filter"
                                        << "256" << range;
    // Twenty digits, beyond 64 bits, are still reported as out of range rather than as a bad form.
    QTest::newRow("number: huge") << "autoscan.target.port"
                                  << "99999999999999999999" << range;
    QTest::newRow("number: negative") << "autoscan.period"
                                      << "-5" << form;
    QTest::newRow("number: unit") << "autoscan.period"
                                  << "250ms" << form;
    QTest::newRow("number: fraction") << "autoscan.period"
                                      << "2.5" << form;
    // Binary is taken by byte settings but refused by a number setting such as the period.
    QTest::newRow("number: binary") << "autoscan.period"
                                    << "0b11" << form;
    // Only the digits 0 to 9 count; digits of other scripts are refused as a form problem.
    QTest::newRow("number: other digits")
        << "autoscan.period" << QString::fromUtf8("２５０") << form;
    QTest::newRow("byte: other digits") << "port.a.value" << QString::fromUtf8("٣") << form;
    QTest::newRow("address: three octets") << "fixed-ip.address"
                                           << "10.1.2" << form;
    // An octet with a leading zero is refused.
    QTest::newRow("address: leading zero") << "fixed-ip.address"
                                           << "10.1.2.03" << form;
    // An octet above 255 is a form problem here, unlike the range problem of an over-large byte or
    // number.
    QTest::newRow("address: 256") << "autoscan.target.ip"
                                  << "10.1.2.256" << form;
    QTest::newRow("mac: five octets") << "autoscan.target.mac"
                                      << "02:00:00:00:00" << form;
    QTest::newRow("mac: not hex") << "autoscan.target.mac"
                                  << "02:00:00:00:00:0G" << form;
    // A MAC keeps one separator throughout.
    QTest::newRow("mac: mixed separators") << "autoscan.target.mac"
                                           << "02:00-00:00:00:01" << form;
    // Each octet needs exactly two hex digits, so 2 and 001 are both refused.
    QTest::newRow("mac: one digit") << "autoscan.target.mac"
                                    << "2:00:00:00:00:001" << form;
    QTest::newRow("read-only mac") << "mac"
                                   << "02:00:00:00:00:01" << readOnly;
    // option-flags is read-only as a whole, though the switches store its bits 0 to 2.
    QTest::newRow("read-only option flags") << "option-flags"
                                            << "0xF8" << readOnly;
}

void TestSettingTable::refusedValues()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QString, problem);
    const Setting* s = findSetting(name);
    QVERIFY(s);
    ConfigImage image = knownImage();
    QCOMPARE(storeSettingText(*s, value, image), problem);
    // A refused value leaves the image exactly as it was.
    QVERIFY(image == knownImage());
    // Each of these settings, read-only ones included, still has at least one accepted form to
    // name.
    QVERIFY(!acceptedForms(*s).isEmpty());
}

// Switches give JSON booleans, numbers JSON numbers and letter bytes their letters as a string;
// findSetting is dereferenced unchecked, so these names must exist.
void TestSettingTable::jsonTypes()
{
    const ConfigImage image = knownImage();
    QCOMPARE(settingJson(*findSetting(QStringLiteral("autoscan.enabled")), image),
             QJsonValue(true));
    QCOMPARE(settingJson(*findSetting(QStringLiteral("power-up.enabled")), image),
             QJsonValue(false));
    QCOMPARE(settingJson(*findSetting(QStringLiteral("autoscan.period")), image), QJsonValue(4660));
    QCOMPARE(settingJson(*findSetting(QStringLiteral("port.a.direction")), image),
             QJsonValue(QStringLiteral("OIOIOOII")));
}

// A whole name gives that setting, a prefix ending at a dot gives its group in the order shown,
// and anything else gives an empty list.
void TestSettingTable::namesAndGroups_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("settings");
    QTest::newRow("one name") << "autoscan.period" << QStringList{"autoscan.period"};
    QTest::newRow("one line") << "port.b.line.4.value" << QStringList{"port.b.line.4.value"};
    // A port's group holds its five byte settings only, none of its line settings.
    QTest::newRow("a port") << "port.c"
                            << QStringList{"port.c.direction", "port.c.value", "port.c.threshold",
                                           "port.c.pull-up", "port.c.schmitt"};
    QTest::newRow("fixed-ip") << "fixed-ip" << QStringList{"fixed-ip.enabled", "fixed-ip.address"};
    QTest::newRow("autoscan targets")
        << "autoscan.target"
        << QStringList{"autoscan.target.ip", "autoscan.target.mac", "autoscan.target.port"};
    // Naming down to a line number gives that line's five settings.
    QTest::newRow("a line's settings")
        << "port.a.line.3"
        << QStringList{"port.a.line.3.direction", "port.a.line.3.value", "port.a.line.3.threshold",
                       "port.a.line.3.pull-up", "port.a.line.3.schmitt"};
    QTest::newRow("a mask's lines")
        << "autoscan.mask.a.line"
        << QStringList{"autoscan.mask.a.line.0", "autoscan.mask.a.line.1", "autoscan.mask.a.line.2",
                       "autoscan.mask.a.line.3", "autoscan.mask.a.line.4", "autoscan.mask.a.line.5",
                       "autoscan.mask.a.line.6", "autoscan.mask.a.line.7"};
    // A prefix must end where a name part ends: auto is not autoscan, and a trailing dot matches
    // nothing.
    QTest::newRow("part of a word") << "auto" << QStringList{};
    QTest::newRow("trailing dot") << "autoscan." << QStringList{};
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("unknown") << "port.d" << QStringList{};
}

void TestSettingTable::namesAndGroups()
{
    QFETCH(QString, name);
    QFETCH(QStringList, settings);
    QCOMPARE(names(settingsNamed(name)), settings);
}

// nearestSettingName gives one close name, or an empty string when none is close or when only a
// leaf shared by several settings fits.
void TestSettingTable::didYouMean_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("meant");
    QTest::newRow("a letter left out") << "autoscan.perod"
                                       << "autoscan.period";
    QTest::newRow("two letters swapped") << "fixed-ip.enalbed"
                                         << "fixed-ip.enabled";
    QTest::newRow("upper case") << "AUTOSCAN.FILTER"
                                << "autoscan.filter";
    // A leaf that belongs to one setting only is enough to name it.
    QTest::newRow("no group") << "period"
                              << "autoscan.period";
    QTest::newRow("underscore") << "port.a.pull_up"
                                << "port.a.pull-up";
    QTest::newRow("nothing close") << "brightness"
                                   << "";
    // direction is a leaf of every port, so no single name is offered.
    QTest::newRow("a leaf of many") << "direction"
                                    << "";
}

void TestSettingTable::didYouMean()
{
    QFETCH(QString, name);
    QFETCH(QString, meant);
    QCOMPARE(nearestSettingName(name), meant);
}

void TestSettingTable::comparison_data()
{
    QTest::addColumn<ByteMap>("changes"); // bytes of B that differ from A
    QTest::addColumn<int>("bytes");       // 0: a file's, 1: two modules', 2: a settings write's
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("equal") << ByteMap{} << 0 << QStringList{};
    QTest::newRow("one number") << ByteMap{{36, 250}, {37, 0}} << 0
                                << QStringList{"autoscan.period: 4660 → 250"};
    // Lines follow the setting table, not the bytes: port.b.direction at byte 21 comes before
    // autoscan.enabled at byte 10, and byte 47 turns .20 into .21.
    QTest::newRow("three settings in table order")
        << ByteMap{{10, 0xAE}, {21, 0x53}, {47, 21}} << 0
        << QStringList{"port.b.direction: OOOOOOOO → OIOIOOII", "autoscan.enabled: on → off",
                       "autoscan.target.ip: 192.168.1.20 → 192.168.1.21"};
    // A line is told by its byte's setting, never twice.
    QTest::newRow("one line") << ByteMap{{16, 0x52}} << 0
                              << QStringList{"port.a.direction: OIOIOOII → OIOIOOIO"};
    // The option flags are listed only for the bits no switch tells.
    QTest::newRow("a switch, not the flags")
        << ByteMap{{10, 0xAB}} << 0 << QStringList{"fixed-ip.enabled: on → off"};
    // 0x2A differs from 0xAA in bit 7 alone, which no switch covers, so the whole flag byte is
    // told.
    QTest::newRow("flag bits 3 to 7")
        << ByteMap{{10, 0x2A}} << 0 << QStringList{"option-flags: 0xAA → 0x2A"};
    // Bytes no setting holds are told as their words.
    QTest::newRow("byte 11") << ByteMap{{11, 0x00}} << 0 << QStringList{"word 5: 0x3BAA → 0x00AA"};
    // Word n is bytes 2n and 2n+1, low byte first: word 15 is 0x4F at byte 31 over 0xAA at byte
    // 30, word 40 is bytes 80 and 81.
    QTest::newRow("byte 31 and word 40")
        << ByteMap{{31, 0x00}, {81, 0x01}} << 0
        << QStringList{"word 15: 0x4FAA → 0x00AA", "word 40: 0x8180 → 0x0180"};
    // A file holds no MAC and no controller bytes, and a write sends neither 126 nor 127.
    QTest::newRow("MAC and controller bytes, file")
        << ByteMap{{0, 0}, {9, 0}} << 0 << QStringList{};
    // Two modules' comparison covers bytes 0 to 3, so byte 0 shows in word 0, 0x3130 to 0x3100,
    // while MAC byte 9 stays out.
    QTest::newRow("MAC and controller bytes, modules")
        << ByteMap{{0, 0}, {9, 0}} << 1 << QStringList{"word 0: 0x3130 → 0x3100"};
    // A file's comparison reaches byte 127: word 63 is 0xAF over 0xAE.
    QTest::newRow("word 63, file")
        << ByteMap{{127, 0}} << 0 << QStringList{"word 63: 0xAFAE → 0x00AE"};
    // A settings write stops at byte 125, so a change to byte 127 is no difference.
    QTest::newRow("word 63, settings write") << ByteMap{{127, 0}} << 2 << QStringList{};
}

void TestSettingTable::comparison()
{
    QFETCH(ByteMap, changes);
    QFETCH(int, bytes);
    QFETCH(QStringList, lines);
    const ConfigImage a = knownImage();
    ConfigImage b = a;
    // Only the listed bytes of b change.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        b.setByte(it.key(), quint8(it.value()));
    // The order must match the bytes column and the same array in comparedBytesText.
    const ImageBytes compared[] = {compared_bytes::configFile(), compared_bytes::twoModules(),
                                   compared_bytes::settingsWrite()};
    const ImageComparison result = compareImages(a, b, compared[bytes]);
    // differenceLines ends each line with a newline and gives an empty string when nothing
    // differs.
    QCOMPARE(differenceLines(result), lines.isEmpty() ? QString() : lines.join(u'\n') + u'\n');
    QCOMPARE(result.equal(), lines.isEmpty());
    // The other way round, the same names with the values swapped.
    const ImageComparison back = compareImages(b, a, compared[bytes]);
    // For the reverse only the counts of setting and word differences are checked, not their
    // texts.
    QCOMPARE(back.settings.size(), result.settings.size());
    QCOMPARE(back.words.size(), result.words.size());
}

void TestSettingTable::comparedBytesText_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("file") << 0 << "image bytes 10 to 127";
    // Two modules' comparison adds bytes 0 to 3 to the file's; a write leaves out bytes 126 and
    // 127.
    QTest::newRow("modules") << 1 << "image bytes 0 to 3 and 10 to 127";
    QTest::newRow("write") << 2 << "image bytes 10 to 125";
}

void TestSettingTable::comparedBytesText()
{
    QFETCH(int, bytes);
    QFETCH(QString, text);
    const ImageBytes compared[] = {compared_bytes::configFile(), compared_bytes::twoModules(),
                                   compared_bytes::settingsWrite()};
    // quorvel:: is needed because the slot of the same name would otherwise hide the free
    // function.
    QCOMPARE(quorvel::comparedBytesText(compared[bytes]), text);
}

// QTEST_GUILESS_MAIN runs the tests without a GUI application, and the moc include supplies the
// Q_OBJECT code for a class declared in this file.
QTEST_GUILESS_MAIN(TestSettingTable)
#include "tst_setting_table.moc"
