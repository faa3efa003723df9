// Commissioning new modules from the window: a window-modal dialog of its own, so nothing else
// the window does can reach a module while it runs.
#include "app/commission_dialog.h"
#include "app/main_window.h"
#include "widgets/message_box.h"

namespace quorvel {

void MainForm::commissionNewModules()
{
    const QString title = tr("Commission New Modules");
    if (m_commissionDialog) {
        m_commissionDialog->raise();
        return;
    }
    if (m_operations.isBusy() || refusedForFleetWrite(title)) {
        if (m_operations.isBusy())
            showMessage(this, QMessageBox::Warning, title, ModuleOperations::busyMessage());
        return;
    }
    auto* dialog = new CommissionDialog(m_options.endpoint, m_options.session, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_commissionDialog = dialog;
    dialog->show();
}

} // namespace quorvel
