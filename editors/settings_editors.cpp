/*
 * Builds the three editor groups in declaration order (auto-scan, ports, fixed IP), and each one
 * fills its own page. They get no Qt parent, so the unique pointers own them and destroy them in
 * reverse order.
 */
#include "editors/settings_editors.h"

#include "image/config_image.h"

namespace quorvel {

SettingsEditors::SettingsEditors(ConfigImage& image, ModuleOperations& operations,
                                 QWidget* autoScanPage, QTabWidget* portTabs, QWidget* fixedIpPage,
                                 QObject* parent)
    : QObject(parent), m_image(image),
      m_autoScan(std::make_unique<AutoScanEditors>(image, operations, autoScanPage)),
      m_ports(std::make_unique<PortEditors>(image, portTabs)),
      m_fixedIp(std::make_unique<FixedIpEditors>(image, operations, fixedIpPage))
{}

SettingsEditors::~SettingsEditors() = default;

} // namespace quorvel
