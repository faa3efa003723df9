#pragma once

#include "app/fleet_write_dialog.h"
#include "app/main_menus.h"
#include "app/status_line.h"
#include "app/toolbar.h"
#include "image/config_image.h"
#include "link/link_endpoint.h"
#include "link/module_transport.h"
#include "link/session_options.h"
#include "operations/fleet_run.h"
#include "operations/module_operations.h"

#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <functional>

class QFileDialog;
class QTabWidget;

namespace quorvel {

class DebugPanel;
class MacPage;
class SettingsEditors;

struct MainFormOptions
{
    LinkEndpoint endpoint; // discovery address and the port modules listen on
    bool discoverAtStartup = true;
    SessionOptions session; // the pace of every module's session: waits, retries, pauses
};

// The utility's one window. It owns the configuration image, the network transport and the
// module operations for the whole run; the settings editors live on its tab pages.
//
// Construction builds the window with the image all 255 and the start pages selected; start()
// then opens the socket, runs the start-up discovery and shows the window.
class MainForm : public QMainWindow
{
    Q_OBJECT
public:
    static QString titleText();
    // The status bar's note when a module asked for by its address did not answer.
    static QString notAnsweringText(const QHostAddress& address);

    explicit MainForm(const MainFormOptions& options = {}, QWidget* parent = nullptr);
    ~MainForm() override;

    // Binds the socket (a failure is reported and module commands then stay unavailable),
    // runs discovery unless the options say not to, and shows the window. Runs once.
    void start();

    ConfigImage& configImage() { return m_image; }
    const ConfigImage& configImage() const { return m_image; }
    ModuleTransport& transport() { return m_transport; }
    ModuleOperations& operations() { return m_operations; }

    // Where the settings editors go.
    QWidget* autoScanPage() const { return m_autoScanPage; }
    QTabWidget* portTabs() const { return m_portTabs; } // SSTab2
    QWidget* fixedIpPage() const { return m_fixedIpPage; }
    MacPage* macPage() const { return m_macPage; }
    SettingsEditors* editors() const { return m_editors; }

    QTabWidget* pageTabs() const { return m_pageTabs; } // SSTab1
    const Toolbar& toolbar() const { return m_toolbar; }
    QComboBox* moduleList() const { return m_toolbar.moduleList; } // Combo1
    const StatusLine& statusLine() const { return m_status; }
    const MainMenus& menus() const { return m_menus; }
    DebugPanel* debugPanel() const { return m_debugPanel; }
    // The file dialog of either file command (CommonDialog1) while it is open.
    QFileDialog* fileDialog() const;
    // A write to every listed module runs; other module operations are refused meanwhile.
    bool fleetWriteRunning() const { return m_operations.isFleetWriting(); }
    // The rows of the last such write, while its dialog is open.
    FleetWriteDialog* fleetWriteDialog() const;

public slots:
    // The window's commands; each is run by its menu entry and its toolbar button.
    void readSettings();
    void writeSettings();
    void openConfigFile();
    void saveConfigFile();
    void searchModules();
    void addModuleByAddress();
    // Writes the settings shown to every module in the module list at once, after asking.
    void writeSettingsToAllModules();
    // Lists the settings shown that differ from what the chosen module holds, leaving the
    // image and the editors as they are.
    void compareWithModule();
    // Opens the commissioning dialog, which keeps the window's other operations out while open.
    void commissionNewModules();
    void rebootModule();
    void exitProgram();

private slots:
    void programMac();
    void showAbout();
    void showUnderConstruction();

protected:
    // With a write under way, asks first; a write stopped so ends with its write disable.
    void closeEvent(QCloseEvent* event) override;

private:
    void buildPages(QWidget* clientArea);
    void connectCommands();
    void connectModuleOperations();
    void connectModuleList();
    void connectWrites();
    void addModuleEntry(const ModuleIdentity& module);
    // The module list shows the chosen module's entry, whatever was typed into it.
    void showChosenEntry();
    void showCommandFailure(ModuleOperations::Operation op, const QString& message);
    void takeReadWords(const ModuleWords& words);
    void refreshEditors();
    enum class FileCommand { Open, Save };
    void showFileDialog(FileCommand command);
    void fileChosen(FileCommand command, const QString& path);
    void openSocket();
    void startFleetWrite(const QList<QHostAddress>& hosts, bool changedOnly, bool copyFixedIp);
    // The box that names the module a write or reset went to, below the box's own text.
    QMessageBox* showOutcome(QMessageBox::Icon icon, const QString& text, const QString& detail,
                             std::function<void()> closed);
    // Closing after the user agreed to stop the writes under way: once every write has sent
    // its write disable, say which modules were left part-written, then close.
    void stopWritesAndClose();
    void closeOnceWritesEnded();

    ConfigImage m_image;
    MainFormOptions m_options;
    ModuleTransport m_transport;
    ModuleOperations m_operations;
    bool m_started = false;

    MainMenus m_menus;
    Toolbar m_toolbar;
    StatusLine m_status;
    QTabWidget* m_pageTabs = nullptr;
    QWidget* m_autoScanPage = nullptr;
    QTabWidget* m_portTabs = nullptr;
    QWidget* m_fixedIpPage = nullptr;
    MacPage* m_macPage = nullptr;
    DebugPanel* m_debugPanel = nullptr;
    SettingsEditors* m_editors = nullptr;
    QPointer<QFileDialog> m_fileDialog;
    QString m_lastChosenFile; // offered again by the next file dialog
    QPointer<QDialog> m_addModuleDialog;
    QPointer<QDialog> m_fleetConfirm;
    QPointer<FleetWriteDialog> m_fleetDialog;
    QPointer<QDialog> m_commissionDialog;
    QPointer<QMessageBox> m_closeQuestion;
    enum class Closing { No, WaitingForWrites, Ready };
    Closing m_closing = Closing::No;
    QStringList m_partWritten; // modules that the writes stopped for closing left part-written
};

} // namespace quorvel
