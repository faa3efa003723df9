/*
 * Qt Test cases for the settings file: saving a ConfigImage as 118 text lines, loading such a file
 * back into image bytes 10 to 127, and turning an image into decoded settings, JSON and a text
 * summary. Each test gets a fresh temporary folder from init(), and path() names files inside it.
 * The helpers in the anonymous namespace build images with known bytes and read or write raw file
 * bytes directly, so files are compared byte for byte. Load tests start from sentinelImage() and
 * check that a refused file leaves every byte as it was. Tests that need Unix calls (named pipes,
 * symbolic links, device nodes, folder permissions, file size limits) skip elsewhere.
 */
#include "config_file/config_file_reader.h"
#include "config_file/config_file_writer.h"
#include "config_file/config_items.h"
#include "config_file/config_settings.h"
#include "config_file/config_settings_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

using namespace quorvel;

namespace {

// Number of items a settings file holds, one per image byte from 10 on: item 1 lands in byte 10
// and item 118 in byte 127, as ignoresEverythingAfterItem118 checks.
const int FileLines = 118;

// Every byte differs from its neighbours and from what the test files load.
ConfigImage sentinelImage()
{
    ConfigImage image;
    // Byte i holds 200 - i, so byte 0 is 200, byte 10 is 190 and byte 127 is 73; no two bytes are
    // equal, and none is 255, the value of a fresh image.
    for (int i = 0; i < ConfigImage::ByteCount; ++i)
        image.setByte(i, static_cast<quint8>(200 - i));
    return image;
}

// One-, two- and three-digit values, 0 and 255 among them, and bytes 0..9 that must not be
// saved.
ConfigImage variedImage()
{
    ConfigImage image;
    // Fills every byte first, bytes 0..9 included, so a writer that saved them would shift every
    // line. Byte 15, for example, gets (15 * 37 + 11) % 256 = 566 % 256 = 54.
    for (int i = 0; i < ConfigImage::ByteCount; ++i)
        image.setByte(i, static_cast<quint8>((i * 37 + 11) % 256));
    // Bytes 10..14 are the first five lines of the file, and savesVariedImageLineByLine spells
    // them out.
    image.setByte(10, 0);
    image.setByte(11, 7);
    image.setByte(12, 42);
    image.setByte(13, 255);
    image.setByte(14, 100);
    return image;
}

// Each copy, the last one included, ends in CR LF, so repeatedLine(" 1", 2) gives " 1\r\n 1\r\n".
QByteArray repeatedLine(const QByteArray& line, int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += line + "\r\n";
    return out;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as this marker instead of as empty bytes, so it never
    // matches an expected empty or short content by accident.
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // WriteOnly truncates an existing file; the result is true only when the open succeeds and
    // every byte is written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Each private slot is run by QTest as one test, with init() before it; a slot ending in _data
// supplies the rows that the slot of the same name fetches with QFETCH.
class TestConfigFile : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void savesFreshImageAs255Lines();
    void savesVariedImageLineByLine();
    void savesUnderExactName_data();
    void savesUnderExactName();
    void saveReplacesLongerFileWhole();
    void roundTripIsIdentical();

    void readsItems_data();
    void readsItems();
    void ignoresEverythingAfterItem118_data();
    void ignoresEverythingAfterItem118();

    void refusesMalformedFile_data();
    void refusesMalformedFile();
    void messageQuotesNameAndItemAsTheyAre();
    void refusesFolderAndMissingFile();
    void refusesFifoWithoutBlocking();
    void opensGoodFileWhateverFollows_data();
    void opensGoodFileWhateverFollows();
    void refusesItemsNotCompleteWithinReadLimit_data();
    void refusesItemsNotCompleteWithinReadLimit();

    void saveIntoReadOnlyFolderFails();
    void saveOntoFolderFails();
    void saveIntoMissingFolderFails();
    void failedWriteLeavesEarlierFile();
    void saveReplacesOnlyARegularFile_data();
    void saveReplacesOnlyARegularFile();

    void decodesSettings();
    void jsonHoldsBytesAndSettings();
    void summaryShowsEditorLetters();

private:
    // Joins name to the current test's temporary folder; the file itself is not created.
    QString path(const QString& name) const { return m_dir->filePath(name); }
    // Replaced before every test, so each test starts in an empty folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestConfigFile::init()
{
    // Assigning the new folder destroys the previous test's QTemporaryDir, which removes that
    // folder with everything in it.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestConfigFile::savesFreshImageAs255Lines()
{
    const QString file = path("fresh.cfg");
    // A default-constructed image holds 255 in every byte, as the expected file below shows.
    const ConfigFileResult result = saveConfigFile(file, ConfigImage());
    QVERIFY2(result.ok, qPrintable(result.error));
    const QByteArray bytes = readAll(file);
    // Each line is a blank, the decimal value and CR LF, with no header and no text after the last
    // line.
    QCOMPARE(bytes, QByteArray(" 255\r\n").repeated(FileLines));
    // 118 lines of 6 bytes each: 118 * 6 = 708.
    QCOMPARE(bytes.size(), 708);
}

void TestConfigFile::savesVariedImageLineByLine()
{
    const ConfigImage image = variedImage();
    // Bytes 10..14 of variedImage(), each written with the same leading blank; bytes 0..9 do not
    // appear at all.
    QByteArray expected = " 0\r\n 7\r\n 42\r\n 255\r\n 100\r\n";
    for (int i = 15; i < ConfigImage::ByteCount; ++i)
        expected += QByteArray(" ") + QByteArray::number((i * 37 + 11) % 256) + "\r\n";
    const QString file = path("varied.cfg");
    QVERIFY(saveConfigFile(file, image).ok);
    QCOMPARE(readAll(file), expected);
    // configFileBytes() must give exactly what saveConfigFile() writes, so other tests use it to
    // build expected files.
    QCOMPARE(configFileBytes(image), expected);
}

void TestConfigFile::savesUnderExactName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("no extension") << "settings";
    QTest::newRow("other extension") << "settings.txt";
    QTest::newRow("blank in name") << "my settings.cfg";
}

void TestConfigFile::savesUnderExactName()
{
    QFETCH(QString, name);
    QVERIFY(saveConfigFile(path(name), ConfigImage()).ok);
    // The folder must hold exactly the one name given: no extension added, no name changed at the
    // blank, and no second or temporary file left over.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{name});
}

void TestConfigFile::saveReplacesLongerFileWhole()
{
    const QString file = path("old.cfg");
    // 5000 bytes is far more than the 118 short lines a save writes, so a writer that overwrote in
    // place without truncating would leave x's after the last line.
    QVERIFY(writeAll(file, QByteArray(5000, 'x')));
    QVERIFY(saveConfigFile(file, variedImage()).ok);
    QCOMPARE(readAll(file), configFileBytes(variedImage()));
}

void TestConfigFile::roundTripIsIdentical()
{
    const ConfigImage original = variedImage();
    const QString first = path("first.cfg");
    const QString second = path("second.cfg");
    QVERIFY(saveConfigFile(first, original).ok);

    // Starting from the sentinel instead of a fresh image shows which bytes the load really wrote.
    ConfigImage loaded = sentinelImage();
    const ConfigFileResult result = loadConfigFile(first, loaded);
    QVERIFY2(result.ok, qPrintable(result.error));
    for (int i = 0; i < 10; ++i)
        QCOMPARE(loaded.byte(i), sentinelImage().byte(i)); // never loaded from a file
    for (int i = 10; i < ConfigImage::ByteCount; ++i)
        QCOMPARE(loaded.byte(i), original.byte(i));

    // Saving what was loaded must reproduce the first file byte for byte, so reading and writing
    // agree on every value.
    QVERIFY(saveConfigFile(second, loaded).ok);
    QCOMPARE(readAll(second), readAll(first));
}

void TestConfigFile::readsItems_data()
{
    // Each row gives the start of a file and the byte values its first items must load as; the
    // rows pin down the reader's rules. Leading blanks and tabs are skipped, &H and &O take hex
    // and octal, and a number ends at the first character that cannot continue it, with no number
    // at all reading 0. Fractions round half to even, so any value from -0.5 to 255.49 is
    // accepted. Commas and line ends both separate items, and an empty item reads 0.
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QList<int>>("values");

    QTest::newRow("blank-led") << QByteArray(" 7\r\n") << QList<int>{7};
    QTest::newRow("bare") << QByteArray("7\r\n") << QList<int>{7};
    QTest::newRow("two blanks") << QByteArray("  7\r\n") << QList<int>{7};
    QTest::newRow("tab") << QByteArray("\t7\r\n") << QList<int>{7};
    QTest::newRow("hex") << QByteArray("&HFF\r\n") << QList<int>{255};
    QTest::newRow("octal") << QByteArray("&O17\r\n") << QList<int>{15};
    QTest::newRow("numeric prefix") << QByteArray("12abc\r\n") << QList<int>{12};
    QTest::newRow("no number") << QByteArray("abc\r\n") << QList<int>{0};
    QTest::newRow("half to even down") << QByteArray("2.5\r\n") << QList<int>{2};
    QTest::newRow("half to even up") << QByteArray("3.5\r\n") << QList<int>{4};
    QTest::newRow("lowest accepted") << QByteArray("-0.5\r\n") << QList<int>{0};
    QTest::newRow("highest accepted") << QByteArray("255.49\r\n") << QList<int>{255};
    QTest::newRow("exponent") << QByteArray("1e2\r\n") << QList<int>{100};
    QTest::newRow("blanks inside a number") << QByteArray(" 1 2\r\n") << QList<int>{12};
    QTest::newRow("quoted") << QByteArray("\"9\"\r\n") << QList<int>{9};
    // After the closing quote the text up to the next comma is skipped, so the line gives 9 and
    // then 8, not 999.
    QTest::newRow("quoted, text to separator passed over")
        << QByteArray("\"9\"99,8\r\n") << QList<int>{9, 8};
    QTest::newRow("quoted comma stays inside") << QByteArray("\"1,2\",3\r\n") << QList<int>{1, 3};
    // An empty line still counts as one item of value 0, which shifts every later item by one
    // byte.
    QTest::newRow("blank line is an item") << QByteArray("5\r\n\r\n6\r\n") << QList<int>{5, 0, 6};
    QTest::newRow("blanks-only line is an item")
        << QByteArray("5\r\n   \r\n6\r\n") << QList<int>{5, 0, 6};
    QTest::newRow("two items on a line") << QByteArray("1,2\r\n") << QList<int>{1, 2};
    QTest::newRow("nothing between commas") << QByteArray("1,,2\r\n") << QList<int>{1, 0, 2};
    QTest::newRow("lone LF line ends") << QByteArray("3\n4\n") << QList<int>{3, 4};
    QTest::newRow("lone CR line ends") << QByteArray("3\r4\r") << QList<int>{3, 4};
    // LF followed by CR is not taken as one line end, so it leaves an empty item between 3 and 4.
    QTest::newRow("LF CR is two line ends") << QByteArray("3\n\r4\r\n") << QList<int>{3, 0, 4};
    // A UTF-8 byte order mark before the first item is skipped rather than read as part of it.
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF 7\r\n") << QList<int>{7};
}

// The head's items land in bytes 10, 11, ...; a run of " 1" lines fills up the rest, so the
// byte after the head's last item shows that its separator was consumed exactly once.
void TestConfigFile::readsItems()
{
    QFETCH(QByteArray, head);
    QFETCH(QList<int>, values);
    // The 118 " 1" lines after the head make sure the file always has enough items, however many
    // the head supplies.
    const QByteArray text = head + repeatedLine(" 1", FileLines);

    const ConfigItemsResult items = parseConfigItems(text);
    QVERIFY(items.ok());
    for (int i = 0; i < values.size(); ++i)
        QCOMPARE(int(items.bytes[size_t(i)]), values.at(i));
    // For the "blank line is an item" row, values has three entries, so items.bytes[3] must be the
    // first 1 from the filler; an extra or missing separator would move a 0 or a 6 there.
    QCOMPARE(int(items.bytes[size_t(values.size())]), 1);

    const QString file = path("items.cfg");
    QVERIFY(writeAll(file, text));
    // The same text also goes through loadConfigFile(), which places item i in image byte 10 + i.
    ConfigImage image = sentinelImage();
    QVERIFY(loadConfigFile(file, image).ok);
    for (int i = 0; i < values.size(); ++i)
        QCOMPARE(int(image.byte(10 + i)), values.at(i));
}

void TestConfigFile::ignoresEverythingAfterItem118_data()
{
    QTest::addColumn<QByteArray>("tail");
    QTest::newRow("line 119 out of range") << QByteArray("999\r\n");
    QTest::newRow("many more lines") << repeatedLine(" 300", 500);
    QTest::newRow("binary after the last item") << QByteArray("\x00\x01\xff\x1a", 4);
    // An empty tail leaves the file ending in " 4" with no line end, so the last item must still
    // be taken without one.
    QTest::newRow("no line end on the last item") << QByteArray();
}

void TestConfigFile::ignoresEverythingAfterItem118()
{
    QFETCH(QByteArray, tail);
    // 117 lines of " 3" and then " 4", which is item 118 and must land in byte 127.
    QByteArray text = repeatedLine(" 3", FileLines - 1) + " 4";
    if (!tail.isEmpty())
        text += "\r\n" + tail;
    const QString file = path("long.cfg");
    QVERIFY(writeAll(file, text));
    ConfigImage image = sentinelImage();
    const ConfigFileResult result = loadConfigFile(file, image);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(image.byte(126), quint8(3));
    QCOMPARE(image.byte(127), quint8(4));
}

void TestConfigFile::refusesMalformedFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("says");

    const QByteArray good = " 1\r\n";
    // Builds a file of 118 " 1" lines with line number line replaced by content; withLine(5,
    // "256") gives 4 good lines, "256" and 113 good lines.
    auto withLine = [&](int line, const QByteArray& content) {
        return good.repeated(line - 1) + content + "\r\n" + good.repeated(FileLines - line);
    };

    // Each row gives the line the error must name (0 when there is no line) and a piece of text
    // the message must contain.
    QTest::newRow("empty") << QByteArray() << 0 << "is empty";
    QTest::newRow("117 lines") << good.repeated(117) << 117 << "after 117 of the 118";
    QTest::newRow("117 lines, no final line end")
        << good.repeated(116) + " 1" << 117 << "after 117 of the 118";
    QTest::newRow("blanks only") << QByteArray("   \r\n  ") << 2 << "after 1 of the 118";
    QTest::newRow("unclosed quote swallows the rest")
        << QByteArray("\"5\r\n") + good.repeated(117) << 118 << "after 1 of the 118";
    QTest::newRow("256") << withLine(5, "256") << 5 << "\"256\"";
    QTest::newRow("255.5 rounds to 256") << withLine(118, "255.5") << 118 << "\"255.5\"";
    QTest::newRow("-0.6 rounds to -1") << withLine(1, "-0.6") << 1 << "\"-0.6\"";
    QTest::newRow("infinity") << withLine(3, "1e999") << 3 << "\"1e999\"";
    QTest::newRow("minus infinity") << withLine(3, "-1e999") << 3 << "\"-1e999\"";
    // The row's name gives what the reader makes of this hex value, one below the accepted range.
    QTest::newRow("&HFFFF reads -1") << withLine(7, "&HFFFF") << 7 << "\"&HFFFF\"";
    QTest::newRow("second item of a line") << withLine(4, "1,256") << 4 << "\"256\"";
    // 100,000 nines make a number far too large for a byte; the message must say so without
    // quoting the whole item.
    QTest::newRow("very long number")
        << withLine(2, QByteArray(100000, '9')) << 2 << "not a byte value";
    QTest::newRow("NUL among the items")
        << good.repeated(3) + QByteArray("\x00\x01\x02", 3) + good.repeated(200) << 4
        << "control character (code 0)";

    // Junk with plenty of separators would otherwise read as a file of zeros.
    QByteArray junk(64 * 1024, '\0');
    // A fixed seed gives the same junk on every run, so the expected line and code stay right.
    QRandomGenerator random(42);
    for (char& c : junk)
        c = static_cast<char>(random.bounded(256));
    // A line end every 97 bytes gives the junk many separators, so only the control-character
    // check can refuse it.
    for (qsizetype i = 0; i < junk.size(); i += 97)
        junk[i] = '\n';
    // A picture chosen by mistake: its signature puts a control character on line 2.
    junk.replace(0, 8, QByteArray("\x89PNG\r\n\x1a\n", 8));
    QTest::newRow("binary junk") << junk << 2 << "control character (code 26)";
}

void TestConfigFile::refusesMalformedFile()
{
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    QFETCH(QString, says);

    const QString file = path("bad.cfg");
    QVERIFY(writeAll(file, text));
    ConfigImage image = sentinelImage();
    const ConfigFileResult result = loadConfigFile(file, image);

    QVERIFY(!result.ok);
    QCOMPARE(result.line, line);
    // A refused file must change no byte of the image, not even those it read before the error.
    QCOMPARE(image, sentinelImage());
    QVERIFY2(result.error.contains(QDir::toNativeSeparators(file)), qPrintable(result.error));
    QVERIFY2(result.error.contains(says), qPrintable(result.error));
    if (line > 0)
        QVERIFY2(result.error.contains(QStringLiteral("line %1 ").arg(line), Qt::CaseInsensitive),
                 qPrintable(result.error));
    QVERIFY(result.error.contains(QStringLiteral("The settings were not changed.")));
    // A long item is quoted cut short, so the message stays readable.
    QVERIFY(result.error.size() < 300 + file.size());
}

void TestConfigFile::messageQuotesNameAndItemAsTheyAre()
{
    // The name holds a %2 and the bad item a %1; if either were fed through QString::arg
    // placeholders, the message would no longer quote them as they are.
    const QString file = path("50%2 off.cfg");
    QVERIFY(writeAll(file, " 1\r\n 1\r\n300%1\r\n" + repeatedLine(" 1", FileLines)));
    ConfigImage image = sentinelImage();
    const ConfigFileResult result = loadConfigFile(file, image);
    QVERIFY(!result.ok);
    const QString expected =
        "Line 3 of \"" + QDir::toNativeSeparators(file) + "\" holds \"300%1\", which is not";
    QVERIFY2(result.error.startsWith(expected), qPrintable(result.error));
}

void TestConfigFile::refusesFolderAndMissingFile()
{
    const QString missing = path("missing.cfg");
    const QString folder = path("folder.cfg");
    QVERIFY(QDir(m_dir->path()).mkdir("folder.cfg"));
    // Neither a missing name nor a folder can be read as a file; both must fail, name the path and
    // leave the image alone.
    for (const QString& file : {missing, folder}) {
        ConfigImage image = sentinelImage();
        const ConfigFileResult result = loadConfigFile(file, image);
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(QDir::toNativeSeparators(file)), qPrintable(result.error));
        QCOMPARE(image, sentinelImage());
    }
}

