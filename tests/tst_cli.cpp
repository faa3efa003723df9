#include "config_file/config_file_format.h"
#include "image/config_image.h"
#include "sim/default_words.h"
#include "support/sim_fixture.h"
#include "support/sim_process.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

using namespace quorvel;

namespace {

struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs quorvelctl while this process keeps serving the simulated modules; `prepare` runs in
// the child just before quorvelctl starts.
CliRun runCli(const QStringList& args, int timeoutMs = 30000,
              const std::function<void()>& prepare = {}, const QString& workDir = {})
{
    QProcess process;
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    QSignalSpy finished(&process, &QProcess::finished);
#ifdef Q_OS_UNIX
    if (prepare)
        process.setChildProcessModifier(prepare);
#else
    Q_UNUSED(prepare);
#endif
    process.start(QStringLiteral(QUORVELCTL_EXE), args);
    CliRun run;
    if (!process.waitForStarted(5000) || !finished.wait(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("did not finish");
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

sim::SimulatorOptions modules(int count)
{
    sim::SimulatorOptions o;
    o.modules = count;
    return o;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

#ifdef Q_OS_UNIX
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
    Nothing,
    CommandUsage, // the usage line of the command, as its help starts
    CommandList,  // the list of commands, as --help shows it
};

} // namespace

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
};

void TestCli::discoverListsEveryModule()
{
    SimFixture fixture(modules(3));
    QVERIFY(fixture.ok());
    const CliRun run =
        runCli({QStringLiteral("discover"), QStringLiteral("--broadcast"),
                QStringLiteral("127.255.255.255"), QStringLiteral("--port"),
                QString::number(fixture.port()), QStringLiteral("--wait"), QStringLiteral("500")});
    QCOMPARE(run.exitCode, 0);
    QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    lines.sort();
    QCOMPARE(lines, (QStringList{fixture.address(0) + QStringLiteral("  MAC 2:C4:7E:0:0:1 V1.4"),
                                 fixture.address(1) + QStringLiteral("  MAC 2:C4:7E:0:1:1 V1.4"),
                                 fixture.address(2) + QStringLiteral("  MAC 2:C4:7E:0:1:2 V1.4")}));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(fixture.module(i).counters().discovery, 1);
}

void TestCli::discoverJson()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    const CliRun run =
        runCli({QStringLiteral("discover"), QStringLiteral("--broadcast"), fixture.address(0),
                QStringLiteral("--port"), QString::number(fixture.port()), QStringLiteral("--wait"),
                QStringLiteral("300"), QStringLiteral("--json")});
    QCOMPARE(run.exitCode, 0);
    const QJsonArray found = QJsonDocument::fromJson(run.out.toUtf8()).array();
    QCOMPARE(found.size(), 1);
    const QJsonObject module = found.at(0).toObject();
    QCOMPARE(module.value(QStringLiteral("address")).toString(), fixture.address(0));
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
    const sim::ModuleWords words = sim::defaultModuleWords(1);
    QFile image(imagePath);
    QVERIFY(image.open(QIODevice::ReadOnly));
    const QByteArray bytes = image.readAll();
    QCOMPARE(bytes.size(), 128);
    for (int n = 0; n < 64; ++n) {
        QCOMPARE(quint8(bytes.at(2 * n)), quint8(words[size_t(n)] & 0xFF));
        QCOMPARE(quint8(bytes.at(2 * n + 1)), quint8(words[size_t(n)] >> 8));
    }
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 65);
    QVERIFY(
        lines.at(1 + 18).contains(QStringLiteral("%1").arg(words[18], 4, 16, QLatin1Char('0'))));
    QVERIFY(lines.at(1 + 18).contains(QStringLiteral("scan period")));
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
    fixture.module(0).setReadFault(12, never);
    QTemporaryDir dir;
    const QString imagePath = dir.filePath(QStringLiteral("module.bin"));
    const QString cfgPath = dir.filePath(QStringLiteral("module.cfg"));
    const CliRun run =
        runCli({QStringLiteral("read"), fixture.address(0), QStringLiteral("--port"),
                QString::number(fixture.port()), QStringLiteral("--timeout"), QStringLiteral("30"),
                QStringLiteral("--image"), imagePath, QStringLiteral("-o"), cfgPath});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("Word 12 ")), qPrintable(run.err));
    QVERIFY2(run.err.contains(fixture.address(0)), qPrintable(run.err));
    // The command line has no settings on show; it tells what became of the files.
    QVERIFY2(!run.err.contains(QStringLiteral("settings shown")), qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("Nothing was written")), qPrintable(run.err));
    QVERIFY(!QFile::exists(imagePath));
    QVERIFY(!QFile::exists(cfgPath));
    QCOMPARE(run.out, QString());
}

