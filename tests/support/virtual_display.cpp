/*
 * Reruns the current data row of a test in a child process on an Xvfb virtual X display.
 * runRowOnVirtualDisplay acts only on rows whose tag ends in "xvfb" while the test is not already
 * on xcb. It starts Xvfb and reads the display number, starts this test executable with the row
 * name and an environment pointing at that display, waits for it, and stops Xvfb. The child runs
 * on xcb, so there the function returns without spawning again.
 */
#include "support/virtual_display.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

// StartMs bounds the starting, reading and stopping of Xvfb; ChildMs bounds the child's whole run.
constexpr int StartMs = 10000;
constexpr int ChildMs = 240000;

// Xvfb on the first free display; it writes the display's number on its standard output.
bool startXvfb(QProcess& xvfb, QString* display, QString* error)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    // -displayfd 1 makes Xvfb choose a free display and write its number to standard output;
    // -nolisten tcp keeps it off the network.
    xvfb.start(program,
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp")});
    if (!xvfb.waitForStarted(StartMs)) {
        *error = QStringLiteral("Xvfb did not start: ") + xvfb.errorString();
        return false;
    }
    QByteArray number;
    // The number can arrive in pieces, so reading goes on until a newline, or until no data comes
    // within StartMs.
    while (!number.contains('\n') && xvfb.waitForReadyRead(StartMs))
        number += xvfb.readAllStandardOutput();
    if (!number.contains('\n')) {
        *error = QStringLiteral("Xvfb named no display: ") +
                 QString::fromLocal8Bit(xvfb.readAllStandardError());
        return false;
    }
    *display = u':' + QString::fromLatin1(number.trimmed());
    return true;
}

void stopXvfb(QProcess& xvfb)
{
    if (xvfb.state() == QProcess::NotRunning)
        return;
    xvfb.terminate();
    if (!xvfb.waitForFinished(StartMs)) {
        xvfb.kill();
        xvfb.waitForFinished(StartMs);
    }
}

} // namespace

VirtualDisplayRun runRowOnVirtualDisplay()
{
    VirtualDisplayRun run;
    const QByteArray tag(QTest::currentDataTag());
    // In the child the platform is xcb, so the same row runs its own body instead of spawning
    // again.
    if (!tag.endsWith("xvfb") || QGuiApplication::platformName() == QLatin1String("xcb"))
        return run;
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        run.outcome = VirtualDisplayRun::Outcome::Skipped;
        run.output = QStringLiteral("Xvfb is not installed (scripts/test installs it)");
        return run;
    }
    // From here on every early return reports Failed.
    run.outcome = VirtualDisplayRun::Outcome::Failed;
    QProcess xvfb;
    QString display;
    if (!startXvfb(xvfb, &display, &run.output)) {
        // Also stops an Xvfb that started but named no display.
        stopXvfb(xvfb);
        return run;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display);
    // Together with QT_QPA_PLATFORM and DISPLAY, this keeps the child on the virtual X display.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    child.setProcessEnvironment(env);
    // Merging the channels keeps standard output and standard error in one stream, in order.
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QString row =
        QString::fromLatin1(QTest::currentTestFunction()) + u':' + QString::fromLatin1(tag);
    child.start(QCoreApplication::applicationFilePath(), {row});
    const bool ended = child.waitForFinished(ChildMs);
    if (!ended)
        child.kill();
    // After a kill, this wait reaps the child so that its output can be read.
    child.waitForFinished(StartMs);
    run.output =
        QStringLiteral("on Xvfb %1:\n%2").arg(display, QString::fromLocal8Bit(child.readAll()));
    // Passed only when the child ended in time, normally, with status 0.
    if (ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        run.outcome = VirtualDisplayRun::Outcome::Passed;
    stopXvfb(xvfb);
    return run;
}
