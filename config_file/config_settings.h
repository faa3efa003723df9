#pragma once

#include "image/config_image.h"

#include <QString>

#include <array>

namespace quorvel {

// The settings an image (or a configuration file) holds, decoded from the byte map.
struct ConfigSettings
{
    quint8 optionFlags = 0;
    bool fixedIpEnabled = false; // option bits: a set bit switches the feature off
    bool powerUpSettingsEnabled = false;
    bool autoScanEnabled = false;
    std::array<quint8, 4> fixedIp{};
    // ports[p][k]: setting k (PortSetting order) of port p, 0 = A.
    std::array<std::array<quint8, 5>, 3> ports{};
    std::array<quint8, 3> scanMask{};
    quint8 scanFilter = 0; // scans
    quint16 scanPeriodMs = 0;
    std::array<quint8, 6> targetMac{};
    std::array<quint8, 4> targetIp{};
    quint16 targetPort = 0;
};

ConfigSettings decodeConfigSettings(const ConfigImage& image);

// Eight binary digits, bit 7 leftmost (5 gives "00000101").
QString binaryDigits(quint8 value);

// Dotted decimal, first octet first.
QString dottedAddress(const std::array<quint8, 4>& octets);

// Two-digit hex octets joined by colons, first octet first.
QString macAddressText(const std::array<quint8, 6>& octets);

} // namespace quorvel