void TestCli::readRefusesAnUnfitOutputBeforeSending_data()
{
    // DIR/ stands for a folder that holds a named pipe "pipe" and a folder "folder".
    QTest::addColumn<QStringList>("outputs");
    QTest::addColumn<QString>("named"); // the output the message is about
    QTest::newRow("-o a named pipe") << QStringList{"-o", "DIR/pipe"} << "DIR/pipe";
    QTest::newRow("--image a named pipe") << QStringList{"--image", "DIR/pipe"} << "DIR/pipe";
    QTest::newRow("-o a folder") << QStringList{"-o", "DIR/folder"} << "DIR/folder";
    QTest::newRow("--image in a missing folder")
        << QStringList{"--image", "DIR/nowhere/x.img"} << "DIR/nowhere/x.img";
    QTest::newRow("good --image, -o in a missing folder")
        << QStringList{"--image", "DIR/ok.img", "-o", "DIR/nowhere/x.cfg"} << "DIR/nowhere/x.cfg";
    QTest::newRow("good -o, --image a folder")
        << QStringList{"-o", "DIR/ok.cfg", "--image", "DIR/folder"} << "DIR/folder";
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
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    outputs.replaceInStrings(QStringLiteral("DIR/"), dir.path() + u'/');
    named.replace(QStringLiteral("DIR/"), dir.path() + u'/');
    const QStringList entriesBefore = QDir(dir.path()).entryList(QDir::AllEntries | QDir::System);

    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    const QStringList read{QStringLiteral("read"), fixture.address(0), QStringLiteral("--port"),
                           QString::number(fixture.port())};
    if (outputs.contains(QStringLiteral("/dev/null"))) {
        // Run as root, a faulty check would replace the machine's /dev/null; make sure first
        // that a pipe of our own is left alone.
        const CliRun canary = runCli(read + QStringList{QStringLiteral("--image"), pipe});
        QCOMPARE(canary.exitCode, 2);
        QCOMPARE(nodeType(pipe), mode_t(S_IFIFO));
    }

    const CliRun run = runCli(read + outputs);

    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(QStringLiteral("quorvelctl read: ")), qPrintable(run.err));
    QVERIFY2(run.err.contains(named), qPrintable(run.err));
    QCOMPARE(run.out, QString());
    QCOMPARE(fixture.module(0).history().size(), 0);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System), entriesBefore);
    QCOMPARE(nodeType(pipe), mode_t(S_IFIFO));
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
    QFile earlier(imagePath);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    QCOMPARE(earlier.write("earlier"), 7);
    earlier.close();

    const CliRun run = runCli({QStringLiteral("read"), fixture.address(0), QStringLiteral("--port"),
                               QString::number(fixture.port()), QStringLiteral("--image"),
                               imagePath, QStringLiteral("-o"), cfgPath},
                              30000, [] {
                                  // Room for the 128-byte image but not for the 472 or more
                                  // bytes of the configuration file.
                                  ::signal(SIGXFSZ, SIG_IGN);
                                  rlimit small{300, 300};
                                  ::setrlimit(RLIMIT_FSIZE, &small);
                              });

    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(cfgPath), qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("No file was written")), qPrintable(run.err));
    QCOMPARE(readAll(imagePath), QByteArray("earlier"));
    QVERIFY(!QFile::exists(cfgPath));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"module.bin"});
#else
    QSKIP("file size limits are a Unix matter");
#endif
}

void TestCli::readThroughALossySimulatorProcess_data()
{
    QTest::addColumn<QString>("seed");
    QTest::newRow("seed 7") << "7";
    QTest::newRow("seed 8") << "8";
}

