/*
 * Converts configuration settings between the bytes a ConfigImage holds and the text a user reads
 * or types. settingText and settingJson read a Setting's bytes from firstByte onward and format
 * them by its kind. storeSettingText parses text by kind and writes bytes only after the whole
 * text has parsed and passed its range check; otherwise it returns one of the refusal phrases
 * below. acceptedForms describes, per kind, the forms these parsers take, so it has to change
 * along with them. Numbers are stored low byte first, while addresses and MACs keep their written
 * order in the bytes.
 */
#include "image/setting_values.h"

#include "util/ipv4_text.h"

#include <QStringList>

#include <optional>

namespace quorvel {
namespace {

// The refusal reasons storeSettingText returns; an empty string instead means the value was
// stored.
const QString OutOfRange = QStringLiteral("is out of range");
const QString WrongForm = QStringLiteral("is not a value it takes");
const QString ReadOnly = QStringLiteral("cannot be set: the setting is read-only");

// Two uppercase hex digits, zero-padded: 10 gives "0A" and 255 gives "FF".
QString hexByte(int value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

// The number the image holds in the setting's bytes, low byte first.
int numberAt(const Setting& s, const ConfigImage& image)
{
    // Walks from the highest byte down so each step shifts what came before up by one byte; with
    // byteCount 2 and bytes 0x34, 0x12 the result is 0x12 * 256 + 0x34 = 4660.
    int value = 0;
    for (int i = s.byteCount - 1; i >= 0; --i)
        value = value * 256 + image.byte(s.firstByte + i);
    return value;
}

// One letter per bit, bit 7 first, so 0xF0 gives four set letters followed by four clear letters;
// parseLetters reads the same form back.
QString lettersOf(quint8 value, const SettingLetters& letters)
{
    QString text;
    for (int bit = 7; bit >= 0; --bit)
        text += QLatin1Char((value >> bit) & 1 ? letters.set : letters.clear);
    return text;
}

// An ASCII digit's value as a hex digit; 99 for any other character.
int digitValue(QChar c)
{
    // Lowercasing first lets A to F count the same as a to f; 99 is at least any base used here,
    // so isDigits refuses such a character.
    const char16_t u = c.toLower().unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return 99;
}

// True only when the text is non-empty and every character is a digit of the base; 'a' in a
// decimal text has value 10, and 10 >= 10 fails.
bool isDigits(QStringView text, int base)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (digitValue(c) >= base)
            return false;
    return true;
}

// A whole number: decimal digits, 0x and hex digits, or 0b and binary digits. Nothing for
// another form; a number too long to be any setting's is out of range (-1).
std::optional<qint64> parseWhole(QStringView text)
{
    // Prefixes match in either case, and a bare "0x" or "0b" leaves an empty remainder that
    // isDigits refuses.
    int base = 10;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        text = text.mid(2);
    } else if (text.startsWith(QLatin1String("0b"), Qt::CaseInsensitive)) {
        base = 2;
        text = text.mid(2);
    }
    if (!isDigits(text, base))
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : text) {
        value = value * base + digitValue(c);
        // Checked after each digit, so accumulation stops long before qint64 could overflow;
        // "0x1000000" passes 0xFFFFFF on its last digit and yields -1, which callers refuse as out
        // of range.
        if (value > 0xFFFFFF)
            return -1;
    }
    return value;
}

// Eight letters, bit 7 first: the byte they stand for.
std::optional<quint8> parseLetters(QStringView text, const SettingLetters& letters)
{
    // Any other length is left for the numeric parsers, since storeBits tries letters first.
    if (text.size() != 8)
        return std::nullopt;
    int value = 0;
    for (QChar c : text) {
        // The input is uppercased before comparing, so lowercase input matches the setting's
        // letters when those are uppercase.
        const QChar upper = c.toUpper();
        // Each letter shifts the value left and adds its bit, so the first letter lands in bit 7.
        if (upper == QLatin1Char(letters.set))
            value = value * 2 + 1;
        else if (upper == QLatin1Char(letters.clear))
            value = value * 2;
        else
            return std::nullopt;
    }
    return quint8(value);
}

bool isWordOf(QStringView text, const char* words)
{
    // The list is split on '|' and the text is lowercased; a match must equal one listed word
    // exactly, so "ON" matches "on" but " on" does not.
    const QStringList list = QString::fromLatin1(words).split(u'|');
    return list.contains(text.toString().toLower());
}

