#pragma once

#include "config_file/config_file_format.h"
#include "image/config_image.h"
#include "image/image_layout.h"
#include "operations/mac_programming.h"
#include "operations/read_settings.h"

#include <QList>
#include <QString>

namespace quorvel {

// What a settings write from a configuration file puts into a module, wherever it is asked
// from: the words as the module holds them, with the file's bytes 10 to 125 (words 5 to 62).
// Bytes 0 to 9 (controller configuration and MAC) and 126, 127, which a file also holds, stay
// the module's.
namespace settings_write {
inline constexpr int FirstByte = image_layout::SettingsFirstByte;
inline constexpr int LastByte = image_layout::SettingsLastByte;
} // namespace settings_write

// Whose fixed IP address (words 6 and 7) and fixed-IP switch (bit 0 of the option flags) a
// settings write leaves in a module. The one address copied to several modules would give each
// of them, after its next reset, the same address: a fleet write keeps each module's own
// unless the user asked for exactly that.
enum class FixedIpRule {
    KeepEach,     // the module's own address and switch stay, whatever the file holds
    CopyFromFile, // the file's address and switch go in, as every other setting does
};

ConfigImage settingsWriteImage(const ConfigImage& module, const ConfigFileBytes& file,
                               FixedIpRule fixedIp = FixedIpRule::CopyFromFile);
// Words 5 to 62 in order; with `changedOnly` only those where `target` differs from `module`.
QList<int> settingsWriteWords(const ConfigImage& module, const ConfigImage& target,
                              bool changedOnly);

// "02:C4:7E:00:00:01"
QString macText(const MacOctets& mac);
// "02C47E000001": twelve hex digits, safe in any file name.
QString macFileName(const MacOctets& mac);

} // namespace quorvel
