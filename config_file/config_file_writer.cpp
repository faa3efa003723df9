/*
 * Saves a configuration image as one file through the all-or-none output saver and turns the
 * outcome into the user's message. A refused name and a failed write get different advice, because
 * a refusal comes before anything is written.
 */
#include "config_file/config_file_writer.h"

#include "config_file/output_files.h"

#include <QDir>

namespace quorvel {

ConfigFileResult saveConfigFile(const QString& path, const ConfigImage& image)
{
    // A single file, so a failure never leaves some files saved and `written` plays no part here.
    const OutputSaveResult saved = saveOutputFiles({{path, configFileBytes(image)}});
    if (saved.ok)
        return ConfigFileResult::success();
    const QString name = QDir::toNativeSeparators(path);
    if (saved.refused)
        return ConfigFileResult::failure(
            QStringLiteral("Could not save \"%1\": %2.\nNothing was written and nothing was "
                           "changed. Choose a file, or a new name in a folder you may write, "
                           "then save again.")
                .arg(name, saved.problem));
    return ConfigFileResult::failure(
        QStringLiteral("Could not save \"%1\": %2.\nNo file was written, and an earlier file of "
                       "that name is unchanged. Check that the folder exists, that you may write "
                       "there and that the disk is not full, then save again or choose another "
                       "place.")
            .arg(name, saved.problem));
}

} // namespace quorvel
