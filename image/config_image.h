#pragma once

#include <QtGlobal>

#include <array>

namespace quorvel {

// A named run of bytes in the image.
struct ImageRegion
{
    int first;
    int size;
    constexpr int last() const { return first + size - 1; }
};

// Byte map of the module's EEPROM image. Multi-byte numbers lie low byte first; addresses
// (MAC, IP) lie first octet first.
namespace regions {
inline constexpr ImageRegion ControllerConfig{0, 4};
inline constexpr ImageRegion MacAddress{4, 6};
inline constexpr ImageRegion OptionFlags{10, 1};
inline constexpr ImageRegion FixedIp{12, 4};
inline constexpr ImageRegion PortSettings{16, 15};
inline constexpr ImageRegion ScanMask{32, 3};
inline constexpr ImageRegion ScanFilter{35, 1};
inline constexpr ImageRegion ScanPeriod{36, 2};
inline constexpr ImageRegion TargetMac{38, 6};
inline constexpr ImageRegion TargetIp{44, 4};
inline constexpr ImageRegion TargetPort{48, 2};
} // namespace regions

// Bits of the option flags byte; a set bit switches its feature off.
namespace option_bits {
inline constexpr int FixedIpOff = 0x01;
inline constexpr int PowerUpSettingsOff = 0x02;
inline constexpr int AutoScanOff = 0x04;
} // namespace option_bits

// The five power-up settings of a port, in the order they lie in the image.
enum class PortSetting { Direction = 0, Value = 1, Threshold = 2, PullUp = 3, Schmitt = 4 };

// Image byte of a port setting; port 0 is A, 1 is B, 2 is C.
constexpr int portSettingByte(int port, PortSetting setting)
{
    return regions::PortSettings.first + 5 * port + static_cast<int>(setting);
}

// The 128-byte image of the module's 64-word configuration EEPROM. Word n is
// byte 2n + 256 * byte 2n+1. It enforces no invariant of its own.
class ConfigImage
{
public:
    static constexpr int ByteCount = 128;
    static constexpr int WordCount = 64;

    ConfigImage() { fill(0xFF); }

    quint8 byte(int index) const { return m_bytes.at(static_cast<size_t>(index)); }
    void setByte(int index, quint8 value) { m_bytes.at(static_cast<size_t>(index)) = value; }

    quint16 word(int n) const { return static_cast<quint16>(byte(2 * n) + 256 * byte(2 * n + 1)); }
    void setWord(int n, quint16 value)
    {
        setByte(2 * n, static_cast<quint8>(value % 256));
        setByte(2 * n + 1, static_cast<quint8>(value / 256));
    }

    void fill(quint8 value) { m_bytes.fill(value); }

    const std::array<quint8, ByteCount>& bytes() const { return m_bytes; }

    friend bool operator==(const ConfigImage&, const ConfigImage&) = default;

private:
    std::array<quint8, ByteCount> m_bytes{};
};

} // namespace quorvel
