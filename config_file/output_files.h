#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace quorvel {

// Whether a save may put a file under a name. A save writes a temporary file and renames it
// over the name, which would replace a pipe or a device node as readily as a file; so only a
// regular file (or a symbolic link to one, as OutputLinks allows) may be replaced, or a missing
// one created in a folder that exists and may be written.
struct OutputPathCheck
{
    bool ok = false;
    QString problem; // why not, e.g. "it is a named pipe, not a regular file"; empty when ok
    QString target;  // the file a save changes: the name with every symbolic link followed
};

// What a save does with a name that is a symbolic link.
enum class OutputLinks {
    // Follows a link the user made, but not one the kernel's protected_symlinks would refuse
    // to follow: a link in a sticky, world-writable folder (/tmp) owned neither by the user
    // nor by the folder's owner, which another user may have planted there.
    FollowOwn,
    // Refuses every link: for names the program chose itself (a backup's MAC.cfg), where a
    // link can only have been planted.
    Refuse,
};

OutputPathCheck checkOutputPath(const QString& path, OutputLinks links = OutputLinks::FollowOwn);

// One file to be saved whole.
struct OutputFile
{
    QString path;
    QByteArray bytes;
};

struct OutputSaveResult
{
    bool ok = true;
    bool refused = false; // a name was refused before anything was written
    QString path;         // the file that could not be saved
    QString problem;      // why, without a final full stop
    // Files already in place when a later one could not be moved into place; empty in every
    // other failure.
    QStringList written;
};

// checkOutputPath() for each name, and no two names for the same file (the second save would
// undo the first). Nothing is written.
OutputSaveResult checkOutputFiles(const QStringList& paths,
                                  OutputLinks links = OutputLinks::FollowOwn);

// Saves the files all or none: the names are checked first, then each file is written to a
// temporary file beside it, and only when all of them are complete are they moved into place.
// Only a failure of that last move after an earlier file was moved leaves some saved;
// `written` names them.
OutputSaveResult saveOutputFiles(const QList<OutputFile>& files,
                                 OutputLinks links = OutputLinks::FollowOwn);

} // namespace quorvel
