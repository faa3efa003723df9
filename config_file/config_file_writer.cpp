#include "config_file/config_file_writer.h"

#include "config_file/config_file_logging.h"

#include <QDir>
#include <QSaveFile>

namespace quorvel {
namespace {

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

} // namespace

ConfigFileResult saveConfigFile(const QString& path, const ConfigImage& image)
{
    const QByteArray bytes = configFileBytes(image);
    QSaveFile file(path);
    // Without the fallback QSaveFile would write straight into the named file where it cannot
    // make its temporary one, and a failure half way would leave a broken file behind.
    file.setDirectWriteFallback(false);
    // Unbuffered, so that every write reaches the file at once and its failure is seen here:
    // commit() does not notice a failed flush of a write buffer and would move a cut-off file
    // into place (seen with Qt 6.4 when the disk refuses the write).
    const bool saved = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
                       writeWhole(file, bytes) && file.commit();
    if (saved) {
        qCDebug(lcConfigFile) << "saved" << path;
        return ConfigFileResult::success();
    }
    const QString why = file.error() != QFileDevice::NoError
                            ? file.errorString()
                            : QStringLiteral("the file could not be written in full");
    file.cancelWriting();
    qCDebug(lcConfigFile) << "save failed" << path << ":" << why;
    return ConfigFileResult::failure(
        QStringLiteral("Could not save \"%1\": %2.\nNo file was written, and an earlier file of "
                       "that name is unchanged. Check that the folder exists, that you may write "
                       "there and that the disk is not full, then save again or choose another "
                       "place.")
            .arg(QDir::toNativeSeparators(path), why));
}

} // namespace quorvel
