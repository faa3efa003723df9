/*
 * Runs the quorvelctl program as a child through runCli and checks it end to end against simulated
 * modules. Most tests use SimFixture's in-process modules; the lossy read uses a separate
 * SimProcess that drops, repeats and delays datagrams. Each test checks the exit code (0 done, 1
 * the operation failed, 2 the command line or its inputs refused), the exact standard output and
 * error, the files left on disk, and the modules' counters, history and words, which show what was
 * sent and what was not. Helpers in the anonymous namespaces build configuration images with known
 * differences and read modules back. Many data rows write HOST, PORT, DIR or LIST, which the test
 * replaces with the fixture's address, port and temporary paths before running.
 */
#include "config_file/config_file_format.h"
#include "image/config_image.h"
#include "link/session_options.h"
#include "operations/write_words.h"
#include "sim/default_words.h"
#include "support/cli_run.h"
#include "support/sim_fixture.h"
#include "support/sim_process.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#ifdef Q_OS_UNIX
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace quorvel;

namespace {

// Simulator options with only the module count set; every other option keeps its default.
sim::SimulatorOptions modules(int count)
{
    sim::SimulatorOptions o;
    o.modules = count;
    return o;
}

// Returns the marker "<missing>" instead of empty bytes when the file cannot be opened, so a
// failed compare shows that the file was absent rather than empty.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

#ifdef Q_OS_UNIX
// lstat, not stat, so a symbolic link is reported as a link and not as what it points at. Only the
// S_IFMT type bits are kept, and 0 means the path could not be examined; the tests compare the
// result with S_IFIFO and S_IFCHR.
mode_t nodeType(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : mode_t(0);
}
#endif

// What a refused command line shows after its one line saying what was wrong.
enum class After {
    // The problem line is all there is on standard error.
    Nothing,
    CommandUsage, // the usage line of the command, as its help starts
    CommandList,  // the list of commands, as --help shows it
};

} // namespace

// Lets After serve as a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(After)

class TestCli : public QObject
{
    Q_OBJECT
private slots:
    void discoverListsEveryModule();
    void discoverJson();
    void readPrintsAndSavesTheImage();
    void readJson();
    void readWritesAConfigurationFile();
    void readFromASilentModuleFails();
    void readRefusesAnUnfitOutputBeforeSending_data();
    void readRefusesAnUnfitOutputBeforeSending();
    void readWritesBothOutputsOrNeither();
    void readThroughALossySimulatorProcess_data();
    void readThroughALossySimulatorProcess();
    void help_data();
    void help();
    void everyListedCommandHasHelp();
    void badUsage_data();
    void badUsage();
    void readAcceptsEachOptionForm_data();
    void readAcceptsEachOptionForm();
    void writeSendsTheFilesSettingsAndVerifiesThem_data();
    void writeSendsTheFilesSettingsAndVerifiesThem();
    void writeOfARefusedWordFailsNamingIt();
    void writeOfAnUnusableFileSendsNothing();
    void programMacGivesTheModuleItsAddress_data();
    void programMacGivesTheModuleItsAddress();
    void rebootResetsTheModule();
    void fleetWriteNamesTheModulesThatFailed_data();
    void fleetWriteNamesTheModulesThatFailed();
    void fleetWriteChangedOnlyWritesEachModulesDifferences();
    void fleetWriteTakesEachListedModuleOnce_data();
    void fleetWriteTakesEachListedModuleOnce();
    void fleetInputIsCheckedBeforeSending_data();
    void fleetInputIsCheckedBeforeSending();
    void backupSavesEachModuleByMac_data();
    void backupSavesEachModuleByMac();
    void backupWithoutAnswersSavesNothing();
    void fleetWriteShowsEachModuleOnATerminal();
};

void TestCli::discoverListsEveryModule()
{
    SimFixture fixture(modules(3));
    QVERIFY(fixture.ok());
    // Discovery goes to the loopback broadcast address on the fixture's port, and the program
    // waits 500 ms for answers.
    const CliRun run =
        runCli({QStringLiteral("discover"), QStringLiteral("--broadcast"),
                QStringLiteral("127.255.255.255"), QStringLiteral("--port"),
                QString::number(fixture.port()), QStringLiteral("--wait"), QStringLiteral("500")});
    QCOMPARE(run.exitCode, 0);
    // Sorted so the compare does not depend on the order in which the answers arrive.
    QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    lines.sort();
    // The table writes each MAC octet in hex without a leading zero, as in "2:C4:7E:0:0:1",
    // whereas --json uses two digits per octet.
    QCOMPARE(lines, (QStringList{fixture.address(0) + QStringLiteral("  MAC 2:C4:7E:0:0:1 V1.4"),
                                 fixture.address(1) + QStringLiteral("  MAC 2:C4:7E:0:1:1 V1.4"),
                                 fixture.address(2) + QStringLiteral("  MAC 2:C4:7E:0:1:2 V1.4")}));
    // Each module heard exactly one discovery request.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(fixture.module(i).counters().discovery, 1);
}

void TestCli::discoverJson()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    // Aimed at the one module's own address instead of a broadcast.
    const CliRun run =
        runCli({QStringLiteral("discover"), QStringLiteral("--broadcast"), fixture.address(0),
                QStringLiteral("--port"), QString::number(fixture.port()), QStringLiteral("--wait"),
                QStringLiteral("300"), QStringLiteral("--json")});
    QCOMPARE(run.exitCode, 0);
    const QJsonArray found = QJsonDocument::fromJson(run.out.toUtf8()).array();
    QCOMPARE(found.size(), 1);
    const QJsonObject module = found.at(0).toObject();
    QCOMPARE(module.value(QStringLiteral("address")).toString(), fixture.address(0));
    // JSON gives the MAC zero-padded with colons, and the version without the V the table shows.
    QCOMPARE(module.value(QStringLiteral("mac")).toString(), QStringLiteral("02:C4:7E:00:00:01"));
    QCOMPARE(module.value(QStringLiteral("version")).toString(), QStringLiteral("1.4"));
}

void TestCli::readPrintsAndSavesTheImage()
{
    SimFixture fixture(modules(2));
    QVERIFY(fixture.ok());
    QTemporaryDir dir;
    const QString imagePath = dir.filePath(QStringLiteral("module.bin"));
    const CliRun run =
        runCli({QStringLiteral("read"), fixture.address(1), QStringLiteral("--port"),
                QString::number(fixture.port()), QStringLiteral("--image"), imagePath});
    QCOMPARE(run.exitCode, 0);
    // Module 1's default words, since address(1) was read.
    const sim::ModuleWords words = sim::defaultModuleWords(1);
    QFile image(imagePath);
    QVERIFY(image.open(QIODevice::ReadOnly));
    const QByteArray bytes = image.readAll();
    // The image is the 64 words, two bytes each with the low byte first: 128 bytes.
    QCOMPARE(bytes.size(), 128);
    for (int n = 0; n < 64; ++n) {
        QCOMPARE(quint8(bytes.at(2 * n)), quint8(words[size_t(n)] & 0xFF));
        QCOMPARE(quint8(bytes.at(2 * n + 1)), quint8(words[size_t(n)] >> 8));
    }
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 65);
    // Word 18's line shows its value as four upper-case hex digits, followed by its name.
    QVERIFY(lines.at(1 + 18).contains(
        QStringLiteral("%1").arg(words[18], 4, 16, QLatin1Char('0')).toUpper()));
    QVERIFY(lines.at(1 + 18).contains(QStringLiteral("scan period")));
    // Hex in upper case, as everywhere else: word 2 holds the MAC's C4.
    QVERIFY2(lines.at(1 + 2).contains(QStringLiteral("  C402  ")), qPrintable(lines.at(1 + 2)));
}

void TestCli::readJson()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    const CliRun run = runCli({QStringLiteral("read"), fixture.address(0), QStringLiteral("--port"),
                               QString::number(fixture.port()), QStringLiteral("--json")});
    QCOMPARE(run.exitCode, 0);
    const QJsonObject doc = QJsonDocument::fromJson(run.out.toUtf8()).object();
    const QJsonArray words = doc.value(QStringLiteral("words")).toArray();
    // All 64 words as plain integers, with the 128 image bytes alongside.
    QCOMPARE(words.size(), 64);
    const sim::ModuleWords expected = sim::defaultModuleWords(0);
    for (int n = 0; n < 64; ++n)
        QCOMPARE(words.at(n).toInt(), int(expected[size_t(n)]));
    QCOMPARE(doc.value(QStringLiteral("bytes")).toArray().size(), 128);
}

void TestCli::readWritesAConfigurationFile()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    QTemporaryDir dir;
    const QString cfg = dir.filePath(QStringLiteral("module.cfg"));
    const CliRun run = runCli({QStringLiteral("read"), fixture.address(0), QStringLiteral("--port"),
                               QString::number(fixture.port()), QStringLiteral("-o"), cfg});
    QCOMPARE(run.exitCode, 0);
    // The expected file is configFileBytes of an image built from module 0's default words; the -o
    // output must match it byte for byte.
    ConfigImage image;
    const sim::ModuleWords words = sim::defaultModuleWords(0);
    for (int n = 0; n < 64; ++n)
        image.setWord(n, words[size_t(n)]);
    QFile file(cfg);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), configFileBytes(image));
}