// The simulator program itself drops, repeats and delays; the read gives the exact words or
// names the word it could not get, and a failed read writes nothing.
void TestCli::readThroughALossySimulatorProcess()
{
    QFETCH(QString, seed);
    QTemporaryDir dir;
    SimProcess sim({QStringLiteral("--modules"), QStringLiteral("2"),
                    QStringLiteral("--first-address"), QStringLiteral("127.0.0.2"),
                    QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--loss"),
                    QStringLiteral("0.3"), QStringLiteral("--duplicate"), QStringLiteral("0.3"),
                    QStringLiteral("--delay-ms"), QStringLiteral("40"), QStringLiteral("--seed"),
                    seed});
    QString error;
    QVERIFY2(sim.start(&error), qPrintable(error));
    const QString imagePath = dir.filePath(QStringLiteral("module.bin"));
    const CliRun run = runCli(
        {QStringLiteral("read"), QStringLiteral("127.0.0.3"), QStringLiteral("--port"),
         QString::number(sim.port()), QStringLiteral("--timeout"), QStringLiteral("30"),
         QStringLiteral("--retries"), QStringLiteral("3"), QStringLiteral("--image"), imagePath},
        120000);
    if (run.exitCode == 1) {
        QVERIFY2(run.err.contains(QRegularExpression(QStringLiteral("Word \\d+ "))),
                 qPrintable(run.err));
        QVERIFY(!QFile::exists(imagePath));
        return;
    }
    QCOMPARE(run.exitCode, 0);
    const sim::ModuleWords words = sim::defaultModuleWords(1);
    const QByteArray bytes = [&] {
        QFile f(imagePath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QCOMPARE(bytes.size(), 128);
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

    const QString list = "usage: quorvelctl COMMAND [ARGUMENTS] [OPTIONS]";
    QTest::newRow("--help") << QStringList{"--help"} << list
                            << QStringList{"\n  discover  ", "\n  read  ", "\n  show  ",
                                           "\n  help  ",     "--version",  "Exit codes: "}
                            << QStringList{};
    QTest::newRow("-h") << QStringList{"-h"} << "" << QStringList{} << QStringList{"--help"};
    QTest::newRow("help") << QStringList{"help"} << "" << QStringList{} << QStringList{"--help"};

    QTest::newRow("--version") << QStringList{"--version"} << "quorvelctl " QUORVEL_VERSION
                               << QStringList{} << QStringList{};
    QTest::newRow("-v") << QStringList{"-v"} << "" << QStringList{} << QStringList{"--version"};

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
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QString());
    if (!sameAs.isEmpty()) {
        const CliRun other = runCli(sameAs);
        QCOMPARE(other.exitCode, 0);
        QCOMPARE(run.out, other.out);
        return;
    }
    QCOMPARE(run.out.section(u'\n', 0, 0), firstLine);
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
    const QString commands =
        list.out.section(QStringLiteral("\nCommands:\n"), 1).section(QStringLiteral("\n\n"), 0, 0);
    const QStringList lines = commands.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.size() >= 4, qPrintable(list.out));
    for (const QString& line : lines) {
        const QString name = line.simplified().section(u' ', 0, 0);
        QVERIFY2(line.startsWith(QStringLiteral("  ") + name + QStringLiteral("  ")),
                 qPrintable(line));
        const CliRun help = runCli({QStringLiteral("help"), name});
        QCOMPARE(help.exitCode, 0);
        QVERIFY2(help.out.startsWith(QStringLiteral("usage: quorvelctl ") + name),
                 qPrintable(help.out));
        QCOMPARE(runCli({name, QStringLiteral("--help")}).out, help.out);
    }
}

