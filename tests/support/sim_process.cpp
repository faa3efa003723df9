/*
 * Manages the simulator executable as a child process. start launches it, waits for its first line
 * and parses the port from it; stop asks it to end and reports a clean exit. The destructor stops
 * a child that is still running and kills it if stop fails.
 */
#include "support/sim_process.h"

#include <QRegularExpression>
#include <QTest>

SimProcess::SimProcess(const QStringList& arguments) : m_arguments(arguments) {}

SimProcess::~SimProcess()
{
    if (m_process.state() != QProcess::NotRunning && !stop(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool SimProcess::start(QString* error, int timeoutMs)
{
    m_process.start(QStringLiteral(QUORVEL_SIM_EXE), m_arguments);
    if (!m_process.waitForStarted(timeoutMs)) {
        *error = m_process.errorString();
        return false;
    }
    // The wait also ends when the child exits, so a program that fails at once does not cost the
    // whole timeout; canReadLine below tells the two cases apart.
    const bool ready = QTest::qWaitFor(
        [&] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; },
        timeoutMs);
    if (!ready || !m_process.canReadLine()) {
        *error = QStringLiteral("no listening line; stderr: %1")
                     .arg(QString::fromLocal8Bit(m_process.readAllStandardError()));
        return false;
    }
    m_line = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    static const QRegularExpression portPattern(QStringLiteral("^listening on \\S+ port (\\d+)$"));
    const auto match = portPattern.match(m_line);
    if (!match.hasMatch()) {
        *error = QStringLiteral("unexpected first line \"%1\"").arg(m_line);
        return false;
    }
    m_port = static_cast<quint16>(match.captured(1).toUInt());
    return true;
}

bool SimProcess::stop(int timeoutMs)
{
    // A child that has already ended still reports whether it exited with status 0.
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    m_process.terminate();
    if (!m_process.waitForFinished(timeoutMs))
        return false;
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}
