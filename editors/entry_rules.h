#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <array>

namespace quorvel {

// The text and number steps behind the editor boxes, kept free of widgets so that they can be
// checked on their own. The widgets only move texts and carets around these results.

// The two captions of a bit button: one for a set bit, one for a clear bit.
struct BitLetters
{
    QString one;
    QString zero;
};

// Hex box of a bit row: the low eight bits of the hexadecimal number the text begins with
// (a negative reading such as FFFF = -1 counts in two's complement, giving 255).
int hexEntryValue(QStringView text);

// Decimal box of a bit row: the number the text begins with, 0 when negative; while above 255
// the text is read again without its first 0, 1, 2, ... characters. The result keeps its
// fraction and lies in 0..255.
double decimalEntryValue(QStringView text);

// The byte a decimal entry stands for: the value to the nearest integer, halves to even.
int decimalEntryByte(double value);

// Caret after a box has been rewritten: `shift` places right of where it stood, but never past
// the end of the new text nor before its start.
int caretAfterRewrite(int caret, int shift, qsizetype newLength);

// Caption of button `bit` for a row value.
QString bitCaption(int value, int bit, const BitLetters& letters);

// A clicked button's new caption: exactly the letter for 1 becomes the letter for 0, any other
// caption the letter for 1.
QString toggledCaption(const QString& caption, const BitLetters& letters);

// Row value from the eight captions (index = bit): only the exact letter for 1 counts.
int rowValue(const std::array<QString, 8>& captions, const BitLetters& letters);

// A single-value box's verdict on the number read from its text. The tests are made on the
// number as read, before rounding: first above the largest value, then below 0.
enum class RangeVerdict { InRange, TooLarge, TooSmall };
RangeVerdict checkRange(double value, double largest);

// What a single-value box stores for a value: to the nearest integer (halves to even), held
// inside 0..largest so that no reading can escape the byte or word it is stored in.
int storedValue(double value, int largest);

// The four parts of a dotted address, split at its first three dots from the left; the fourth
// part keeps everything after the third dot (a trailing blank included). Missing parts are
// empty.
std::array<QString, 4> dottedParts(const QString& address);

} // namespace quorvel
