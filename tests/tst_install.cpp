// What `cmake --install` puts where: the three programs, the menu entry with its icon and the
// README, and nothing of the tests or benchmarks.
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

class TestInstall : public QObject
{
    Q_OBJECT
private slots:
    void installsProgramsMenuEntryIconAndReadme();
};

void TestInstall::installsProgramsMenuEntryIconAndReadme()
{
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(QUORVEL_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(QUORVEL_BUILD_DIR),
                   QStringLiteral("--prefix"), prefix.path()});
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitCode() == 0, install.readAll().constData());

    QStringList files;
    QDirIterator it(prefix.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(prefix.path().size() + 1);
    files.sort();
    const QStringList expected = {
        QStringLiteral("bin/quorvel-sim"),
        QStringLiteral("bin/quorvel-utility"),
        QStringLiteral("bin/quorvelctl"),
        QStringLiteral("share/applications/quorvel-utility.desktop"),
        QStringLiteral("share/doc/quorvel-utility/README.md"),
        QStringLiteral("share/icons/hicolor/scalable/apps/quorvel-utility.svg"),
    };
    QCOMPARE(files, expected);
    for (const char* program : {"bin/quorvel-sim", "bin/quorvel-utility", "bin/quorvelctl"})
        QVERIFY(QFileInfo(prefix.filePath(QLatin1String(program))).isExecutable());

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
    QVERIFY(rawEntry.readAll().contains("\nCategories=Utility;Network;\n"));

    QFile icon(
        prefix.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/quorvel-utility.svg")));
    QVERIFY(icon.open(QIODevice::ReadOnly));
    QXmlStreamReader svg(&icon);
    QVERIFY(svg.readNextStartElement());
    QCOMPARE(svg.name(), QStringLiteral("svg"));
    while (!svg.atEnd())
        svg.readNext();
    QVERIFY2(!svg.hasError(), qPrintable(svg.errorString()));
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
