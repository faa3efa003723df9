/*
 * Creates the Qt application, names it quorvelctl, and returns the exit status that runCommandLine
 * gives for the arguments.
 */
#include "cli/command_line.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvelctl"));
    return quorvel::cli::runCommandLine(QCoreApplication::arguments());
}
