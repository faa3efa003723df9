#pragma once

#include "config_file/config_file_format.h"

#include <QString>

namespace quorvel {

// Titles of the boxes that report a refused open or a failed save.
namespace config_file {
inline constexpr char OpenTitle[] = "Open Config File";
inline constexpr char SaveTitle[] = "Save Config File";
} // namespace config_file

// How an open or a save went. On failure `error` is the whole text for the user: the file,
// what went wrong, that nothing was changed, and what to do.
struct ConfigFileResult
{
    bool ok = true;
    QString error;
    int line = 0; // the line at fault in a refused file, or 0 when the fault is not one line

    static ConfigFileResult success() { return {}; }
    static ConfigFileResult failure(const QString& why, int atLine = 0)
    {
        return {false, why, atLine};
    }
};

// The bytes of a configuration file, or why it was refused.
struct ConfigFileLoad
{
    ConfigFileResult result;
    ConfigFileBytes bytes{}; // meaningful only when result.ok
};

} // namespace quorvel
