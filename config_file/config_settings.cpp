/*
 * Decodes the settings fields of a configuration image into a ConfigSettings value, and supplies
 * the text forms that the summary and the JSON share: binary digits, dotted decimal and
 * colon-separated hex. Each field is read at the position its region, or portSettingByte(), gives
 * in the image.
 */
#include "config_file/config_settings.h"

#include "util/text_forms.h"

#include <QStringList>

namespace quorvel {
namespace {

// Copies N consecutive image bytes, starting at the region's first byte; the caller picks an N
// that matches the region's size.
template <size_t N> std::array<quint8, N> regionBytes(const ConfigImage& image, ImageRegion region)
{
    std::array<quint8, N> out{};
    for (size_t i = 0; i < N; ++i)
        out[i] = image.byte(region.first + static_cast<int>(i));
    return out;
}

quint16 wordAt(const ConfigImage& image, ImageRegion region)
{
    // Two bytes, low byte first: bytes 0xE8 then 0x03 give 232 + 256 * 3 = 1000.
    return static_cast<quint16>(image.byte(region.first) + 256 * image.byte(region.first + 1));
}

} // namespace

ConfigSettings decodeConfigSettings(const ConfigImage& image)
{
    ConfigSettings s;
    s.optionFlags = image.byte(regions::OptionFlags.first);
    s.fixedIpEnabled = (s.optionFlags & option_bits::FixedIpOff) == 0;
    s.powerUpSettingsEnabled = (s.optionFlags & option_bits::PowerUpSettingsOff) == 0;
    s.autoScanEnabled = (s.optionFlags & option_bits::AutoScanOff) == 0;
    s.fixedIp = regionBytes<4>(image, regions::FixedIp);
    // Ports A, B and C in turn, each with its five settings, where k is taken as the PortSetting
    // of that number.
    for (int p = 0; p < 3; ++p)
        for (int k = 0; k < 5; ++k)
            s.ports[static_cast<size_t>(p)][static_cast<size_t>(k)] =
                image.byte(portSettingByte(p, static_cast<PortSetting>(k)));
    s.scanMask = regionBytes<3>(image, regions::ScanMask);
    s.scanFilter = image.byte(regions::ScanFilter.first);
    s.scanPeriodMs = wordAt(image, regions::ScanPeriod);
    s.targetMac = regionBytes<6>(image, regions::TargetMac);
    s.targetIp = regionBytes<4>(image, regions::TargetIp);
    s.targetPort = wordAt(image, regions::TargetPort);
    return s;
}

QString binaryDigits(quint8 value)
{
    return QStringLiteral("%1").arg(value, 8, 2, QLatin1Char('0'));
}

QString dottedAddress(const std::array<quint8, 4>& octets)
{
    QStringList parts;
    for (quint8 o : octets)
        parts << QString::number(o);
    return parts.join(u'.');
}

QString macAddressText(const std::array<quint8, 6>& octets)
{
    QStringList parts;
    for (quint8 o : octets)
        parts << twoDigitHex(o);
    return parts.join(u':');
}

} // namespace quorvel
