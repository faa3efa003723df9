/*
 * Copies all ConfigImage::ByteCount bytes of the image, in order, into a byte array for saving.
 */
#include "config_file/image_file.h"

namespace quorvel {

QByteArray imageFileBytes(const ConfigImage& image)
{
    return QByteArray(reinterpret_cast<const char*>(image.bytes().data()), ConfigImage::ByteCount);
}

} // namespace quorvel
