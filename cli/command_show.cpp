/*
 * Implements the show command. It reads one configuration file, or standard input for "-", loads
 * its bytes into an image and prints every named setting. The output is either a summary and then
 * NAME = VALUE lines, or one JSON document. An unreadable file exits 2 with the reader's message.
 */
#include "cli/commands.h"
#include "cli/file_arguments.h"
#include "config_file/config_file_reader.h"
#include "config_file/config_settings_text.h"
#include "image/setting_diff.h"
#include "image/setting_values.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace quorvel::cli {

void declareShow(CommandParser& parser)
{
    parser.addPositionalArgument(
        QStringLiteral("FILE.cfg"),
        QStringLiteral("the configuration file to show (- for standard input)"));
    parser.addOption({QStringLiteral("json"), QStringLiteral("print the settings as JSON")});
}

// Takes exactly one positional argument. Both output forms list the same settings, those held in
// the file's bytes.
int runShow(const Invocation& invocation)
{
    QTextStream& err = invocation.err;
    QTextStream& out = invocation.out;
    const QCommandLineParser& options = invocation.options();
    if (options.positionalArguments().size() != 1)
        return invocation.usageError(QStringLiteral("give exactly one configuration file"));
    const QString path = options.positionalArguments().constFirst();

    // The same check and the same message as opening the file in the window.
    const ConfigFileLoad load = readConfigArgument(path);
    if (!load.result.ok) {
        err << load.result.error << "\n";
        return 2;
    }
    ConfigImage image;
    storeConfigBytes(image, load.bytes);
    // The names get and set go by, for every setting a file holds.
    const QList<const Setting*> named = byteSettingsIn(compared_bytes::configFile());
    // The "settings" object is added to the summary object. Because QJsonObject keeps its keys
    // sorted, JSON lists the names alphabetically, not in the text order.
    if (options.isSet(QStringLiteral("json"))) {
        QJsonObject json = configSettingsJson(image);
        QJsonObject settings;
        for (const Setting* s : named)
            settings.insert(s->name, settingJson(*s, image));
        json.insert(QStringLiteral("settings"), settings);
        out << QJsonDocument(json).toJson(QJsonDocument::Indented);
        return 0;
    }
    // "-" is shown as "standard input", and any other path with the platform's separators.
    out << "Configuration file: "
        << (isStandardStream(path) ? QStringLiteral("standard input")
                                   : QDir::toNativeSeparators(path))
        << "\n\n"
        << configSettingsSummary(image) << "\nBy name (quorvelctl get and set)\n";
    for (const Setting* s : named)
        out << s->name << " = " << settingText(*s, image) << "\n";
    return 0;
}

} // namespace quorvel::cli