void TestCli::readFromASilentModuleFails()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    sim::ReadFault never;
    never.noAnswer = true;
    // Word 12 of module 0 never answers, however often it is asked.
    fixture.module(0).setReadFault(12, never);
    QTemporaryDir dir;
    const QString imagePath = dir.filePath(QStringLiteral("module.bin"));
    const QString cfgPath = dir.filePath(QStringLiteral("module.cfg"));
    // A 30 ms timeout keeps the failing read short.
    const CliRun run =
        runCli({QStringLiteral("read"), fixture.address(0), QStringLiteral("--port"),
                QString::number(fixture.port()), QStringLiteral("--timeout"), QStringLiteral("30"),
                QStringLiteral("--image"), imagePath, QStringLiteral("-o"), cfgPath});
    // Exit code 1: the command line was accepted, but the read failed.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("Word 12 ")), qPrintable(run.err));
    QVERIFY2(run.err.contains(fixture.address(0)), qPrintable(run.err));
    // The command line has no settings on show; it tells what became of the files.
    QVERIFY2(!run.err.contains(QStringLiteral("settings shown")), qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("Nothing was written")), qPrintable(run.err));
    // Neither output exists: the read stopped at word 12, so the image file was not saved on its
    // own either.
    QVERIFY(!QFile::exists(imagePath));
    QVERIFY(!QFile::exists(cfgPath));
    QCOMPARE(run.out, QString());
}

void TestCli::readRefusesAnUnfitOutputBeforeSending_data()
{
    // DIR/ stands for a folder that holds a named pipe "pipe" and a folder "folder".
    QTest::addColumn<QStringList>("outputs");
    QTest::addColumn<QString>("named"); // the output the message is about
    // Each row's outputs are refused: a pipe, a folder, a path in a missing folder, two outputs on
    // one file, and a device.
    QTest::newRow("-o a named pipe") << QStringList{"-o", "DIR/pipe"} << "DIR/pipe";
    QTest::newRow("--image a named pipe") << QStringList{"--image", "DIR/pipe"} << "DIR/pipe";
    QTest::newRow("-o a folder") << QStringList{"-o", "DIR/folder"} << "DIR/folder";
    QTest::newRow("--image in a missing folder")
        << QStringList{"--image", "DIR/nowhere/x.img"} << "DIR/nowhere/x.img";
    // A good output given first is not written when a later one is refused; the entry-list compare
    // in the test catches a stray file.
    QTest::newRow("good --image, -o in a missing folder")
        << QStringList{"--image", "DIR/ok.img", "-o", "DIR/nowhere/x.cfg"} << "DIR/nowhere/x.cfg";
    QTest::newRow("good -o, --image a folder")
        << QStringList{"-o", "DIR/ok.cfg", "--image", "DIR/folder"} << "DIR/folder";
    // Both outputs on one path are refused, naming that path.
    QTest::newRow("both the same file")
        << QStringList{"--image", "DIR/same", "-o", "DIR/same"} << "DIR/same";
    QTest::newRow("--image /dev/null") << QStringList{"--image", "/dev/null"} << "/dev/null";
}

// Every output is looked at before the module is asked for anything, so a bad name costs no
// read and leaves no file.
void TestCli::readRefusesAnUnfitOutputBeforeSending()
{
#ifdef Q_OS_UNIX
    QFETCH(QStringList, outputs);
    QFETCH(QString, named);
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    // A FIFO with mode 0600 in the temporary folder; mkfifo returns 0 on success.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    // DIR/ in the row becomes the temporary folder with its slash.
    outputs.replaceInStrings(QStringLiteral("DIR/"), dir.path() + u'/');
    named.replace(QStringLiteral("DIR/"), dir.path() + u'/');
    // QDir::System also lists the FIFO, so the before-and-after compare covers it.
    const QStringList entriesBefore = QDir(dir.path()).entryList(QDir::AllEntries | QDir::System);

    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    const QStringList read{QStringLiteral("read"), fixture.address(0), QStringLiteral("--port"),
                           QString::number(fixture.port())};
    if (outputs.contains(QStringLiteral("/dev/null"))) {
        // Run as root, a faulty check would replace the machine's /dev/null; make sure first
        // that a pipe of our own is left alone.
        const CliRun canary = runCli(read + QStringList{QStringLiteral("--image"), pipe});
        // Exit code 2 with the pipe still a FIFO shows that refusal comes before any replacement;
        // only then is the row naming /dev/null run.
        QCOMPARE(canary.exitCode, 2);
        QCOMPARE(nodeType(pipe), mode_t(S_IFIFO));
    }

    const CliRun run = runCli(read + outputs);

    QCOMPARE(run.exitCode, 2);
    // The message carries the command's prefix and names the refused output.
    QVERIFY2(run.err.contains(QStringLiteral("quorvelctl read: ")), qPrintable(run.err));
    QVERIFY2(run.err.contains(named), qPrintable(run.err));
    QCOMPARE(run.out, QString());
    // An empty history: the module was sent nothing, not even the first read.
    QCOMPARE(fixture.module(0).history().size(), 0);
    // No entry in the folder was created, removed or replaced.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System), entriesBefore);
    QCOMPARE(nodeType(pipe), mode_t(S_IFIFO));
    // /dev/null is still a character device.
    QCOMPARE(nodeType(QStringLiteral("/dev/null")), mode_t(S_IFCHR));
#else
    QSKIP("named pipes are a Unix matter");
#endif
}

// The configuration file cannot be written in full (the file size limit stops it, whoever
// runs the test); the image file, already written by then, must not be put in place either.
void TestCli::readWritesBothOutputsOrNeither()
{
#ifdef Q_OS_UNIX
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    QTemporaryDir dir;
    const QString imagePath = dir.filePath(QStringLiteral("module.bin"));
    const QString cfgPath = dir.filePath(QStringLiteral("module.cfg"));
    // An older image file whose content must survive the failed run.
    QFile earlier(imagePath);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    QCOMPARE(earlier.write("earlier"), 7);
    earlier.close();

    // The function passed as runCli's third argument ignores SIGXFSZ, so going past the limit
    // makes a write fail with an error instead of ending the process, and it caps file size.
    const CliRun run = runCli({QStringLiteral("read"), fixture.address(0), QStringLiteral("--port"),
                               QString::number(fixture.port()), QStringLiteral("--image"),
                               imagePath, QStringLiteral("-o"), cfgPath},
                              30000, [] {
                                  // Room for the 128-byte image but not for the 472 or more
                                  // bytes of the configuration file.
                                  ::signal(SIGXFSZ, SIG_IGN);
                                  // Soft and hard limits both at 300 bytes.
                                  rlimit small{300, 300};
                                  ::setrlimit(RLIMIT_FSIZE, &small);
                              });

    // Exit 1, naming the configuration path and saying that no file was written.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(cfgPath), qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("No file was written")), qPrintable(run.err));
    // The earlier image is still in place, unchanged, even though a new 128-byte image would have
    // fitted.
    QCOMPARE(readAll(imagePath), QByteArray("earlier"));
    QVERIFY(!QFile::exists(cfgPath));
    // Hidden entries are listed too, so a leftover dot-named temporary file would fail the
    // compare; only the earlier module.bin remains.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"module.bin"});
#else
    QSKIP("file size limits are a Unix matter");
#endif
}

void TestCli::readThroughALossySimulatorProcess_data()
{
    QTest::addColumn<QString>("seed");
    // Two fixed seeds give two repeatable patterns of loss, duplication and delay.
    QTest::newRow("seed 7") << "7";
    QTest::newRow("seed 8") << "8";
}