void TestConfigFile::refusesFifoWithoutBlocking()
{
#ifdef Q_OS_UNIX
    // Opening a pipe with no writer would wait for ever.
    const QString fifo = path("pipe.cfg");
    // The FIFO has no writer, so a plain open for reading would block and hang the test run.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ConfigImage image = sentinelImage();
    // The load has to refuse the pipe from its file type before opening it.
    const ConfigFileResult result = loadConfigFile(fifo, image);
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains("not a regular file"), qPrintable(result.error));
    QCOMPARE(image, sentinelImage());
#else
    QSKIP("named pipes are a Unix matter");
#endif
}

void TestConfigFile::opensGoodFileWhateverFollows_data()
{
    QTest::addColumn<QByteArray>("tail");
    // Every tail below is longer than the reader's limit, so the read must stop after item 118 and
    // never need the rest.
    const int past = int(config_file::ReadLimit) + 4096;
    QTest::newRow("blanks past the read limit") << QByteArray(past, ' ');
    // Each " 300\r\n" line is 6 bytes, so past / 6 lines make about past bytes of out-of-range
    // values.
    QTest::newRow("lines out of range past the read limit") << repeatedLine(" 300", past / 6);
    QByteArray junk(past, '\0');
    QRandomGenerator random(7);
    for (char& c : junk)
        c = static_cast<char>(random.bounded(256));
    QTest::newRow("binary past the read limit") << junk;
}

