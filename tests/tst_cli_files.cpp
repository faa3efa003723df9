/*
 * Tests the command-line tool's file handling against simulated modules: how saves treat symbolic
 * links, how "-" stands for standard input or output, and that /dev/stdout is refused before
 * anything is sent. Each test builds a SimFixture of simulated modules and either calls
 * saveOutputFiles directly or runs the tool through runCli. It then checks exit codes, error text,
 * file contents and module state. The helpers copy a module's words into a ConfigImage, so
 * expected bytes come from configFileBytes rather than literals. Rows that hand a link or folder
 * to another user need root and are skipped otherwise.
 */
#include "config_file/config_file_format.h"
#include "config_file/output_files.h"
#include "image/config_image.h"
#include "sim/default_words.h"
#include "support/cli_run.h"
#include "support/sim_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;

namespace {

// Only the module count is set; every other SimulatorOptions field keeps its default.
sim::SimulatorOptions modules(int count)
{
    sim::SimulatorOptions o;
    o.modules = count;
    return o;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // An unreadable or absent file yields "<missing>" rather than empty bytes, so comparing it
    // with expected content fails visibly instead of matching an empty expectation.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Counts as success only when the whole buffer was written; a short write returns false.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Copies each word index from 0 to WordCount-1, giving the image the tool should produce when it
// reads this module.
ConfigImage moduleImage(const sim::SimulatedModule& module)
{
    ConfigImage image;
    for (int n = 0; n < ConfigImage::WordCount; ++n)
        image.setWord(n, module.word(n));
    return image;
}

QString macName(const sim::SimulatedModule& module)
{
    // Backup file names are built from the MAC text without colons, so a MAC text of "01:02" would
    // give "0102".
    return module.macText().remove(u':');
}

// Used as both uid and gid when giving a link or folder to another user.
constexpr uid_t Nobody = 65534;

} // namespace

class TestCliFiles : public QObject
{
    Q_OBJECT
private slots:
    void symbolicLinks_data();
    void symbolicLinks();
    void backupNeverWritesThroughALink();
    void dashIsStandardInputOrOutput_data();
    void dashIsStandardInputOrOutput();
    void devStdoutIsRefusedBeforeSending();
};

void TestCliFiles::symbolicLinks_data()
{
    QTest::addColumn<bool>("sticky");         // the link's folder is sticky and world-writable
    QTest::addColumn<bool>("linkByNobody");   // the link belongs to another user
    QTest::addColumn<bool>("folderByNobody"); // the folder belongs to that user
    QTest::addColumn<bool>("followed");       // a save through it replaces the target
    // Only the row with a sticky shared folder and a link owned by someone other than the folder's
    // owner expects the save to be refused.
    QTest::newRow("the user's own link") << false << false << false << true;
    QTest::newRow("the user's own link in a shared folder") << true << false << false << true;
    QTest::newRow("another's link in a private folder") << false << true << false << true;
    QTest::newRow("another's link in a shared folder") << true << true << false << false;
    QTest::newRow("the shared folder's owner's link") << true << true << true << true;
}

// A save follows a link as the kernel's protected_symlinks would: never one that another user
// may have planted in a shared folder such as /tmp. A backup follows none.
void TestCliFiles::symbolicLinks()
{
    QFETCH(bool, sticky);
    QFETCH(bool, linkByNobody);
    QFETCH(bool, folderByNobody);
    QFETCH(bool, followed);
    // Changing ownership to another uid requires root.
    if ((linkByNobody || folderByNobody) && ::geteuid() != 0)
        QSKIP("giving a link to another user needs root");
    QTemporaryDir dir;
    const QString shared = dir.filePath(QStringLiteral("shared"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("shared")));
    // 01777 makes the folder sticky and world-writable, like /tmp; 0755 keeps it private.
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), sticky ? 01777 : 0755), 0);
    const QString target = dir.filePath(QStringLiteral("target.cfg"));
    QVERIFY(writeFile(target, "before"));
    const QString link = shared + QStringLiteral("/name.cfg");
    QVERIFY(QFile::link(target, link));
    // lchown changes the link itself, leaving the target owned by the current user.
    if (linkByNobody)
        QCOMPARE(::lchown(QFile::encodeName(link).constData(), Nobody, Nobody), 0);
    if (folderByNobody)
        QCOMPARE(::chown(QFile::encodeName(shared).constData(), Nobody, Nobody), 0);

    // With OutputLinks::Refuse every row must be refused whatever the ownership, and the target
    // must still read "before".
    const OutputSaveResult never = saveOutputFiles({{link, "after"}}, OutputLinks::Refuse);
    QVERIFY(!never.ok && never.refused);
    QVERIFY2(never.problem.contains(QStringLiteral("symbolic link")), qPrintable(never.problem));
    QCOMPARE(readAll(target), QByteArray("before"));

    // The default link policy decides per row, so the outcome must match the row's followed
    // column.
    const OutputSaveResult saved = saveOutputFiles({{link, "after"}});
    QCOMPARE(saved.ok, followed);
    QCOMPARE(readAll(target), followed ? QByteArray("after") : QByteArray("before"));
    // Whichever way the save went, the link must still be a link; a followed save replaces the
    // target, not the link.
    QVERIFY(QFileInfo(link).isSymLink());
    if (!followed)
        QVERIFY2(saved.problem.contains(QStringLiteral("another user")) &&
                     saved.problem.contains(shared),
                 qPrintable(saved.problem));
}

