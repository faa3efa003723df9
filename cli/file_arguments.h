#pragma once

#include "config_file/config_file_result.h"

#include <QByteArray>
#include <QString>

// "-" for a FILE: standard input where a file is read, standard output where one is written.
namespace quorvel::cli {

inline bool isStandardStream(const QString& path)
{
    return path == QLatin1String("-");
}

// A configuration file named on the command line, "-" for standard input.
ConfigFileLoad readConfigArgument(const QString& path);
// How a FILE argument is named in messages: "standard input" or "standard output" for "-".
QString shownFile(const QString& path, bool output);

// Writes all of `bytes` to standard output. Returns why it could not, or nothing.
QString writeStandardOutput(const QByteArray& bytes);

} // namespace quorvel::cli
