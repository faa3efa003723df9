/*
 * Runs the show subcommand of the command-line tool as a child process and checks what it prints
 * for a configuration file. runShow puts "show" before the given words, waits up to 30 s and
 * collects the exit code and both output streams. Most tests first save knownImage with the
 * library's writer, so the tool reads a file whose fields are known. Checked here: the text
 * summary, the JSON form, refusal of bad files with the reader's own error text, usage errors with
 * status 2, and "--" ahead of file names that begin with a dash. initTestCase has to pass first,
 * since every test needs the built executable and the temporary folder.
 */
#include "config_file/config_file_reader.h"
#include "config_file/config_file_writer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace quorvel;

namespace {

// Outcome of one run; exitCode stays -1 when the process hangs past the timeout or crashes, so any
// comparison with 0 or 2 then fails.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// An empty workDir leaves the child in the test's own working directory; fileNameStartingWithADash
// passes the temporary folder so a bare relative name such as "-dash.cfg" is found there.
Run runShow(const QStringList& words, const QString& workDir = {})
{
    QProcess process;
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    process.start(QStringLiteral(QUORVELCTL_EXE), QStringList{QStringLiteral("show")} + words);
    Run run;
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

ConfigImage knownImage()
{
    ConfigImage image;
    for (int i = 0; i < ConfigImage::ByteCount; ++i)
        image.setByte(i, static_cast<quint8>(i));
    image.setByte(10, 0xFB); // only AutoScan on
    image.setByte(26, 0x0F); // C direction
    // Each setWord overwrites two of the index bytes; the summary and JSON tests expect 250 ms and
    // port 2424 from these two words.
    image.setWord(18, 250);
    image.setWord(24, 2424);
    return image;
}

} // namespace

class TestShowCommand : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void printsSummary();
    void printsJson();
    void refusedFile_data();
    void refusedFile();
    void badUsage_data();
    void badUsage();
    void fileNameStartingWithADash();

private:
    // One folder for the whole run; tests reuse names such as "refused.cfg", and each row
    // overwrites that file.
    QTemporaryDir m_dir;
};

void TestShowCommand::initTestCase()
{
    // Without the built executable every later test would fail with exit code -1, so this stops
    // the run with a clear message instead.
    QVERIFY2(QFileInfo::exists(QStringLiteral(QUORVELCTL_EXE)),
             "quorvelctl must be built before this test runs");
    QVERIFY(m_dir.isValid());
}

void TestShowCommand::printsSummary()
{
    const QString file = m_dir.filePath("known.cfg");
    QVERIFY(saveConfigFile(file, knownImage()).ok);
    const Run run = runShow({file});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QString());
    // The path is compared in native form, so on Windows the expected header has backslashes.
    QVERIFY2(run.out.startsWith("Configuration file: " + QDir::toNativeSeparators(file) + "\n"),
             qPrintable(run.out));
    // The " +" in each pattern allows any run of spaces between the columns, so padding can change
    // without breaking the checks.
    QVERIFY(run.out.contains(QRegularExpression("AutoScan +on\n")));
    QVERIFY(run.out.contains(QRegularExpression("Fixed IP +off +12\\.13\\.14\\.15\n")));
    // Byte 26 is 0x0F: the same value shown in binary, in hex, and as a pattern of letters in
    // which the four O's line up with the four 0 bits and the four I's with the four 1 bits.
    QVERIFY(run.out.contains(QRegularExpression("C +Direction +00001111 +0F +OOOOIIII\n")));
    QVERIFY(run.out.contains(QRegularExpression("Scan period +250 ms\n")));
    QVERIFY(run.out.contains(QRegularExpression("Target port +2424\n")));
}

