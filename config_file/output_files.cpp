#include "config_file/output_files.h"

#include "config_file/config_file_logging.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <memory>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quorvel {
namespace {

// As many links as the system itself follows before it gives up on a loop.
constexpr int MaxLinkDepth = 40;

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// What a node that is neither a regular file nor a folder is, for the message.
QString kindOf(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        if (S_ISFIFO(st.st_mode))
            return QStringLiteral("a named pipe");
        if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
            return QStringLiteral("a device");
        if (S_ISSOCK(st.st_mode))
            return QStringLiteral("a socket");
    }
#else
    Q_UNUSED(path);
#endif
    return QStringLiteral("a special file");
}

#ifdef Q_OS_UNIX
bool isStandardOutput(const struct stat& st)
{
    struct stat out
    {
    };
    return ::fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == st.st_dev && out.st_ino == st.st_ino;
}
#endif

// What the system finds under `path` when it is neither a regular file nor a folder, or
// nothing: "standard output (a named pipe)".
QString specialNode(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode) ||
        S_ISDIR(st.st_mode))
        return {};
    const QString kind = kindOf(path);
    if (isStandardOutput(st))
        return QStringLiteral("standard output (%1; give - to write there)").arg(kind);
    return kind;
#else
    Q_UNUSED(path);
    return {};
#endif
}

// Why the link `link` is not followed, or nothing: the rule of the kernel's
// protected_symlinks. In a sticky folder anyone may write to, only a link of the user's own
// or of the folder's owner is followed; any other may have been planted by another user to
// turn the save onto a file of the user's.
QString plantedLink(const QString& link)
{
#ifdef Q_OS_UNIX
    struct stat linkStat
    {
    };
    struct stat folderStat
    {
    };
    const QString folder = QFileInfo(link).absolutePath();
    if (::lstat(QFile::encodeName(link).constData(), &linkStat) != 0 ||
        ::stat(QFile::encodeName(folder).constData(), &folderStat) != 0)
        return {};
    const bool shared = (folderStat.st_mode & S_ISVTX) && (folderStat.st_mode & S_IWOTH);
    if (!shared || linkStat.st_uid == ::geteuid() || linkStat.st_uid == folderStat.st_uid)
        return {};
    return QStringLiteral("it is a symbolic link that another user (uid %1) made in the shared "
                          "folder \"%2\", and such a link is not followed")
        .arg(linkStat.st_uid)
        .arg(shown(folder));
#else
    Q_UNUSED(link);
    return {};
#endif
}

