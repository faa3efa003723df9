#pragma once

#include <QString>

#include <functional>

class QEventLoop;

namespace quorvel::cli {

// The one way quorvelctl waits on the network: the event loop runs until the job in hand
// ends. From the first wait on, SIGINT, SIGTERM and SIGHUP no longer end the process at
// once: they call the job's `stop`, which makes it end through its own signals as a failure
// would (a write chain sends its write disable first), and quorvelctl then exits with 128 and
// the signal's number. Before the first wait nothing has been sent, and a signal ends the
// process as usual.
class JobWait
{
public:
    // Without `stop` a signal ends the wait at once (for waits that only listen).
    explicit JobWait(std::function<void()> stop = {});
    ~JobWait();
    JobWait(const JobWait&) = delete;
    JobWait& operator=(const JobWait&) = delete;

    // The job ended; a wait() still to come returns at once.
    void finish();
    // Runs the event loop until finish(). Returns at once when the job ended already.
    void wait();

    // Called by the signal watcher: stop the job (once), or end the wait without a stop.
    void stopRequested();

private:
    std::function<void()> m_stop;
    bool m_finished = false;
    bool m_stopping = false;
    QEventLoop* m_loop = nullptr;
};

// The first of SIGINT, SIGTERM, SIGHUP that came during a wait (or is still unread), or 0.
int stopSignal();
// "SIGINT", "SIGTERM", "SIGHUP".
QString signalName(int signalNumber);

} // namespace quorvel::cli
