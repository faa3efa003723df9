#pragma once

#include "image/config_image.h"

#include <QByteArray>

#include <array>

namespace quorvel {

// A configuration file holds image bytes 10..127, one per line; bytes 0..9 (controller
// config and the module's own MAC address) never go to a file.
namespace config_file {
inline constexpr int FirstByte = 10;
inline constexpr int ItemCount = ConfigImage::ByteCount - FirstByte; // 118
// How much of a file is read. A file written by the program is at most 708 bytes, and what
// follows the 118th item is never looked at, so a longer file is read only this far; its
// 118 items must lie within it.
inline constexpr qint64 ReadLimit = 1024 * 1024;
} // namespace config_file

// The 118 image bytes a configuration file carries, byte 10 first.
using ConfigFileBytes = std::array<quint8, config_file::ItemCount>;

ConfigFileBytes configBytesOf(const ConfigImage& image);

// Replaces image bytes 10..127; bytes 0..9 stay as they are.
void storeConfigBytes(ConfigImage& image, const ConfigFileBytes& bytes);

// The exact contents of the file saved for an image: for each byte 10..127 a line of one
// blank, its decimal digits and CR LF.
QByteArray configFileBytes(const ConfigImage& image);

} // namespace quorvel
