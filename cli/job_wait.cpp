#include "cli/job_wait.h"

#include "util/signal_watcher.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <csignal>

namespace quorvel::cli {
namespace {

int g_signal = 0;
JobWait* g_current = nullptr;

// Made at the first wait and kept to the end of the process: once a handler is installed, a
// signal that no watcher reads would be lost.
void watchStopSignals()
{
    static SignalWatcher* watcher = nullptr;
    if (watcher)
        return;
    watcher = new SignalWatcher({SIGINT, SIGTERM, SIGHUP}, QCoreApplication::instance());
    QObject::connect(watcher, &SignalWatcher::terminationRequested, [](int number) {
        if (g_signal == 0)
            g_signal = number;
        if (g_current)
            g_current->stopRequested();
    });
}

} // namespace

JobWait::JobWait(std::function<void()> stop) : m_stop(std::move(stop))
{
    watchStopSignals();
}

JobWait::~JobWait()
{
    if (g_current == this)
        g_current = nullptr;
}

void JobWait::finish()
{
    m_finished = true;
    if (m_loop)
        m_loop->quit();
}

void JobWait::wait()
{
    if (m_finished)
        return;
    QEventLoop loop;
    m_loop = &loop;
    g_current = this;
    // A signal that came between two waits stops this job as soon as the loop runs.
    if (g_signal != 0)
        stopRequested();
    if (!m_finished)
        loop.exec();
    g_current = nullptr;
    m_loop = nullptr;
}

void JobWait::stopRequested()
{
    if (m_finished || m_stopping)
        return;
    m_stopping = true;
    if (m_stop)
        m_stop();
    else
        finish();
}

int stopSignal()
{
    // A signal byte may still wait in the watcher's pipe when no loop ran since it came.
    if (g_signal == 0)
        QCoreApplication::processEvents();
    return g_signal;
}

QString signalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(signalNumber);
    }
}

} // namespace quorvel::cli