// The simulator program itself drops, repeats and delays; the read gives the exact words or
// names the word it could not get, and a failed read writes nothing.
void TestCli::readThroughALossySimulatorProcess()
{
    QFETCH(QString, seed);
    QTemporaryDir dir;
    // Two modules from 127.0.0.2. Port 0 lets the simulator choose a free port, which sim.port()
    // reports later. 30 percent loss, 30 percent duplicates and 40 ms delay.
    SimProcess sim({QStringLiteral("--modules"), QStringLiteral("2"),
                    QStringLiteral("--first-address"), QStringLiteral("127.0.0.2"),
                    QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--loss"),
                    QStringLiteral("0.3"), QStringLiteral("--duplicate"), QStringLiteral("0.3"),
                    QStringLiteral("--delay-ms"), QStringLiteral("40"), QStringLiteral("--seed"),
                    seed});
    QString error;
    // On failure, start fills error with the reason.
    QVERIFY2(sim.start(&error), qPrintable(error));
    const QString imagePath = dir.filePath(QStringLiteral("module.bin"));
    const CliRun run = runCli(
        {QStringLiteral("read"), QStringLiteral("127.0.0.3"), QStringLiteral("--port"),
         QString::number(sim.port()), QStringLiteral("--timeout"), QStringLiteral("30"),
         QStringLiteral("--retries"), QStringLiteral("3"), QStringLiteral("--image"), imagePath},
        120000);
    // Losses may make the read fail. That is accepted only if a word is named and no image file is
    // left.
    if (run.exitCode == 1) {
        QVERIFY2(run.err.contains(QRegularExpression(QStringLiteral("Word \\d+ "))),
                 qPrintable(run.err));
        QVERIFY(!QFile::exists(imagePath));
        return;
    }
    // Any exit code other than 0 or 1 fails here.
    QCOMPARE(run.exitCode, 0);
    const sim::ModuleWords words = sim::defaultModuleWords(1);
    const QByteArray bytes = [&] {
        QFile f(imagePath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QCOMPARE(bytes.size(), 128);
    // Each word is rebuilt as low byte plus 256 times the high byte; bytes 2 and 1 give 258.
    for (int n = 0; n < 64; ++n)
        QCOMPARE(quint16(quint8(bytes.at(2 * n)) + 256 * quint8(bytes.at(2 * n + 1))),
                 words[size_t(n)]);
}

void TestCli::help_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QStringList>("mentions"); // none: the output is the first line alone
    QTest::addColumn<QStringList>("sameAs");   // prints exactly what this other command line does

    // The usage lines, their blanks simplified.
    const QString list = "usage: quorvelctl COMMAND [ARGUMENTS] [OPTIONS] "
                         "quorvelctl -h | --help | -v | --version";
    // --help lists every command, indented two spaces with two spaces after the name, and mentions
    // --version and the exit codes.
    QTest::newRow("--help") << QStringList{"--help"} << list
                            << QStringList{"\n  discover  ", "\n  read  ", "\n  show  ",
                                           "\n  help  ",     "--version",  "Exit codes: "}
                            << QStringList{};
    // -h and "help" print exactly what --help prints.
    QTest::newRow("-h") << QStringList{"-h"} << "" << QStringList{} << QStringList{"--help"};
    QTest::newRow("help") << QStringList{"help"} << "" << QStringList{} << QStringList{"--help"};

    // QUORVEL_VERSION is a string literal joined to "quorvelctl " at compile time. With no
    // mentions, the whole output must be that line.
    QTest::newRow("--version") << QStringList{"--version"} << "quorvelctl " QUORVEL_VERSION
                               << QStringList{} << QStringList{};
    QTest::newRow("-v") << QStringList{"-v"} << "" << QStringList{} << QStringList{"--version"};

    // A command's help starts with its usage, then lists each option indented two spaces and
    // followed by two spaces.
    QTest::newRow("discover --help")
        << QStringList{"discover", "--help"}
        << "usage: quorvelctl discover [--broadcast ADDR] [--port N] [--wait MS] [--json]"
        << QStringList{"\n  --broadcast ADDR  ", "\n  --port N  ", "\n  --wait MS  ",
                       "\n  --json  ", "\n  -h, --help  "}
        << QStringList{};
    QTest::newRow("help discover") << QStringList{"help", "discover"} << "" << QStringList{}
                                   << QStringList{"discover", "--help"};

    QTest::newRow("read --help")
        << QStringList{"read", "--help"}
        << "usage: quorvelctl read HOST [--port N] [--image FILE] [-o FILE.cfg] [--timeout MS] "
           "[--retries N] [--json]"
        << QStringList{"\n  HOST  ",        "\n  --port N  ",     "\n  --image FILE  ",
                       "\n  -o FILE.cfg  ", "\n  --timeout MS  ", "\n  --retries N  ",
                       "\n  --json  ",      "\n  -h, --help  "}
        << QStringList{};
    QTest::newRow("read -h") << QStringList{"read", "-h"} << "" << QStringList{}
                             << QStringList{"read", "--help"};
    QTest::newRow("help read") << QStringList{"help", "read"} << "" << QStringList{}
                               << QStringList{"read", "--help"};
    // --help before a command name gives that command's help.
    QTest::newRow("--help read") << QStringList{"--help", "read"} << "" << QStringList{}
                                 << QStringList{"read", "--help"};
    // Help is all that is done, whatever else the command line holds.
    QTest::newRow("read HOST --json --help")
        << QStringList{"read", "127.0.0.2", "--json", "--help"} << "" << QStringList{}
        << QStringList{"read", "--help"};

    QTest::newRow("show --help") << QStringList{"show", "--help"}
                                 << "usage: quorvelctl show FILE.cfg [--json]"
                                 << QStringList{"\n  FILE.cfg  ", "\n  --json  "} << QStringList{};
    QTest::newRow("help show") << QStringList{"help", "show"} << "" << QStringList{}
                               << QStringList{"show", "--help"};

    // help has a usage of its own, with its optional COMMAND.
    QTest::newRow("help --help") << QStringList{"help", "--help"}
                                 << "usage: quorvelctl help [COMMAND]"
                                 << QStringList{"\n  COMMAND  "} << QStringList{};
    QTest::newRow("help help") << QStringList{"help", "help"} << "" << QStringList{}
                               << QStringList{"help", "--help"};
}

// Asked for, help and the version go to standard output with exit code 0.
void TestCli::help()
{
    QFETCH(QStringList, args);
    QFETCH(QString, firstLine);
    QFETCH(QStringList, mentions);
    QFETCH(QStringList, sameAs);
    const CliRun run = runCli(args);
    // Help is never an error: exit 0 and nothing on standard error.
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QString());
    // With sameAs given, the output must equal that command line's output exactly, and nothing
    // else is checked.
    if (!sameAs.isEmpty()) {
        const CliRun other = runCli(sameAs);
        QCOMPARE(other.exitCode, 0);
        QCOMPARE(run.out, other.out);
        return;
    }
    // A usage wider than the terminal goes on over more lines.
    QCOMPARE(run.out.section(QStringLiteral("\n\n"), 0, 0).simplified(), firstLine);
    // With no mentions, the output is exactly the first line and its newline, as for --version.
    if (mentions.isEmpty())
        QCOMPARE(run.out, firstLine + u'\n');
    for (const QString& m : mentions)
        QVERIFY2(run.out.contains(m), qPrintable(m + " missing from\n" + run.out));
}

// Whatever commands the list shows, each has its help, the same both ways it is asked for.
void TestCli::everyListedCommandHasHelp()
{
    const CliRun list = runCli({QStringLiteral("--help")});
    QCOMPARE(list.exitCode, 0);
    // The command list is the text after "\nCommands:\n", up to the next blank line.
    const QString commands =
        list.out.section(QStringLiteral("\nCommands:\n"), 1).section(QStringLiteral("\n\n"), 0, 0);
    const QStringList lines = commands.split(u'\n', Qt::SkipEmptyParts);
    // At least four lines, so an empty or missed section cannot pass with no command checked.
    QVERIFY2(lines.size() >= 4, qPrintable(list.out));
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("   "))) // a long summary going on
            continue;
        // The command's name is the line's first word.
        const QString name = line.simplified().section(u' ', 0, 0);
        // A command line starts with two spaces, the name and two more spaces, so a word from a
        // summary is not taken for a name.
        QVERIFY2(line.startsWith(QStringLiteral("  ") + name + QStringLiteral("  ")),
                 qPrintable(line));
        // help NAME must succeed and begin with that command's usage.
        const CliRun help = runCli({QStringLiteral("help"), name});
        QCOMPARE(help.exitCode, 0);
        QVERIFY2(help.out.startsWith(QStringLiteral("usage: quorvelctl ") + name),
                 qPrintable(help.out));
        // NAME --help must print exactly the same.
        QCOMPARE(runCli({name, QStringLiteral("--help")}).out, help.out);
    }
}

