#pragma once

#include "image/config_image.h"

#include <QList>

#include <array>

namespace quorvel {

// The six octets of a MAC address, first octet first.
using MacOctets = std::array<quint8, 6>;
// The module's 64 EEPROM words as a read returns them, word 0 first.
using ImageWords = std::array<quint16, ConfigImage::WordCount>;

// Which parts of the image each kind of write owns, and the fixed values it puts there.
namespace image_layout {

// A settings write owns bytes 10 to 125 (words 5 to 62): everything a configuration file
// carries except the controller configuration and MAC below, which only MAC programming may
// change, and bytes 126, 127, which the module keeps for itself.
inline constexpr int SettingsFirstByte = 10;
inline constexpr int SettingsLastByte = 125;
inline constexpr int SettingsFirstWord = SettingsFirstByte / 2;
inline constexpr int SettingsLastWord = SettingsLastByte / 2;

// MAC programming writes words 0 to 10 (bytes 0 to 21): the controller bytes and the MAC, then
// the option flags, fixed IP and port A's settings as the image holds them. Users rely on that
// tail: a fixed IP edited before programming the MAC goes in with it.
inline constexpr int MacProgramFirstWord = 0;
inline constexpr int MacProgramLastWord = 10;

// The controller configuration in bytes 0..3: fixed values the module's firmware expects there.
// Only MAC programming writes them; nothing shows or edits them.
inline constexpr std::array<quint8, 4> ControllerBytes{192, 0, 112, 0};

// The maker's prefix: the first three octets of every MAC the maker hands out.
inline constexpr std::array<quint8, 3> MacPrefix{0x02, 0xC4, 0x7E};
// The MAC of a module fresh from the factory; only then does it take a new MAC.
inline constexpr MacOctets DefaultMac{0x02, 0xC4, 0x7E, 0x00, 0x00, 0x01};

} // namespace image_layout

// The image that holds `words`: word n is bytes 2n (low) and 2n + 1 (high).
ConfigImage imageOfWords(const ImageWords& words);
// The words of `image`, the inverse of imageOfWords().
ImageWords wordsOfImage(const ConfigImage& image);

// The words MAC programming writes: 0 to 10 (bytes 0 to 21).
QList<int> macProgramWords();
// The words a settings write writes: 5 to 62 (bytes 10 to 125).
QList<int> settingsWords();

// The MAC the image holds: bytes 4 to 9 (words 2 to 4).
MacOctets imageMac(const ConfigImage& image);
// What MAC programming puts into the image: the controller bytes in bytes 0..3 and the MAC in
// bytes 4..9. Nothing else changes.
void setMacProgramBytes(ConfigImage& image, const MacOctets& mac);

} // namespace quorvel
