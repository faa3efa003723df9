// Writing the settings shown to every listed module at once: the question first, then the
// operations' fleet write on the window's own transport, with a row per module in its own
// dialog. Other module operations are refused while it runs, by the operations' busy rule.
#include "app/fleet_change_count.h"
#include "app/main_window.h"
#include "app/module_names.h"
#include "widgets/message_box.h"

#include <QComboBox>
#include <QSet>

namespace quorvel {

namespace {

const QString FleetTitle = QStringLiteral("Write Settings to All Listed Modules");

// "192.168.1.20", the fixed IP address the image holds, and whether its switch is on.
QString fixedIpText(const ConfigImage& image)
{
    QStringList octets;
    for (int i = regions::FixedIp.first; i <= regions::FixedIp.last(); ++i)
        octets << QString::number(image.byte(i));
    return octets.join(u'.');
}

bool fixedIpOn(const ConfigImage& image)
{
    return (image.byte(regions::OptionFlags.first) & option_bits::FixedIpOff) == 0;
}

} // namespace

FleetWriteDialog* MainForm::fleetWriteDialog() const
{
    return m_fleetDialog;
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
    if (m_operations.refusedWhileBusy(ModuleOperations::Operation::FleetWrite))
        return;
    auto* dialog = new FleetWriteConfirmDialog(int(hosts.size()), fixedIpText(m_image),
                                               fixedIpOn(m_image), this);
    m_fleetConfirm = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Each module is read while the question is open, so that it says what will change.
    countFleetChanges(*dialog, m_transport, hosts, configBytesOf(m_image));
    connect(dialog, &FleetWriteConfirmDialog::confirmed, this,
            [this, hosts](bool changedOnly, bool copyFixedIp) {
                startFleetWrite(hosts, changedOnly, copyFixedIp);
            });
    dialog->open();
}

void MainForm::startFleetWrite(const QList<QHostAddress>& hosts, bool changedOnly, bool copyFixedIp)
{
    if (m_fleetDialog)
        m_fleetDialog->close();
    auto* dialog = new FleetWriteDialog(hosts, this);
    m_fleetDialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->follow(m_operations.fleetRun());
    // The image's bytes 10..125; each module keeps its own 126 and 127, and its own fixed IP
    // unless the user chose to copy this one. Refused, and said so, when something started
    // while the question was open.
    if (!m_operations.startFleetWrite(hosts, configBytesOf(m_image), changedOnly,
                                      copyFixedIp ? FixedIpRule::CopyFromFile
                                                  : FixedIpRule::KeepEach)) {
        dialog->deleteLater();
        return;
    }
    dialog->show();
}

} // namespace quorvel
