/*
 * Converts between the configuration image and the 118-byte array and file text a configuration
 * file holds, always starting at image byte 10.
 */
#include "config_file/config_file_format.h"

namespace quorvel {

ConfigFileBytes configBytesOf(const ConfigImage& image)
{
    ConfigFileBytes bytes{};
    for (int i = 0; i < config_file::ItemCount; ++i)
        bytes[static_cast<size_t>(i)] = image.byte(config_file::FirstByte + i);
    return bytes;
}

void storeConfigBytes(ConfigImage& image, const ConfigFileBytes& bytes)
{
    for (int i = 0; i < config_file::ItemCount; ++i)
        image.setByte(config_file::FirstByte + i, bytes[static_cast<size_t>(i)]);
}

QByteArray configFileBytes(const ConfigImage& image)
{
    QByteArray out;
    // At most six bytes a line (blank, three digits, CR LF, as " 255\r\n"), so 708 bytes covers
    // the largest file.
    out.reserve(config_file::ItemCount * 6);
    // This loop runs from FirstByte to ByteCount, the same 118 bytes that ItemCount counts.
    for (int i = config_file::FirstByte; i < ConfigImage::ByteCount; ++i) {
        out.append(' ');
        out.append(QByteArray::number(image.byte(i)));
        out.append("\r\n");
    }
    return out;
}

} // namespace quorvel