// Only the first 118 items count, so what follows them may be as long as it likes.
void TestConfigFile::opensGoodFileWhateverFollows()
{
    QFETCH(QByteArray, tail);
    const QString file = path("long.cfg");
    const ConfigImage expected = variedImage();
    QVERIFY(writeAll(file, configFileBytes(expected) + tail));
    ConfigImage image = sentinelImage();
    const ConfigFileResult result = loadConfigFile(file, image);
    QVERIFY2(result.ok, qPrintable(result.error));
    for (int i = 10; i < ConfigImage::ByteCount; ++i)
        QCOMPARE(image.byte(i), expected.byte(i));
}

void TestConfigFile::refusesItemsNotCompleteWithinReadLimit_data()
{
    QTest::addColumn<QByteArray>("text");
    const int limit = int(config_file::ReadLimit);
    const QByteArray good = " 1\r\n";
    // 100 good lines, then ReadLimit blanks, so the last 18 items lie beyond the limit and the
    // file must be refused, not read as short or padded with zeros.
    QTest::newRow("blanks before the last items")
        << good.repeated(100) + QByteArray(limit, ' ') + "\r\n" + good.repeated(18);
    // Read up to the limit, the last item would be a run of zeros; the whole of it is 1.
    QTest::newRow("last item cut at the read limit")
        << good.repeated(117) + QByteArray(limit, '0') + "1\r\n";
    QTest::newRow("quote open past the read limit")
        << good.repeated(117) + '"' + QByteArray(limit, '0') + "7\"\r\n";
}