void TestShowCommand::printsJson()
{
    const QString file = m_dir.filePath("json.cfg");
    const ConfigImage image = knownImage();
    QVERIFY(saveConfigFile(file, image).ok);
    const Run run = runShow({"--json", file});
    QCOMPARE(run.exitCode, 0);
    QJsonParseError error{};
    const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);

    const QJsonArray bytes = json.value("bytes").toArray();
    // The array holds 118 values that match image bytes 10 through 127, so this checks where the
    // range starts as well as what it holds.
    QCOMPARE(bytes.size(), 118);
    for (int i = 0; i < 118; ++i)
        QCOMPARE(bytes.at(i).toInt(), int(image.byte(10 + i)));
    QCOMPARE(json.value("autoScanEnabled").toBool(), true);
    QCOMPARE(json.value("fixedIpEnabled").toBool(), false);
    QCOMPARE(json["ports"]["C"]["direction"]["hex"].toString(), QStringLiteral("0F"));
    QCOMPARE(json.value("scanPeriodMs").toInt(), 250);
    QCOMPARE(json.value("targetPort").toInt(), 2424);
    QCOMPARE(json.value("targetMac").toString(), QStringLiteral("26:27:28:29:2A:2B"));
}

void TestShowCommand::refusedFile_data()
{
    QTest::addColumn<QByteArray>("content");
    // 117 values is one short of the 118 that the JSON output reports; the next row has the full
    // 118 (50 + 1 + 67), but one of them, 256, does not fit in a byte.
    QTest::newRow("short") << QByteArray(" 1\r\n").repeated(117);
    QTest::newRow("out of range") << QByteArray(" 1\r\n").repeated(50) + " 256\r\n" +
                                         QByteArray(" 1\r\n").repeated(67);
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n", 8);
}

// The window and the command refuse a file in the same words.
void TestShowCommand::refusedFile()
{
    QFETCH(QByteArray, content);
    const QString file = m_dir.filePath("refused.cfg");
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    ConfigImage image;
    // The message the command must print is taken from the library loader, so the window and the
    // command can't drift apart without this test failing.
    const ConfigFileResult expected = loadConfigFile(file, image);
    QVERIFY(!expected.ok);
    // Both orders of file and option are tried; a refused file gives status 2, nothing on standard
    // output and exactly the loader's message plus a newline.
    for (const QStringList& words : {QStringList{file}, QStringList{file, "--json"}}) {
        const Run run = runShow(words);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err, expected.error + "\n");
    }
}

void TestShowCommand::badUsage_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::newRow("no file") << QStringList{};
    QTest::newRow("only --json") << QStringList{"--json"};
    QTest::newRow("two files") << QStringList{"a.cfg", "b.cfg"};
    QTest::newRow("unknown option") << QStringList{"--bogus", "a.cfg"};
}

void TestShowCommand::badUsage()
{
    QFETCH(QStringList, words);
    const Run run = runShow(words);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QString());
    // Each row breaks the usage in a different way, but all of them must print the same usage line
    // with status 2.
    QVERIFY2(run.err.contains("usage: quorvelctl show FILE.cfg [--json]"), qPrintable(run.err));
}

// After "--" every word is a file name; before it, a word starting with a dash is options.
void TestShowCommand::fileNameStartingWithADash()
{
    QVERIFY(saveConfigFile(m_dir.filePath("-dash.cfg"), knownImage()).ok);
    // Run from inside the folder, with the bare name after "--", so the leading dash can only be
    // handled as part of a file name.
    const Run shown = runShow({"--json", "--", "-dash.cfg"}, m_dir.path());
    QCOMPARE(shown.exitCode, 0);
    QCOMPARE(shown.err, QString());
    QCOMPARE(QJsonDocument::fromJson(shown.out.toUtf8()).object().value("scanPeriodMs").toInt(),
             250);

    const Run refused = runShow({"-dash.cfg"}, m_dir.path());
    QCOMPARE(refused.exitCode, 2);
    QCOMPARE(refused.out, QString());
    // The error names "-d", not the whole word "-dash.cfg".
    QVERIFY2(refused.err.startsWith("quorvelctl show: unknown option -d\n"),
             qPrintable(refused.err));
}

QTEST_GUILESS_MAIN(TestShowCommand)
#include "tst_show_command.moc"
