/*
 * Checks how quorvelctl reports results against simulated modules: the single JSON document that
 * write --json prints in each outcome, the advice printed when discovery finds nothing, and
 * whether write progress is redrawn in place depending on TERM. Each test builds a SimFixture,
 * writes configuration files into a temporary folder, runs the command through runCli and checks
 * the exit code, standard output and standard error. Data rows use placeholders (HOST, SILENT,
 * REFUSING, DIR) that are replaced with fixture addresses and paths before the run. The terminal
 * test gives the command a pseudo-terminal as its standard error and reads what it drew from the
 * master side.
 */
#include "config_file/config_file_format.h"
#include "image/config_image.h"
#include "sim/default_words.h"
#include "support/cli_run.h"
#include "support/sim_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace quorvel;

namespace {

sim::SimulatorOptions modules(int count)
{
    sim::SimulatorOptions o;
    o.modules = count;
    return o;
}

// False when the file cannot be opened or fewer bytes were written than given, so a caller's
// QVERIFY fails.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Module 0's settings with words 8 to 17 changed.
QByteArray settingsFile()
{
    ConfigImage image;
    const sim::ModuleWords words = sim::defaultModuleWords(0);
    // Starting from module 0's default words means that, against module 0, only the words changed
    // below differ.
    for (int n = 0; n < ConfigImage::WordCount; ++n)
        image.setWord(n, words[size_t(n)]);
    // Each word gets its own value: word 8 becomes 0x6108, and word 17 becomes 0x6111.
    for (int n = 8; n < 18; ++n)
        image.setWord(n, quint16(0x6100 + n));
    return configFileBytes(image);
}

} // namespace

class TestCliOutput : public QObject
{
    Q_OBJECT
private slots:
    void writeJsonInEveryCase_data();
    void writeJsonInEveryCase();
    void discoverThatFindsNothingSaysWhatToCheck();
    void noEscapesOnADumbTerminal_data();
    void noEscapesOnADumbTerminal();
};

void TestCliOutput::writeJsonInEveryCase_data()
{
    // HOST stands for the module, SILENT for one that never answers, DIR for a folder with
    // good.cfg and short.cfg.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error"); // the stable name, or "" when there is none
    QTest::newRow("written") << QStringList{"write", "HOST", "DIR/good.cfg"} << 0 << true << "";
    QTest::newRow("an unusable file")
        << QStringList{"write", "HOST", "DIR/short.cfg"} << 2 << false << "refused";
    QTest::newRow("an address form refused")
        << QStringList{"write", "127.0.0.010", "DIR/good.cfg"} << 2 << false << "refused";
    QTest::newRow("a broadcast address")
        << QStringList{"write", "127.255.255.255", "DIR/good.cfg"} << 2 << false << "refused";
    // Module 1 is made silent in the test body, so the first read times out.
    QTest::newRow("the first read fails")
        << QStringList{"write", "SILENT", "DIR/good.cfg"} << 1 << false << "timeout";
    // Module 2 refuses writes to word 9, which is one of the changed words 8 to 17, so the check
    // after writing finds a mismatch.
    QTest::newRow("a word refused")
        << QStringList{"write", "REFUSING", "DIR/good.cfg"} << 1 << false << "mismatch";
    // The bad entry in the list is refused before anything is sent, so the whole run ends with
    // exit code 2.
    QTest::newRow("fleet, a bad list")
        << QStringList{"write", "--hosts", "HOST,127.1", "DIR/good.cfg"} << 2 << false << "refused";
    // No top-level error name is expected; the silent module's own entry in the "modules" array is
    // checked in the test body.
    QTest::newRow("fleet, one module silent")
        << QStringList{"write", "--hosts", "HOST,SILENT", "DIR/good.cfg"} << 1 << false << "";
}

// write --json prints one JSON document whatever happens, with a stable "error" name beside
// the message; what goes to standard error is unchanged.
void TestCliOutput::writeJsonInEveryCase()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    // Module 0 answers normally, module 1 is silent and module 2 refuses word 9, matching the
    // HOST, SILENT and REFUSING rows.
    SimFixture fixture(modules(3));
    QVERIFY(fixture.ok());
    fixture.module(1).setSilent(true);
    fixture.module(2).refuseWritesTo(9);
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("good.cfg")), settingsFile()));
    // Two lines are far too few for a configuration file, which gives the "unusable file" row.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("short.cfg")), " 1\r\n 2\r\n"));
    for (QString& arg : args) {
        arg.replace(QStringLiteral("HOST"), fixture.address(0));
        arg.replace(QStringLiteral("SILENT"), fixture.address(1));
        arg.replace(QStringLiteral("REFUSING"), fixture.address(2));
        arg.replace(QStringLiteral("DIR"), dir.path());
    }
    // Only the ten words that differ, to keep the test short.
    args << QStringLiteral("--port") << QString::number(fixture.port()) << QStringLiteral("--json")
         << QStringLiteral("--changed-only");

    const CliRun run = runCli(args);

    QCOMPARE(run.exitCode, exitCode);
    QJsonParseError parse;
    // The whole of standard output must parse as one JSON document; any extra text sets
    // parse.error.
    const QJsonObject doc = QJsonDocument::fromJson(run.out.toUtf8(), &parse).object();
    QVERIFY2(parse.error == QJsonParseError::NoError, qPrintable(run.out));
    // The default passed to toBool is the opposite of the expected value, so a missing "ok" key
    // fails instead of matching.
    QCOMPARE(doc.value(QStringLiteral("ok")).toBool(!ok), ok);
    if (!error.isEmpty()) {
        QCOMPARE(doc.value(QStringLiteral("error")).toString(), error);
        // The message is the one standard error carries.
        const QString message = doc.value(QStringLiteral("message")).toString();
        QVERIFY(!message.isEmpty());
        // Only the message's first line is looked for, because the JSON message may run over
        // several lines.
        QVERIFY2(run.err.contains(message.section(u'\n', 0, 0)), qPrintable(run.err));
    }
    // Only the silent fleet row gets here. Entry 1 of "modules" is the second host in the list,
    // which is the silent module.
    if (args.contains(QStringLiteral("--hosts")) && exitCode == 1) {
        const QJsonObject silent = doc.value(QStringLiteral("modules")).toArray().at(1).toObject();
        QCOMPARE(silent.value(QStringLiteral("error")).toString(), QStringLiteral("timeout"));
        QVERIFY(silent.value(QStringLiteral("message")).toString().contains(fixture.address(1)));
    }
}

