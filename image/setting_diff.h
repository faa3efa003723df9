#pragma once

#include "image/setting_table.h"

#include <QList>
#include <QString>

namespace quorvel {

// Which image bytes a comparison looks at: only what both sides hold and mean to compare.
namespace compared_bytes {
// Bytes 10..127: all a configuration file holds.
ImageBytes configFile();
// Bytes 0..3 and 10..127: two modules' images without their MACs, which are each module's
// own.
ImageBytes twoModules();
// Bytes 10..125: what a settings write sends.
ImageBytes settingsWrite();
} // namespace compared_bytes

// "image bytes 10 to 127", "image bytes 0 to 3 and 10 to 127": the runs of bytes compared.
QString comparedBytesText(const ImageBytes& bytes);

struct SettingDifference
{
    const Setting* setting = nullptr;
    QString before; // in A
    QString after;  // in B
};

// A word that differs in bytes no listed setting covers.
struct WordDifference
{
    int word = 0;
    quint16 before = 0;
    quint16 after = 0;
};

struct ImageComparison
{
    QList<SettingDifference> settings;
    QList<WordDifference> words;

    bool equal() const { return settings.isEmpty() && words.isEmpty(); }
};

// The settings (by name, in table order, lines left out) whose value differs between A and B,
// among those lying wholly in the compared bytes, and the words that differ in compared bits no
// such setting covers.
ImageComparison compareImages(const ConfigImage& a, const ConfigImage& b, const ImageBytes& bytes);

// "autoscan.period: 100 → 250"
QString differenceLine(const SettingDifference& difference);
// "word 30: 0x1E02 → 0x1E03"
QString differenceLine(const WordDifference& difference);
// "0x1E02": a word as a difference shows it.
QString wordValueText(quint16 value);
// Every line of a comparison, settings first, each ending in a newline.
QString differenceLines(const ImageComparison& comparison);
// "2 settings and 1 word", "1 setting", "no setting"
QString differenceCount(const ImageComparison& comparison);

} // namespace quorvel
