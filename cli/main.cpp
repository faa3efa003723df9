#include "cli/commands.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

int usage()
{
    QTextStream(stderr) << "usage: quorvelctl discover [--broadcast ADDR] [--port N] [--wait MS] "
                           "[--json]\n"
                           "       quorvelctl read HOST [--port N] [--image FILE] [-o FILE.cfg] "
                           "[--json]\n"
                           "       quorvelctl show FILE.cfg [--json]\n";
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvelctl"));
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();
    if (command == QLatin1String("discover"))
        return quorvel::cli::runDiscover(args);
    if (command == QLatin1String("read"))
        return quorvel::cli::runRead(args);
    if (command == QLatin1String("show"))
        return quorvel::cli::runShow(args);
    return usage();
}
