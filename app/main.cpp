#include "app/command_line.h"
#include "app/main_window.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvel-utility"));
    QApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));

    const quorvel::CommandLine commandLine = quorvel::parseCommandLine(app.arguments());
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

    quorvel::MainForm window(commandLine.options);
    window.start();
    return app.exec();
}
