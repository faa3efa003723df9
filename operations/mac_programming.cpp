#include "operations/mac_programming.h"

#include "util/number_parse.h"

#include <cmath>

namespace quorvel {

std::optional<quint8> macOctetFromText(QStringView text)
{
    const double value = parseHexNumber(text);
    if (!(value >= 0 && value <= 255) || value != std::floor(value))
        return std::nullopt;
    return static_cast<quint8>(value);
}

void setMacProgramBytes(ConfigImage& image, const MacOctets& mac)
{
    constexpr std::array<quint8, 4> controller{192, 0, 112, 0};
    for (int i = 0; i < 4; ++i)
        image.setByte(i, controller[static_cast<size_t>(i)]);
    for (int k = 0; k < 6; ++k)
        image.setByte(4 + k, mac[static_cast<size_t>(k)]);
}

namespace {
QList<int> range(int first, int last)
{
    QList<int> words;
    for (int n = first; n <= last; ++n)
        words << n;
    return words;
}
} // namespace

QList<int> macProgramWords()
{
    return range(0, 10);
}

QList<int> settingsWords()
{
    return range(5, 62);
}

} // namespace quorvel
