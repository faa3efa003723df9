#pragma once

class QAction;
class QMenuBar;

namespace quorvel {

// The entries of the main window's menu bar. The shortcuts are window-wide.
struct MainMenus
{
    QAction* fileOpen = nullptr;
    QAction* fileSave = nullptr;
    QAction* fileExit = nullptr;
    QAction* scanNow = nullptr;
    QAction* addModule = nullptr;     // Add Module by Address...
    QAction* modWriteAll = nullptr;   // Write Settings to All Listed Modules...
    QAction* modCommission = nullptr; // Commission New Modules...
    QAction* modWrite = nullptr;
    QAction* modRead = nullptr;
    QAction* modCompare = nullptr; // Compare with Module...
    QAction* modReboot = nullptr;
    QAction* aboutQuorvel = nullptr;
};

MainMenus buildMainMenus(QMenuBar* bar);

} // namespace quorvel
