// Configuration file contents: whatever the bytes, reading them never fails unsafely, and a
// file that reads cleanly writes back to bytes that read to the same image and write back to
// the same bytes again.
#include "config_file/config_file_format.h"
#include "config_file/config_items.h"

#include <cstdint>
#include <cstdlib>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const ConfigItemsResult first = parseConfigItems(text);
    if (!first.ok())
        return 0;
    ConfigImage image;
    storeConfigBytes(image, first.bytes);
    const QByteArray written = configFileBytes(image);
    const ConfigItemsResult again = parseConfigItems(written);
    if (!again.ok() || again.bytes != first.bytes)
        std::abort();
    ConfigImage reread;
    storeConfigBytes(reread, again.bytes);
    if (configFileBytes(reread) != written)
        std::abort();
    return 0;
}