void TestCli::badUsage_data()
{
    // HOST and PORT stand for the simulated module, which must receive nothing.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("problem"); // the first line on standard error
    QTest::addColumn<After>("after");

    QTest::newRow("no command") << QStringList{} << "" << After::CommandList;
    QTest::newRow("unknown command") << QStringList{QStringLiteral("fly")}
                                     << "quorvelctl: unknown command \"fly\"" << After::CommandList;
    QTest::newRow("help of an unknown command")
        << QStringList{"help", "fly"} << "quorvelctl: unknown command \"fly\""
        << After::CommandList;
    QTest::newRow("--help of an unknown command")
        << QStringList{"--help", "fly"} << "quorvelctl: unknown command \"fly\""
        << After::CommandList;
    QTest::newRow("option before the command")
        << QStringList{"--json", "read", "HOST", "--port", "PORT"}
        << "quorvelctl: unknown option --json" << After::CommandList;

    QTest::newRow("unknown option")
        << QStringList{"discover", "--broadcast", "HOST", "--port", "PORT", "--fast"}
        << "quorvelctl discover: unknown option --fast" << After::CommandUsage;
    // Single-dash words are short options, so a long name with one dash is not taken.
    QTest::newRow("long option with one dash")
        << QStringList{"discover", "--broadcast", "HOST", "--port", "PORT", "-json"}
        << "quorvelctl discover: unknown option -j" << After::CommandUsage;
    QTest::newRow("switch given a value")
        << QStringList{"discover", "--broadcast", "HOST", "--port", "PORT", "--json=yes"}
        << "quorvelctl discover: --json takes no value" << After::CommandUsage;
    QTest::newRow("wait without value")
        << QStringList{"discover", "--broadcast", "HOST", "--port", "PORT", "--wait"}
        << "quorvelctl discover: --wait needs a value" << After::CommandUsage;
    QTest::newRow("discover with an argument")
        << QStringList{"discover", "--broadcast", "HOST", "--port", "PORT", "HOST"}
        << "quorvelctl discover: unexpected argument" << After::CommandUsage;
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
    QTest::newRow("read of a name")
        << QStringList{"read", "module", "--port", "PORT"}
        << "quorvelctl read: HOST must be one module's IPv4 address, not \"module\""
        << After::Nothing;
    QTest::newRow("read of broadcast")
        << QStringList{"read", "255.255.255.255", "--port", "PORT"}
        << "quorvelctl read: HOST must be one module's IPv4 address, not \"255.255.255.255\""
        << After::Nothing;
    QTest::newRow("bad port") << QStringList{"read", "HOST", "--port", "70000"}
                              << "quorvelctl read: --port needs a number from 1 to 65535"
                              << After::Nothing;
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
    QTest::newRow("unknown option beside --help")
        << QStringList{"read", "HOST", "--port", "PORT", "--help", "--fast"}
        << "quorvelctl read: unknown option --fast" << After::CommandUsage;
    QTest::newRow("bad timeout") << QStringList{"read", "HOST", "--port", "PORT", "--timeout", "0"}
                                 << "quorvelctl read: --timeout needs milliseconds from 1 to 60000"
                                 << After::Nothing;
    QTest::newRow("bad retries") << QStringList{"read", "HOST",      "--port",
                                                "PORT", "--retries", "101"}
                                 << "quorvelctl read: --retries needs a number from 0 to 100"
                                 << After::Nothing;

    QTest::newRow("write without a file")
        << QStringList{"write", "HOST", "--port", "PORT"}
        << "quorvelctl write: give one HOST and one FILE.cfg" << After::CommandUsage;
    QTest::newRow("write to broadcast")
        << QStringList{"write", "255.255.255.255", "x.cfg", "--port", "PORT"}
        << "quorvelctl write: HOST must be one module's IPv4 address, not \"255.255.255.255\""
        << After::Nothing;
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
        << "quorvelctl reboot: HOST must be one module's IPv4 address, not \"255.255.255.255\""
        << After::Nothing;
    QTest::newRow("reboot without host")
        << QStringList{"reboot", "--port", "PORT"} << "quorvelctl reboot: give exactly one HOST"
        << After::CommandUsage;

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
    args.replaceInStrings(QStringLiteral("HOST"), fixture.address(0));
    args.replaceInStrings(QStringLiteral("PORT"), QString::number(fixture.port()));

    const CliRun run = runCli(args);

    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QString());
    QString expected = problem.isEmpty() ? QString() : problem + u'\n';
    if (after == After::CommandUsage)
        expected +=
            runCli({QStringLiteral("help"), args.constFirst()}).out.section(u'\n', 0, 0) + u'\n';
    if (after == After::CommandList)
        expected += runCli({QStringLiteral("--help")}).out;
    QCOMPARE(run.err, expected);
    QTest::qWait(20); // anything sent would have arrived by now
    QCOMPARE(fixture.module(0).history().size(), 0);
}

void TestCli::readAcceptsEachOptionForm_data()
{
    // HOST and PORT stand for the simulated module; files are named in the test's folder.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("written");
    QTest::newRow("--port=N and -oFILE")
        << QStringList{"read", "HOST", "--port=PORT", "-omodule.cfg"} << QStringList{"module.cfg"};
    QTest::newRow("a value that starts with a dash")
        << QStringList{"read", "HOST", "--port", "PORT", "-o", "-module.cfg"}
        << QStringList{"-module.cfg"};
    QTest::newRow("the last of repeated options counts")
        << QStringList{"read", "HOST",    "--port",    "1",       "--port",
                       "PORT", "--image", "first.bin", "--image", "last.bin"}
        << QStringList{"last.bin"};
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

    const CliRun run = runCli(args, 30000, {}, dir.path());

    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QString());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), written);
}

namespace {

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The settings of module `module` with `changed` words from word 5 on made different, and
// bytes that a write never carries (0..9, 126, 127) made different too.
ConfigImage fileImage(int module, int changed)
{
    ConfigImage image;
    const sim::ModuleWords words = sim::defaultModuleWords(module);
    for (int n = 0; n < ConfigImage::WordCount; ++n)
        image.setWord(n, words[size_t(n)]);
    for (int n = 5; n < 5 + changed; ++n)
        image.setWord(n, quint16(0x6100 + n));
    for (int i : {0, 1, 4, 9, 126, 127})
        image.setByte(i, quint8(image.byte(i) ^ 0x5A));
    return image;
}

} // namespace

