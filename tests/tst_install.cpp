// What `cmake --install` puts where: the three programs with their manual pages and bash
// completions, the menu entry with its icon and the package's documentation, and nothing of the
// tests or benchmarks.
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

// Runs the real install step of an already built tree, found through the QUORVEL_BUILD_DIR and
// QUORVEL_CMAKE_COMMAND macros.
class TestInstall : public QObject
{
    Q_OBJECT
private slots:
    void installsProgramsMenuEntryIconAndReadme();
};

void TestInstall::installsProgramsMenuEntryIconAndReadme()
{
    // A fresh prefix, removed when the test ends, so files from an earlier run cannot make the
    // exact list below pass or fail.
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    QProcess install;
    // With the channels merged, readAll() holds cmake's error output too, and it becomes the
    // failure message when the exit code is not 0.
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(QUORVEL_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(QUORVEL_BUILD_DIR),
                   QStringLiteral("--prefix"), prefix.path()});
    // A hanging install fails after two minutes instead of blocking the test run.
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitCode() == 0, install.readAll().constData());

    QStringList files;
    QDirIterator it(prefix.path(), QDir::Files, QDirIterator::Subdirectories);
    // mid() strips the prefix and its separator, leaving paths such as bin/quorvelctl.
    while (it.hasNext())
        files << it.next().mid(prefix.path().size() + 1);
    // Sorted so the result does not depend on the order the directory is walked in; the expected
    // list is written already sorted.
    files.sort();
    const QStringList expected = {
        QStringLiteral("bin/quorvel-sim"),
        QStringLiteral("bin/quorvel-utility"),
        QStringLiteral("bin/quorvelctl"),
        QStringLiteral("share/applications/quorvel-utility.desktop"),
        QStringLiteral("share/bash-completion/completions/quorvel-sim"),
        QStringLiteral("share/bash-completion/completions/quorvel-utility"),
        QStringLiteral("share/bash-completion/completions/quorvelctl"),
        QStringLiteral("share/doc/quorvel-utility/README"),
        QStringLiteral("share/doc/quorvel-utility/changelog.gz"),
        QStringLiteral("share/doc/quorvel-utility/copyright"),
        QStringLiteral("share/icons/hicolor/scalable/apps/quorvel-utility.svg"),
        QStringLiteral("share/man/man1/quorvel-sim.1.gz"),
        QStringLiteral("share/man/man1/quorvel-utility.1.gz"),
        QStringLiteral("share/man/man1/quorvelctl.1.gz"),
    };
    // Exact equality: an extra file, such as a test or benchmark program, fails the test as surely
    // as a missing one.
    QCOMPARE(files, expected);
    for (const char* program : {"bin/quorvel-sim", "bin/quorvel-utility", "bin/quorvelctl"})
        QVERIFY(QFileInfo(prefix.filePath(QLatin1String(program))).isExecutable());

    // The entry's keys are read through its INI form; Categories is checked separately in the raw
    // bytes as an exact line.
    QSettings entry(prefix.filePath(QStringLiteral("share/applications/quorvel-utility.desktop")),
                    QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    QCOMPARE(entry.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
    QCOMPARE(entry.value(QStringLiteral("Name")).toString(),
             QStringLiteral("Quorvel Test and Programming Utility"));
    QCOMPARE(entry.value(QStringLiteral("Exec")).toString(), QStringLiteral("quorvel-utility"));
    // The icon is named by the file installed above, without its extension.
    QCOMPARE(entry.value(QStringLiteral("Icon")).toString(), QStringLiteral("quorvel-utility"));
    QFile rawEntry(prefix.filePath(QStringLiteral("share/applications/quorvel-utility.desktop")));
    QVERIFY(rawEntry.open(QIODevice::ReadOnly));
    // One main category, so that the menu lists the utility once.
    QVERIFY(rawEntry.readAll().contains("\nCategories=Utility;\n"));

    // The README is one for the installed programs: it points at nothing the package lacks.
    QFile readme(prefix.filePath(QStringLiteral("share/doc/quorvel-utility/README")));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QByteArray readmeText = readme.readAll();
    for (const char* missing : {"scripts/", ".png", "build/", "docs/"})
        QVERIFY2(!readmeText.contains(missing), missing);
    QVERIFY(readmeText.contains("man quorvelctl"));
    QFile copyright(prefix.filePath(QStringLiteral("share/doc/quorvel-utility/copyright")));
    QVERIFY(copyright.open(QIODevice::ReadOnly));
    QVERIFY(copyright.readAll().startsWith(
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
    // Compressed files carry no time stamp, so building twice gives the same package.
    for (const char* gz :
         {"share/man/man1/quorvelctl.1.gz", "share/doc/quorvel-utility/changelog.gz"}) {
        QFile file(prefix.filePath(QLatin1String(gz)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray head = file.read(8);
        // A gzip file starts with bytes 1F 8B, and header bytes 4 to 7 hold its modification time,
        // which must be all zero.
        QVERIFY2(head.startsWith("\x1f\x8b") && head.mid(4) == QByteArray(4, '\0'), gz);
    }

    QFile icon(
        prefix.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/quorvel-utility.svg")));
    QVERIFY(icon.open(QIODevice::ReadOnly));
    QXmlStreamReader svg(&icon);
    // The first element must be the svg root.
    QVERIFY(svg.readNextStartElement());
    QCOMPARE(svg.name(), QStringLiteral("svg"));
    // Reads to the end, so that an XML error anywhere in the file shows up in hasError().
    while (!svg.atEnd())
        svg.readNext();
    QVERIFY2(!svg.hasError(), qPrintable(svg.errorString()));
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