void TestCli::badUsage_data()
{
    // HOST and PORT stand for the simulated module, which must receive nothing.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("problem"); // the first line on standard error
    QTest::addColumn<After>("after");

    // With no command, standard error holds only the command list, without a problem line.
    QTest::newRow("no command") << QStringList{} << "" << After::CommandList;
    QTest::newRow("unknown command") << QStringList{QStringLiteral("fly")}
                                     << "quorvelctl: unknown command \"fly\"" << After::CommandList;
    QTest::newRow("help of an unknown command")
        << QStringList{"help", "fly"} << "quorvelctl: unknown command \"fly\""
        << After::CommandList;
    QTest::newRow("--help of an unknown command")
        << QStringList{"--help", "fly"} << "quorvelctl: unknown command \"fly\""
        << After::CommandList;
    // An option before any command is reported by the program itself, with the command list.
    QTest::newRow("option before the command")
        << QStringList{"--json", "read", "HOST", "--port", "PORT"}
        << "quorvelctl: unknown option --json" << After::CommandList;

    // Problems with a word's shape add the command's usage; problems with a value, such as a bad
    // broadcast or a negative wait, add nothing.
    QTest::newRow("unknown option")
        << QStringList{"discover", "--broadcast", "HOST", "--port", "PORT", "--fast"}
        << "quorvelctl discover: unknown option --fast" << After::CommandUsage;
    // Single-dash words are short options, so a long name with one dash is not taken.
    QTest::newRow("long option with one dash")
        << QStringList{"discover", "--broadcast", "HOST", "--port", "PORT", "-json"}
        << "quorvelctl discover: unknown option -j" << After::CommandUsage;
    // --json=yes gives a value to an option that takes none.
    QTest::newRow("switch given a value")
        << QStringList{"discover", "--broadcast", "HOST", "--port", "PORT", "--json=yes"}
        << "quorvelctl discover: --json takes no value" << After::CommandUsage;
    QTest::newRow("wait without value")
        << QStringList{"discover", "--broadcast", "HOST", "--port", "PORT", "--wait"}
        << "quorvelctl discover: --wait needs a value" << After::CommandUsage;
    QTest::newRow("discover with an argument")
        << QStringList{"discover", "--broadcast", "HOST", "--port", "PORT", "extra"}
        << "quorvelctl discover: unexpected argument \"extra\"" << After::CommandUsage;
    QTest::newRow("bad broadcast")
        << QStringList{"discover", "--broadcast", "everyone", "--port", "PORT"}
        << "quorvelctl discover: --broadcast needs an IPv4 address, not \"everyone\""
        << After::Nothing;
    QTest::newRow("negative wait")
        << QStringList{"discover", "--broadcast", "HOST", "--port", "PORT", "--wait", "-1"}
        << "quorvelctl discover: --wait needs milliseconds from 0 to 600000" << After::Nothing;

    QTest::newRow("read without host")
        << QStringList{"read", "--port", "PORT"} << "quorvelctl read: give exactly one HOST"
        << After::CommandUsage;
    QTest::newRow("read of two hosts")
        << QStringList{"read", "HOST", "HOST", "--port", "PORT"}
        << "quorvelctl read: give exactly one HOST" << After::CommandUsage;
    // Neither an address nor a host name, so no resolver is asked.
    QTest::newRow("read of a text that is no host name")
        << QStringList{"read", "module_1", "--port", "PORT"}
        << "quorvelctl read: \"module_1\" is neither an IPv4 address nor a host name"
        << After::Nothing;
    // The broadcast address is refused by read, write and reboot, which act on one module.
    QTest::newRow("read of broadcast")
        << QStringList{"read", "255.255.255.255", "--port", "PORT"}
        << "quorvelctl read: \"255.255.255.255\" is not one module's address: it is the "
           "broadcast address, which every module on the LAN hears"
        << After::Nothing;
    // 70000 is above 65535.
    QTest::newRow("bad port") << QStringList{"read", "HOST", "--port", "70000"}
                              << "quorvelctl read: --port needs a number from 1 to 65535"
                              << After::Nothing;
    // The --port=0 form is read like "--port 0", and 0 is below the range.
    QTest::newRow("bad port after =")
        << QStringList{"read", "HOST", "--port=0"}
        << "quorvelctl read: --port needs a number from 1 to 65535" << After::Nothing;
    // A value is the word after its option, dash or not.
    QTest::newRow("negative port")
        << QStringList{"read", "HOST", "--port", "-PORT"}
        << "quorvelctl read: --port needs a number from 1 to 65535" << After::Nothing;
    QTest::newRow("-o without value") << QStringList{"read", "HOST", "--port", "PORT", "-o"}
                                      << "quorvelctl read: -o needs a value" << After::CommandUsage;
    QTest::newRow("unknown short option")
        << QStringList{"read", "HOST", "--port", "PORT", "-x"}
        << "quorvelctl read: unknown option -x" << After::CommandUsage;
    // An unknown option is reported even beside --help. In help_data, help wins only when every
    // other option is known.
    QTest::newRow("unknown option beside --help")
        << QStringList{"read", "HOST", "--port", "PORT", "--help", "--fast"}
        << "quorvelctl read: unknown option --fast" << After::CommandUsage;
    // 0 is below the timeout range of 1 to 60000.
    QTest::newRow("bad timeout") << QStringList{"read", "HOST", "--port", "PORT", "--timeout", "0"}
                                 << "quorvelctl read: --timeout needs milliseconds from 1 to 60000"
                                 << After::Nothing;
    // 101 is above the retries range of 0 to 100.
    QTest::newRow("bad retries") << QStringList{"read", "HOST",      "--port",
                                                "PORT", "--retries", "101"}
                                 << "quorvelctl read: --retries needs a number from 0 to 100"
                                 << After::Nothing;

    QTest::newRow("write without a file")
        << QStringList{"write", "HOST", "--port", "PORT"}
        << "quorvelctl write: give one HOST and one FILE.cfg" << After::CommandUsage;
    QTest::newRow("write to broadcast")
        << QStringList{"write", "255.255.255.255", "x.cfg", "--port", "PORT"}
        << "quorvelctl write: \"255.255.255.255\" is not one module's address: it is the "
           "broadcast address, which every module on the LAN hears"
        << After::Nothing;
    // The octets need a colon between two hex bytes; the second part of "1A:100" is beyond a byte.
    QTest::newRow("program-mac with bad octets")
        << QStringList{"program-mac", "HOST", "1A2B", "--port", "PORT"}
        << "quorvelctl program-mac: the octets must be two hexadecimal bytes like 1A:2B, not "
           "\"1A2B\""
        << After::Nothing;
    QTest::newRow("program-mac with octets out of range")
        << QStringList{"program-mac", "HOST", "1A:100", "--port", "PORT"}
        << "quorvelctl program-mac: the octets must be two hexadecimal bytes like 1A:2B, not "
           "\"1A:100\""
        << After::Nothing;
    QTest::newRow("reboot of every module")
        << QStringList{"reboot", "255.255.255.255", "--port", "PORT"}
        << "quorvelctl reboot: \"255.255.255.255\" is not one module's address: it is the "
           "broadcast address, which every module on the LAN hears"
        << After::Nothing;
    QTest::newRow("reboot without host")
        << QStringList{"reboot", "--port", "PORT"} << "quorvelctl reboot: give exactly one HOST"
        << After::CommandUsage;

    // --json alone names no file.
    QTest::newRow("show without a file")
        << QStringList{"show", "--json"} << "quorvelctl show: give exactly one configuration file"
        << After::CommandUsage;
    QTest::newRow("show with an unknown option")
        << QStringList{"show", "--bogus", "a.cfg"} << "quorvelctl show: unknown option --bogus"
        << After::CommandUsage;

    QTest::newRow("help of two commands")
        << QStringList{"help", "read", "show"} << "quorvelctl help: give at most one COMMAND"
        << After::CommandUsage;
    QTest::newRow("help with an unknown option")
        << QStringList{"help", "--all"} << "quorvelctl help: unknown option --all"
        << After::CommandUsage;
}

// A command line that does not fit is refused with exit code 2 before anything is sent: one
// line on standard error says what was wrong; words of the wrong shape add the usage.
void TestCli::badUsage()
{
    QFETCH(QStringList, args);
    QFETCH(QString, problem);
    QFETCH(After, after);
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    // HOST and PORT become the module's real address and port, so a command line that got through
    // the checks would reach the module and show in its history.
    args.replaceInStrings(QStringLiteral("HOST"), fixture.address(0));
    args.replaceInStrings(QStringLiteral("PORT"), QString::number(fixture.port()));

    const CliRun run = runCli(args);

    // Exit 2, and nothing on standard output.
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QString());
    // The expected standard error, built in order: the problem line if there is one; then, for
    // CommandUsage, the first paragraph of "help" for the first argument, which is the command;
    // then, for CommandList, the whole --help output.
    QString expected = problem.isEmpty() ? QString() : problem + u'\n';
    if (after == After::CommandUsage)
        expected += runCli({QStringLiteral("help"), args.constFirst()})
                        .out.section(QStringLiteral("\n\n"), 0, 0) +
                    u'\n';
    if (after == After::CommandList)
        expected += runCli({QStringLiteral("--help")}).out;
    QCOMPARE(run.err, expected);
    QTest::qWait(20); // anything sent would have arrived by now
    // The module's history stays empty.
    QCOMPARE(fixture.module(0).history().size(), 0);
}

void TestCli::readAcceptsEachOptionForm_data()
{
    // HOST and PORT stand for the simulated module; files are named in the test's folder.
    QTest::addColumn<QStringList>("args");
    // Every file the folder must hold afterwards, and no other.
    QTest::addColumn<QStringList>("written");
    // --port with its value after "=", and -o with its value attached.
    QTest::newRow("--port=N and -oFILE")
        << QStringList{"read", "HOST", "--port=PORT", "-omodule.cfg"} << QStringList{"module.cfg"};
    // A value is the word after its option even when it starts with a dash.
    QTest::newRow("a value that starts with a dash")
        << QStringList{"read", "HOST", "--port", "PORT", "-o", "-module.cfg"}
        << QStringList{"-module.cfg"};
    // Port 1 and first.bin are overridden by the later options, so the read reaches the module and
    // only last.bin appears.
    QTest::newRow("the last of repeated options counts")
        << QStringList{"read", "HOST",    "--port",    "1",       "--port",
                       "PORT", "--image", "first.bin", "--image", "last.bin"}
        << QStringList{"last.bin"};
    // "--" ends the options, so the word after it is the host.
    QTest::newRow("options first, then -- and the host")
        << QStringList{"read", "--port", "PORT", "-o", "module.cfg", "--", "HOST"}
        << QStringList{"module.cfg"};
}

void TestCli::readAcceptsEachOptionForm()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, written);
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    QTemporaryDir dir;
    args.replaceInStrings(QStringLiteral("HOST"), fixture.address(0));
    args.replaceInStrings(QStringLiteral("PORT"), QString::number(fixture.port()));

    // A 30 s limit, no setup function, and the temporary folder as working directory, so relative
    // names land there.
    const CliRun run = runCli(args, 30000, {}, dir.path());

    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QString());
    // The folder's files are exactly the expected ones.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), written);
}

namespace {

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The whole array must be written.
    QCOMPARE(f.write(bytes), bytes.size());
}

// The settings of module `module` with `changed` words from word 5 on made different, and
// bytes that a write never carries (0..9, 126, 127) made different too.
ConfigImage fileImage(int module, int changed)
{
    ConfigImage image;
    const sim::ModuleWords words = sim::defaultModuleWords(module);
    // Starts with the module's default value in every word.
    for (int n = 0; n < ConfigImage::WordCount; ++n)
        image.setWord(n, words[size_t(n)]);
    // changed = 3 sets words 5, 6 and 7 to 0x6105, 0x6106 and 0x6107.
    for (int n = 5; n < 5 + changed; ++n)
        image.setWord(n, quint16(0x6100 + n));
    // XOR with 0x5A always changes a byte, so these bytes differ from the module's but must never
    // reach it.
    for (int i : {0, 1, 4, 9, 126, 127})
        image.setByte(i, quint8(image.byte(i) ^ 0x5A));
    return image;
}

} // namespace

void TestCli::writeSendsTheFilesSettingsAndVerifiesThem_data()
{
    // changedOnly adds --changed-only; changed is passed to fileImage; written is how many word
    // writes the module must count.
    QTest::addColumn<bool>("changedOnly");
    QTest::addColumn<int>("changed");
    QTest::addColumn<int>("written");
    QTest::addColumn<QString>("summary"); // after "HOST: ", as --json's wordsPlanned counts
    // Without --changed-only all 58 settings words, 5 through 62, are written: 62 − 5 + 1 = 58.
    QTest::newRow("every settings word")
        << false << 3 << 58 << "58 of 58 settings words written and verified, 0 retries";
    // With --changed-only only the 3 changed words are written; the other 58 − 3 = 55 already held
    // their values.
    QTest::newRow("changed words only")
        << true << 3 << 3
        << "3 of 3 settings words written and verified (55 already held the file's values), ";
    // Nothing changed: no word is written, and all 58 already held their values.
    QTest::newRow("nothing changed")
        << true << 0 << 0
        << "0 of 0 settings words written and verified (58 already held the file's values), ";
}