void TestCli::writeSendsTheFilesSettingsAndVerifiesThem_data()
{
    QTest::addColumn<bool>("changedOnly");
    QTest::addColumn<int>("changed");
    QTest::addColumn<int>("written");
    QTest::newRow("every settings word") << false << 3 << 58;
    QTest::newRow("changed words only") << true << 3 << 3;
    QTest::newRow("nothing changed") << true << 0 << 0;
}

void TestCli::writeSendsTheFilesSettingsAndVerifiesThem()
{
    QFETCH(bool, changedOnly);
    QFETCH(int, changed);
    QFETCH(int, written);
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
    QVERIFY2(run.out.startsWith(QStringLiteral("%1: %2 of 58 settings words written and verified")
                                    .arg(fixture.address(0))
                                    .arg(written)),
             qPrintable(run.out + run.err));
    const sim::SimulatedModule& m = fixture.module(0);
    const sim::ModuleWords defaults = sim::defaultModuleWords(0);
    for (int n = 0; n < ConfigImage::WordCount; ++n)
        QCOMPARE(m.word(n), n >= 5 && n <= 62 ? image.word(n) : defaults[size_t(n)]);
    QCOMPARE(m.counters().write, written);
    QCOMPARE(m.counters().read, 65 + written); // the read first, then the read-backs
    QCOMPARE(m.counters().enable, written > 0 ? 1 : 0);
    QCOMPARE(m.counters().disable, written > 0 ? 1 : 0);
    if (written > 0)
        QCOMPARE(m.history().constLast().kind, sim::DatagramKind::WriteDisable);
    QVERIFY(!m.writeEnabled());
}

void TestCli::writeOfARefusedWordFailsNamingIt()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    fixture.module(0).refuseWritesTo(7);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.cfg"));
    writeBytes(path, configFileBytes(fileImage(0, 10)));
    const CliRun run =
        runCli({QStringLiteral("write"), fixture.address(0), path, QStringLiteral("--port"),
                QString::number(fixture.port()), QStringLiteral("--json")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("Word 7")), qPrintable(run.err));
    QVERIFY(run.err.contains(fixture.address(0)));
    const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8()).object();
    QCOMPARE(json.value(QStringLiteral("ok")).toBool(true), false);
    QCOMPARE(json.value(QStringLiteral("failedWord")).toInt(), 7);
    QCOMPARE(json.value(QStringLiteral("wordsWritten")).toInt(), 2);
    QCOMPARE(json.value(QStringLiteral("retries")).toInt(), 3);
    const sim::SimulatedModule& m = fixture.module(0);
    QCOMPARE(m.history().constLast().kind, sim::DatagramKind::WriteDisable);
    QCOMPARE(m.word(8), sim::defaultModuleWords(0)[8]); // nothing after the failing word
}

void TestCli::writeOfAnUnusableFileSendsNothing()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("short.cfg"));
    writeBytes(path, " 1\r\n 2\r\n");
    const CliRun run = runCli({QStringLiteral("write"), fixture.address(0), path,
                               QStringLiteral("--port"), QString::number(fixture.port())});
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
    const CliRun run =
        runCli({QStringLiteral("program-mac"), fixture.address(module), QStringLiteral("1a:2B"),
                QStringLiteral("--port"), QString::number(fixture.port())});
    QCOMPARE(run.exitCode, exitCode);
    const sim::SimulatedModule& m = fixture.module(module);
    const sim::ModuleWords before = sim::defaultModuleWords(module);
    QCOMPARE(m.history().constLast().kind, sim::DatagramKind::WriteDisable);
    // Bytes 10 to 21 go back as the module had them; nothing beyond word 10 is written.
    for (int n = 5; n < ConfigImage::WordCount; ++n)
        QCOMPARE(m.word(n), before[size_t(n)]);
    if (exitCode == 0) {
        QVERIFY2(run.out.contains(QStringLiteral("02:C4:7E:02:1A:2B")), qPrintable(run.out));
        // 192, 0, 112, 0, then 02 C4 7E 02 1A 2B, low byte first in each word.
        const QList<quint16> expected{192, 112, 0xC402, 0x027E, 0x2B1A};
        for (int n = 0; n < 5; ++n)
            QCOMPARE(m.word(n), expected.at(n));
    } else {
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
    QCOMPARE(run.out, fixture.address(0) + QStringLiteral(": reset sent\n"));
    QTRY_COMPARE(fixture.module(0).counters().reboot, 1);
    QCOMPARE(fixture.module(0).counters().received(), 1);
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
