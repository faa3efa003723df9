#pragma once

#include "cli/command_parser.h"
#include "image/config_image.h"
#include "image/setting_diff.h"

#include <QHostAddress>
#include <QString>

#include <optional>

namespace quorvel {
class ModuleTransport;
}

namespace quorvel::cli {

// Where the settings of get, set, diff and verify come from: a module, named by its IPv4
// address, or a configuration file.
struct SettingsSource
{
    QString text; // as given
    bool isModule = false;
    QHostAddress host; // a module's
};

// A word that reads as an IPv4 address is a module (refused if it is not one module's); any
// other word is a file, which must exist. Says what is wrong and gives nothing otherwise (the
// caller exits 2).
std::optional<SettingsSource> settingsSource(const Invocation& invocation, const QString& text);

// A source's image: a module's 128 bytes as read, or a file's bytes 10 to 127 (bytes 0 to 9
// then stay 255 and mean nothing).
struct LoadedSettings
{
    SettingsSource source;
    ConfigImage image;

    // "127.0.0.2 (MAC 02:C4:7E:00:00:01)" or the file's name.
    QString label() const;
    // The image bytes it holds.
    ImageBytes heldBytes() const;
    // It holds every byte of the setting (a file holds no MAC).
    bool holds(const Setting& setting) const;
};

// Loads a file source; a file that cannot be used is told, naming it (the caller exits 2).
std::optional<LoadedSettings> loadFileSource(const Invocation& invocation,
                                             const SettingsSource& source);
// Reads a module source through the transport, running the event loop until the read ends; a
// failure is told with `consequence` (the caller exits 1).
std::optional<LoadedSettings> readModuleSource(const Invocation& invocation,
                                               const SettingsSource& source,
                                               ModuleTransport& transport,
                                               const QString& consequence);

} // namespace quorvel::cli
