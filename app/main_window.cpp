#include "app/main_window.h"

#include "app/app_logging.h"
#include "app/command_outcome.h"
#include "app/debug_panel.h"
#include "app/mac_page.h"
#include "app/module_names.h"
#include "app/window_shortcut_guard.h"
#include "editors/settings_editors.h"
#include "link/module_reply.h"
#include "link/module_session.h"
#include "widgets/message_box.h"
#include "widgets/twips.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// The client area below the menu bar; the debug panel lies beyond its bottom edge.
constexpr int ClientWidth = 9585;
constexpr int ClientHeight = 5655;
constexpr qreal DialogFontPoints = 8.0;

QWidget* addPage(QTabWidget* tabs, const QString& caption, const QString& name,
                 QWidget* page = nullptr)
{
    if (!page)
        page = new QWidget;
    page->setObjectName(name);
    tabs->addTab(page, caption);
    return page;
}

QTabWidget* newTabs(QWidget* parent, const char* name)
{
    auto* tabs = new QTabWidget(parent);
    tabs->setObjectName(QLatin1String(name));
    // All tabs stay in one row, each caption whole.
    tabs->setUsesScrollButtons(false);
    tabs->setElideMode(Qt::ElideNone);
    return tabs;
}

} // namespace

QString MainForm::titleText()
{
    return tr("Quorvel Test and Programming Utility Version %1")
        .arg(QStringLiteral(QUORVEL_VERSION));
}

MainForm::MainForm(const MainFormOptions& options, QWidget* parent)
    : QMainWindow(parent), m_options(options),
      m_transport(options.endpoint.modulePort, options.session),
      m_operations(m_transport, options.endpoint)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(titleText());
    // A fixed single border: it can be minimised and closed, never maximised or resized.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // The layout is in fixed positions sized for a small dialog font.
    QFont small = font();
    small.setPointSizeF(DialogFontPoints);
    setFont(small);

    m_menus = buildMainMenus(menuBar());

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(twipsSize(ClientWidth, ClientHeight));
    setCentralWidget(client);

    m_toolbar = buildToolbar(client);
    m_status = buildStatusLine(client);
    buildPages(client);
    m_editors =
        new SettingsEditors(m_image, m_operations, m_autoScanPage, m_portTabs, m_fixedIpPage, this);
    m_debugPanel = new DebugPanel(m_operations, client);
    m_debugPanel->setGeometry(twipsRect(120, 6600, 7575, 1575));

    // A line below the pages for short notes that need no box, such as a module that did not
    // answer when asked for by its address.
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    statusBar()->setSizeGripEnabled(false);

    layout()->setSizeConstraint(QLayout::SetFixedSize);
    new WindowShortcutGuard(this);
    connectCommands();
}

MainForm::~MainForm()
{
    // The widgets go after the operations: a focus leaving the module list on the way must not
    // reach them.
    if (QLineEdit* typed = moduleList()->lineEdit())
        disconnect(typed, nullptr, this, nullptr);
}

void MainForm::buildPages(QWidget* clientArea)
{
    m_pageTabs = newTabs(clientArea, "SSTab1");
    m_pageTabs->setGeometry(twipsRect(0, 1200, 9615, 4455));

    m_autoScanPage = addPage(m_pageTabs, tr("Autoscan Setup"), QStringLiteral("SSTab1_Page0"));

    QWidget* portPage =
        addPage(m_pageTabs, tr("Programmable Port Options"), QStringLiteral("SSTab1_Page1"));
    m_portTabs = newTabs(portPage, "SSTab2");
    auto* portLayout = new QVBoxLayout(portPage);
    portLayout->setContentsMargins(6, 4, 6, 6);
    portLayout->addWidget(m_portTabs);
    const QStringList portCaptions{tr("Port Direction"), tr("Port Value"), tr("Port Pull-Up"),
                                   tr("Port Threshold"), tr("Port Schmitt")};
    for (int i = 0; i < portCaptions.size(); ++i)
        addPage(m_portTabs, portCaptions.at(i), QStringLiteral("SSTab2_Page%1").arg(i));

    m_fixedIpPage =
        addPage(m_pageTabs, tr("Programmable Fixed IP"), QStringLiteral("SSTab1_Page2"));

    m_macPage = new MacPage;
    addPage(m_pageTabs, tr("Programmable MAC"), QStringLiteral("SSTab1_Page3"), m_macPage);

    m_pageTabs->setCurrentWidget(m_macPage);
    m_portTabs->setCurrentIndex(0);
}

