#pragma once

#include "config_file/config_file_format.h"
#include "image/config_image.h"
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
inline constexpr int FirstByte = 10;
inline constexpr int LastByte = 125;
} // namespace settings_write

// What a fleet write does with the fixed IP address (words 6 and 7) and the fixed-IP switch
// (bit 0 of the option flags): by default each module keeps its own, since one address given
// to many modules would clash once they reset.
enum class FixedIpRule { KeepEach, CopyFromFile };

ConfigImage imageOfWords(const ModuleWords& words);
ConfigImage settingsWriteImage(const ConfigImage& module, const ConfigFileBytes& file,
                               FixedIpRule fixedIp = FixedIpRule::CopyFromFile);
// Words 5 to 62 in order; with `changedOnly` only those where `target` differs from `module`.
QList<int> settingsWriteWords(const ConfigImage& module, const ConfigImage& target,
                              bool changedOnly);

// The MAC the image holds: bytes 4 to 9 (words 2 to 4).
MacOctets imageMac(const ConfigImage& image);
// "02:C4:7E:00:00:01"
QString macText(const MacOctets& mac);
// "02C47E000001": twelve hex digits, safe in any file name.
QString macFileName(const MacOctets& mac);

} // namespace quorvel
