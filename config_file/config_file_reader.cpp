#include "config_file/config_file_reader.h"

#include "config_file/config_file_logging.h"
#include "config_file/config_items.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quorvel {
namespace {

// Every message fills its place markers in one pass, so a "%1" in a file name or an item
// cannot be taken for a marker.

const QString NothingChanged = QStringLiteral("The settings were not changed.");

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// An item as the message quotes it: on one line and not too long to read.
QString shownItem(const QByteArray& item)
{
    constexpr int Longest = 40;
    QString text = QString::fromLatin1(item).simplified();
    if (text.size() > Longest)
        text = text.left(Longest) + QStringLiteral("...");
    return text;
}

ConfigFileLoad refused(const QString& path, const QString& what, const QString& advice,
                       int line = 0)
{
    const QString text = what + u'\n' + NothingChanged + u' ' + advice;
    qCDebug(lcConfigFile) << "refused" << path << "at line" << line << ":" << what;
    return {ConfigFileResult::failure(text, line), {}};
}

QString chooseOurFile()
{
    return QStringLiteral("Choose a configuration file saved by this program.");
}

ConfigFileLoad fromItems(const QString& path, const ConfigItemsResult& items)
{
    using Problem = ConfigItemsResult::Problem;
    switch (items.problem) {
    case Problem::None:
        break;
    case Problem::NotText:
        return refused(
            path,
            QStringLiteral("Line %1 of \"%2\" holds a control character (code %3), "
                           "so it is not a configuration file.")
                .arg(QString::number(items.line), shown(path), QString::number(items.character)),
            chooseOurFile(), items.line);
    case Problem::TooFewItems:
        if (items.itemCount == 0 && items.line == 0)
            return refused(path,
                           QStringLiteral("\"%1\" is empty, but a configuration file holds %2 "
                                          "values, one per line.")
                               .arg(shown(path), QString::number(config_file::ItemCount)),
                           chooseOurFile());
        return refused(path,
                       QStringLiteral("\"%1\" ends at line %2 after %3 of the %4 values a "
                                      "configuration file holds.")
                           .arg(shown(path), QString::number(items.line),
                                QString::number(items.itemCount),
                                QString::number(config_file::ItemCount)),
                       QStringLiteral("Choose a complete configuration file."), items.line);
    case Problem::OutOfRange:
        return refused(path,
                       QStringLiteral("Line %1 of \"%2\" holds \"%3\", which is not a byte "
                                      "value from 0 to 255.")
                           .arg(QString::number(items.line), shown(path), shownItem(items.item)),
                       QStringLiteral("Correct that line or choose another file."), items.line);
    }
    ConfigFileLoad load;
    load.bytes = items.bytes;
    return load;
}

} // namespace

ConfigFileLoad readConfigFile(const QString& path)
{
    const QFileInfo info(path);
    // Devices and pipes could block or never end; only plain files are read.
    if (info.isDir())
        return refused(
            path, QStringLiteral("\"%1\" is a folder, not a configuration file.").arg(shown(path)),
            chooseOurFile());
    if (info.exists() && !info.isFile())
        return refused(path, QStringLiteral("\"%1\" is not a regular file.").arg(shown(path)),
                       chooseOurFile());

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refused(
            path, QStringLiteral("Cannot open \"%1\": %2.").arg(shown(path), file.errorString()),
            QStringLiteral("Check that the file exists and that you may read it."));
    return readConfigData(file, path);
}

ConfigFileLoad readConfigData(QIODevice& device, const QString& path)
{
    // Only a bounded start is read, as nothing after the 118th item counts; one byte more
    // tells whether the file goes on past it.
    QByteArray data;
    while (data.size() <= config_file::ReadLimit) {
        // A pipe hands its bytes over in parts; an empty part is its end.
        const QByteArray part = device.read(config_file::ReadLimit + 1 - data.size());
        if (part.isEmpty())
            break;
        data += part;
    }
    const auto* file = qobject_cast<const QFileDevice*>(&device);
    if (file && file->error() != QFileDevice::NoError)
        return refused(
            path, QStringLiteral("Cannot read \"%1\": %2.").arg(shown(path), file->errorString()),
            QStringLiteral("Check the disk or the folder it is in, then try again."));
    const bool cut = data.size() > config_file::ReadLimit;
    if (cut)
        data.truncate(config_file::ReadLimit);
    const ConfigItemsResult items = parseConfigItems(data);
    // Where the items run up to the cut, what lies beyond it would decide how many there are
    // or what the last one holds.
    using Problem = ConfigItemsResult::Problem;
    if (cut && (items.problem == Problem::TooFewItems ||
                (items.problem != Problem::NotText && items.lastItemAtEnd)))
        return refused(path,
                       QStringLiteral("\"%1\" does not hold the %2 values of a configuration "
                                      "file within its first %3 bytes, and no more of a file is "
                                      "read.")
                           .arg(shown(path), QString::number(config_file::ItemCount),
                                QString::number(config_file::ReadLimit)),
                       chooseOurFile());
    return fromItems(path, items);
}

ConfigFileResult loadConfigFile(const QString& path, ConfigImage& image)
{
    const ConfigFileLoad load = readConfigFile(path);
    if (load.result.ok) {
        storeConfigBytes(image, load.bytes);
        qCDebug(lcConfigFile) << "opened" << path;
    }
    return load.result;
}

} // namespace quorvel
