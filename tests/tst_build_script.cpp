// scripts/build in a build folder someone configured by hand: the usual first build,
// "cmake -B build && cmake --build build", makes Makefiles, and the script must build there with
// them instead of asking CMake for another generator, which it refuses.
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestBuildScript : public QObject
{
    Q_OBJECT
private slots:
    void keepsTheGeneratorOfAConfiguredFolder_data();
    void keepsTheGeneratorOfAConfiguredFolder();
};

void TestBuildScript::keepsTheGeneratorOfAConfiguredFolder_data()
{
    QTest::addColumn<QString>("generator"); // empty: the folder is new to the script
    QTest::addColumn<QString>("made");      // the file that shows which generator was used
    QTest::newRow("Makefiles made by hand") << "Unix Makefiles"
                                            << "Makefile";
    QTest::newRow("a new folder") << ""
                                  << "build.ninja";
}

void TestBuildScript::keepsTheGeneratorOfAConfiguredFolder()
{
    QFETCH(QString, generator);
    QFETCH(QString, made);
    if (QStandardPaths::findExecutable(QStringLiteral("make")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("ninja")).isEmpty())
        QSKIP("make or ninja is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString build = dir.filePath(QStringLiteral("build"));
    if (!generator.isEmpty()) {
        QProcess cmake;
        cmake.setProcessChannelMode(QProcess::MergedChannels);
        cmake.start(QStringLiteral(QUORVEL_CMAKE_COMMAND),
                    {QStringLiteral("-S"), QStringLiteral(QUORVEL_SOURCE_DIR), QStringLiteral("-B"),
                     build, QStringLiteral("-G"), generator});
        QVERIFY(cmake.waitForFinished(120000));
        QVERIFY2(cmake.exitCode() == 0, cmake.readAll().constData());
    }

    // "help" lists the targets: a build step that compiles nothing, with either generator.
    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BUILD_DIR"), build);
    script.setProcessEnvironment(env);
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral("sh"),
                 {QStringLiteral(QUORVEL_SOURCE_DIR "/scripts/build"), QStringLiteral("help")});
    QVERIFY(script.waitForFinished(120000));
    const QByteArray output = script.readAll();
    QVERIFY2(script.exitCode() == 0, output.constData());
    QVERIFY2(!output.contains("does not match the generator"), output.constData());
    QVERIFY(QFile::exists(build + u'/' + made));
}

QTEST_GUILESS_MAIN(TestBuildScript)
#include "tst_build_script.moc"