void MainForm::start()
{
    if (m_started)
        return;
    m_started = true;
    openSocket();
    // From here on a failing step is left behind and start-up goes on.
    if (m_options.discoverAtStartup)
        m_operations.discover(false);
    show();
    qCDebug(lcApp) << "window shown";
}

void MainForm::openSocket()
{
    if (m_transport.open())
        return;
    const QString reason = m_transport.errorString();
    qCWarning(lcApp) << "cannot open the network socket:" << reason;
    showMessage(this, QMessageBox::Warning, tr("Network"),
                tr("The network socket could not be opened (%1).\n\n"
                   "Modules cannot be found or sent any command until the utility is "
                   "started again.")
                    .arg(reason));
}

void MainForm::rebootModule()
{
    // Never to the discovery address, where every module would reset; never in the middle of
    // a write, whose write enable the reset would end under it.
    QString refusal;
    ModuleReply* reply = m_operations.startCommand(
        ModuleOperations::Operation::Reset, [](ModuleSession& s) { return s.reboot(); }, &refusal);
    if (!reply) {
        showRefusal(this, refusal);
        return;
    }
    const QString module = moduleName(m_operations.identity(m_operations.commandTarget()));
    followReply(
        reply, this,
        [this, module](const ModuleReply&) {
            statusBar()->showMessage(tr("Reset sent to %1.").arg(module), 5000);
        },
        tr("Module %1.").arg(module));
}

void MainForm::exitProgram()
{
    // Nothing is asked, saved or sent on the way out, unless a write is under way.
    close();
}

void MainForm::closeEvent(QCloseEvent* event)
{
    const bool writing = m_operations.isWriting() || m_operations.isFleetWriting();
    if (m_closing == Closing::Ready || !writing) {
        // Nothing of the window stays on the screen once it is closed.
        if (m_fleetDialog)
            m_fleetDialog->close();
        if (m_addModuleDialog)
            m_addModuleDialog->close();
        QMainWindow::closeEvent(event);
        return;
    }
    // A module left taking writes, or half-written without anybody told, must not be what
    // closing the window does.
    event->ignore();
    if (m_closing != Closing::No || m_closeQuestion)
        return;
    const QString target = m_operations.isFleetWriting()
                               ? tr("%1 modules").arg(m_operations.fleetRun().results().size())
                               : moduleName(m_operations.identity(m_operations.writeTarget()));
    auto* box = new QMessageBox(QMessageBox::Question, tr("Write in Progress"),
                                tr("A write to %1 is in progress. Stop it and close?").arg(target),
                                QMessageBox::Yes | QMessageBox::No, this);
    box->setObjectName(QStringLiteral("CloseDuringWrite"));
    box->setDefaultButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    connect(box, &QMessageBox::finished, this, [this](int answer) {
        if (answer == QMessageBox::Yes)
            stopWritesAndClose();
    });
    m_closeQuestion = box;
    box->show();
}

void MainForm::stopWritesAndClose()
{
    m_closing = Closing::WaitingForWrites;
    m_partWritten.clear();
    // Each stopped chain sends its write disable; writeFinished and the fleet's end follow.
    m_operations.abortWrite();
    m_operations.stopFleetWrite();
    closeOnceWritesEnded();
}

void MainForm::closeOnceWritesEnded()
{
    if (m_closing != Closing::WaitingForWrites || m_operations.isWriting() ||
        m_operations.isFleetWriting())
        return;
    m_closing = Closing::Ready;
    if (m_partWritten.isEmpty()) {
        close();
        return;
    }
    showMessage(this, QMessageBox::Warning, tr("Write Stopped"),
                tr("The write was stopped and each module was sent the write disable. These "
                   "modules hold some of the new settings and not others; write their "
                   "settings again before using them:\n\n%1")
                    .arg(m_partWritten.join(u'\n')),
                [this] { close(); });
}

void MainForm::showAbout()
{
    showMessage(this, QMessageBox::Information, tr("About Quorvel"),
                tr("%1\n\nSets up Quorvel Ethernet digital I/O modules: finds them on the "
                   "network, reads, edits, saves and writes their power-up settings.\n\n"
                   "Program version %2")
                    .arg(titleText(), QStringLiteral(QUORVEL_VERSION)));
}

void MainForm::showUnderConstruction()
{
    showMessage(this, QMessageBox::Information, tr("Under Construction"),
                tr("Sorry, This function is still in development"));
}

} // namespace quorvel
