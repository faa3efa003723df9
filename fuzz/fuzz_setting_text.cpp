// Settings by name: whatever text is given for whichever setting, it is either refused and
// changes nothing, or stored and changes the setting's own bits alone; and the text the stored
// value then reads as stores exactly the same again.
#include "image/setting_table.h"
#include "image/setting_values.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace quorvel;

namespace {

// The bits of byte i that storing the setting may change.
quint8 ownBits(const Setting& s, int i)
{
    if (i < s.firstByte || i > s.lastByte())
        return 0;
    return (s.kind == SettingKind::Switch || s.kind == SettingKind::Line) ? s.bit : 0xFF;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::vector<Setting>& table = settingTable();
    const Setting& s = table[data[0] % table.size()];
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    ConfigImage before;
    for (int i = 0; i < ConfigImage::ByteCount; ++i)
        before.setByte(i, quint8(i * 37 + 11));

    ConfigImage image = before;
    if (!storeSettingText(s, text, image).isEmpty()) {
        if (!(image == before))
            std::abort();
        return 0;
    }
    for (int i = 0; i < ConfigImage::ByteCount; ++i)
        if ((image.byte(i) ^ before.byte(i)) & ~ownBits(s, i))
            std::abort();
    ConfigImage again = before;
    if (!storeSettingText(s, settingText(s, image), again).isEmpty() || !(again == image))
        std::abort();
    (void)settingsNamed(text);
    (void)nearestSettingName(text);
    return 0;
}
