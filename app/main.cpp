#include "app/command_line.h"
#include "app/main_window.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    // The arguments are read before the application object exists, so help, version and usage
    // errors work without a display (making a QApplication without one aborts the program).
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const quorvel::CommandLine commandLine = quorvel::parseCommandLine(arguments);
    switch (commandLine.action) {
    case quorvel::CommandLine::Action::ShowHelp:
    case quorvel::CommandLine::Action::ShowVersion:
        std::fputs(qPrintable(commandLine.text + QLatin1Char('\n')), stdout);
        return 0;
    case quorvel::CommandLine::Action::Fail:
        std::fprintf(stderr, "quorvel-utility: %s\n", qPrintable(commandLine.text));
        return 2;
    case quorvel::CommandLine::Action::Run:
        break;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvel-utility"));
    QApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
    quorvel::MainForm window(commandLine.options);
    window.start();
    return app.exec();
}
