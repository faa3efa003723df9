// The demo script as a user without a display runs it: it starts the window on a virtual
// display, saves a screenshot once the modules were read, and leaves nothing running when
// stopped with Ctrl+C.
#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <csignal>
#include <unistd.h>

namespace {

// Processes whose command line mentions `marker`.
QStringList processesMentioning(const QString& marker)
{
    QStringList found;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile cmdline(proc.filePath(pid + QStringLiteral("/cmdline")));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = cmdline.readAll().replace('\0', ' ');
        if (text.contains(marker.toUtf8()))
            found << pid + u' ' + QString::fromUtf8(text);
    }
    return found;
}

} // namespace

class TestDemoScript : public QObject
{
    Q_OBJECT
private slots:
    void runsWithoutADisplayAndStopsCleanly();
};

void TestDemoScript::runsWithoutADisplayAndStopsCleanly()
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
        QSKIP("Xvfb and ImageMagick's import are not installed (scripts/test installs them)");

    // A module (or another program) already on port 2424 at the first demo address: this
    // socket, or whatever holds that port already (another test's simulator, say).
    QUdpSocket busy;
    busy.bind(QHostAddress(QStringLiteral("127.0.0.2")), 2424);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString shot = QStringLiteral(QUORVEL_BUILD_DIR "/demo.png");
    QFile::remove(shot);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.path());
    env.insert(QStringLiteral("BUILD_DIR"), QStringLiteral(QUORVEL_BUILD_DIR));
    env.insert(QStringLiteral("BUILD_TYPE"), QStringLiteral(QUORVEL_BUILD_TYPE));

    QProcess demo;
    // A process group of its own, as a shell gives a command run from a terminal, so that
    // Ctrl+C can be sent the way the terminal sends it: to the whole group.
    demo.setChildProcessModifier([] { ::setpgid(0, 0); });
    demo.setProcessEnvironment(env);
    demo.setWorkingDirectory(QStringLiteral(QUORVEL_SOURCE_DIR));
    // Into a file rather than a pipe: what the window says as it ends, after the script has
    // ended, is kept too.
    const QString log = home.filePath(QStringLiteral("demo.log"));
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.setStandardOutputFile(log);
    const auto outputSoFar = [&log] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    demo.start(QStringLiteral("sh"), {QStringLiteral("scripts/demo")});
    QVERIFY(demo.waitForStarted());
    const bool going = QTest::qWaitFor(
        [&] {
            return outputSoFar().contains(QStringLiteral("Press Ctrl+C")) ||
                   demo.state() != QProcess::Running;
        },
        180000);
    QString output = outputSoFar();
    Q_UNUSED(going); // the text below says whether it got going
    const auto stop = [&demo] {
        if (demo.state() == QProcess::Running) {
            ::kill(pid_t(demo.processId()), SIGINT);
            if (!demo.waitForFinished(30000))
                demo.kill();
        }
    };
    if (!output.contains(QStringLiteral("Press Ctrl+C"))) {
        stop();
        QFAIL(qPrintable(QStringLiteral("the demo did not get going:\n") + output));
    }

    const QRegularExpressionMatch port =
        QRegularExpression(QStringLiteral("port (\\d+); their words are kept in (\\S+)"))
            .match(output);
    QVERIFY2(port.hasMatch(), qPrintable(output));
    QVERIFY(port.captured(1).toInt() != 2424);
    QCOMPARE(port.captured(2), home.filePath(QStringLiteral("quorvel-demo")));
    QVERIFY2(output.contains(QStringLiteral("Screenshot of the window: ") + shot),
             qPrintable(output));
    const QImage image(shot);
    QVERIFY2(!image.isNull(), qPrintable(shot));
    QCOMPARE(image.width(), 639); // the window, not the whole virtual screen
    QVERIFY(!processesMentioning(home.path()).isEmpty());

    ::kill(-pid_t(demo.processId()), SIGINT);
    QVERIFY(demo.waitForFinished(30000));
    QCOMPARE(demo.exitCode(), 130);
    QTRY_COMPARE(processesMentioning(home.path()), QStringList());
    // The window was stopped before its display, so it had nothing to complain about.
    QTRY_COMPARE(processesMentioning(QStringLiteral("--port ") + port.captured(1)), QStringList());
    output = outputSoFar();
    QVERIFY2(!output.contains(QStringLiteral("X11 connection broke")), qPrintable(output));
    // The modules' words were kept where the script said.
    QVERIFY(!QDir(home.filePath(QStringLiteral("quorvel-demo")))
                 .entryList(QDir::Files | QDir::NoDotAndDotDot)
                 .isEmpty());
}

QTEST_GUILESS_MAIN(TestDemoScript)
#include "tst_demo_script.moc"
