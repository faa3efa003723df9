#pragma once

#include "image/config_image.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <bitset>

#include <vector>

namespace quorvel {

// A set of image bytes: those a side of a comparison holds, or that are compared.
using ImageBytes = std::bitset<ConfigImage::ByteCount>;

// What a named setting is and how it is written.
enum class SettingKind {
    Switch,  // one bit of the option flags, where a set bit switches the feature off: on/off
    Bits,    // a byte with a bit per line (port settings, scan masks): eight letters, bit 7 first
    Line,    // one line's bit of such a byte: its letter
    Number,  // an unsigned number of one or two bytes, low byte first
    Address, // an IPv4 address, first octet first
    Mac,     // a MAC address, first octet first
    Flags,   // the whole option flags byte, read-only
};

// The letters the window shows for a set and a clear bit of a port setting or a scan mask, and
// the words a user may write for one line instead ("|" between them, lower case).
struct SettingLetters
{
    char set;
    char clear;
    const char* setWords;
    const char* clearWords;
};

// One field of the image that the utility edits or shows, under a stable dotted name.
struct Setting
{
    QString name;
    SettingKind kind = SettingKind::Number;
    int firstByte = 0;
    int byteCount = 1;
    quint8 bit = 0;                          // Switch, Line: the bit within firstByte
    const SettingLetters* letters = nullptr; // Bits, Line
    int maximum = 0;                         // Number
    QString unit;                            // Number: "ms", "scans", or empty
    bool readOnly = false;
    // One line of a Bits setting: shown only when asked for by name, since its byte's own
    // setting already tells it.
    bool lineDetail = false;
    // The bits of each of its bytes that a comparison lists under this name; 0 for a line,
    // whose byte is compared as a whole.
    quint8 comparedBits = 0xFF;

    int lastByte() const { return firstByte + byteCount - 1; }
};

// Every setting, in the order `get` lists them: the byte-wide settings first, then each line.
const std::vector<Setting>& settingTable();

const Setting* findSetting(QStringView name);

// Whether every byte of the setting is among `bytes`.
bool liesIn(const Setting& setting, const ImageBytes& bytes);

// The settings that lie in `bytes`, lines left out: what "every setting" of an image or a file
// means.
QList<const Setting*> byteSettingsIn(const ImageBytes& bytes);

// The settings a NAME given on a command line stands for: the one of that name, or every
// setting under a group ("autoscan", "port.a"); single lines only under a line's group
// ("port.a.line.3"). Empty when the name is neither.
QList<const Setting*> settingsNamed(QStringView nameOrGroup);

// The known name closest to a misspelt one, for "did you mean"; empty when none is close.
QString nearestSettingName(QStringView name);

} // namespace quorvel
