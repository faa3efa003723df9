#pragma once

#include "cli/command_parser.h"
#include "image/setting_table.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel::cli {

// One NAME=VALUE of set, its value already found acceptable.
struct SettingAssignment
{
    const Setting* setting = nullptr;
    QString value;
};

// Checks every NAME=VALUE before anything is sent: each name known and not read-only, given
// once, and its value of a form and range the setting takes. The first that is not is told,
// naming the name and the forms it takes (or the name meant), and nothing is given (the caller
// exits 2).
std::optional<QList<SettingAssignment>> parseAssignments(const Invocation& invocation,
                                                         const QStringList& words);

// The settings the NAMEs of get stand for (a name or a group each), in the order given; an
// unknown one is told, and nothing is given (the caller exits 2).
std::optional<QList<const Setting*>> parseSettingNames(const Invocation& invocation,
                                                       const QStringList& names);

// Says a name is unknown, with the name meant when one is close, and where the names are.
void tellUnknownName(const Invocation& invocation, const QString& name);

// Every name with the forms it takes, one a line, for "get --names".
QString settingNamesText();

} // namespace quorvel::cli
