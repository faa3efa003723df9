// The wiring of the window's menus and buttons to its commands, and the commands that the
// module operations and the configuration file fill in.
#include "app/add_module_dialog.h"
#include "app/mac_page.h"
#include "app/main_window.h"
#include "app/module_names.h"
#include "editors/settings_editors.h"
#include "image/image_layout.h"
#include "link/module_session.h"
#include "widgets/message_box.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>

namespace quorvel {

// Each command gets its menu action and its toolbar button wired to the same slot, so both routes
// run identical code. The MAC page's program button is dereferenced here, so the pages must
// already be built when this runs.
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
    connect(m.addModule, &QAction::triggered, this, &MainForm::addModuleByAddress);
    connect(m.modWriteAll, &QAction::triggered, this, &MainForm::writeSettingsToAllModules);
    connect(m.modCommission, &QAction::triggered, this, &MainForm::commissionNewModules);
    connect(t.searchQuorvel, &QPushButton::clicked, this, &MainForm::searchModules);
    connect(m.modWrite, &QAction::triggered, this, &MainForm::writeSettings);
    connect(t.writeEE, &QPushButton::clicked, this, &MainForm::writeSettings);
    connect(m.modRead, &QAction::triggered, this, &MainForm::readSettings);
    connect(t.readEE, &QPushButton::clicked, this, &MainForm::readSettings);
    connect(m.modCompare, &QAction::triggered, this, &MainForm::compareWithModule);
    connect(m.modReboot, &QAction::triggered, this, &MainForm::rebootModule);
    connect(t.rebootQuorvel, &QPushButton::clicked, this, &MainForm::rebootModule);

    // The help menu's about entry has no action; the toolbar's about button has.
    connect(t.about, &QPushButton::clicked, this, &MainForm::showAbout);
    // The print button has no command of its own; it only shows the under-construction note.
    connect(t.print, &QPushButton::clicked, this, &MainForm::showUnderConstruction);

    connect(m_macPage->programButton(), &QPushButton::clicked, this, &MainForm::programMac);
    // The module-operation wiring is chained from here, so calling this once wires the window
    // completely.
    connectModuleOperations();
}

// The module list is rebuilt by each discovery and follows the operations' choice. Typed text
// never selects a module; it is only overwritten.
void MainForm::connectModuleList()
{
    // Each search starts from an empty list, and any half-typed text goes too, so the list holds
    // only what this search finds.
    connect(&m_operations, &ModuleOperations::discoveryStarted, this, [this] {
        moduleList()->clear();
        moduleList()->clearEditText();
    });
    connect(&m_operations, &ModuleOperations::moduleFound, this, &MainForm::addModuleEntry);
    // A choice by the user; the entries the program selects itself are handled as they are
    // added, so each is handled exactly once.
    connect(moduleList(), &QComboBox::activated, this, [this](int index) {
        // Putting the cursor at the start keeps an entry's leading address visible when the text
        // is wider than the box.
        if (moduleList()->lineEdit())
            moduleList()->lineEdit()->setCursorPosition(0);
        // The entry text is parsed back into an address. The operations decide whether the choice
        // is taken, refused or deferred.
        m_operations.selectModule(entryAddress(moduleList()->itemText(index)));
        // Refused or waiting, the list goes back to the module that commands go to.
        showChosenEntry();
    });
    connect(&m_operations, &ModuleOperations::moduleChosen, this, &MainForm::showChosenEntry);
    // Typing chooses nothing, and once it ends the text is the chosen module's again: the
    // list never shows one module while commands go to another.
    if (QLineEdit* typed = moduleList()->lineEdit())
        connect(typed, &QLineEdit::editingFinished, this, &MainForm::showChosenEntry);
}

void MainForm::connectModuleOperations()
{
    connectModuleList();
    // The image is replaced only on a successful read; a failed read just reports, leaving the
    // image and editors untouched.
    connect(&m_operations, &ModuleOperations::readSucceeded, this, &MainForm::takeReadWords);
    connect(&m_operations, &ModuleOperations::readFailed, this,
            [this](int, ModuleError, const QString& message) {
                showMessage(this, QMessageBox::Warning, tr("Read Settings"),
                            tr("%1\n\nThe settings shown were not changed.").arg(message));
            });
    connectWrites();
    connect(&m_operations, &ModuleOperations::moduleNotAnswering, this,
            [this](const QHostAddress& address) {
                // The note has no timeout, so it stays until another status message replaces it.
                statusBar()->showMessage(notAnsweringText(address));
            });
    connect(&m_operations, &ModuleOperations::moduleAlreadyListed, this,
            [this](const QHostAddress& address) {
                // Shown for 5000 ms only, since nothing is wrong when a duplicate is skipped.
                statusBar()->showMessage(
                    tr("The module at %1 is in the module list already.").arg(address.toString()),
                    5000);
            });
    connect(&m_operations, &ModuleOperations::commandFailed, this,
            [this](ModuleOperations::Operation op, ModuleError, const QString& message) {
                showCommandFailure(op, message);
            });
    // The kind of refusal is dropped: refusals and failures share one warning box, titled by the
    // operation.
    connect(&m_operations, &ModuleOperations::operationRefused, this,
            [this](ModuleOperations::Operation op, ModuleOperations::Refusal,
                   const QString& message) { showCommandFailure(op, message); });
}