// A line's bit: its letter or one of its words.
std::optional<bool> parseLine(QStringView text, const SettingLetters& letters)
{
    // A single character is compared with the two letters, case aside, before the word lists are
    // tried.
    if (text.size() == 1 && text[0].toUpper() == QLatin1Char(letters.set))
        return true;
    if (text.size() == 1 && text[0].toUpper() == QLatin1Char(letters.clear))
        return false;
    if (isWordOf(text, letters.setWords))
        return true;
    if (isWordOf(text, letters.clearWords))
        return false;
    return std::nullopt;
}

std::optional<bool> parseSwitch(QStringView text)
{
    // "1" and "0" are matched as words, not numbers, so "01" or "2" is refused.
    if (isWordOf(text, "on|true|1"))
        return true;
    if (isWordOf(text, "off|false|0"))
        return false;
    return std::nullopt;
}

// Six two-digit hex octets joined by colons (or all by hyphens).
std::optional<std::array<quint8, 6>> parseMac(QStringView text)
{
    // Seventeen is six pairs plus five separators; the separator taken from position 2 must recur
    // at 5, 8, 11 and 14, so mixing ':' and '-' is refused.
    if (text.size() != 17)
        return std::nullopt;
    const QChar separator = text[2];
    if (separator != u':' && separator != u'-')
        return std::nullopt;
    std::array<quint8, 6> octets{};
    for (int i = 0; i < 6; ++i) {
        const QStringView part = text.mid(3 * i, 2);
        if (!isDigits(part, 16) || (i < 5 && text[3 * i + 2] != separator))
            return std::nullopt;
        // The part passed isDigits for base 16 just above, so two hex digits give 0 to 255.
        octets[size_t(i)] = quint8(part.toString().toInt(nullptr, 16));
    }
    return octets;
}

void storeNumber(const Setting& s, int value, ConfigImage& image)
{
    // Writes byteCount bytes low byte first, the order numberAt reads back; bits of value beyond
    // byteCount bytes are not written.
    for (int i = 0; i < s.byteCount; ++i) {
        image.setByte(s.firstByte + i, quint8(value & 0xFF));
        value >>= 8;
    }
}

void storeBit(const Setting& s, bool set, ConfigImage& image)
{
    // Read-modify-write, so only the setting's bit changes and the other bits sharing the byte
    // keep their values.
    const quint8 old = image.byte(s.firstByte);
    image.setByte(s.firstByte, set ? quint8(old | s.bit) : quint8(old & ~s.bit));
}

QString storeBits(const Setting& s, QStringView text, ConfigImage& image)
{
    // Letters are tried before numbers so eight letters are never read as a number; "0xF0" and
    // "0b11110000" both fail as letters and then store 240.
    std::optional<qint64> value = parseLetters(text, *s.letters);
    if (!value)
        value = parseWhole(text);
    if (!value)
        return WrongForm;
    // Also catches the -1 parseWhole gives for numbers too long for any setting.
    if (*value < 0 || *value > 255)
        return OutOfRange;
    image.setByte(s.firstByte, quint8(*value));
    return {};
}

QString storeNumberText(const Setting& s, QStringView text, ConfigImage& image)
{
    // Number settings take only decimal or 0x, so a binary prefix is refused before parseWhole
    // could accept it.
    if (text.startsWith(QLatin1String("0b"), Qt::CaseInsensitive))
        return WrongForm;
    const std::optional<qint64> value = parseWhole(text);
    if (!value)
        return WrongForm;
    // With maximum 250, "0xFA" stores 250 while "251" is refused as out of range; a -1 from
    // parseWhole also lands here.
    if (*value < 0 || *value > s.maximum)
        return OutOfRange;
    storeNumber(s, int(*value), image);
    return {};
}

} // namespace

QString settingText(const Setting& s, const ConfigImage& image)
{
    const quint8 first = image.byte(s.firstByte);
    switch (s.kind) {
    case SettingKind::Switch:
        // A clear bit reads as "on", the same sense storeSettingText writes and settingJson
        // reports.
        return (first & s.bit) == 0 ? QStringLiteral("on") : QStringLiteral("off");
    case SettingKind::Bits:
        return lettersOf(first, *s.letters);
    case SettingKind::Line:
        return QString(QLatin1Char((first & s.bit) ? s.letters->set : s.letters->clear));
    case SettingKind::Number:
        return QString::number(numberAt(s, image));
    case SettingKind::Address: {
        QStringList parts;
        // One decimal number per byte in image order, joined by dots.
        for (int i = 0; i < s.byteCount; ++i)
            parts << QString::number(image.byte(s.firstByte + i));
        return parts.join(u'.');
    }
    case SettingKind::Mac: {
        QStringList parts;
        for (int i = 0; i < s.byteCount; ++i)
            parts << hexByte(image.byte(s.firstByte + i));
        return parts.join(u':');
    }
    case SettingKind::Flags:
        // Flags show only the first byte, as 0x and two uppercase hex digits, e.g. "0xF8".
        return QStringLiteral("0x") + hexByte(first);
    }
    // Reached only for a kind outside the switch, which gives empty text.
    return {};
}