void TestCli::writeSendsTheFilesSettingsAndVerifiesThem()
{
    QFETCH(bool, changedOnly);
    QFETCH(int, changed);
    QFETCH(int, written);
    QFETCH(QString, summary);
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.cfg"));
    const ConfigImage image = fileImage(0, changed);
    writeBytes(path, configFileBytes(image));
    QStringList args{QStringLiteral("write"), fixture.address(0), path, QStringLiteral("--port"),
                     QString::number(fixture.port())};
    if (changedOnly)
        args << QStringLiteral("--changed-only");
    const CliRun run = runCli(args);
    QCOMPARE(run.exitCode, 0);
    // The module named by address and MAC.
    QVERIFY2(run.out.startsWith(fixture.address(0) + QStringLiteral(" (MAC 02:C4:7E:00:00:01): ") +
                                summary),
             qPrintable(run.out + run.err));
    const sim::SimulatedModule& m = fixture.module(0);
    const sim::ModuleWords defaults = sim::defaultModuleWords(0);
    // Words 5 to 62 hold the file's values. All other words keep the module's defaults, including
    // words 0, 2, 4 and 63, which hold the flipped bytes 0 and 1, 4, 9, and 126 and 127.
    for (int n = 0; n < ConfigImage::WordCount; ++n)
        QCOMPARE(m.word(n), n >= 5 && n <= 62 ? image.word(n) : defaults[size_t(n)]);
    QCOMPARE(m.counters().write, written);
    QCOMPARE(m.counters().read, 65 + written); // the read first, then the read-backs
    // Writes are bracketed by one write-enable and WriteDisableCopies write-disables, and only
    // when something is written.
    QCOMPARE(m.counters().enable, written > 0 ? 1 : 0);
    QCOMPARE(m.counters().disable, written > 0 ? WriteWords::WriteDisableCopies : 0);
    // The write-disable is the last datagram the module received.
    if (written > 0)
        QCOMPARE(m.history().constLast().kind, sim::DatagramKind::WriteDisable);
    // The module ends with writing disabled.
    QVERIFY(!m.writeEnabled());

    // Written again, --json counts the words planned as the text does: none left to change
    // for --changed-only, all 58 otherwise.
    const CliRun again = runCli(args << QStringLiteral("--json"));
    QCOMPARE(again.exitCode, 0);
    // toInt(-1), so a missing wordsPlanned fails instead of reading as 0.
    QCOMPARE(QJsonDocument::fromJson(again.out.toUtf8())
                 .object()
                 .value(QStringLiteral("wordsPlanned"))
                 .toInt(-1),
             changedOnly ? 0 : 58);
}

void TestCli::writeOfARefusedWordFailsNamingIt()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    // The module keeps no write to word 7.
    fixture.module(0).refuseWritesTo(7);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.cfg"));
    // fileImage(0, 10) changes words 5 through 14, so words 5 and 6 are written before word 7
    // fails, and wordsWritten is 2.
    writeBytes(path, configFileBytes(fileImage(0, 10)));
    const CliRun run =
        runCli({QStringLiteral("write"), fixture.address(0), path, QStringLiteral("--port"),
                QString::number(fixture.port()), QStringLiteral("--json")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("Word 7")), qPrintable(run.err));
    QVERIFY(run.err.contains(fixture.address(0)));
    const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8()).object();
    // toBool(true), so a missing "ok" fails the compare.
    QCOMPARE(json.value(QStringLiteral("ok")).toBool(true), false);
    QCOMPARE(json.value(QStringLiteral("failedWord")).toInt(), 7);
    QCOMPARE(json.value(QStringLiteral("wordsWritten")).toInt(), 2);
    // Word 7 was written again as many times as the default SessionOptions' wordRewrites.
    QCOMPARE(json.value(QStringLiteral("retries")).toInt(), SessionOptions().wordRewrites);
    const sim::SimulatedModule& m = fixture.module(0);
    // Writing is disabled again after the failure.
    QCOMPARE(m.history().constLast().kind, sim::DatagramKind::WriteDisable);
    QCOMPARE(m.word(8), sim::defaultModuleWords(0)[8]); // nothing after the failing word
}

void TestCli::writeOfAnUnusableFileSendsNothing()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("short.cfg"));
    // Two short lines instead of a full configuration file.
    writeBytes(path, " 1\r\n 2\r\n");
    const CliRun run = runCli({QStringLiteral("write"), fixture.address(0), path,
                               QStringLiteral("--port"), QString::number(fixture.port())});
    // Refused with exit 2, naming the file, with nothing sent.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(QStringLiteral("short.cfg")), qPrintable(run.err));
    QVERIFY(run.err.contains(QStringLiteral("Nothing was sent to the module.")));
    QTest::qWait(20);
    QCOMPARE(fixture.module(0).history().size(), 0);
}

void TestCli::programMacGivesTheModuleItsAddress_data()
{
    QTest::addColumn<int>("module");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("module with the default MAC") << 0 << 0;
    // Its words 0..2 already hold what goes out; word 3 is the first it keeps from changing.
    QTest::newRow("module with its own MAC") << 1 << 1;
}

void TestCli::programMacGivesTheModuleItsAddress()
{
    QFETCH(int, module);
    QFETCH(int, exitCode);
    SimFixture fixture(modules(2));
    QVERIFY(fixture.ok());
    // Octets in mixed case are accepted.
    const CliRun run =
        runCli({QStringLiteral("program-mac"), fixture.address(module), QStringLiteral("1a:2B"),
                QStringLiteral("--port"), QString::number(fixture.port())});
    QCOMPARE(run.exitCode, exitCode);
    const sim::SimulatedModule& m = fixture.module(module);
    const sim::ModuleWords before = sim::defaultModuleWords(module);
    // Both outcomes end with a write-disable.
    QCOMPARE(m.history().constLast().kind, sim::DatagramKind::WriteDisable);
    // Bytes 10 to 21 go back as the module had them; nothing beyond word 10 is written.
    for (int n = 5; n < ConfigImage::WordCount; ++n)
        QCOMPARE(m.word(n), before[size_t(n)]);
    if (exitCode == 0) {
        // The reported MAC ends in the given octets, upper-cased.
        QVERIFY2(run.out.contains(QStringLiteral("02:C4:7E:02:1A:2B")), qPrintable(run.out));
        // 192, 0, 112, 0, then 02 C4 7E 02 1A 2B, low byte first in each word.
        const QList<quint16> expected{192, 112, 0xC402, 0x027E, 0x2B1A};
        for (int n = 0; n < 5; ++n)
            QCOMPARE(m.word(n), expected.at(n));
    } else {
        // Module 1's failure names word 3, and its word 3 is left as the module had it.
        QVERIFY2(run.err.contains(QStringLiteral("Word 3")), qPrintable(run.err));
        QVERIFY(run.err.contains(QStringLiteral("default one")));
        QCOMPARE(m.word(3), before[3]);
    }
}

void TestCli::rebootResetsTheModule()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    const CliRun run = runCli({QStringLiteral("reboot"), fixture.address(0),
                               QStringLiteral("--port"), QString::number(fixture.port())});
    QCOMPARE(run.exitCode, 0);
    // The exact line printed.
    QCOMPARE(run.out, fixture.address(0) + QStringLiteral(": reset sent\n"));
    // QTRY_COMPARE waits, since the reset may reach the module after the program has exited.
    QTRY_COMPARE(fixture.module(0).counters().reboot, 1);
    // One datagram in all: the reset, with no read or discovery before it.
    QCOMPARE(fixture.module(0).counters().received(), 1);
}

namespace {

// Modules 1.. given module 0's words 5 to 63, so one file's settings differ from each module
// in the same words.
void makeAlike(SimFixture& fixture, int count)
{
    const sim::ModuleWords words = sim::defaultModuleWords(0);
    // Words 0 to 4 stay each module's own.
    for (int i = 1; i < count; ++i)
        for (int n = 5; n < ConfigImage::WordCount; ++n)
            fixture.module(i).setWord(n, words[size_t(n)]);
}

// What module i must hold once `file`'s settings were written to it: words 5..62 from the
// file, the others as it had them.
void verifyWritten(SimFixture& fixture, int i, const sim::ModuleWords& before,
                   const ConfigImage& file)
{
    for (int n = 0; n < ConfigImage::WordCount; ++n)
        QCOMPARE(fixture.module(i).word(n), n >= 5 && n <= 62 ? file.word(n) : before[size_t(n)]);
    // Writing must be disabled again.
    QVERIFY(!fixture.module(i).writeEnabled());
}

// Each MAC byte as two upper-case hex digits without separators: 02 C4 7E 00 01 01 becomes
// "02C47E000101".
QString macName(const sim::SimulatedModule& module)
{
    QString name;
    for (quint8 b : module.mac())
        name += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    return name;
}

// An image of the module's current words, to compare with its backup files.
ConfigImage moduleImage(const sim::SimulatedModule& module)
{
    ConfigImage image;
    for (int n = 0; n < ConfigImage::WordCount; ++n)
        image.setWord(n, module.word(n));
    return image;
}

// The addresses of the given modules joined with commas, as --hosts takes them.
QString hostList(SimFixture& fixture, const QList<int>& modules)
{
    QStringList hosts;
    for (int i : modules)
        hosts << fixture.address(i);
    return hosts.join(u',');
}

} // namespace

void TestCli::fleetWriteNamesTheModulesThatFailed_data()
{
    QTest::addColumn<bool>("json");
    // json adds --json; listFile gives the hosts as @FILE.
    QTest::addColumn<bool>("listFile");
    QTest::newRow("table, hosts on the command line") << false << false;
    QTest::newRow("JSON, hosts from a file") << true << true;
}

