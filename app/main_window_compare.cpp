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
    ModuleSession* session = m_operations.chosenSession();
    if (!session) {
        showMessage(this, QMessageBox::Warning, CompareTitle, ModuleOperations::notChosenMessage());
        return;
    }
    // A write in progress would be compared half-done, and anything sent meanwhile would go
    // between the comparison's reads.
    if (!m_operations.holdFor(ModuleOperations::Operation::Compare))
        return;
    auto* dialog = new CompareDialog(*session, m_image, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QObject::destroyed, &m_operations, &ModuleOperations::release);
    dialog->open();
}

} // namespace quorvel