void TestConfigFile::refusesItemsNotCompleteWithinReadLimit()
{
    QFETCH(QByteArray, text);
    const QString file = path("cut.cfg");
    QVERIFY(writeAll(file, text));
    ConfigImage image = sentinelImage();
    const ConfigFileResult result = loadConfigFile(file, image);
    QVERIFY(!result.ok);
    QCOMPARE(image, sentinelImage());
    QVERIFY2(result.error.contains(QDir::toNativeSeparators(file)), qPrintable(result.error));
    // The message must give the limit in bytes, so a user can tell the file was refused for its
    // length.
    QVERIFY2(result.error.contains(QStringLiteral("first %1 bytes").arg(config_file::ReadLimit)),
             qPrintable(result.error));
    QVERIFY(result.error.contains(QStringLiteral("The settings were not changed.")));
}

void TestConfigFile::saveIntoReadOnlyFolderFails()
{
#ifdef Q_OS_UNIX
    const QString folder = path("locked");
    QVERIFY(QDir(m_dir->path()).mkdir("locked"));
    const QString file = folder + "/settings.cfg";
    const QByteArray earlier = configFileBytes(sentinelImage());
    QVERIFY(writeAll(file, earlier));
    // Owner may list and enter the folder but not create, rename or delete entries in it.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    // Gives write permission back when the test ends, whatever the outcome, so QTemporaryDir can
    // delete the folder.
    const auto unlock = qScopeGuard([&] {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    // If a plain file can still be created here, permission bits do not apply to this user and the
    // test cannot fail the save this way.
    QFile probe(folder + "/probe");
    if (probe.open(QIODevice::WriteOnly)) {
        probe.close();
        probe.remove();
        QSKIP("permission bits do not stop this user (root); failedWriteLeavesEarlierFile "
              "covers the failure path");
    }

    // The existing file itself is still writable; only its folder is locked, so a save that writes
    // a new file and renames it over the old one cannot succeed.
    const ConfigFileResult result = saveConfigFile(file, variedImage());
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains(QDir::toNativeSeparators(file)), qPrintable(result.error));
    QCOMPARE(readAll(file), earlier);
    // Only the earlier file is there: no temporary file got left behind.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"settings.cfg"});
#else
    QSKIP("folder permissions are tested on Unix");
#endif
}

void TestConfigFile::saveOntoFolderFails()
{
    const QString folder = path("taken.cfg");
    QVERIFY(QDir(m_dir->path()).mkdir("taken.cfg"));
    // A folder in place of the file must make the save fail, and the folder must stay a folder.
    const ConfigFileResult result = saveConfigFile(folder, ConfigImage());
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains(QDir::toNativeSeparators(folder)), qPrintable(result.error));
    QVERIFY(QFileInfo(folder).isDir());
    // The save created no file in the parent folder either.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList());
}