// Several operations share a title. For example, a failed choice of module is reported as Read
// Settings, and a MAC write as EEPROM Write.
void MainForm::showCommandFailure(ModuleOperations::Operation op, const QString& message)
{
    using Op = ModuleOperations::Operation;
    QString title;
    switch (op) {
    case Op::Discovery:
        title = tr("Find Modules");
        break;
    case Op::AddModule:
        title = tr("Add Module");
        break;
    case Op::Choice:
    case Op::Read:
        title = tr("Read Settings");
        break;
    case Op::SettingsWrite:
    case Op::MacWrite:
        title = tr("EEPROM Write");
        break;
    case Op::FleetWrite:
        title = tr("Write Settings to All Listed Modules");
        break;
    case Op::Reset:
    case Op::ModuleCommand:
    case Op::TargetMe:
        title = tr("Module Command");
        break;
    case Op::PortQuery:
        title = tr("Network");
        break;
    case Op::Compare:
        title = tr("Compare with Module");
        break;
    case Op::Commission:
        title = tr("Commission New Modules");
        break;
    }
    showMessage(this, QMessageBox::Warning, title, message);
}

QString MainForm::notAnsweringText(const QHostAddress& address)
{
    return tr("No module answered at %1 within 1 s. Check its address, power and cable.")
        .arg(address.toString());
}

// The entry is added and made current with signals blocked, so this programmatic selection does
// not fire the list's handlers. The module is then chosen once, explicitly, below.
void MainForm::addModuleEntry(const ModuleIdentity& module)
{
    QComboBox* list = moduleList();
    {
        const QSignalBlocker quiet(list);
        list->addItem(moduleListText(module));
        list->setCurrentIndex(list->count() - 1);
    }
    // Entries are wider than the box: show their address, and let the list open wide enough
    // for the widest, beside the scroll bar it has once it holds more than it shows at once.
    if (list->lineEdit())
        list->lineEdit()->setCursorPosition(0);
    QAbstractItemView* view = list->view();
    // Worked example: 12 entries with maxVisibleItems at 10, a 300-pixel column, a 16-pixel scroll
    // bar and a 1-pixel frame give a view width of 300 + 16 + 2 + 8 = 326.
    const int scrollBar =
        list->count() > list->maxVisibleItems()
            ? view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view)
            : 0;
    view->setMinimumWidth(view->sizeHintForColumn(0) + scrollBar + 2 * view->frameWidth() + 8);
    // NewlyListed marks this as a choice made by listing, not by the user.
    m_operations.selectModule(module.address, ModuleOperations::Chooser::NewlyListed);
}

// Finds the entry whose address matches the chosen session; with no chosen session or no match,
// the current entry stays. An empty list (index -1) is left alone.
void MainForm::showChosenEntry()
{
    QComboBox* list = moduleList();
    const ModuleSession* chosen = m_operations.chosenSession();
    int index = list->currentIndex();
    // The loop does not stop at a match, so if two entries share an address, the last one is
    // shown.
    for (int i = 0; chosen && i < list->count(); ++i)
        if (entryAddress(list->itemText(i)) == chosen->address())
            index = i;
    if (index < 0)
        return;
    const QSignalBlocker quiet(list);
    list->setCurrentIndex(index);
    // Setting the same index again does not undo typing in an editable box, so the text is reset
    // explicitly when it differs.
    if (list->currentText() != list->itemText(index))
        list->setEditText(list->itemText(index));
    if (list->lineEdit())
        list->lineEdit()->setCursorPosition(0);
}

void MainForm::takeReadWords(const ModuleWords& words)
{
    // The whole image is rebuilt from the words read; the editors then show the new image.
    m_image = imageOfWords(words);
    refreshEditors();
}

void MainForm::refreshEditors()
{
    m_editors->RefreshEditors();
}

void MainForm::readSettings()
{
    m_operations.readSettings();
}

void MainForm::addModuleByAddress()
{
    // A second add dialog is never opened. The QPointer goes null once the dialog closes and
    // deletes itself, which lets the next call open a new one.
    if (m_addModuleDialog || m_operations.refusedWhileBusy(ModuleOperations::Operation::AddModule))
        return;
    auto* dialog = new AddModuleDialog(this);
    m_addModuleDialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &AddModuleDialog::addressChosen, this, [this](const QHostAddress& address) {
        // A 1500 ms hint while the module is asked to answer; failure or success arrives later
        // through the operations' signals.
        statusBar()->showMessage(tr("Asking %1 to answer...").arg(address.toString()), 1500);
        m_operations.addModule(address);
    });
    dialog->open();
}

void MainForm::searchModules()
{
    // The list is cleared by discoveryStarted, not here, so a refused discovery leaves the current
    // list intact.
    m_operations.discover();
}

} // namespace quorvel
