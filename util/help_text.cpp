/*
 * Lays out terminal help text and suggests the option a user probably meant. wrapText fills words
 * into lines under a column limit. helpTable measures the left parts, then wraps each right part
 * with wrapText, starting at the shared column. unknownOptionText keeps only the multi-letter
 * option names and asks nearestName, which compares lowercased names by editDistance and gives
 * nothing on a tie.
 */
#include "util/help_text.h"

#include "util/command_line_doc.h"

#include <algorithm>
#include <vector>

namespace quorvel {
namespace {

// The widest left column shared by all rows; a wider left part takes lines of its own.
constexpr qsizetype MaxLeftColumn = 24;

// Edits between two names (optimal string alignment: a swap of neighbours counts as one).
int editDistance(const QString& a, const QString& b)
{
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    // d[i][j] holds the distance between the first i characters of a and the first j of b; row and
    // column zero count pure insertions or deletions.
    std::vector<std::vector<int>> d(size_t(n + 1), std::vector<int>(size_t(m + 1)));
    for (qsizetype i = 0; i <= n; ++i)
        d[size_t(i)][0] = int(i);
    for (qsizetype j = 0; j <= m; ++j)
        d[0][size_t(j)] = int(j);
    for (qsizetype i = 1; i <= n; ++i) {
        for (qsizetype j = 1; j <= m; ++j) {
            const size_t r = size_t(i);
            const size_t c = size_t(j);
            const int change = a.at(i - 1) == b.at(j - 1) ? 0 : 1;
            d[r][c] = std::min({d[r - 1][c] + 1, d[r][c - 1] + 1, d[r - 1][c - 1] + change});
            // A swap of neighbours costs one edit, so "jsno" against "json" gives 1, not 2.
            if (i > 1 && j > 1 && a.at(i - 1) == b.at(j - 2) && a.at(i - 2) == b.at(j - 1))
                d[r][c] = std::min(d[r][c], d[r - 2][c - 2] + 1);
        }
    }
    return d[size_t(n)][size_t(m)];
}

} // namespace

QString wrapText(const QString& text, int columns, int indent, int firstColumn)
{
    QStringList lines;
    for (const QString& paragraph : text.split(u'\n')) {
        QString line;
        // firstColumn counts only for the very first line; each later paragraph measures from
        // zero.
        qsizetype start = lines.isEmpty() ? firstColumn : 0;
        for (const QString& word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
            // With start 26, line "ab" and word "cd", the test is 26+2+1+2 = 31 against columns. A
            // word on an empty line is never moved, so an overlong word stands alone.
            if (!line.isEmpty() && start + line.size() + 1 + word.size() > columns) {
                lines << line;
                line = QString(indent, u' ');
                start = 0;
            } else if (!line.isEmpty()) {
                line += u' ';
            }
            line += word;
        }
        lines << line;
    }
    return lines.join(u'\n');
}

QString helpTable(const QList<std::pair<QString, QString>>& rows)
{
    qsizetype width = 0;
    for (const auto& [left, right] : rows)
        if (left.size() <= MaxLeftColumn)
            width = std::max(width, left.size());
    // With a widest fitting left part of 10, right parts start at column 14: two blanks, the left
    // part, two blanks.
    const int indent = int(2 + width + 2);
    QString text;
    for (const auto& [left, right] : rows) {
        const QString wrapped = wrapText(right, HelpColumns, indent, indent);
        // Left parts longer than MaxLeftColumn were kept out of width, so only they exceed it.
        if (left.size() > width)
            text += QStringLiteral("  ") + left + u'\n' + QString(indent, u' ') + wrapped + u'\n';
        else
            text += QStringLiteral("  ") + left.leftJustified(width + 2) + wrapped + u'\n';
    }
    return text;
}

QString nearestName(const QString& typed, const QStringList& known)
{
    // Names of up to four characters allow one edit, longer ones two; bestDistance starts just
    // past that, so farther names never become best.
    const int allowed = typed.size() <= 4 ? 1 : 2;
    QString best;
    int bestDistance = allowed + 1;
    bool tie = false;
    for (const QString& name : known) {
        const int d = editDistance(typed.toLower(), name.toLower());
        if (d < bestDistance) {
            best = name;
            bestDistance = d;
            tie = false;
        } else if (d == bestDistance && name != best) {
            tie = true;
        }
    }
    return bestDistance <= allowed && !tie ? best : QString();
}

QString unknownOptionText(const QString& name, const QStringList& known)
{
    QString text = QStringLiteral("unknown option ") + dashedName(name);
    // One letter is too little to guess from.
    if (name.size() < 2)
        return text;
    QStringList longNames;
    for (const QString& k : known)
        if (k.size() > 1)
            longNames << k;
    const QString meant = nearestName(name, longNames);
    if (!meant.isEmpty())
        text += QStringLiteral("; did you mean ") + dashedName(meant) + u'?';
    return text;
}

} // namespace quorvel
