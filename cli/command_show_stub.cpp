/*
 * Gives bodies that always fail: show prints that it is not available and exits 2, and a file
 * write returns false.
 */
#include "cli/commands.h"
#include "image/config_image.h"

#include <QTextStream>

// Stand-ins until the configuration file support lands.
namespace quorvel::cli {

int runShow(const QStringList&)
{
    QTextStream(stderr) << "quorvelctl show: not available yet\n";
    return 2;
}

// Writes the message through error unconditionally, so the pointer must not be null.
bool writeConfigFileForCli(const QString& path, const ConfigImage&, QString* error)
{
    *error = QStringLiteral("cannot write %1: configuration files are not available yet").arg(path);
    return false;
}

} // namespace quorvel::cli