// Nothing answering is a failure, said on standard error with where discovery went and what
// to check; the JSON list is still printed, empty.
void TestCliOutput::discoverThatFindsNothingSaysWhatToCheck()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    // With the only module silent, the broadcast gets no answer.
    fixture.module(0).setSilent(true);
    // The same failure is checked once as plain text and once with --json.
    for (const bool json : {false, true}) {
        QStringList args{QStringLiteral("discover"),
                         QStringLiteral("--broadcast"),
                         QStringLiteral("127.255.255.255"),
                         QStringLiteral("--port"),
                         QString::number(fixture.port()),
                         QStringLiteral("--wait"),
                         QStringLiteral("150")};
        if (json)
            args << QStringLiteral("--json");
        const CliRun run = runCli(args);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.startsWith(QStringLiteral("quorvelctl discover: no module answered "
                                                   "within 150 ms (discovery sent to "
                                                   "127.255.255.255).\n")),
                 qPrintable(run.err));
        // Each piece of advice must appear somewhere in the error text.
        for (const char* advice : {"cabled", "network card", "firewall", "--broadcast"})
            QVERIFY2(run.err.contains(QLatin1String(advice)), advice);
        QVERIFY(run.err.contains(QStringLiteral("port %1").arg(fixture.port())));
        // simplified() folds whitespace, so an empty array printed over two lines compares equal
        // to "[ ]"; without --json, nothing is printed.
        QCOMPARE(run.out.simplified(), json ? QStringLiteral("[ ]") : QString());
    }
}

void TestCliOutput::noEscapesOnADumbTerminal_data()
{
    QTest::addColumn<QString>("term");
    QTest::addColumn<bool>("redrawn"); // progress drawn in place
    QTest::newRow("TERM=dumb") << "dumb" << false;
    // An empty TERM means the variable is removed, not set to an empty string.
    QTest::newRow("no TERM") << "" << false;
    QTest::newRow("TERM=xterm") << "xterm" << true;
}

// A write's progress is drawn in place only on a terminal that can do it; under TERM=dumb
// the error stream carries neither escapes nor carriage returns, only whole lines.
void TestCliOutput::noEscapesOnADumbTerminal()
{
    QFETCH(QString, term);
    QFETCH(bool, redrawn);
    // Two modules allow both a single write and a two-host fleet write.
    SimFixture fixture(modules(2));
    QVERIFY(fixture.ok());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.cfg"));
    QVERIFY(writeFile(path, settingsFile()));
    // O_NOCTTY keeps the pseudo-terminal from becoming this process's controlling terminal.
    // grantpt and unlockpt must succeed before the slave named by ptsname can be opened.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    // The scope guard closes the master on every exit, including a failed QVERIFY.
    const auto closeMaster = qScopeGuard([master] { ::close(master); });
    QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
    const QByteArray terminal = ::ptsname(master);
    QByteArray shown;
    // The first run writes one host and the second writes a --hosts list; the bytes from both runs
    // build up in shown.
    for (const QStringList& hosts :
         {QStringList{fixture.address(0)},
          QStringList{QStringLiteral("--hosts"), fixture.address(0) + u',' + fixture.address(1)}}) {
        CliOptions options;
        // The callback points standard error at the slave side and sets or removes TERM; if
        // opening the slave fails, standard error is left as it was.
        options.prepare = [terminal, term] {
            const int fd = ::open(terminal.constData(), O_RDWR | O_NOCTTY);
            if (fd >= 0)
                ::dup2(fd, STDERR_FILENO);
            if (term.isEmpty())
                ::unsetenv("TERM");
            else
                ::setenv("TERM", term.toLatin1().constData(), 1);
        };
        const CliRun run =
            runCli(QStringList{QStringLiteral("write")} + hosts +
                       QStringList{path, QStringLiteral("--port"), QString::number(fixture.port()),
                                   QStringLiteral("--changed-only")},
                   options);
        QCOMPARE(run.exitCode, 0);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        char buffer[4096];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            shown.append(buffer, n);
    }
    // The terminal turns each "\n" into "\r\n"; any other carriage return is a redraw.
    const QByteArray lines = QByteArray(shown).replace("\r\n", "\n");
    // After "\r\n" is folded, any remaining carriage return or escape byte (0x1b) counts as
    // drawing in place; with dumb or no TERM, neither may appear.
    QCOMPARE(lines.contains('\r') || lines.contains('\x1b'), redrawn);
    // Each fleet module's end is a line of its own in every case.
    QVERIFY2(QString::fromLocal8Bit(lines).contains(
                 QRegularExpression(QStringLiteral("\\[1/2\\] 127\\.0\\.0\\.\\d ok"))),
             shown.constData());
}

QTEST_GUILESS_MAIN(TestCliOutput)
#include "tst_cli_output.moc"
