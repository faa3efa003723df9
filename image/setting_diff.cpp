/*
 * Compares two images setting by setting, then word by word for changed bits that no compared
 * setting accounts for, and formats the result. `compareImages` first walks the setting table,
 * recording per byte which bits settings cover. Only then does it test words against the bits left
 * over, so each change is reported once, under a name where one exists.
 */
#include "image/setting_diff.h"

#include "image/setting_values.h"

#include <QStringList>

#include <array>

namespace quorvel {
namespace {

// Inclusive range; an index of `ByteCount` or more makes `std::bitset::set` throw.
ImageBytes byteRange(int first, int last)
{
    ImageBytes bytes;
    for (int i = first; i <= last; ++i)
        bytes.set(size_t(i));
    return bytes;
}

// Only `comparedBits` count: for a switch with bit 0x02, a change in bit 0x01 of the same byte is
// no difference.
bool differsIn(const ConfigImage& a, const ConfigImage& b, const Setting& s)
{
    for (int i = s.firstByte; i <= s.lastByte(); ++i)
        if ((a.byte(i) ^ b.byte(i)) & s.comparedBits)
            return true;
    return false;
}

QString counted(qsizetype n, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

} // namespace

namespace compared_bytes {

ImageBytes configFile()
{
    return byteRange(10, 127);
}

ImageBytes twoModules()
{
    return byteRange(0, 3) | byteRange(10, 127);
}

ImageBytes settingsWrite()
{
    return byteRange(10, 125);
}

} // namespace compared_bytes

QString comparedBytesText(const ImageBytes& bytes)
{
    QStringList runs;
    // Collects runs of consecutive set bits; bytes 0..3 and 10..127 give "0 to 3" and "10 to 127".
    for (int i = 0; i < ConfigImage::ByteCount; ++i) {
        if (!bytes.test(size_t(i)))
            continue;
        int last = i;
        while (last + 1 < ConfigImage::ByteCount && bytes.test(size_t(last + 1)))
            ++last;
        runs << (last == i ? QString::number(i) : QStringLiteral("%1 to %2").arg(i).arg(last));
        // Skips past the run just recorded.
        i = last;
    }
    const QString noun =
        bytes.count() == 1 ? QStringLiteral("image byte ") : QStringLiteral("image bytes ");
    if (runs.size() <= 1)
        return noun + runs.join(QString());
    // Three runs join as "a, b and c".
    const QString last = runs.takeLast();
    return noun + runs.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

ImageComparison compareImages(const ConfigImage& a, const ConfigImage& b, const ImageBytes& bytes)
{
    ImageComparison result;
    std::array<quint8, ConfigImage::ByteCount> covered{};
    for (const Setting& s : settingTable()) {
        // Lines have `comparedBits` 0 and are skipped, as is any setting with a byte outside the
        // compared set.
        if (s.comparedBits == 0 || !liesIn(s, bytes))
            continue;
        for (int i = s.firstByte; i <= s.lastByte(); ++i)
            covered[size_t(i)] |= s.comparedBits;
        if (differsIn(a, b, s))
            result.settings.append({&s, settingText(s, a), settingText(s, b)});
    }
    for (int n = 0; n < ConfigImage::WordCount; ++n) {
        bool differs = false;
        // Example: the option flags byte 10 is fully covered (0xF8 by the flags setting, 0x07 by
        // the switches). Byte 11 is covered by nothing, so a change there lists word 5.
        for (int i : {2 * n, 2 * n + 1})
            if (bytes.test(size_t(i)) && ((a.byte(i) ^ b.byte(i)) & ~covered[size_t(i)]))
                differs = true;
        if (differs)
            result.words.append({n, a.word(n), b.word(n)});
    }
    return result;
}

QString differenceLine(const SettingDifference& d)
{
    return QStringLiteral("%1: %2 → %3").arg(d.setting->name, d.before, d.after);
}

QString differenceLine(const WordDifference& d)
{
    return QStringLiteral("word %1: %2 → %3")
        .arg(d.word)
        .arg(wordValueText(d.before), wordValueText(d.after));
}

QString wordValueText(quint16 value)
{
    // Zero-padded, upper-case hex: 7682 gives "0x1E02".
    return QStringLiteral("0x") +
           QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

QString differenceLines(const ImageComparison& comparison)
{
    QString text;
    for (const SettingDifference& d : comparison.settings)
        text += differenceLine(d) + u'\n';
    for (const WordDifference& d : comparison.words)
        text += differenceLine(d) + u'\n';
    return text;
}

QString differenceCount(const ImageComparison& comparison)
{
    const QString settings = counted(comparison.settings.size(), "setting", "settings");
    if (comparison.words.isEmpty())
        return comparison.settings.isEmpty() ? QStringLiteral("no setting") : settings;
    const QString words = counted(comparison.words.size(), "other word", "other words");
    // Word differences are counted as "other word(s)", e.g. "2 settings and 1 other word".
    return comparison.settings.isEmpty() ? words : settings + QStringLiteral(" and ") + words;
}

} // namespace quorvel
