#pragma once

#include "operations/module_identity.h"

#include <QHostAddress>
#include <QString>

namespace quorvel {

// The window's texts for modules. The module list shows each module as quorvelctl discover
// prints it (moduleListEntry); everything below the window knows modules by address.

// The module list's entry for a module that answered discovery.
QString moduleListText(const ModuleIdentity& module);

// Entries shorter than this are not module entries (the list's own texts are shorter).
inline constexpr int MinimumEntryLength = 20;

// The module address that begins a list entry, or a null address when the entry is too short
// or does not begin with an IPv4 address followed by a blank.
QHostAddress entryAddress(const QString& entryText);

// A module named for the user: "127.0.0.2 (MAC 02:C4:7E:00:00:01)".
QString moduleName(const ModuleIdentity& module);

} // namespace quorvel
