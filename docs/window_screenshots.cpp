// Draws the README's pictures of the window: the window as it starts against the modules that
// answer (the last to answer chosen and read), and each settings page. Run by
// scripts/screenshots against the demo's simulated modules on a virtual display.
//
//   window-screenshots --broadcast ADDR --port N --out DIR
#include "app/main_window.h"
#include "operations/module_operations.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

using namespace quorvel;

namespace {

// Runs the event loop until `done`, or until 30 s have gone by.
template <typename Done> bool waitFor(Done done)
{
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(30000);
    while (!done() && deadline.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions(
        {{QStringLiteral("broadcast"), QStringLiteral("discovery address"), QStringLiteral("ADDR")},
         {QStringLiteral("port"), QStringLiteral("module port"), QStringLiteral("N")},
         {QStringLiteral("out"), QStringLiteral("folder"), QStringLiteral("DIR")}});
    parser.process(app);
    const QDir out(parser.value(QStringLiteral("out")));

    MainFormOptions options;
    options.endpoint = {QHostAddress(parser.value(QStringLiteral("broadcast"))),
                        quint16(parser.value(QStringLiteral("port")).toUInt())};
    MainForm form(options);
    form.start();
    // The start-up discovery lists the modules and reads the last to answer.
    const bool read =
        waitFor([&] { return form.operations().chosenSession() && !form.operations().isBusy(); });
    if (!read) {
        std::fputs("window-screenshots: no module was read\n", stderr);
        return 1;
    }

    auto* pages = form.findChild<QTabWidget*>(QStringLiteral("SSTab1"));
    const struct
    {
        int page; // -1: as the window starts
        const char* file;
    } shots[] = {{-1, "screenshot-main.png"},
                 {0, "screenshot-autoscan.png"},
                 {1, "screenshot-ports.png"},
                 {2, "screenshot-fixed-ip.png"}};
    for (const auto& shot : shots) {
        if (shot.page >= 0 && pages)
            pages->setCurrentIndex(shot.page);
        QCoreApplication::processEvents();
        const QString path = out.filePath(QString::fromLatin1(shot.file));
        if (!form.grab().save(path)) {
            std::fprintf(stderr, "window-screenshots: cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("%s\n", qPrintable(path));
    }
    return 0;
}
