// The wiring of the window's menus and buttons to its commands, and the commands that the
// module operations and the configuration file fill in.
#include "app/mac_page.h"
#include "app/main_window.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>

namespace quorvel {

void MainForm::connectCommands()
{
    const Toolbar& t = m_toolbar;
    const MainMenus& m = m_menus;

    connect(m.fileOpen, &QAction::triggered, this, &MainForm::openConfigFile);
    connect(t.openFile, &QPushButton::clicked, this, &MainForm::openConfigFile);
    connect(m.fileSave, &QAction::triggered, this, &MainForm::saveConfigFile);
    connect(t.saveFile, &QPushButton::clicked, this, &MainForm::saveConfigFile);
    connect(m.fileExit, &QAction::triggered, this, &MainForm::exitProgram);
    connect(t.exit, &QPushButton::clicked, this, &MainForm::exitProgram);

    connect(m.scanNow, &QAction::triggered, this, &MainForm::searchModules);
    connect(t.searchQuorvel, &QPushButton::clicked, this, &MainForm::searchModules);
    connect(m.modWrite, &QAction::triggered, this, &MainForm::writeSettings);
    connect(t.writeEE, &QPushButton::clicked, this, &MainForm::writeSettings);
    connect(m.modRead, &QAction::triggered, this, &MainForm::readSettings);
    connect(t.readEE, &QPushButton::clicked, this, &MainForm::readSettings);
    connect(m.modReboot, &QAction::triggered, this, &MainForm::rebootModule);
    connect(t.rebootQuorvel, &QPushButton::clicked, this, &MainForm::rebootModule);

    // The help menu's about entry has no action; the toolbar's about button has.
    connect(t.about, &QPushButton::clicked, this, &MainForm::showAbout);
    connect(t.print, &QPushButton::clicked, this, &MainForm::showUnderConstruction);

    connect(m_macPage->programButton(), &QPushButton::clicked, this, &MainForm::programMac);
}

// Each command below is one line until its operation is built.
void MainForm::readSettings() {}
void MainForm::writeSettings() {}
void MainForm::openConfigFile() {}
void MainForm::saveConfigFile() {}
void MainForm::programMac() {}

void MainForm::searchModules()
{
    moduleList()->clear();
    moduleList()->clearEditText();
    // A refusal (no socket) was reported when the socket failed to open.
    (void)m_link.searchQuorvel();
}

} // namespace quorvel
