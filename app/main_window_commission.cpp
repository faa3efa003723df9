// Commissioning new modules from the window: a window-modal dialog of its own, so nothing else
// the window does can reach a module while it runs.
#include "app/commission_dialog.h"
#include "app/main_window.h"
#include "widgets/message_box.h"

namespace quorvel {

void MainForm::commissionNewModules()
{
    if (m_commissionDialog) {
        m_commissionDialog->raise();
        return;
    }
    // The dialog's own socket reaches the same modules: while it is open nothing else runs.
    if (!m_operations.holdFor(ModuleOperations::Operation::Commission))
        return;
    auto* dialog = new CommissionDialog(m_options.endpoint, m_options.session, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QObject::destroyed, &m_operations, &ModuleOperations::release);
    m_commissionDialog = dialog;
    dialog->show();
}

} // namespace quorvel
