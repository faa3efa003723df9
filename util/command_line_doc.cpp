/*
 * Turns an option's declared names into the way a user types them (one dash for a single letter,
 * two for longer names), joined by commas and followed by the value name.
 */
#include "util/command_line_doc.h"

namespace quorvel {

QString dashedName(const QString& name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

QString optionLabel(const OptionDoc& option)
{
    QStringList names;
    for (const QString& name : option.names)
        names << dashedName(name);
    QString text = names.join(QStringLiteral(", "));
    if (!option.valueName.isEmpty())
        text += u' ' + option.valueName;
    return text;
}

} // namespace quorvel
