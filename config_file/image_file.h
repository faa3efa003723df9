#pragma once

#include "image/config_image.h"

#include <QByteArray>

namespace quorvel {

// The contents of an image file: the 128 bytes of the image as the module's EEPROM holds
// them, word 0's low byte first. Save it with saveOutputFiles().
QByteArray imageFileBytes(const ConfigImage& image);

} // namespace quorvel
