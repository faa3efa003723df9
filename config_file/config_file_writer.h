#pragma once

#include "config_file/config_file_result.h"
#include "image/config_image.h"

#include <QString>

namespace quorvel {

// Saves image bytes 10..127 as a configuration file under exactly the given name (no
// extension is added). The text goes to a temporary file in the same folder that replaces
// the named file only once it is complete, so a failed save writes nothing and leaves any
// earlier file as it was. Only a regular file, or a symbolic link to one (whose target is
// then replaced), is ever replaced: a folder, a pipe or a device under that name is refused
// (see checkOutputPath()).
ConfigFileResult saveConfigFile(const QString& path, const ConfigImage& image);

} // namespace quorvel
