#pragma once

#include "sim/default_words.h"

#include <QString>

// A module's EEPROM kept on disk between runs, as text a person can read and edit: a comment
// line, then one line per word, "NN HHHH" (word number in decimal, value in four hex digits).
namespace quorvel::sim {

// Fills `words` from the file. Every word 0..63 must be there exactly once.
bool loadWordFile(const QString& path, ModuleWords* words, QString* error);

// Replaces the file as a whole, so a crash leaves the old or the new contents, never a mix.
bool saveWordFile(const QString& path, const QString& title, const ModuleWords& words,
                  QString* error);

} // namespace quorvel::sim
