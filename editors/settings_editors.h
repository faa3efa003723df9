#pragma once

#include "editors/autoscan_editors.h"
#include "editors/fixed_ip_editors.h"
#include "editors/port_editors.h"

#include <QObject>

#include <memory>

class QTabWidget;
class QWidget;

namespace quorvel {

class ConfigImage;
class ModuleOperations;

// All settings editors of the window: it fills the three empty editor pages with their frames
// and controls and shows the whole image in them on request. The editors store every edit in
// `image` at once; `operations` gives the address commands go to and sends "Target Me".
class SettingsEditors : public QObject
{
    Q_OBJECT
public:
    // autoScanPage: the "Autoscan Setup" page; portTabs: the inner tab control whose five pages
    // are Port Direction, Value, Pull-Up, Threshold and Schmitt in that order; fixedIpPage: the
    // "Programmable Fixed IP" page. The pages must be empty; the controls become their
    // children. The image and the operations must outlive this object.
    SettingsEditors(ConfigImage& image, ModuleOperations& operations, QWidget* autoScanPage,
                    QTabWidget* portTabs, QWidget* fixedIpPage, QObject* parent = nullptr);
    ~SettingsEditors() override;

    // Shows the whole image in every editor. The editors' own handling raised on the way
    // stores back what the image holds, so the image is unchanged and no message appears.
    void RefreshEditors();

    PortEditors& ports() const { return *m_ports; }
    AutoScanEditors& autoScan() const { return *m_autoScan; }
    FixedIpEditors& fixedIp() const { return *m_fixedIp; }

private:
    void refreshPortRows();
    void refreshAutoScan();
    void refreshSwitches();

    ConfigImage& m_image;
    std::unique_ptr<AutoScanEditors> m_autoScan;
    std::unique_ptr<PortEditors> m_ports;
    std::unique_ptr<FixedIpEditors> m_fixedIp;
};

} // namespace quorvel