// A link named like one module's backup file, to a file elsewhere, is refused and named; that
// module saves nothing, the file the link leads to is untouched, and the others are saved.
void TestCliFiles::backupNeverWritesThroughALink()
{
    // Two modules, so one can be blocked while the other is still saved.
    SimFixture fixture(modules(2));
    QVERIFY(fixture.ok());
    QTemporaryDir dir;
    const QString victim = dir.filePath(QStringLiteral("victim"));
    QVERIFY(writeFile(victim, "keep me"));
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    // The link takes the exact name module 0's image backup would use and points at the victim
    // file.
    const QString planted = out + u'/' + macName(fixture.module(0)) + QStringLiteral(".img");
    QVERIFY(QFile::link(victim, planted));
    // An unrelated dangling link in the output folder must be left as it is, and nothing may be
    // created where it points.
    const QString dangling = out + QStringLiteral("/dangling");
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("made-elsewhere")), dangling));

    const CliRun run = runCli({QStringLiteral("backup"), QStringLiteral("--out-dir"), out,
                               QStringLiteral("--broadcast"), QStringLiteral("127.255.255.255"),
                               QStringLiteral("--port"), QString::number(fixture.port()),
                               QStringLiteral("--wait"), QStringLiteral("300")});

    // One module failed, so the run exits with 1 even though the other was saved.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(planted) && run.err.contains(QStringLiteral("symbolic link")),
             qPrintable(run.err));
    // The failure must identify the module by both its address and its MAC text.
    QVERIFY2(
        run.err.contains(
            QStringLiteral("%1 (MAC %2)").arg(fixture.address(0), fixture.module(0).macText())),
        qPrintable(run.err));
    QCOMPARE(readAll(victim), QByteArray("keep me"));
    QVERIFY(QFileInfo(planted).isSymLink());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("made-elsewhere"))));
    // Module 0 leaves no .cfg file and only the planted .img link, so it saved nothing at all;
    // module 1 has both files.
    QStringList expected{QStringLiteral("dangling"),
                         macName(fixture.module(0)) + QStringLiteral(".img"),
                         macName(fixture.module(1)) + QStringLiteral(".cfg"),
                         macName(fixture.module(1)) + QStringLiteral(".img")};
    expected.sort();
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), expected);
    QCOMPARE(readAll(out + u'/' + macName(fixture.module(1)) + QStringLiteral(".cfg")),
             configFileBytes(moduleImage(fixture.module(1))));
    QVERIFY(run.out.contains(QStringLiteral("1 of 2 modules saved")));
}

