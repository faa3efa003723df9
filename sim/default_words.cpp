/*
 * Builds each module's factory EEPROM by setting the bytes of a ConfigImage and converting it to
 * words, then overwrites the filler words. The MAC helpers go through the image the same way, so
 * bytes and words stay in one order.
 */
#include "sim/default_words.h"

#include "image/image_layout.h"

namespace quorvel::sim {
namespace {

// Keeps only the low 8 bits, so int expressions such as 0xF8 | (i & 7) fit a byte.
constexpr quint8 u8(int value)
{
    return static_cast<quint8>(value & 0xFF);
}

void setBytes(ConfigImage& image, const ImageRegion& region, std::initializer_list<int> values)
{
    int i = region.first;
    for (int v : values)
        image.setByte(i++, u8(v));
}

// Stores a 16-bit value low byte first: 2427 (0x097B) gives 0x7B and then 0x09.
void setLowFirst(ConfigImage& image, const ImageRegion& region, int value)
{
    image.setByte(region.first, u8(value));
    image.setByte(region.first + 1, u8(value >> 8));
}

} // namespace

ModuleWords defaultModuleWords(int index)
{
    const int i = index;
    ConfigImage image;
    const auto& prefix = image_layout::MacPrefix;
    // For module 3 this gives the prefix followed by 00:01:03; only module 0 is switched to the
    // default MAC.
    MacOctets mac{prefix[0], prefix[1], prefix[2], 0x00, 0x01, u8(i)};
    if (i == 0)
        mac = image_layout::DefaultMac;
    setMacProgramBytes(image, mac);
    image.setByte(regions::OptionFlags.first, u8(0xF8 | (i & 7)));
    image.setByte(11, 0xFF);
    setBytes(image, regions::FixedIp, {192, 168, 1, 100 + i});

    // Rows: direction, value, threshold, pull-up, Schmitt; columns: ports A, B, C.
    constexpr int portBase[5][3] = {{0xFF, 0x00, 0x0F},
                                    {0x00, 0xA5, 0x00},
                                    {0xFF, 0xFF, 0x00},
                                    {0xFF, 0x00, 0xFF},
                                    {0xFF, 0xFF, 0xF0}};
    // Each setting byte is XORed with the index: for module 3, port A's direction 0xFF becomes
    // 0xFC.
    for (int port = 0; port < 3; ++port)
        for (int k = 0; k < 5; ++k)
            image.setByte(portSettingByte(port, static_cast<PortSetting>(k)),
                          u8(portBase[k][port] ^ i));
    image.setByte(31, 0xFF);

    setBytes(image, regions::ScanMask, {0x0F ^ i, 0x00 ^ i, 0xF0 ^ i});
    image.setByte(regions::ScanFilter.first, u8(4 + i));
    setLowFirst(image, regions::ScanPeriod, 5 + i);
    setBytes(image, regions::TargetMac, {0x02, 0x00, 0x00, 0x00, 0x00, i + 1});
    setBytes(image, regions::TargetIp, {192, 168, 1, 10});
    setLowFirst(image, regions::TargetPort, 2425 + i);

    ModuleWords words = wordsOfImage(image);
    // Runs after the conversion, so whatever the image held in words 25 onward is replaced; module
    // 3's word 25 is (4 << 8) | 25 = 0x0419.
    for (int n = 25; n < WordCount; ++n)
        words[static_cast<size_t>(n)] = static_cast<quint16>(((i + 1) << 8) | n);
    return words;
}

datagrams::MacAddress macFromWords(const ModuleWords& words)
{
    return imageMac(imageOfWords(words));
}

// Round-trips through the image, so the MAC lands in the words in the same byte order that
// macFromWords() reads back.
void setDefaultMac(ModuleWords& words)
{
    ConfigImage image = imageOfWords(words);
    for (int k = 0; k < regions::MacAddress.size; ++k)
        image.setByte(regions::MacAddress.first + k, DefaultMac[size_t(k)]);
    words = wordsOfImage(image);
}

} // namespace quorvel::sim
