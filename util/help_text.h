#pragma once

#include <QString>
#include <QStringList>

// Help texts for a terminal of 80 columns, and the "did you mean" of a mistyped name.
namespace quorvel {

constexpr int HelpColumns = 80;

// `text` wrapped at blanks so that no line ends beyond `columns` (a word longer than that
// stands alone on its line): its first line starts at `firstColumn` (the caller has put it
// there), each further line is indented by `indent`. A line feed in `text` starts a new line.
QString wrapText(const QString& text, int columns = HelpColumns, int indent = 0,
                 int firstColumn = 0);

// A two-column table, "  LEFT  RIGHT", each right part wrapped under its own column; a left
// part too wide for a shared column gets its right part on the lines below it.
QString helpTable(const QList<std::pair<QString, QString>>& rows);

// The known name nearest `typed`, when it is near enough to be what was meant: at most one
// edit (insertion, deletion, change or swap of neighbours) for short names, two for longer
// ones. Empty when none is, or when two are equally near.
QString nearestName(const QString& typed, const QStringList& known);

// "unknown option --jsno; did you mean --json?": `name` as the parser gave it (no dashes),
// `known` the names of the options declared, also without dashes.
QString unknownOptionText(const QString& name, const QStringList& known);

} // namespace quorvel