// Of five modules one keeps no write to word 7 and one answers nothing: both are named, the
// other three hold exactly the file's settings over their own words, and the exit code is 1.
void TestCli::fleetWriteNamesTheModulesThatFailed()
{
    QFETCH(bool, json);
    QFETCH(bool, listFile);
    SimFixture fixture(modules(5));
    QVERIFY(fixture.ok());
    // Module 1 keeps no write to word 7.
    fixture.module(1).refuseWritesTo(7);
    // Module 3 answers nothing at all.
    fixture.module(3).setSilent(true);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.cfg"));
    const ConfigImage file = fileImage(0, 10);
    writeBytes(path, configFileBytes(file));
    QString hosts = hostList(fixture, {0, 1, 2, 3, 4});
    if (listFile) {
        // One address per line with a final newline; --hosts then gets "@" and the file's path.
        writeBytes(dir.filePath(QStringLiteral("hosts.txt")),
                   hosts.replace(u',', u'\n').toUtf8() + '\n');
        hosts = u'@' + dir.filePath(QStringLiteral("hosts.txt"));
    }
    // The file's fixed IP goes to every module too, so each must hold the file's words whole.
    QStringList args{QStringLiteral("write"),
                     QStringLiteral("--hosts"),
                     hosts,
                     path,
                     QStringLiteral("--port"),
                     QString::number(fixture.port()),
                     QStringLiteral("--same-fixed-ip")};
    if (json)
        args << QStringLiteral("--json");

    // 60 s for five modules.
    const CliRun run = runCli(args, 60000);

    QCOMPARE(run.exitCode, 1);
    // Each failure is named by address and word: word 7 for module 1, and word 0 for the silent
    // module 3, whose first read got no answer.
    QVERIFY2(run.err.contains(fixture.address(1) + QStringLiteral(": Word 7 ")),
             qPrintable(run.err));
    QVERIFY2(run.err.contains(fixture.address(3) + QStringLiteral(": Word 0 ")),
             qPrintable(run.err));
    // Exactly two error lines, one per failed module.
    QCOMPARE(run.err.count(QStringLiteral("quorvelctl write: ")), 2);
    // The other three hold the file's words 5 to 62 over their own defaults.
    for (int i : {0, 2, 4})
        verifyWritten(fixture, i, sim::defaultModuleWords(i), file);
    // Module 1 stopped at word 7, so its word 8 still holds the default.
    QCOMPARE(fixture.module(1).word(8), sim::defaultModuleWords(1)[8]);
    QCOMPARE(fixture.module(1).history().constLast().kind, sim::DatagramKind::WriteDisable);
    // The silent module is unchanged.
    QCOMPARE(fixture.module(3).words(), sim::defaultModuleWords(3));

    if (json) {
        const QJsonObject doc = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QCOMPARE(doc.value(QStringLiteral("ok")).toBool(true), false);
        QCOMPARE(doc.value(QStringLiteral("failed")).toInt(), 2);
        const QJsonArray list = doc.value(QStringLiteral("modules")).toArray();
        QCOMPARE(list.size(), 5);
        for (int i = 0; i < 5; ++i) {
            const QJsonObject m = list.at(i).toObject();
            QCOMPARE(m.value(QStringLiteral("host")).toString(), fixture.address(i));
            // Modules are listed in the order given, each with its own ok.
            QCOMPARE(m.value(QStringLiteral("ok")).toBool(), i != 1 && i != 3);
        }
        const QJsonObject refused = list.at(1).toObject();
        QCOMPARE(refused.value(QStringLiteral("failedWord")).toInt(), 7);
        QCOMPARE(refused.value(QStringLiteral("failedStage")).toString(), QStringLiteral("write"));
        QCOMPARE(refused.value(QStringLiteral("wordsWritten")).toInt(), 2);
        // Word 7 was tried again at least three times.
        QVERIFY(refused.value(QStringLiteral("retries")).toInt() >= 3);
        QCOMPARE(refused.value(QStringLiteral("mac")).toString(),
                 QStringLiteral("02:C4:7E:00:01:01"));
        const QJsonObject silent = list.at(3).toObject();
        QCOMPARE(silent.value(QStringLiteral("failedStage")).toString(), QStringLiteral("read"));
        // The silent module's MAC is null, since it was never read.
        QVERIFY(silent.value(QStringLiteral("mac")).isNull());
        // A module that succeeded wrote all 58 words.
        QCOMPARE(list.at(4).toObject().value(QStringLiteral("wordsWritten")).toInt(), 58);
        return;
    }
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 7); // the heading, five modules, the summary
    QVERIFY2(lines.at(0).startsWith(QStringLiteral("address ")), qPrintable(run.out));
    for (int i = 0; i < 5; ++i) {
        const QString& line = lines.at(1 + i);
        QVERIFY2(line.startsWith(fixture.address(i) + u' '), qPrintable(run.out));
        // Module 1's row shows 2 of 58 written; module 3's shows "-" for its count; the others
        // show 58/58 and end in "ok".
        if (i == 1)
            QVERIFY2(line.contains(QStringLiteral(" 2/58 ")) &&
                         line.contains(QStringLiteral("failed: Word 7 ")),
                     qPrintable(line));
        else if (i == 3)
            QVERIFY2(line.contains(QStringLiteral(" - ")) &&
                         line.contains(QStringLiteral("failed: Word 0 ")),
                     qPrintable(line));
        else
            QVERIFY2(line.contains(QStringLiteral(" 58/58 ")) &&
                         line.endsWith(QStringLiteral(" ok")),
                     qPrintable(line));
    }
    // The summary counts 3 of 5 modules.
    QVERIFY2(lines.at(6).startsWith(QStringLiteral("3 of 5 modules written and verified")),
             qPrintable(lines.at(6)));
}

// With --changed-only each module gets only the words where the file differs from what it
// holds: here 3, 4 and 0 words.
void TestCli::fleetWriteChangedOnlyWritesEachModulesDifferences()
{
    SimFixture fixture(modules(3));
    QVERIFY(fixture.ok());
    // Words 5 to 63 of modules 1 and 2 now match module 0's, so the file differs from each in the
    // same three words.
    makeAlike(fixture, 3);
    // Module 1 also differs at word 40, so it needs 3 + 1 = 4 writes.
    fixture.module(1).setWord(40, 0x1234);
    const ConfigImage file = fileImage(0, 3);
    // Module 2 already holds the file's settings words, so it needs none.
    for (int n = 5; n <= 62; ++n)
        fixture.module(2).setWord(n, file.word(n));
    // Each module's words before the run, for verifyWritten.
    QList<sim::ModuleWords> before;
    for (int i = 0; i < 3; ++i)
        before << fixture.module(i).words();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.cfg"));
    writeBytes(path, configFileBytes(file));

    // Two modules are handled at a time.
    const CliRun run = runCli({QStringLiteral("write"), QStringLiteral("--hosts"),
                               hostList(fixture, {0, 1, 2}), path, QStringLiteral("--port"),
                               QString::number(fixture.port()), QStringLiteral("--changed-only"),
                               QStringLiteral("--json"), QStringLiteral("--parallel"),
                               QStringLiteral("2"), QStringLiteral("--same-fixed-ip")});

    QCOMPARE(run.exitCode, 0);
    const QJsonArray list = QJsonDocument::fromJson(run.out.toUtf8())
                                .object()
                                .value(QStringLiteral("modules"))
                                .toArray();
    QCOMPARE(list.size(), 3);
    // The planned and written counts per module, in the order listed.
    const QList<int> expected{3, 4, 0};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject m = list.at(i).toObject();
        QCOMPARE(m.value(QStringLiteral("ok")).toBool(), true);
        QCOMPARE(m.value(QStringLiteral("wordsPlanned")).toInt(), expected.at(i));
        QCOMPARE(m.value(QStringLiteral("wordsWritten")).toInt(), expected.at(i));
        // A word is written again only after a read-back went astray, and then counted.
        QCOMPARE(fixture.module(i).counters().write,
                 expected.at(i) + m.value(QStringLiteral("retries")).toInt());
        // A write-enable is sent only where something was written.
        QCOMPARE(fixture.module(i).counters().enable, expected.at(i) > 0 ? 1 : 0);
        verifyWritten(fixture, i, before.at(i), file);
    }
}

void TestCli::fleetWriteTakesEachListedModuleOnce_data()
{
    // H0..H3 stand for the modules' addresses, LIST for a file holding `listFile`.
    QTest::addColumn<QString>("hosts");
    // listFile is the list file's content; LIST in hosts becomes its path.
    QTest::addColumn<QString>("listFile");
    QTest::addColumn<QList<int>>("listed"); // in the order they are reported
    QTest::newRow("two hosts") << "H0,H2"
                               << "" << QList<int>{0, 2};
    // Blanks around entries are ignored, and the repeated H1 is taken once, at its first place.
    QTest::newRow("blanks around, a repeated host once") << " H1 , H0,H1"
                                                         << "" << QList<int>{1, 0};
    QTest::newRow("one host") << "H3"
                              << "" << QList<int>{3};
    // Comment lines, text after #, blank lines and CRLF line ends are skipped; the repeated H2 is
    // taken once.
    QTest::newRow("a file with comments and blank lines")
        << "@LIST"
        << "# first floor\n\n  H2  \nH0 # by the door\r\nH2\n#H1\n"
        << QList<int>{2, 0};
    // The last line counts even without a final newline.
    QTest::newRow("a file without a final newline") << "@LIST"
                                                    << "H3\nH1" << QList<int>{3, 1};
}

