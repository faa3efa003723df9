/*
 * Builds the File, Module and Help menus on the main window's menu bar and returns their actions
 * in a MainMenus struct, so the window can connect them without searching for them. Each menu,
 * entry and separator gets an object name.
 */
#include "app/main_menus.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace quorvel {

namespace {

QMenu* addMenu(QMenuBar* bar, const char* name, const QString& title)
{
    QMenu* menu = bar->addMenu(title);
    menu->setObjectName(QLatin1String(name));
    return menu;
}

// An empty shortcut leaves the entry without one; the window context is set either way.
QAction* addEntry(QMenu* menu, const char* name, const QString& caption,
                  const QKeySequence& shortcut = {})
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(shortcut);
    // Qt::WindowShortcut lets the shortcut fire while focus is anywhere in this window, in any
    // child widget, but not in other top-level windows.
    action->setShortcutContext(Qt::WindowShortcut);
    return action;
}

void addBreak(QMenu* menu, const char* name)
{
    menu->addSeparator()->setObjectName(QLatin1String(name));
}

} // namespace

MainMenus buildMainMenus(QMenuBar* bar)
{
    MainMenus m;

    QMenu* file = addMenu(bar, "MenuFile", QObject::tr("&File"));
    m.fileOpen = addEntry(file, "FileOpen", QObject::tr("&Open Config File"),
                          QKeySequence(Qt::CTRL | Qt::Key_O));
    m.fileSave = addEntry(file, "FileSave", QObject::tr("&Save Config File"),
                          QKeySequence(Qt::CTRL | Qt::Key_S));
    addBreak(file, "filebreak");
    // Exit is bound to Ctrl+X.
    m.fileExit =
        addEntry(file, "FileExit", QObject::tr("E&xit"), QKeySequence(Qt::CTRL | Qt::Key_X));

    QMenu* module = addMenu(bar, "MenuMod", QObject::tr("Module"));
    m.scanNow = addEntry(module, "ScanNow", QObject::tr("Scan for Modules"),
                         QKeySequence(Qt::CTRL | Qt::Key_F));
    // For a module that broadcasts do not reach: a request to its own address.
    m.addModule = addEntry(module, "ModAdd", QObject::tr("Add Module by Address..."), {});
    // Entries given {} have no shortcut and are reached only through the menu.
    m.modWriteAll =
        addEntry(module, "ModWriteAll", QObject::tr("Write Settings to All Listed Modules..."), {});
    m.modCommission =
        addEntry(module, "ModCommission", QObject::tr("Commission New Modules..."), {});
    addBreak(module, "ModBreak");
    m.modWrite = addEntry(module, "ModWrite", QObject::tr("Write Settings to Module"),
                          QKeySequence(Qt::CTRL | Qt::Key_W));
    m.modRead = addEntry(module, "ModRead", QObject::tr("Read Settings from Module"),
                         QKeySequence(Qt::CTRL | Qt::Key_R));
    // Reads the chosen module into an image of its own, beside the one shown.
    m.modCompare = addEntry(module, "ModCompare", QObject::tr("Compare with Module..."), {});
    addBreak(module, "ModBreak2");
    // The trailing blank belongs to the caption.
    m.modReboot = addEntry(module, "ModReboot", QObject::tr("Reboot Module "),
                           QKeySequence(Qt::CTRL | Qt::Key_A));

    QMenu* help = addMenu(bar, "HelpMenu", QObject::tr("H&elp"));
    m.aboutQuorvel =
        addEntry(help, "AboutQuorvel", QObject::tr("&About Quorvel"), QKeySequence(Qt::Key_F1));
    // The struct is returned by value; it holds plain pointers, and each action is owned by the
    // menu it was added to.
    return m;
}

} // namespace quorvel
