/*
 * Reads and writes a module's words as text, one "NN HHHH" line per word. loadWordFile parses into
 * a local array while a bitset records which word numbers have appeared; the caller's array is
 * overwritten only once every word has appeared exactly once, so a bad file leaves it untouched.
 * saveWordFile writes through QSaveFile, so the file on disk changes only at commit. The saver
 * writes the two-digit decimal number and the four hex digits the loader accepts, so a saved file
 * always loads again.
 */
#include "sim/word_file.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <bitset>

namespace quorvel::sim {

bool loadWordFile(const QString& path, ModuleWords* words, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    ModuleWords loaded{};
    // Rejects a second line for the same word number, and at the end must have every bit set.
    std::bitset<WordCount> seen;
    int lineNumber = 0;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        ++lineNumber;
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // Any line that does not split into exactly two parts leaves numberOk false and n at -1,
        // so it is rejected.
        const QStringList parts = line.split(u' ', Qt::SkipEmptyParts);
        bool numberOk = false;
        bool valueOk = false;
        const int n = parts.size() == 2 ? parts[0].toInt(&numberOk) : -1;
        // The value is parsed as hex, so "00FF" gives 255, while "1FFFF" parses but is over 0xFFFF
        // and is rejected below.
        const uint value = parts.size() == 2 ? parts[1].toUInt(&valueOk, 16) : 0;
        if (!numberOk || !valueOk || n < 0 || n >= WordCount || value > 0xFFFF ||
            seen.test(static_cast<size_t>(n))) {
            *error = QStringLiteral("%1 line %2: expected a new word \"NN HHHH\", found \"%3\"")
                         .arg(path)
                         .arg(lineNumber)
                         .arg(line);
            return false;
        }
        seen.set(static_cast<size_t>(n));
        loaded[static_cast<size_t>(n)] = static_cast<quint16>(value);
    }
    // A file with lines for words 0..62 only ends with a count of 63 and fails here.
    if (!seen.all()) {
        *error = QStringLiteral("%1: holds %2 of the %3 words")
                     .arg(path)
                     .arg(seen.count())
                     .arg(WordCount);
        return false;
    }
    *words = loaded;
    return true;
}

bool saveWordFile(const QString& path, const QString& title, const ModuleWords& words,
                  QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    QTextStream out(&file);
    // The "# " prefix makes the loader skip the title as a comment.
    out << "# " << title << "\n";
    for (int n = 0; n < WordCount; ++n)
        out << QStringLiteral("%1 %2\n")
                   .arg(n, 2, 10, QLatin1Char('0'))
                   .arg(words[static_cast<size_t>(n)], 4, 16, QLatin1Char('0'))
                   .toUpper();
    out.flush();
    // Only commit replaces the file, and if it fails the old contents stay.
    if (!file.commit()) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace quorvel::sim
