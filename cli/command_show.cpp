#include "cli/cli_options.h"
#include "cli/commands.h"
#include "config_file/config_file_reader.h"
#include "config_file/config_settings_text.h"

#include <QDir>
#include <QJsonDocument>
#include <QTextStream>

namespace quorvel::cli {
namespace {

const char Usage[] = "usage: quorvelctl show FILE.cfg [--json]\n";

} // namespace

int runShow(const QStringList& args)
{
    QTextStream err(stderr);
    QTextStream out(stdout);
    CliOptions options({},
                       {QStringLiteral("--json"), QStringLiteral("--help"), QStringLiteral("-h")});
    if (!options.parse(args)) {
        err << "quorvelctl show: " << options.error() << "\n" << Usage;
        return 2;
    }
    if (options.isSet(QStringLiteral("--help")) || options.isSet(QStringLiteral("-h"))) {
        out << Usage;
        return 0;
    }
    if (options.positional().size() != 1) {
        err << "quorvelctl show: give exactly one configuration file\n" << Usage;
        return 2;
    }
    const QString path = options.positional().constFirst();

    // The same check and the same message as opening the file in the window.
    ConfigImage image;
    const ConfigFileResult result = loadConfigFile(path, image);
    if (!result.ok) {
        err << result.error << "\n";
        return 2;
    }
    if (options.isSet(QStringLiteral("--json"))) {
        out << QJsonDocument(configSettingsJson(image)).toJson(QJsonDocument::Indented);
        return 0;
    }
    out << "Configuration file: " << QDir::toNativeSeparators(path) << "\n\n"
        << configSettingsSummary(image);
    return 0;
}

} // namespace quorvel::cli
