/*
 * Opens a file, creating it with mode 0644 when missing, then blocks until an exclusive flock is
 * held; a failure in either step leaves the system's message in m_problem.
 */
#include "util/locked_file.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quorvel {

namespace {
QString errnoText()
{
    return QString::fromLocal8Bit(strerror(errno));
}
} // namespace

LockedFile::LockedFile(const QString& path, int flags)
{
    const QByteArray name = QFile::encodeName(path);
    m_fd = ::open(name.constData(), flags | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        m_problem = errnoText();
        return;
    }
    int rc = 0;
    // The lock is retried when a signal interrupts the wait, so only real failures are reported.
    do
        rc = ::flock(m_fd, LOCK_EX);
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
        m_problem = errnoText();
}

LockedFile::~LockedFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace quorvel