void TestConfigFile::saveIntoMissingFolderFails()
{
    const QString file = path("nowhere/settings.cfg");
    const ConfigFileResult result = saveConfigFile(file, ConfigImage());
    QVERIFY(!result.ok);
    QVERIFY(!result.error.isEmpty());
    // The save must fail instead of creating the missing folder.
    QVERIFY(!QFileInfo::exists(path("nowhere")));
}

// A write that fails half way, as on a full disk: the file size limit makes the kernel refuse
// to write past 100 bytes whoever runs the test, root included.
void TestConfigFile::failedWriteLeavesEarlierFile()
{
#ifdef Q_OS_UNIX
    const QString file = path("settings.cfg");
    const QByteArray earlier = configFileBytes(sentinelImage());
    QVERIFY(writeAll(file, earlier));

    // The current limit is kept so it can be restored after the save.
    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The kernel sends SIGXFSZ when a write passes the size limit, and its default action ends the
    // process; ignored, the write fails with an error the save can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The earlier file holds 118 lines of 4 or 5 bytes each, far past 100 bytes, so the new file
    // cannot be written in full.
    small.rlim_cur = 100;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit and the handler are restored straight after the save and before any check, because
    // a failing QVERIFY returns from the test and would leave them in place for later tests.
    const ConfigFileResult result = saveConfigFile(file, variedImage());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains(QDir::toNativeSeparators(file)), qPrintable(result.error));
    // The message must also tell the user that the old file is still there.
    QVERIFY(result.error.contains("earlier file of that name is unchanged"));
    QCOMPARE(readAll(file), earlier);
    // No temporary file is left behind either.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"settings.cfg"});
