// Comparing the settings shown with what the chosen module holds, in a dialog of its own.
#include "app/compare_dialog.h"
#include "app/main_window.h"
#include "widgets/message_box.h"

namespace quorvel {

namespace {

const QString CompareTitle = QStringLiteral("Compare with Module");

} // namespace

void MainForm::compareWithModule()
{
    if (refusedForFleetWrite(CompareTitle))
        return;
    // A write in progress would be compared half-done.
    if (m_operations.isBusy()) {
        showMessage(this, QMessageBox::Warning, CompareTitle, ModuleOperations::busyMessage());
        return;
    }
    ModuleSession* session = m_operations.chosenSession();
    if (!session) {
        showMessage(this, QMessageBox::Warning, CompareTitle, ModuleOperations::notChosenMessage());
        return;
    }
    auto* dialog = new CompareDialog(*session, m_image, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

} // namespace quorvel
