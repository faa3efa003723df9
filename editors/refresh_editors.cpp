#include "editors/settings_editors.h"

#include "editors/editor_widgets.h"
#include "image/config_image.h"
#include "util/text_forms.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace quorvel {
namespace {

// The order in which a port's rows are shown: value first, then the rest in byte order.
constexpr std::array<PortSetting, 5> RefreshOrder{PortSetting::Value, PortSetting::Direction,
                                                  PortSetting::Threshold, PortSetting::PullUp,
                                                  PortSetting::Schmitt};

// The check boxes show the inverse of the option bits: a set bit switches a feature off.
bool featureOn(const ConfigImage& image, int bit)
{
    return (image.byte(regions::OptionFlags.first) & bit) == 0;
}

int twoBytes(const ConfigImage& image, int low)
{
    return image.byte(low) + 256 * image.byte(low + 1);
}

} // namespace

void SettingsEditors::RefreshEditors()
{
    // Fixed IP boxes take their numbers only on losing the focus, so this raises nothing.
    for (int i = 0; i < 4; ++i)
        setBoxText(m_fixedIp->addressBox(i),
                   blankDecimal(m_image.byte(regions::FixedIp.first + i)));
    refreshPortRows();
    refreshAutoScan();
    refreshSwitches();
}

void SettingsEditors::refreshPortRows()
{
    // Port boxes react to key releases only: nothing here raises their handling.
    for (int port = 0; port < 3; ++port) {
        for (PortSetting setting : RefreshOrder) {
            const BitRow& row = m_ports->row(setting, port);
            setBoxText(row.hexBox(), twoDigitHex(m_image.byte(row.imageByte())));
        }
        for (PortSetting setting : RefreshOrder) {
            const BitRow& row = m_ports->row(setting, port);
            setBoxText(row.decimalBox(), blankDecimal(m_image.byte(row.imageByte())));
        }
        for (int bit = 0; bit < 8; ++bit) {
            for (PortSetting setting : RefreshOrder) {
                const BitRow& row = m_ports->row(setting, port);
                row.bitButton(bit)->setText(
                    bitCaption(m_image.byte(row.imageByte()), bit, row.letters()));
            }
        }
    }
}

void SettingsEditors::refreshAutoScan()
{
    AutoScanEditors& scan = *m_autoScan;
    // Each mask box whose text changes runs its row's entry, nested, and stores the same byte.
    for (int port = 0; port < 3; ++port) {
        const BitRow& row = scan.maskRow(port);
        setBoxText(row.hexBox(), twoDigitHex(m_image.byte(row.imageByte())));
    }
    for (int port = 0; port < 3; ++port) {
        const BitRow& row = scan.maskRow(port);
        setBoxText(row.decimalBox(), blankDecimal(m_image.byte(row.imageByte())));
    }
    for (int bit = 0; bit < 8; ++bit) {
        for (int port = 0; port < 3; ++port) {
            const BitRow& row = scan.maskRow(port);
            row.bitButton(bit)->setText(
                bitCaption(m_image.byte(row.imageByte()), bit, row.letters()));
        }
    }

    // Every text comes from the image, so each range check passes and stores the same bytes.
    setBoxText(scan.filterBox(), blankDecimal(m_image.byte(regions::ScanFilter.first)));
    setBoxText(scan.rateBox(), blankDecimal(twoBytes(m_image, regions::ScanPeriod.first)));
    for (int i = 0; i < 6; ++i)
        setBoxText(scan.targetMacBox(i), twoDigitHex(m_image.byte(regions::TargetMac.first + i)));
    for (int i = 0; i < 4; ++i)
        setBoxText(scan.targetIpBox(i), blankDecimal(m_image.byte(regions::TargetIp.first + i)));
    setBoxText(scan.targetPortBox(), blankDecimal(twoBytes(m_image, regions::TargetPort.first)));
}

void SettingsEditors::refreshSwitches()
{
    // A box set to a new state runs its click handling, which writes back the bit it shows.
    m_fixedIp->enableBox()->setChecked(featureOn(m_image, option_bits::FixedIpOff));
    for (int i = 0; i < PortEditors::PowerUpBoxCount; ++i)
        m_ports->powerUpBox(i)->setChecked(featureOn(m_image, option_bits::PowerUpSettingsOff));
    m_autoScan->enableBox()->setChecked(featureOn(m_image, option_bits::AutoScanOff));
}

} // namespace quorvel