#else
    QSKIP("file size limits are a Unix matter");
#endif
}

void TestConfigFile::saveReplacesOnlyARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("saved");
    QTest::newRow("new file") << "new file" << true;
    QTest::newRow("regular file") << "regular file" << true;
    QTest::newRow("symlink to a regular file") << "symlink to a regular file" << true;
    QTest::newRow("symlink to a symlink to a regular file")
        << "symlink to a symlink to a regular file" << true;
    QTest::newRow("named pipe") << "named pipe" << false;
    QTest::newRow("symlink to a named pipe") << "symlink to a named pipe" << false;
    QTest::newRow("device node") << "device node" << false;
    QTest::newRow("/dev/null") << "/dev/null" << false;
    QTest::newRow("folder") << "folder" << false;
    QTest::newRow("missing folder") << "missing folder" << false;
}

// The temporary file is renamed over the name chosen, so a check must keep that rename from
// replacing a pipe, a device or anything else that is not a regular file.
void TestConfigFile::saveReplacesOnlyARegularFile()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, kind);
    QFETCH(bool, saved);
    const QByteArray earlier = configFileBytes(sentinelImage());
    const QByteArray wanted = configFileBytes(variedImage());
    const auto encoded = [](const QString& name) { return QFile::encodeName(name); };
    // lstat() does not follow symbolic links, so a link reports S_IFLNK; a name that does not
    // exist gives 0.
    const auto nodeType = [&](const QString& name) {
        struct stat st
        {
        };
        // S_IFMT keeps only the file type bits of st_mode, dropping the permission bits.
        return ::lstat(encoded(name).constData(), &st) == 0 ? st.st_mode & S_IFMT : mode_t(0);
    };

    // target is what must change or stay as it was, while chosen may be a link that points to it;
    // they differ only in the symlink rows.
    QString target = path("settings.cfg"); // the file whose contents a save changes
    QString chosen = target;               // the name given to the save
    if (kind == "regular file" || kind.startsWith("symlink to a"))
        QVERIFY(writeAll(target, earlier));
    if (kind == "symlink to a regular file") {
        chosen = path("link.cfg");
        // The link target is relative, so it resolves inside the temporary folder where the link
        // lives.
        QCOMPARE(::symlink("settings.cfg", encoded(chosen).constData()), 0);
    } else if (kind == "symlink to a symlink to a regular file") {
        QCOMPARE(::symlink("settings.cfg", encoded(path("first.cfg")).constData()), 0);
        chosen = path("link.cfg");
        QCOMPARE(::symlink("first.cfg", encoded(chosen).constData()), 0);
    } else if (kind == "named pipe" || kind == "symlink to a named pipe") {
        target = path("pipe.cfg");
        QCOMPARE(::mkfifo(encoded(target).constData(), 0600), 0);
        chosen = target;
        if (kind == "symlink to a named pipe") {
            chosen = path("link.cfg");
            QCOMPARE(::symlink("pipe.cfg", encoded(chosen).constData()), 0);
        }
    } else if (kind == "device node") {
        // A node of our own, as only root may make one; /dev/null below covers everyone else.
        target = chosen = path("null.cfg");
        // Without root, mknod fails and the row is skipped.
        if (::mknod(encoded(target).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("making a device node needs root");
    } else if (kind == "/dev/null") {
        target = chosen = QStringLiteral("/dev/null");
        // As root a faulty save would replace the machine's /dev/null; make sure first, on a
        // pipe of our own, that a save leaves such a node alone.
        const QString canary = path("canary");
        // A save onto a pipe of our own must fail and leave the pipe a pipe before the same save
        // is tried on the system node.
        QCOMPARE(::mkfifo(encoded(canary).constData(), 0600), 0);
        QVERIFY(!saveConfigFile(canary, variedImage()).ok);
        QCOMPARE(nodeType(canary), mode_t(S_IFIFO));
        QVERIFY(QFile::remove(canary));
    } else if (kind == "folder") {
        target = chosen = path("folder.cfg");
        QVERIFY(QDir(m_dir->path()).mkdir("folder.cfg"));
    } else if (kind == "missing folder") {
        target = chosen = path("nowhere/settings.cfg");
    }
    // Types are taken before the save so each can be compared after it.
    const mode_t typeBefore = nodeType(target);
    const mode_t chosenTypeBefore = nodeType(chosen);
    // System lists pipes, device nodes and links along with plain files, and Hidden catches
    // dot-named temporary files.
    const QStringList entriesBefore =
        QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden);

    const ConfigFileResult result = saveConfigFile(chosen, variedImage());

    // Only a new name, a regular file, or a chain of links ending in one may be saved; everything
    // else must fail.
    QCOMPARE(result.ok, saved);
    // Whatever happened, the name chosen is still what it was: a link stays a link.
    QCOMPARE(nodeType(chosen), kind == "new file" ? mode_t(S_IFREG) : chosenTypeBefore);
    if (saved) {
        QCOMPARE(readAll(target), wanted);
        QCOMPARE(nodeType(target), mode_t(S_IFREG));
    } else {
        QVERIFY2(result.error.contains(QDir::toNativeSeparators(chosen)), qPrintable(result.error));
        QCOMPARE(nodeType(target), typeBefore);
    }
    // No temporary file is left behind, and nothing else appears.
    QStringList entriesAfter =
        QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden);
    // Saving under a new name adds just that one entry.
    if (kind == "new file")
        entriesAfter.removeOne("settings.cfg");
    QCOMPARE(entriesAfter, entriesBefore);
