#pragma once

#include "config_file/config_file_result.h"
#include "image/config_image.h"

#include <QIODevice>
#include <QString>

namespace quorvel {

// Reads and checks a configuration file's first 118 items; whatever follows them is ignored. A
// file that cannot be read, is not a regular file, is not text, holds fewer than 118 items (or
// not all of them within its first config_file::ReadLimit bytes) or an item that does not round
// into 0..255 is refused with a message naming the file and, where there is one, the line.
ConfigFileLoad readConfigFile(const QString& path);
// The same checks on what an open device (standard input, say) gives; `name` stands for it in
// the messages.
ConfigFileLoad readConfigData(QIODevice& device, const QString& name);

// Opens a configuration file into the image: only a file that passes every check replaces
// image bytes 10..127; a refused one leaves the whole image exactly as it was. Bytes 0..9
// never change.
ConfigFileResult loadConfigFile(const QString& path, ConfigImage& image);

} // namespace quorvel
