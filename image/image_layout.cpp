/*
 * Converts between the 128-byte image and its 64 words, lists the word ranges each kind of write
 * covers, and reads or writes the MAC region.
 */
#include "image/image_layout.h"

namespace quorvel {

namespace {
// Inclusive at both ends; first greater than last gives an empty list.
QList<int> range(int first, int last)
{
    QList<int> words;
    for (int n = first; n <= last; ++n)
        words << n;
    return words;
}
} // namespace

ConfigImage imageOfWords(const ImageWords& words)
{
    // A fresh image is all 0xFF, but every one of its 64 words is overwritten here.
    ConfigImage image;
    for (int n = 0; n < ConfigImage::WordCount; ++n)
        image.setWord(n, words[size_t(n)]);
    return image;
}

ImageWords wordsOfImage(const ConfigImage& image)
{
    ImageWords words{};
    for (int n = 0; n < ConfigImage::WordCount; ++n)
        words[size_t(n)] = image.word(n);
    return words;
}

QList<int> macProgramWords()
{
    return range(image_layout::MacProgramFirstWord, image_layout::MacProgramLastWord);
}

QList<int> settingsWords()
{
    return range(image_layout::SettingsFirstWord, image_layout::SettingsLastWord);
}

MacOctets imageMac(const ConfigImage& image)
{
    MacOctets mac{};
    for (int k = 0; k < regions::MacAddress.size; ++k)
        mac[size_t(k)] = image.byte(regions::MacAddress.first + k);
    return mac;
}

void setMacProgramBytes(ConfigImage& image, const MacOctets& mac)
{
    // Bytes 0..3 are rewritten with `ControllerBytes` on every call, whatever the image held
    // before.
    for (int i = 0; i < regions::ControllerConfig.size; ++i)
        image.setByte(regions::ControllerConfig.first + i,
                      image_layout::ControllerBytes[size_t(i)]);
    for (int k = 0; k < regions::MacAddress.size; ++k)
        image.setByte(regions::MacAddress.first + k, mac[size_t(k)]);
}

} // namespace quorvel
