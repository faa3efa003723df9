/*
 * Builds the table of named settings on first use and answers lookups on it: by exact name, by
 * group prefix, by the bytes a setting lies in, and by nearest spelling. Byte-wide settings come
 * first, then eight `Line` entries for each port setting byte and scan mask byte. `Bits` and
 * `Line` entries point at letter records held in static arrays here, so those pointers stay valid
 * as long as the table. Every lookup returns pointers into the one static table.
 */
#include "image/setting_table.h"

#include <algorithm>
#include <array>

namespace quorvel {
namespace {

// In PortSetting order, with the names the settings go by.
struct PortSettingName
{
    const char* name;
    SettingLetters letters;
};

// Index k matches the `PortSetting` value, since `buildTable` uses `PortSetting(k)` both for the
// byte and the letters.
constexpr std::array<PortSettingName, 5> PortSettings{{
    {"direction", {'I', 'O', "input|in", "output|out"}},
    {"value", {'1', '0', "high|on", "low|off"}},
    {"threshold", {'T', 'C', "ttl", "cmos"}},
    {"pull-up", {'N', 'Y', "off|no", "on|yes"}},
    {"schmitt", {'N', 'S', "off|normal", "on|schmitt"}},
}};

constexpr SettingLetters MaskLetters{'1', '0', "on|true", "off|false"};

constexpr std::array<char, 3> PortLetters{'a', 'b', 'c'};

// `port` must be 0..2.
QString portName(int port)
{
    return QString(QLatin1Char(PortLetters[size_t(port)]));
}

Setting makeSetting(const QString& name, SettingKind kind, int firstByte, int byteCount)
{
    Setting s;
    s.name = name;
    s.kind = kind;
    s.firstByte = firstByte;
    s.byteCount = byteCount;
    return s;
}

Setting switchSetting(const char* name, int bit)
{
    Setting s =
        makeSetting(QLatin1String(name), SettingKind::Switch, regions::OptionFlags.first, 1);
    // `bit` and `comparedBits` are the same, so a comparison lists the switch only for its own bit
    // of the flags byte.
    s.bit = quint8(bit);
    s.comparedBits = quint8(bit);
    return s;
}

Setting regionSetting(const QString& name, SettingKind kind, ImageRegion region)
{
    return makeSetting(name, kind, region.first, region.size);
}

Setting bitsSetting(const QString& name, int byte, const SettingLetters& letters)
{
    Setting s = makeSetting(name, SettingKind::Bits, byte, 1);
    s.letters = &letters;
    return s;
}

Setting numberSetting(const char* name, ImageRegion region, const char* unit)
{
    Setting s = regionSetting(QLatin1String(name), SettingKind::Number, region);
    // `autoscan.period` spans two bytes (36..37), so its maximum is 65535; `autoscan.filter` spans
    // one byte, so 255.
    s.maximum = region.size == 1 ? 255 : 65535;
    s.unit = QLatin1String(unit);
    return s;
}

// The eight lines of a Bits setting, each named "<group>.line.N.<leaf>" (or
// "<group>.line.N" when the leaf is empty).
void addLines(std::vector<Setting>& table, const QString& group, const QString& leaf, int byte,
              const SettingLetters& letters)
{
    for (int line = 0; line < 8; ++line) {
        QString name = group + QStringLiteral(".line.") + QString::number(line);
        if (!leaf.isEmpty())
            name += u'.' + leaf;
        Setting s = makeSetting(name, SettingKind::Line, byte, 1);
        s.bit = quint8(1 << line);
        s.letters = &letters;
        s.lineDetail = true;
        // Zero keeps lines out of `compareImages`; their byte's `Bits` setting reports the change
        // instead.
        s.comparedBits = 0;
        table.push_back(s);
    }
}

std::vector<Setting> buildTable()
{
    std::vector<Setting> t;
    Setting mac = regionSetting(QStringLiteral("mac"), SettingKind::Mac, regions::MacAddress);
    mac.readOnly = true;
    t.push_back(mac);
    Setting flags =
        regionSetting(QStringLiteral("option-flags"), SettingKind::Flags, regions::OptionFlags);
    flags.readOnly = true;
    // Bits 0..2 are the switches' own; a comparison lists the flags only for the others.
    flags.comparedBits = 0xF8;
    t.push_back(flags);

    t.push_back(switchSetting("fixed-ip.enabled", option_bits::FixedIpOff));
    t.push_back(
        regionSetting(QStringLiteral("fixed-ip.address"), SettingKind::Address, regions::FixedIp));
    t.push_back(switchSetting("power-up.enabled", option_bits::PowerUpSettingsOff));
    // Port p, setting k lies in byte 16 + 5p + k; port.b.threshold is byte 23.
    for (int p = 0; p < 3; ++p)
        for (int k = 0; k < 5; ++k)
            t.push_back(bitsSetting(
                QStringLiteral("port.%1.%2").arg(portName(p), PortSettings[size_t(k)].name),
                portSettingByte(p, PortSetting(k)), PortSettings[size_t(k)].letters));

    t.push_back(switchSetting("autoscan.enabled", option_bits::AutoScanOff));
    for (int p = 0; p < 3; ++p)
        t.push_back(bitsSetting(QStringLiteral("autoscan.mask.") + portName(p),
                                regions::ScanMask.first + p, MaskLetters));
    t.push_back(numberSetting("autoscan.period", regions::ScanPeriod, "ms"));
    t.push_back(numberSetting("autoscan.filter", regions::ScanFilter, "scans"));
    t.push_back(regionSetting(QStringLiteral("autoscan.target.ip"), SettingKind::Address,
                              regions::TargetIp));
    t.push_back(
        regionSetting(QStringLiteral("autoscan.target.mac"), SettingKind::Mac, regions::TargetMac));
    t.push_back(numberSetting("autoscan.target.port", regions::TargetPort, ""));

    // Added after every byte-wide setting, which gives `settingTable` its order.
    for (int p = 0; p < 3; ++p)
        for (int k = 0; k < 5; ++k)
            addLines(t, QStringLiteral("port.") + portName(p),
                     QLatin1String(PortSettings[size_t(k)].name),
                     portSettingByte(p, PortSetting(k)), PortSettings[size_t(k)].letters);
    for (int p = 0; p < 3; ++p)
        addLines(t, QStringLiteral("autoscan.mask.") + portName(p), QString(),
                 regions::ScanMask.first + p, MaskLetters);
    return t;
}

// Edits (insertions, deletions, substitutions) that turn a into b.
int editDistance(QStringView a, QStringView b)
{
    // A single-row dynamic table: after row i, `row[j]` is the distance between the first i
    // letters of a and the first j of b. Letters compare case-insensitively, so "Perod" to
    // "period" is 1.
    std::vector<int> row(size_t(b.size()) + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        // Holds the previous row's value at j-1 before it is overwritten.
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[size_t(j)];
            const int cost = a[i - 1].toLower() == b[j - 1].toLower() ? 0 : 1;
            row[size_t(j)] = std::min({above + 1, row[size_t(j - 1)] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return row.back();
}

} // namespace

const std::vector<Setting>& settingTable()
{
    // A function-local static: built once, with initialization that C++ makes safe across threads.
    // It is never modified, so pointers to its entries stay valid.
    static const std::vector<Setting> table = buildTable();
    return table;
}

const Setting* findSetting(QStringView name)
{
    for (const Setting& s : settingTable())
        if (s.name == name)
            return &s;
    return nullptr;
}

bool liesIn(const Setting& setting, const ImageBytes& bytes)
{
    // Every byte must be in the set; a setting only partly inside does not count.
    for (int i = setting.firstByte; i <= setting.lastByte(); ++i)
        if (!bytes.test(size_t(i)))
            return false;
    return true;
}

QList<const Setting*> byteSettingsIn(const ImageBytes& bytes)
{
    QList<const Setting*> found;
    for (const Setting& s : settingTable())
        if (!s.lineDetail && liesIn(s, bytes))
            found << &s;
    return found;
}

QList<const Setting*> settingsNamed(QStringView nameOrGroup)
{
    // An exact name wins over a group of the same spelling.
    if (const Setting* s = findSetting(nameOrGroup))
        return {s};
    QList<const Setting*> found;
    // Empty or dot-ended names would make prefixes like "." match broadly, so they yield nothing.
    if (nameOrGroup.isEmpty() || nameOrGroup.endsWith(u'.'))
        return found;
    const QString prefix = nameOrGroup.toString() + u'.';
    // A prefix with ".line." selects only lines, otherwise only byte-wide settings. "port.a" gives
    // its five settings; "port.a.line.3" gives that line's five entries.
    const bool lines = prefix.contains(QStringLiteral(".line."));
    for (const Setting& s : settingTable())
        if (s.name.startsWith(prefix) && s.lineDetail == lines)
            found << &s;
    return found;
}

QString nearestSettingName(QStringView name)
{
    // A leaf without its group: "period" for "autoscan.period".
    QList<const Setting*> leaves;
    for (const Setting& s : settingTable())
        if (s.name.endsWith(u'.' + name.toString()))
            leaves << &s;
    if (leaves.size() == 1)
        return leaves.constFirst()->name;
    QString best;
    int bestDistance = 0;
    for (const Setting& s : settingTable()) {
        const int d = editDistance(name, s.name);
        // Strict `<` keeps the earliest setting in table order on ties.
        if (best.isEmpty() || d < bestDistance) {
            best = s.name;
            bestDistance = d;
        }
    }
    // A third of the name may be wrong, and never less than two letters.
    const int allowed = std::max(2, int(name.size()) / 3);
    // "autoscan.perod" has 14 letters, so 4 edits are allowed; at distance 1 it returns
    // "autoscan.period".
    return bestDistance <= allowed ? best : QString();
}

} // namespace quorvel