void TestCliFiles::dashIsStandardInputOrOutput_data()
{
    // HOST, PORT stand for module 0; DIR for a folder with settings.cfg (module 1's words with
    // word 20 changed); INPUT names what goes to standard input.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("input");  // "settings", "hosts" or ""
    QTest::addColumn<QString>("output"); // what standard output must be: "cfg", "img", "show"
    // Each row gives the arguments with placeholders, what is fed to standard input and what
    // standard output must hold.
    QTest::newRow("read -o -") << QStringList{"read", "HOST", "-o", "-"} << ""
                               << "cfg";
    QTest::newRow("read --image -") << QStringList{"read", "HOST", "--image", "-"} << ""
                                    << "img";
    // The image goes to standard output while the .cfg goes to the named file; the final check
    // reads that file.
    QTest::newRow("read --image - -o file")
        << QStringList{"read", "HOST", "--image", "-", "-o", "DIR/x.cfg"} << ""
        << "img";
    QTest::newRow("show -") << QStringList{"show", "-"} << "settings"
                            << "show";
    QTest::newRow("write HOST -") << QStringList{"write", "HOST", "-"} << "settings"
                                  << "written";
    // "@-" reads the host list from standard input; the list fed in includes a comment line, which
    // the tool must skip.
    QTest::newRow("write --hosts @-")
        << QStringList{"write", "--hosts", "@-", "DIR/settings.cfg"} << "hosts"
        << "written";
}

void TestCliFiles::dashIsStandardInputOrOutput()
{
    QFETCH(QStringList, args);
    QFETCH(QString, input);
    QFETCH(QString, output);
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    QTemporaryDir dir;
    ConfigImage settings = moduleImage(fixture.module(0));
    // Word 20 is changed so that a successful write shows up in the simulated module.
    settings.setWord(20, 0x1357);
    QVERIFY(writeFile(dir.filePath(QStringLiteral("settings.cfg")), configFileBytes(settings)));
    for (QString& arg : args) {
        arg.replace(QStringLiteral("HOST"), fixture.address(0));
        arg.replace(QStringLiteral("DIR"), dir.path());
    }
    // "show" only reads a file and contacts no module, so it gets no port.
    if (args.constFirst() != QLatin1String("show"))
        args << QStringLiteral("--port") << QString::number(fixture.port());
    CliOptions options;
    if (input == QLatin1String("settings"))
        options.input = configFileBytes(settings);
    if (input == QLatin1String("hosts"))
        options.input = "# the one module\n" + fixture.address(0).toUtf8() + '\n';

    const CliRun run = runCli(args, options);

    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const ConfigImage module = moduleImage(fixture.module(0));
    if (output == QLatin1String("cfg"))
        QCOMPARE(run.outBytes, configFileBytes(module));
    if (output == QLatin1String("img"))
        QCOMPARE(run.outBytes,
                 QByteArray(reinterpret_cast<const char*>(module.bytes().data()), 128));
    if (output == QLatin1String("show"))
        QVERIFY2(run.out.startsWith(QStringLiteral("Configuration file: standard input\n")),
                 qPrintable(run.out));
    if (output == QLatin1String("written"))
        QCOMPARE(fixture.module(0).word(20), quint16(0x1357));
    // The placeholder is replaced the same way as in the arguments, to find the row that also
    // wrote DIR/x.cfg.
    if (args.contains(QStringLiteral("DIR/x.cfg").replace(QStringLiteral("DIR"), dir.path())))
        QCOMPARE(readAll(dir.filePath(QStringLiteral("x.cfg"))), configFileBytes(module));
}

// /dev/stdout on a pipe is no file a save can replace: refused before anything is sent,
// pointing at "-", rather than failing after the read.
void TestCliFiles::devStdoutIsRefusedBeforeSending()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    // The first two forms name /dev/stdout directly; the last two ask for two outputs on standard
    // output at once.
    for (const QStringList& outputs :
         {QStringList{"--image", "/dev/stdout"}, QStringList{"-o", "/dev/stdout"},
          QStringList{"-o", "-", "--image", "-"}, QStringList{"-o", "-", "--json"}}) {
        const CliRun run =
            runCli(QStringList{QStringLiteral("read"), fixture.address(0), QStringLiteral("--port"),
                               QString::number(fixture.port())} +
                   outputs);
        // Exit code 2 with nothing on standard output shows the arguments were rejected before any
        // output.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(QStringLiteral("standard output")), qPrintable(run.err));
        QCOMPARE(run.out, QString());
    }
    // The short wait lets any stray request arrive, so a zero received count shows no request was
    // ever sent.
    QTest::qWait(20);
    QCOMPARE(fixture.module(0).counters().received(), 0);
}

QTEST_GUILESS_MAIN(TestCliFiles)
#include "tst_cli_files.moc"
