/*
 * Decides where get, set, diff and verify take their settings from, and loads them. settingsSource
 * sorts a word into a module address or an existing file, then loadFileSource or readModuleSource
 * fills a LoadedSettings. A file fills only image bytes 10..127, so heldBytes and holds tell
 * callers which settings a source can be compared on.
 */
#include "cli/settings_source.h"

#include "cli/module_exchange.h"
#include "config_file/config_file_reader.h"
#include "link/module_transport.h"
#include "operations/settings_write.h"
#include "util/ipv4_text.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace quorvel::cli {

std::optional<SettingsSource> settingsSource(const Invocation& invocation, const QString& text)
{
    // The address test comes first, so a file named like a dotted quad is taken as a module.
    if (parseDottedQuad(text)) {
        const auto host = moduleHost(invocation, text);
        // moduleHost has already said what is wrong, so nothing more is printed here.
        if (!host)
            return std::nullopt;
        return SettingsSource{text, true, *host};
    }
    // Only existence is checked here; whether the file is a usable configuration file is left to
    // loadFileSource.
    if (!QFileInfo::exists(text)) {
        invocation.err << "quorvelctl " << invocation.command.command() << ": \"" << text
                       << "\" is neither a module's IPv4 address nor a configuration file that "
                          "exists\n";
        return std::nullopt;
    }
    return SettingsSource{text, false, {}};
}

QString LoadedSettings::label() const
{
    if (!source.isModule)
        return QDir::toNativeSeparators(source.text);
    // The MAC comes from the image that was read, so this text makes sense only after
    // readModuleSource.
    return QStringLiteral("%1 (MAC %2)").arg(source.host.toString(), macText(imageMac(image)));
}

ImageBytes LoadedSettings::heldBytes() const
{
    ImageBytes all;
    // all.set() marks every byte for a module, whose read fills the whole image; a file holds only
    // the configuration file bytes.
    return source.isModule ? all.set() : compared_bytes::configFile();
}

bool LoadedSettings::holds(const Setting& setting) const
{
    return liesIn(setting, heldBytes());
}

std::optional<LoadedSettings> loadFileSource(const Invocation& invocation,
                                             const SettingsSource& source)
{
    LoadedSettings loaded{source, {}};
    // On refusal loadConfigFile leaves the image untouched, and the loaded value is dropped
    // anyway.
    const ConfigFileResult result = loadConfigFile(source.text, loaded.image);
    if (!result.ok) {
        invocation.err << "quorvelctl " << invocation.command.command() << ": " << result.error
                       << "\n";
        return std::nullopt;
    }
    return loaded;
}

std::optional<LoadedSettings> readModuleSource(const Invocation& invocation,
                                               const SettingsSource& source,
                                               ModuleTransport& transport,
                                               const QString& consequence)
{
    const auto words = readModule(transport.session(source.host), invocation, consequence);
    // readModule has already reported the failure with consequence.
    if (!words)
        return std::nullopt;
    return LoadedSettings{source, imageOfWords(*words)};
}

} // namespace quorvel::cli
