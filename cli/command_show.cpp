#include "cli/commands.h"
#include "cli/file_arguments.h"
#include "config_file/config_file_reader.h"
#include "config_file/config_settings_text.h"

#include <QDir>
#include <QJsonDocument>
#include <QTextStream>

namespace quorvel::cli {

void declareShow(CommandParser& parser)
{
    parser.addPositionalArgument(
        QStringLiteral("FILE.cfg"),
        QStringLiteral("the configuration file to show (- for standard input)"));
    parser.addOption({QStringLiteral("json"), QStringLiteral("print the settings as JSON")});
}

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
    if (options.isSet(QStringLiteral("json"))) {
        out << QJsonDocument(configSettingsJson(image)).toJson(QJsonDocument::Indented);
        return 0;
    }
    out << "Configuration file: "
        << (isStandardStream(path) ? QStringLiteral("standard input")
                                   : QDir::toNativeSeparators(path))
        << "\n\n"
        << configSettingsSummary(image);
    return 0;
}

} // namespace quorvel::cli
