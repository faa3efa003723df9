// Writing the settings shown to every listed module at once: the question first, then a
// FleetRun on the window's own transport, with a row per module in its own dialog. Other
// module operations are refused while it runs, since they would share the modules' sessions.
#include "app/fleet_change_count.h"
#include "app/main_window.h"
#include "operations/module_list_entry.h"
#include "widgets/message_box.h"

#include <QComboBox>
#include <QSet>

namespace quorvel {

namespace {

const QString FleetTitle = QStringLiteral("Write Settings to All Listed Modules");
// Enough to write a busy network's modules together without flooding the one socket.
constexpr int FleetParallel = 16;

} // namespace

bool MainForm::fleetWriteRunning() const
{
    return m_fleet && m_fleet->isRunning();
}

FleetWriteDialog* MainForm::fleetWriteDialog() const
{
    return m_fleetDialog;
}

bool MainForm::refusedForFleetWrite(const QString& title)
{
    if (!fleetWriteRunning())
        return false;
    showMessage(this, QMessageBox::Warning, title, ModuleOperations::busyMessage());
    return true;
}

void MainForm::writeSettingsToAllModules()
{
    // A question still open; one answered goes away a moment after its OK.
    if (m_fleetConfirm && m_fleetConfirm->isVisible())
        return;
    QList<QHostAddress> hosts;
    QSet<quint32> seen;
    for (int i = 0; i < moduleList()->count(); ++i) {
        const QHostAddress address = entryAddress(moduleList()->itemText(i));
        if (!address.isNull() && !seen.contains(address.toIPv4Address())) {
            seen.insert(address.toIPv4Address());
            hosts << address;
        }
    }
    if (hosts.isEmpty()) {
        showMessage(this, QMessageBox::Warning, FleetTitle,
                    tr("The module list is empty, so there is no module to write to. Scan for "
                       "modules or add one by its address first."));
        return;
    }
    if (refusedForFleetWrite(FleetTitle))
        return;
    if (m_operations.isBusy()) {
        showMessage(this, QMessageBox::Warning, FleetTitle, ModuleOperations::busyMessage());
        return;
    }
    auto* dialog = new FleetWriteConfirmDialog(int(hosts.size()), this);
    m_fleetConfirm = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Each module is read while the question is open, so that it says what will change.
    countFleetChanges(*dialog, m_transport, hosts, configBytesOf(m_image));
    connect(dialog, &FleetWriteConfirmDialog::confirmed, this,
            [this, hosts](bool changedOnly) { startFleetWrite(hosts, changedOnly); });
    dialog->open();
}

void MainForm::startFleetWrite(const QList<QHostAddress>& hosts, bool changedOnly)
{
    // Something may have started while the question was open.
    if (refusedForFleetWrite(FleetTitle))
        return;
    if (m_operations.isBusy()) {
        showMessage(this, QMessageBox::Warning, FleetTitle, ModuleOperations::busyMessage());
        return;
    }
    if (!m_fleet)
        m_fleet = std::make_unique<FleetRun>(m_transport);
    if (m_fleetDialog)
        m_fleetDialog->close();
    auto* dialog = new FleetWriteDialog(hosts, this);
    m_fleetDialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->follow(*m_fleet);
    // The image's bytes 10..125; FleetRun keeps each module's own 126 and 127.
    if (!m_fleet->startWrite(hosts, configBytesOf(m_image), changedOnly, FleetParallel)) {
        dialog->deleteLater();
        showMessage(this, QMessageBox::Warning, FleetTitle, ModuleOperations::busyMessage());
        return;
    }
    dialog->show();
}

} // namespace quorvel