// Every module of the list is read once (and, the file matching them, written nothing).
void TestCli::fleetWriteTakesEachListedModuleOnce()
{
    QFETCH(QString, hosts);
    QFETCH(QString, listFile);
    QFETCH(QList<int>, listed);
    SimFixture fixture(modules(4));
    QVERIFY(fixture.ok());
    makeAlike(fixture, 4);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.cfg"));
    // fileImage(0, 0) changes only bytes a write never carries, so no module needs a word written.
    writeBytes(path, configFileBytes(fileImage(0, 0)));
    for (int i = 0; i < 4; ++i) {
        // Replaced in both the --hosts text and the list file.
        hosts.replace(QStringLiteral("H%1").arg(i), fixture.address(i));
        listFile.replace(QStringLiteral("H%1").arg(i), fixture.address(i));
    }
    const QString listPath = dir.filePath(QStringLiteral("hosts.txt"));
    // The list file is written even for rows that do not use it.
    writeBytes(listPath, listFile.toUtf8());
    hosts.replace(QStringLiteral("LIST"), listPath);

    const CliRun run = runCli({QStringLiteral("write"), QStringLiteral("--hosts"), hosts, path,
                               QStringLiteral("--port"), QString::number(fixture.port()),
                               QStringLiteral("--changed-only"), QStringLiteral("--json")});

    QCOMPARE(run.exitCode, 0);
    const QJsonArray list = QJsonDocument::fromJson(run.out.toUtf8())
                                .object()
                                .value(QStringLiteral("modules"))
                                .toArray();
    QStringList reported;
    for (const QJsonValue& m : list)
        reported << m.toObject().value(QStringLiteral("host")).toString();
    QStringList expected;
    for (int i : listed)
        expected << fixture.address(i);
    // Modules are reported in list order, each once.
    QCOMPARE(reported, expected);
    for (int i = 0; i < 4; ++i) {
        // Read once: a second read would take 65 more.
        const int reads = fixture.module(i).counters().read;
        // A module left out of the list was never read.
        if (listed.contains(i))
            QVERIFY2(reads >= 65 && reads < 130, qPrintable(QString::number(reads)));
        else
            QCOMPARE(reads, 0);
        // No module was written.
        QCOMPARE(fixture.module(i).counters().write, 0);
    }
}

void TestCli::fleetInputIsCheckedBeforeSending_data()
{
    // H0, H1 and PORT stand for the modules; DIR for a folder holding settings.cfg (good),
    // short.cfg (unusable), a file "plain", a folder "folder", and LIST with `listFile`.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("listFile");
    QTest::addColumn<QString>("problem"); // on standard error

    // Ends with --hosts, so each row appends its list.
    const QStringList write{"write", "DIR/settings.cfg", "--port", "PORT", "--hosts"};
    QTest::newRow("an empty entry") << write + QStringList{"H0,,H1"} << ""
                                    << "quorvelctl write: --hosts has an empty entry\n";
    QTest::newRow("a trailing comma") << write + QStringList{"H0,"} << ""
                                      << "quorvelctl write: --hosts has an empty entry\n";
    // An empty --hosts value names no module at all.
    QTest::newRow("an empty list") << write + QStringList{""} << ""
                                   << "quorvelctl write: --hosts needs at least one HOST\n";
    QTest::newRow("no host name") << write + QStringList{"H0,module_1"} << ""
                                  << "quorvelctl write: --hosts: \"module_1\" is neither an IPv4 "
                                     "address nor a host name\n";
    QTest::newRow("every module at once")
        << write + QStringList{"H0,255.255.255.255"} << ""
        << "quorvelctl write: --hosts: \"255.255.255.255\" is not one module's address: it is "
           "the broadcast address, which every module on the LAN hears\n";
    // A list file that is not there is refused and named in the message.
    QTest::newRow("a missing list file")
        << write + QStringList{"@DIR/none.txt"} << ""
        << "quorvelctl write: the host list \"DIR/none.txt\" does not exist\n";
    QTest::newRow("a folder for a list file")
        << write + QStringList{"@DIR/folder"} << ""
        << "quorvelctl write: the host list \"DIR/folder\" is not a regular file\n";
    // "@" with no file name after it.
    QTest::newRow("an @ alone")
        << write + QStringList{"@"} << ""
        << "quorvelctl write: --hosts @FILE needs a file name after the @\n";
    QTest::newRow("a bad line in the list file")
        << write + QStringList{"@LIST"} << "H0\n# next\nH1 H0\n"
        << "quorvelctl write: \"LIST\" line 3: \"H1 H0\" is neither an IPv4 address nor a host "
           "name\n";
    // A list of nothing but comments and blank lines.
    QTest::newRow("a list file of comments")
        << write + QStringList{"@LIST"} << "# H0\n\n"
        << "quorvelctl write: the host list \"LIST\" names no module\n";
    // --parallel takes 1 to 256.
    QTest::newRow("parallel 0") << write + QStringList{"H0", "--parallel", "0"} << ""
                                << "quorvelctl write: --parallel needs a number from 1 to 256\n";
    QTest::newRow("parallel above 256")
        << write + QStringList{"H0", "--parallel", "257"} << ""
        << "quorvelctl write: --parallel needs a number from 1 to 256\n";
    // A file that cannot be used ends the command before any module is sent anything.
    QTest::newRow("an unusable file")
        << QStringList{"write", "DIR/short.cfg", "--hosts", "H0,H1", "--port", "PORT"} << ""
        << "Nothing was sent to any module.\n";
    // "-" for the file and "@-" for the list would both read standard input.
    QTest::newRow("standard input for both the list and the file")
        << QStringList{"write", "-", "--hosts", "@-", "--port", "PORT"} << ""
        << "quorvelctl write: standard input can be read once: give either --hosts @- or "
           "FILE.cfg -\n";
    // A HOST beside --hosts is refused with the usage; the row checks only the start of the usage
    // line.
    QTest::newRow("HOST beside --hosts")
        << QStringList{"write", "H0", "DIR/settings.cfg", "--hosts", "H1", "--port", "PORT"} << ""
        << "quorvelctl write: give FILE.cfg alone with --hosts\nusage: quorvelctl write ";
    QTest::newRow("--parallel without --hosts")
        << QStringList{"write", "H0", "DIR/settings.cfg", "--parallel", "2", "--port", "PORT"} << ""
        << "quorvelctl write: --parallel goes with --hosts\nusage: quorvelctl write ";

    // Each backup row adds to these arguments.
    const QStringList backup{"backup", "--broadcast", "127.255.255.255", "--port", "PORT"};
    QTest::newRow("backup without a folder")
        << backup << ""
        << "quorvelctl backup: give --out-dir DIR\nusage: quorvelctl backup ";
    // A missing output folder is refused before discovery, so nothing is sent.
    QTest::newRow("backup into a missing folder")
        << backup + QStringList{"--out-dir", "DIR/none"} << ""
        << "quorvelctl backup: --out-dir \"DIR/none\" does not exist.\nNothing was sent.\n";
    QTest::newRow("backup into a file")
        << backup + QStringList{"--out-dir", "DIR/plain"} << ""
        << "quorvelctl backup: --out-dir \"DIR/plain\" is not a folder.\nNothing was sent.\n";
    QTest::newRow("backup with parallel 0")
        << backup + QStringList{"--out-dir", "DIR", "--parallel", "0"} << ""
        << "quorvelctl backup: --parallel needs a number from 1 to 256\n";
    // A later --broadcast with a bad address is refused even after a good one.
    QTest::newRow("backup with a bad broadcast address")
        << backup + QStringList{"--out-dir", "DIR", "--broadcast", "all"} << ""
        << "quorvelctl backup: --broadcast needs an IPv4 address, not \"all\"\n";
    QTest::newRow("backup with an argument")
        << backup + QStringList{"--out-dir", "DIR", "extra"} << ""
        << "quorvelctl backup: unexpected argument \"extra\"\nusage: quorvelctl backup ";
}

// Lists, files, folders and numbers that cannot be used end the command with exit code 2
// before any module is sent anything.
void TestCli::fleetInputIsCheckedBeforeSending()
{
    QFETCH(QStringList, args);
    QFETCH(QString, listFile);
    QFETCH(QString, problem);
    SimFixture fixture(modules(2));
    QVERIFY(fixture.ok());
    QTemporaryDir dir;
    // A good file, with one word changed.
    writeBytes(dir.filePath(QStringLiteral("settings.cfg")), configFileBytes(fileImage(0, 1)));
    // The unusable file for the "an unusable file" row.
    writeBytes(dir.filePath(QStringLiteral("short.cfg")), " 1\r\n 2\r\n");
    writeBytes(dir.filePath(QStringLiteral("plain")), "x");
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const QString listPath = dir.filePath(QStringLiteral("hosts.txt"));
    for (int i = 0; i < 2; ++i)
        listFile.replace(QStringLiteral("H%1").arg(i), fixture.address(i));
    writeBytes(listPath, listFile.toUtf8());
    // In the messages only "DIR/" stands for the folder: "--out-dir DIR" is said as it is.
    const auto fill = [&](QString text, const QString& folder = QStringLiteral("DIR")) {
        text.replace(QStringLiteral("LIST"), listPath);
        // In arguments the word DIR becomes the folder path, so "DIR/settings.cfg" keeps its
        // slash; in messages only "DIR/" is replaced, by the folder and a slash.
        text.replace(folder, folder == QStringLiteral("DIR") ? dir.path() : dir.path() + u'/');
        text.replace(QStringLiteral("PORT"), QString::number(fixture.port()));
        for (int i = 0; i < 2; ++i)
            text.replace(QStringLiteral("H%1").arg(i), fixture.address(i));
        return text;
    };
    for (QString& arg : args)
        arg = fill(arg);

    const CliRun run = runCli(args);

    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QString());
    // contains, not equality, because some rows give only the start of the message.
    QVERIFY2(run.err.contains(fill(problem, QStringLiteral("DIR/"))), qPrintable(run.err));
    QTest::qWait(20); // anything sent would have arrived by now
    // Neither module received anything.
    for (int i = 0; i < 2; ++i)
        QCOMPARE(fixture.module(i).history().size(), 0);
}