#else
    QSKIP("pipes, device nodes and symbolic links are tested on Unix");
#endif
}

void TestConfigFile::decodesSettings()
{
    ConfigImage image;
    // The option bits are active low: a clear bit turns the option on. In 0xFA, bit 0 (fixed IP)
    // and bit 2 (AutoScan) are clear and bit 1 (power-up settings) is set. The fresh image below,
    // all 255, has every option off.
    image.setByte(10, 0xFA); // fixed IP on, power-up settings off, AutoScan on; bits 3..7 set
    image.setByte(12, 192);
    image.setByte(13, 168);
    image.setByte(14, 0);
    image.setByte(15, 20);
    image.setByte(16, 0xF0); // A direction
    image.setByte(20, 0x01); // A Schmitt
    image.setByte(22, 0x55); // B value
    image.setByte(29, 0x0F); // C pull-up
    image.setByte(32, 0x81);
    image.setByte(34, 0x02);
    image.setByte(35, 4);
    // Word n sets two bytes, low byte first, as the note gives for word 18.
    image.setWord(18, 5000); // period, bytes 36 low and 37 high
    const std::array<quint8, 6> mac{0x02, 0xC4, 0x7E, 0x00, 0x00, 0x01};
    for (int i = 0; i < 6; ++i)
        image.setByte(38 + i, mac[size_t(i)]);
    image.setByte(44, 127);
    image.setByte(45, 0);
    image.setByte(46, 0);
    image.setByte(47, 1);
    image.setWord(24, 2424);

    const ConfigSettings s = decodeConfigSettings(image);
    // optionFlags keeps the whole byte, including the bits that are not decoded.
    QCOMPARE(s.optionFlags, quint8(0xFA));
    QVERIFY(s.fixedIpEnabled);
    QVERIFY(!s.powerUpSettingsEnabled);
    QVERIFY(s.autoScanEnabled);
    QCOMPARE(dottedAddress(s.fixedIp), QStringLiteral("192.168.0.20"));
    QCOMPARE(s.ports[0][size_t(PortSetting::Direction)], quint8(0xF0));
    QCOMPARE(s.ports[0][size_t(PortSetting::Schmitt)], quint8(0x01));
    QCOMPARE(s.ports[1][size_t(PortSetting::Value)], quint8(0x55));
    QCOMPARE(s.ports[2][size_t(PortSetting::PullUp)], quint8(0x0F));
    // Byte values not set above keep the fresh image's 255, as port C direction and the second
    // scan mask byte show.
    QCOMPARE(s.ports[2][size_t(PortSetting::Direction)], quint8(0xFF));
    QCOMPARE(s.scanMask[0], quint8(0x81));
    // The scan mask comes from bytes 32, 33 and 34; byte 33 was left at 255.
    QCOMPARE(s.scanMask[1], quint8(0xFF));
    QCOMPARE(s.scanMask[2], quint8(0x02));
    QCOMPARE(s.scanFilter, quint8(4));
    QCOMPARE(s.scanPeriodMs, quint16(5000));
    QCOMPARE(macAddressText(s.targetMac), QStringLiteral("02:C4:7E:00:00:01"));
    QCOMPARE(dottedAddress(s.targetIp), QStringLiteral("127.0.0.1"));
    QCOMPARE(s.targetPort, quint16(2424));
    // binaryDigits() always gives eight digits, most significant first, with leading zeros.
    QCOMPARE(binaryDigits(5), QStringLiteral("00000101"));

    // A fresh image has every byte at 255, so every active-low option bit is set and reads as off.
    const ConfigSettings fresh = decodeConfigSettings(ConfigImage());
    QVERIFY(!fresh.fixedIpEnabled);
    QVERIFY(!fresh.powerUpSettingsEnabled);
    QVERIFY(!fresh.autoScanEnabled);
}