QJsonValue settingJson(const Setting& s, const ConfigImage& image)
{
    switch (s.kind) {
    case SettingKind::Switch:
        // True when the bit is clear, matching "on" in settingText.
        return (image.byte(s.firstByte) & s.bit) == 0;
    case SettingKind::Number:
        return numberAt(s, image);
    default:
        return settingText(s, image);
    }
}

QString storeSettingText(const Setting& s, QStringView text, ConfigImage& image)
{
    // Checked before the kind, so a read-only setting refuses every text without parsing it.
    if (s.readOnly)
        return ReadOnly;
    switch (s.kind) {
    case SettingKind::Switch: {
        const std::optional<bool> on = parseSwitch(text);
        if (!on)
            return WrongForm;
        storeBit(s, !*on, image); // a set bit switches the feature off
        return {};
    }
    case SettingKind::Bits:
        return storeBits(s, text, image);
    case SettingKind::Line: {
        const std::optional<bool> set = parseLine(text, *s.letters);
        if (!set)
            return WrongForm;
        storeBit(s, *set, image);
        return {};
    }
    case SettingKind::Number:
        return storeNumberText(s, text, image);
    case SettingKind::Address: {
        const std::optional<QHostAddress> address = parseDottedQuad(text);
        if (!address)
            return WrongForm;
        const quint32 v = address->toIPv4Address();
        for (int i = 0; i < 4; ++i)
            image.setByte(s.firstByte + i, quint8(v >> (24 - 8 * i)));
        return {};
    }
    case SettingKind::Mac: {
        const auto octets = parseMac(text);
        if (!octets)
            return WrongForm;
        // All six bytes are written from firstByte in written order.
        for (int i = 0; i < 6; ++i)
            image.setByte(s.firstByte + i, (*octets)[size_t(i)]);
        return {};
    }
    case SettingKind::Flags:
        // Flags can be shown but never stored, even when the setting is not marked read-only.
        return ReadOnly;
    }
    // Returned only for a kind outside the switch.
    return WrongForm;
}

QString acceptedForms(const Setting& s)
{
    // A read-only MAC gets its own advice; any other read-only kind gets the same text naming
    // three enabled settings.
    if (s.readOnly)
        return s.kind == SettingKind::Mac
                   ? QStringLiteral("read-only: program-mac gives a module its MAC")
                   : QStringLiteral("read-only: set fixed-ip.enabled, power-up.enabled and "
                                    "autoscan.enabled instead");
    // Turns a '|'-separated list such as "on|true" into "on/true" for display.
    const auto words = [](const char* list) {
        return QString::fromLatin1(list).split(u'|').join(u'/');
    };
    switch (s.kind) {
    case SettingKind::Switch:
        return QStringLiteral("on or off (also true/false, 1/0)");
    case SettingKind::Bits:
        // The example comes from lettersOf(0xF0), so it always shows the setting's own letters.
        return QStringLiteral("8 letters %1 or %2, bit 7 first (e.g. %3), 0x00 to 0xFF, 0b and "
                              "binary digits, or 0 to 255")
            .arg(QString(QLatin1Char(s.letters->set)), QString(QLatin1Char(s.letters->clear)),
                 lettersOf(0xF0, *s.letters));
    case SettingKind::Line:
        return QStringLiteral("%1 or %2 (also %3, %4)")
            .arg(QString(QLatin1Char(s.letters->set)), QString(QLatin1Char(s.letters->clear)),
                 words(s.letters->setWords), words(s.letters->clearWords));
    case SettingKind::Number:
        return QStringLiteral("a whole number from 0 to %1%2 (or 0x and hex digits)")
            .arg(s.maximum)
            .arg(s.unit.isEmpty() ? QString() : u' ' + s.unit);
    case SettingKind::Address:
        return QStringLiteral("an IPv4 address: four decimal numbers 0 to 255 without leading "
                              "zeros, e.g. 192.168.1.20");
    case SettingKind::Mac:
        return QStringLiteral("six two-digit hex numbers joined by colons, e.g. "
                              "02:C4:7E:00:00:01");
    case SettingKind::Flags:
        // Flags get empty text here, since storeSettingText refuses them as read-only.
        break;
    }
    return {};
}

} // namespace quorvel
