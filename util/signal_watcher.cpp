/*
 * Carries the listed signals across a file-scope socket pair: the handler writes each signal
 * number as one byte into one end, and a notifier on the other end lets readSignal emit
 * terminationRequested from the event loop.
 */
#include "util/signal_watcher.h"

#include <QLoggingCategory>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvel {
namespace {
Q_LOGGING_CATEGORY(lcSignals, "quorvel.signals", QtInfoMsg)
int g_fds[2] = {-1, -1};
} // namespace

SignalWatcher::SignalWatcher(std::initializer_list<int> signalNumbers, QObject* parent)
    : QObject(parent)
{
    // On failure the notifier stays null, so isActive reports false and no handler is installed.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_fds) != 0) {
        qCWarning(lcSignals) << "cannot watch for termination signals:" << strerror(errno);
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(g_fds[1], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &SignalWatcher::readSignal);
    for (int number : signalNumbers) {
        struct sigaction action = {};
        action.sa_handler = &SignalWatcher::handle;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(number, &action, nullptr);
    }
}

SignalWatcher::~SignalWatcher()
{
    // The notifier is released before the descriptors are closed, so it never watches a closed
    // descriptor.
    m_notifier.reset();
    for (int& fd : g_fds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void SignalWatcher::handle(int signalNumber)
{
    // Only async-signal-safe calls here.
    const int saved = errno;
    const char byte = static_cast<char>(signalNumber);
    if (g_fds[0] >= 0) [[maybe_unused]]
        const auto written = ::write(g_fds[0], &byte, 1);
    errno = saved;
}

void SignalWatcher::readSignal()
{
    char byte = 0;
    if (::read(g_fds[1], &byte, 1) == 1)
        emit terminationRequested(static_cast<unsigned char>(byte));
}

} // namespace quorvel
