#pragma once

#include <QString>

namespace quorvel {

// A file opened (created when missing) and held under an exclusive flock until this goes:
// the one way two programs sharing a file on disk take turns. Closing the file releases the
// lock.
class LockedFile
{
public:
    // `flags` as for open(2); O_CREAT and O_CLOEXEC are added. Waits for the lock.
    LockedFile(const QString& path, int flags);
    ~LockedFile();
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    bool ok() const { return m_problem.isEmpty(); }
    // Why the file could not be opened or locked (the system's words); empty when it was.
    QString problem() const { return m_problem; }
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
    QString m_problem;
};

} // namespace quorvel
