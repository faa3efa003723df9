#pragma once

#include "config_file/config_file_format.h"

#include <QByteArray>

namespace quorvel {

// What the items of a configuration file's text come to.
struct ConfigItemsResult
{
    enum class Problem {
        None,        // all 118 items read and in range
        NotText,     // a control character stands among the items: not a text file
        TooFewItems, // the text ends before the 118th item
        OutOfRange,  // an item does not round to a byte value 0..255
    };

    Problem problem = Problem::None;
    ConfigFileBytes bytes{}; // the 118 values, byte 10 first; meaningful only without a problem
    int itemCount = 0;       // items read; 118 unless the text ran out or a problem stopped it
    int line = 0;            // line at fault; for too few items the last line (0: empty text)
    QByteArray item;         // the item out of range, as the file has it
    quint8 character = 0;    // the control character of a text that is not text
    // The last item read ran to the end of the text without a separator, so a text that went
    // on could have made it longer (and another value).
    bool lastItemAtEnd = false;

    bool ok() const { return problem == Problem::None; }
};

// Reads the first 118 items of a configuration file's contents and converts each to a byte.
//
// Blanks before an item are skipped. An item ends at a comma or at the end of its line (CR LF,
// or a lone LF or CR), and that separator is consumed, so a line the program wrote is one
// item, a blank line is an empty item and "1,2" is two. An item that begins with a double
// quote runs to the next double quote, without the quotes, and whatever follows it up to the
// separator is passed over. Each item is read by the shared number rule (an empty item or one
// without a number reads 0) and rounded half to even; a value that does not round into 0..255
// is refused rather than cut down. Nothing after the 118th item is looked at. A UTF-8 byte
// order mark at the very start, as some editors write, is passed over.
ConfigItemsResult parseConfigItems(const QByteArray& data);

} // namespace quorvel
