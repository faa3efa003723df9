/*
 * Renders an image's settings two ways from a single decoding: a fixed-column text summary and a
 * JSON object. Both take ConfigSettings from decodeConfigSettings() and share the Settings names,
 * the port letters and the byte forms of config_settings, so the two outputs name ports and
 * settings alike. The summary also spells each port byte as the letters the editors show for its
 * lines.
 */
#include "config_file/config_settings_text.h"

#include "config_file/config_file_format.h"
#include "config_file/config_settings.h"
#include "util/text_forms.h"

#include <QJsonArray>
#include <QTextStream>

namespace quorvel {
namespace {

// Names one port setting for both outputs, together with the letter each line of that byte shows
// as in the editors.
struct SettingName
{
    const char* label; // summary
    const char* key;   // JSON
    char set;          // how the editors show a set bit
    char clear;        // and a clear one
};

// In PortSetting order.
constexpr SettingName Settings[5] = {
    {"Direction", "direction", 'I', 'O'}, {"Value", "value", '1', '0'},
    {"Threshold", "threshold", 'T', 'C'}, {"Pull-up", "pullUp", 'N', 'Y'},
    {"Schmitt", "schmitt", 'N', 'S'},
};

constexpr char PortLetters[3] = {'A', 'B', 'C'};

// Eight letters, bit 7 first, with set bits shown as name.set; a Direction byte of 5 reads
// "OOOOOIOI".
QString lineLetters(quint8 value, const SettingName& name)
{
    QString out;
    for (int bit = 7; bit >= 0; --bit)
        out += QLatin1Char((value >> bit) & 1 ? name.set : name.clear);
    return out;
}

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

// One byte as its number, its eight binary digits and its hex, used for every port setting and
// scan mask in the JSON.
QJsonObject byteForms(quint8 value)
{
    return {{QStringLiteral("value"), value},
            {QStringLiteral("binary"), binaryDigits(value)},
            {QStringLiteral("hex"), twoDigitHex(value)}};
}

} // namespace

QString configSettingsSummary(const ConfigImage& image)
{
    const ConfigSettings s = decodeConfigSettings(image);
    QString text;
    QTextStream out(&text);
    out.setFieldAlignment(QTextStream::AlignLeft);
    // Pads each label on the right to 22 characters, then sets the width back to 0 so that the
    // value written after it is not padded as well.
    const auto label = [&out](const QString& name) {
        out.setFieldWidth(22);
        out << name;
        out.setFieldWidth(0);
    };
    label(QStringLiteral("Fixed IP"));
    out << onOff(s.fixedIpEnabled) << "  " << dottedAddress(s.fixedIp) << '\n';
    label(QStringLiteral("Power-up settings"));
    out << onOff(s.powerUpSettingsEnabled) << '\n';
    label(QStringLiteral("AutoScan"));
    out << onOff(s.autoScanEnabled) << '\n';
    label(QStringLiteral("Option flags"));
    out << s.optionFlags << " (" << twoDigitHex(s.optionFlags) << ")\n";

    out << "\nPower-up port settings (bit 7 leftmost)\n";
    out << "Port  Setting     Binary    Hex  Lines\n";
    // Fifteen rows, grouped by port, with each port's settings in the order of Settings.
    for (size_t p = 0; p < 3; ++p) {
        for (size_t k = 0; k < 5; ++k) {
            const quint8 v = s.ports[p][k];
            // The port letter plus five spaces fills the 6 columns of "Port  " in the heading, and
            // the name padded to 12 fills "Setting     ", so the binary digits sit under "Binary".
            out << PortLetters[p] << "     ";
            out.setFieldWidth(12);
            out << Settings[k].label;
            out.setFieldWidth(0);
            out << binaryDigits(v) << "  " << twoDigitHex(v) << "   " << lineLetters(v, Settings[k])
                << '\n';
        }
    }

    out << "\nAutoScan\n";
    for (size_t p = 0; p < 3; ++p) {
        // Labels "Bit-test mask A" to "Bit-test mask C", with one mask byte each.
        label(QStringLiteral("Bit-test mask %1").arg(QLatin1Char(PortLetters[p])));
        out << binaryDigits(s.scanMask[p]) << "  " << twoDigitHex(s.scanMask[p]) << '\n';
    }
    label(QStringLiteral("Scan period"));
    out << s.scanPeriodMs << " ms\n";
    label(QStringLiteral("Filter"));
    out << s.scanFilter << " scans\n";
    label(QStringLiteral("Target IP"));
    out << dottedAddress(s.targetIp) << '\n';
    label(QStringLiteral("Target MAC"));
    out << macAddressText(s.targetMac) << '\n';
    label(QStringLiteral("Target port"));
    out << s.targetPort << '\n';
    // Flushes before returning, because the stream may still hold text that has not yet reached
    // the string.
    out.flush();
    return text;
}

QJsonObject configSettingsJson(const ConfigImage& image)
{
    const ConfigSettings s = decodeConfigSettings(image);
    QJsonArray bytes;
    for (quint8 b : configBytesOf(image))
        bytes.append(b);

    QJsonObject ports;
    QJsonObject masks;
    // Ports and masks are objects keyed by port letter, "A" to "C"; each port maps the JSON key of
    // every setting to the byteForms of its byte.
    for (size_t p = 0; p < 3; ++p) {
        QJsonObject port;
        for (size_t k = 0; k < 5; ++k)
            port.insert(QLatin1String(Settings[k].key), byteForms(s.ports[p][k]));
        ports.insert(QString(QLatin1Char(PortLetters[p])), port);
        masks.insert(QString(QLatin1Char(PortLetters[p])), byteForms(s.scanMask[p]));
    }

    // The two IP addresses go in as dotted text and the MAC as colon-separated hex, while flags,
    // period, filter and port stay JSON numbers.
    return {{QStringLiteral("bytes"), bytes},
            {QStringLiteral("optionFlags"), s.optionFlags},
            {QStringLiteral("fixedIpEnabled"), s.fixedIpEnabled},
            {QStringLiteral("powerUpSettingsEnabled"), s.powerUpSettingsEnabled},
            {QStringLiteral("autoScanEnabled"), s.autoScanEnabled},
            {QStringLiteral("fixedIp"), dottedAddress(s.fixedIp)},
            {QStringLiteral("ports"), ports},
            {QStringLiteral("autoScanMask"), masks},
            {QStringLiteral("scanPeriodMs"), s.scanPeriodMs},
            {QStringLiteral("scanFilter"), s.scanFilter},
            {QStringLiteral("targetIp"), dottedAddress(s.targetIp)},
            {QStringLiteral("targetMac"), macAddressText(s.targetMac)},
            {QStringLiteral("targetPort"), s.targetPort}};
}

} // namespace quorvel