void TestCli::backupSavesEachModuleByMac_data()
{
    QTest::addColumn<int>("failing");   // the module whose read fails, or -1
    QTest::addColumn<int>("sameMacAs"); // module 2 holds this module's MAC, or -1
    QTest::addColumn<QString>("parallel");
    // Eight reads at once, or one at a time.
    QTest::newRow("every module saved") << -1 << -1 << "8";
    QTest::newRow("one read at a time") << -1 << -1 << "1";
    QTest::newRow("one module's read fails") << 1 << -1 << "8";
    QTest::newRow("two modules with one MAC") << -1 << 0 << "8";
}

// Every module that answers discovery (asked at the loopback broadcast and once more at one
// module's own address) is read once and saved as MAC.cfg and MAC.img holding its words; a
// module whose read fails is named and saves nothing, while the others are still saved.
void TestCli::backupSavesEachModuleByMac()
{
    QFETCH(int, failing);
    QFETCH(int, sameMacAs);
    QFETCH(QString, parallel);
    SimFixture fixture(modules(3));
    QVERIFY(fixture.ok());
    if (failing >= 0) {
        sim::ReadFault never;
        never.noAnswer = true;
        // Word 12 of the failing module never answers.
        fixture.module(failing).setReadFault(12, never);
    }
    if (sameMacAs >= 0) {
        // Module 2 takes another module's words 2 to 4, where the MAC is held, and reboots;
        // afterwards the test expects it to report that module's MAC.
        for (int n = 2; n <= 4; ++n)
            fixture.module(2).setWord(n, fixture.module(sameMacAs).word(n));
        fixture.module(2).reboot();
    }
    QTemporaryDir dir;

    // Two discovery targets: the loopback broadcast reaches every module, and module 1's own
    // address reaches it a second time.
    const CliRun run =
        runCli({QStringLiteral("backup"), QStringLiteral("--out-dir"), dir.path(),
                QStringLiteral("--broadcast"), QStringLiteral("127.255.255.255"),
                QStringLiteral("--broadcast"), fixture.address(1), QStringLiteral("--port"),
                QString::number(fixture.port()), QStringLiteral("--wait"), QStringLiteral("300"),
                QStringLiteral("--parallel"), parallel});

    // Exit 1 only when a read failed.
    QCOMPARE(run.exitCode, failing >= 0 ? 1 : 0);
    QStringList expectedFiles;
    QStringList expectedLines;
    for (int i = 0; i < 3; ++i) {
        const sim::SimulatedModule& m = fixture.module(i);
        // Module 1 heard discovery twice, the others once.
        QCOMPARE(m.counters().discovery, i == 1 ? 2 : 1);
        if (i == failing) {
            QVERIFY2(run.err.contains(
                         QStringLiteral("quorvelctl backup: %1: Word 12 ").arg(fixture.address(i))),
                     qPrintable(run.err));
            QVERIFY(run.err.contains(
                QStringLiteral("Nothing was saved for %1.").arg(fixture.address(i))));
            // A failed module saves nothing and adds no output line.
            continue;
        }
        // Read once, however often it answered discovery.
        QVERIFY2(m.counters().read >= 65 && m.counters().read < 130,
                 qPrintable(QString::number(m.counters().read)));
        QString name = macName(m);
        // When two modules share a MAC, each file name gets "_" and the address, so neither
        // overwrites the other.
        if (sameMacAs >= 0 && (i == 2 || i == sameMacAs))
            name += u'_' + fixture.address(i);
        expectedFiles << name + QStringLiteral(".cfg") << name + QStringLiteral(".img");
        // One line per saved module: its address, its MAC as macText gives it, and both file
        // names.
        expectedLines
            << QStringLiteral("%1  %2  %3.cfg  %3.img").arg(fixture.address(i), m.macText(), name);
        const ConfigImage image = moduleImage(m);
        // The .cfg file is configFileBytes of the module's words.
        QCOMPARE(readAll(dir.filePath(name + QStringLiteral(".cfg"))), configFileBytes(image));
        const QByteArray img = readAll(dir.filePath(name + QStringLiteral(".img")));
        QCOMPARE(img.size(), 128);
        for (int n = 0; n < ConfigImage::WordCount; ++n)
            QCOMPARE(quint16(quint8(img.at(2 * n)) | quint8(img.at(2 * n + 1)) << 8), m.word(n));
    }
    // entryList sorts by name, so the expected names are sorted the same way.
    expectedFiles.sort();
    // Only the saved files, and nothing for a failed module.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), expectedFiles);
    const int saved = failing >= 0 ? 2 : 3;
    // The summary line ends the output.
    expectedLines << QStringLiteral("%1 of 3 modules saved in %2").arg(saved).arg(dir.path());
    QCOMPARE(run.out.split(u'\n', Qt::SkipEmptyParts), expectedLines);
    // A MAC shared by two modules is reported on standard error.
    if (sameMacAs >= 0)
        QVERIFY2(
            run.err.contains(
                QStringLiteral("hold the same MAC %1").arg(fixture.module(sameMacAs).macText())),
            qPrintable(run.err));
    else if (failing < 0)
        QCOMPARE(run.err, QString());
}

void TestCli::backupWithoutAnswersSavesNothing()
{
    SimFixture fixture(modules(2));
    QVERIFY(fixture.ok());
    // Neither module answers.
    fixture.module(0).setSilent(true);
    fixture.module(1).setSilent(true);
    QTemporaryDir dir;
    const CliRun run = runCli({QStringLiteral("backup"), QStringLiteral("--out-dir"), dir.path(),
                               QStringLiteral("--broadcast"), QStringLiteral("127.255.255.255"),
                               QStringLiteral("--port"), QString::number(fixture.port()),
                               QStringLiteral("--wait"), QStringLiteral("200")});
    QCOMPARE(run.exitCode, 1);
    // The exact message names the wait and the broadcast address.
    QCOMPARE(run.err, QStringLiteral("quorvelctl backup: no module answered within 200 ms "
                                     "(discovery sent to 127.255.255.255).\nNothing was saved.\n"));
    QCOMPARE(run.out, QString());
    // The folder stays empty.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    // Discovery was sent once, and no read followed.
    QCOMPARE(fixture.module(0).counters().discovery, 1);
    QCOMPARE(fixture.module(0).counters().read, 0);
}

// With the error stream on a terminal a line tells each module's end as it comes; on a pipe
// nothing but the failures is said there.
void TestCli::fleetWriteShowsEachModuleOnATerminal()
{
#ifdef Q_OS_UNIX
    SimFixture fixture(modules(3));
    QVERIFY(fixture.ok());
    makeAlike(fixture, 3);
    fixture.module(1).setSilent(true);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.cfg"));
    writeBytes(path, configFileBytes(fileImage(0, 1)));
    // Module 1 is silent, and the others need one word each: fileImage(0, 1) changes word 5, and
    // makeAlike gave modules 1 and 2 module 0's words.
    const QStringList args{QStringLiteral("write"),         QStringLiteral("--hosts"),
                           hostList(fixture, {0, 1, 2}),    path,
                           QStringLiteral("--port"),        QString::number(fixture.port()),
                           QStringLiteral("--changed-only")};
    // A pseudo-terminal: the master end stays here, and the slave's path goes to the child.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    // Closes the master however the test ends.
    const auto closeMaster = qScopeGuard([master] { ::close(master); });
    // grantpt and unlockpt must succeed before the slave can be opened.
    QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
    const QByteArray terminal = ::ptsname(master);

    // The function given to runCli opens the slave and puts it in place of standard error, so the
    // program sees a terminal there.
    const CliRun run = runCli(args, 30000, [terminal] {
        const int fd = ::open(terminal.constData(), O_RDWR | O_NOCTTY);
        if (fd >= 0)
            ::dup2(fd, STDERR_FILENO);
    });

    // Exit 1, since module 1 failed.
    QCOMPARE(run.exitCode, 1);
    QByteArray shown;
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    char buffer[4096];
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, n);
    // Split at both \r and \n, since a progress line may be rewritten after a carriage return.
    const QStringList lines = QString::fromLocal8Bit(shown).split(QRegularExpression("[\r\n]"));
    for (int i = 0; i < 3; ++i) {
        // An optional erase-to-end-of-line escape, then "[k/3]" with k from 1 to 3, then the
        // module's address.
        const QRegularExpression line(QStringLiteral("^(\\x1b\\[K)?\\[[1-3]/3\\] %1 ")
                                          .arg(QRegularExpression::escape(fixture.address(i))));
        const QStringList mine = lines.filter(line);
        // Exactly one such line per module.
        QVERIFY2(mine.size() == 1, qPrintable(QString::fromLocal8Bit(shown)));
        // The silent module's line says it failed at word 0; each of the others says one word was
        // written.
        QVERIFY2(mine.constFirst().contains(i == 1 ? QStringLiteral(" failed: Word 0 ")
                                                   : QStringLiteral(" ok, 1 word written, ")),
                 qPrintable(mine.constFirst()));
    }
    // The failure line itself reaches the terminal as well.
    QVERIFY(shown.contains("quorvelctl write: " + fixture.address(1).toUtf8() + ": Word 0 "));

    // Run without the setup function, the program's standard error is not the terminal.
    const CliRun piped = runCli(args);
    QCOMPARE(piped.exitCode, 1);
    // No progress lines and no carriage returns there.
    QVERIFY2(!piped.err.contains(QStringLiteral("/3] ")) && !piped.err.contains(u'\r'),
             qPrintable(piped.err));
#else
    QSKIP("terminals here are a Unix matter");
#endif
}

// No GUI is needed: the program under test runs as a separate process.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