void TestConfigFile::jsonHoldsBytesAndSettings()
{
    ConfigImage image = variedImage();
    image.setByte(10, 0x06); // only fixed IP on
    image.setByte(21, 0x3C); // B direction
    image.setWord(18, 300);
    const QJsonObject json = configSettingsJson(image);

    // "bytes" holds the 118 file values in file order, starting with image byte 10.
    const QJsonArray bytes = json.value("bytes").toArray();
    QCOMPARE(bytes.size(), FileLines);
    for (int i = 0; i < FileLines; ++i)
        QCOMPARE(bytes.at(i).toInt(), int(image.byte(10 + i)));
    QCOMPARE(json.value("fixedIpEnabled").toBool(), true);
    QCOMPARE(json.value("powerUpSettingsEnabled").toBool(), false);
    QCOMPARE(json.value("autoScanEnabled").toBool(), false);
    // Each port register is an object holding the same value as a number, as eight binary digits
    // and as two upper-case hex digits.
    const QJsonObject direction = json["ports"]["B"]["direction"].toObject();
    QCOMPARE(direction.value("value").toInt(), 0x3C);
    QCOMPARE(direction.value("binary").toString(), QStringLiteral("00111100"));
    QCOMPARE(direction.value("hex").toString(), QStringLiteral("3C"));
    QCOMPARE(json.value("scanPeriodMs").toInt(), 300);
}

void TestConfigFile::summaryShowsEditorLetters()
{
    ConfigImage image;
    image.setByte(10, 0xFD); // power-up settings on only
    image.setByte(16, 0xF0); // A direction
    image.setByte(19, 0x0F); // A pull-up: set bit means off
    image.setWord(24, 2424);
    const QString text = configSettingsSummary(image);
    QVERIFY2(text.contains("11110000  F0   IIIIOOOO"), qPrintable(text));
    // Pull-up letters are the other way round: a set bit shows N, so 0x0F reads YYYYNNNN.
    QVERIFY2(text.contains("00001111  0F   YYYYNNNN"), qPrintable(text));
    QVERIFY(text.contains(QRegularExpression("Power-up settings +on\n")));
    QVERIFY(text.contains(QRegularExpression("AutoScan +off\n")));
    QVERIFY(text.contains(QRegularExpression("Target port +2424\n")));
}

// Builds main() on a QCoreApplication, with no GUI, and runs every test slot of the class.
QTEST_GUILESS_MAIN(TestConfigFile)
#include "tst_config_file.moc"
