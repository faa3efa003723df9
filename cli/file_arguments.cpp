/*
 * Reads a configuration file named on the command line, taking "-" as standard input. It also
 * names FILE arguments in messages and writes raw bytes to standard output.
 */
#include "cli/file_arguments.h"

#include "config_file/config_file_reader.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace quorvel::cli {

ConfigFileLoad readConfigArgument(const QString& path)
{
    if (!isStandardStream(path))
        return readConfigFile(path);
    QFile in;
    // Wraps the process's standard input in a QFile. If that cannot be opened, the result is a
    // failure with no bytes.
    if (!in.open(stdin, QIODevice::ReadOnly))
        return {ConfigFileResult::failure(
                    QStringLiteral("Cannot read standard input: %1.").arg(in.errorString())),
                {}};
    return readConfigData(in, QStringLiteral("standard input"));
}

QString shownFile(const QString& path, bool output)
{
    if (isStandardStream(path))
        return output ? QStringLiteral("standard output") : QStringLiteral("standard input");
    return u'"' + QDir::toNativeSeparators(path) + u'"';
}

QString writeStandardOutput(const QByteArray& bytes)
{
    // Flushes the C stdout buffer first, so text already queued there comes out before these
    // bytes.
    std::fflush(stdout);
    QFile out;
    // A failed open, a short write or a failed flush each return QFile's error text. Success
    // returns an empty string.
    if (!out.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        out.write(bytes) != bytes.size() || !out.flush())
        return out.errorString();
    return {};
}

} // namespace quorvel::cli