// The file a save changes, in one spelling for every name of it, so that two names for the
// same file are seen as such.
QString sameFileKey(const QFileInfo& target)
{
    if (target.exists())
        return target.canonicalFilePath();
    const QString folder = QFileInfo(target.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? target.absoluteFilePath() : folder + u'/' + target.fileName();
}

OutputSaveResult failure(const QString& path, const QString& problem, bool refused)
{
    OutputSaveResult result;
    result.ok = false;
    result.refused = refused;
    result.path = path;
    result.problem = problem;
    qCDebug(lcConfigFile) << (refused ? "refused to save" : "save failed") << path << ":"
                          << problem;
    return result;
}

// A short write is retried so that a real failure shows with its own reason (disk full,
// file too large) rather than as a bare shortfall.
bool writeWhole(QSaveFile& file, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

QString reasonOf(const QSaveFile& file)
{
    return file.error() != QFileDevice::NoError
               ? file.errorString()
               : QStringLiteral("the file could not be written in full");
}

} // namespace

OutputPathCheck checkOutputPath(const QString& path, OutputLinks links)
{
    OutputPathCheck check;
    if (path.isEmpty()) {
        check.problem = QStringLiteral("no file name was given");
        return check;
    }
    // Links are followed as the save follows them, so what is checked is the file it changes.
    QFileInfo info(path);
    int depth = 0;
    while (info.isSymLink()) {
        if (links == OutputLinks::Refuse) {
            check.problem = QStringLiteral("it is a symbolic link (to \"%1\"), and this file is "
                                           "never written through one")
                                .arg(shown(info.symLinkTarget()));
            return check;
        }
        if (const QString planted = plantedLink(info.filePath()); !planted.isEmpty()) {
            check.problem = planted;
            return check;
        }
        if (++depth > MaxLinkDepth) {
            check.problem = QStringLiteral("it is a symbolic link that leads round in a circle");
            return check;
        }
        info.setFile(info.symLinkTarget());
    }
    check.target = info.absoluteFilePath();
    const QString it = depth == 0
                           ? QStringLiteral("it")
                           : QStringLiteral("it leads to \"%1\", which").arg(shown(check.target));
    // What the system itself reaches under the name but cannot be followed as a path, such
    // as /dev/stdout leading to "pipe:[1234]".
    if (!info.exists())
        if (const QString kind = specialNode(path); !kind.isEmpty()) {
            check.problem =
                QStringLiteral("it leads to ") + kind + QStringLiteral(", not a regular file");
            return check;
        }
    if (info.exists()) {
        if (info.isDir()) {
            check.problem = it + QStringLiteral(" is a folder");
            return check;
        }
        if (!info.isFile()) {
            check.problem = it + QStringLiteral(" is ") + kindOf(check.target) +
                            QStringLiteral(", not a regular file");
            return check;
        }
        if (!info.isWritable()) {
            check.problem = it + QStringLiteral(" may not be written");
            return check;
        }
    }
    const QFileInfo folder(info.absolutePath());
    if (!folder.exists())
        check.problem =
            QStringLiteral("the folder \"%1\" does not exist").arg(shown(folder.filePath()));
    else if (!folder.isDir())
        check.problem = QStringLiteral("\"%1\" is not a folder").arg(shown(folder.filePath()));
    else if (!folder.isWritable())
        check.problem =
            QStringLiteral("the folder \"%1\" may not be written").arg(shown(folder.filePath()));
    check.ok = check.problem.isEmpty();
    if (check.ok)
        check.target = sameFileKey(info);
    return check;
}

OutputSaveResult checkOutputFiles(const QStringList& paths, OutputLinks links)
{
    QStringList targets;
    for (const QString& path : paths) {
        const OutputPathCheck check = checkOutputPath(path, links);
        if (!check.ok)
            return failure(path, check.problem, true);
        const qsizetype earlier = targets.indexOf(check.target);
        if (earlier >= 0)
            return failure(
                path, QStringLiteral("it is the same file as \"%1\"").arg(shown(paths.at(earlier))),
                true);
        targets << check.target;
    }
    return {};
}

OutputSaveResult saveOutputFiles(const QList<OutputFile>& files, OutputLinks links)
{
    QStringList paths;
    for (const OutputFile& f : files)
        paths << f.path;
    const OutputSaveResult usable = checkOutputFiles(paths, links);
    if (!usable.ok)
        return usable;

    // Until commit() a QSaveFile keeps its text in a temporary file and drops it when
    // destroyed, so every early return below leaves the names as they were.
    std::vector<std::unique_ptr<QSaveFile>> pending;
    for (const OutputFile& f : files) {
        auto file = std::make_unique<QSaveFile>(f.path);
        // Without the fallback QSaveFile would write straight into the named file where it
        // cannot make its temporary one, and a failure half way would leave a broken file.
        file->setDirectWriteFallback(false);
        // Unbuffered, so that every write reaches the file at once and its failure is seen
        // here: commit() does not notice a failed flush of a write buffer and would move a
        // cut-off file into place (seen with Qt 6.4 when the disk refuses the write).
        if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
            !writeWhole(*file, f.bytes))
            return failure(f.path, reasonOf(*file), false);
        pending.push_back(std::move(file));
    }

    // A name may have been turned into something else while the files were written.
    const OutputSaveResult stillUsable = checkOutputFiles(paths, links);
    if (!stillUsable.ok)
        return stillUsable;

    QStringList written;
    for (size_t i = 0; i < pending.size(); ++i) {
        const QString& path = files.at(static_cast<qsizetype>(i)).path;
        if (!pending[i]->commit()) {
            OutputSaveResult result = failure(path, reasonOf(*pending[i]), false);
            result.written = written;
            return result;
        }
        qCDebug(lcConfigFile) << "saved" << path;
        written << path;
    }
    return {};
}

} // namespace quorvel
