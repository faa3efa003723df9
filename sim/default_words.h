#pragma once

#include "image/image_layout.h"
#include "link/datagrams.h"

#include <QtGlobal>

#include <array>

// Factory contents of a simulated module's EEPROM. Each module gets its own plausible image so
// that tests can tell the modules apart and compute every word they expect. For module i
// (image bytes; multi-byte numbers low byte first, addresses first octet first):
//
//   bytes 0..3    controller config 192, 0, 112, 0
//   bytes 4..9    MAC: module 0 has the default 02:C4:7E:00:00:01, module i > 0 has
//                 02:C4:7E:00:01:i
//   byte 10       option flags 0xF8 | (i & 7)   (bits 0..2 cycle through the feature switches)
//   byte 11       0xFF
//   bytes 12..15  fixed IP 192.168.1.(100 + i)
//   bytes 16..30  port settings: per port A, B, C the bytes
//                   direction FF 00 0F, value 00 A5 00, threshold FF FF 00,
//                   pull-up FF 00 FF, Schmitt FF FF F0, each XOR (i & 0xFF)
//   byte 31       0xFF
//   bytes 32..34  scan mask 0x0F, 0x00, 0xF0, each XOR (i & 0xFF)
//   byte 35       scan filter 4 + i
//   bytes 36..37  scan period 5 + i ms
//   bytes 38..43  target MAC 02:00:00:00:00:(i + 1)
//   bytes 44..47  target IP 192.168.1.10
//   bytes 48..49  target port 2425 + i
//   words 25..63  filler: high byte i + 1, low byte the word number
namespace quorvel::sim {

using ModuleWords = ImageWords;

inline constexpr int WordCount = 64;
inline constexpr datagrams::MacAddress DefaultMac = image_layout::DefaultMac;
// Words 0..4 (controller config and MAC) take writes only while the module has DefaultMac.
inline constexpr int LastMacWord = 4;
inline constexpr quint8 VersionMajor = 1;
inline constexpr quint8 VersionMinor = 4;

// The factory words of module `index` (0-based), as described above.
ModuleWords defaultModuleWords(int index);

// Puts the default MAC into words 2..4: a module fresh from the factory.
void setDefaultMac(ModuleWords& words);

// The MAC held in words 2..4: byte 4 of the image, the low byte of word 2, is the first octet.
datagrams::MacAddress macFromWords(const ModuleWords& words);

} // namespace quorvel::sim
