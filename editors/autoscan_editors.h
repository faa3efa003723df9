#pragma once

#include "editors/bit_row.h"

#include <QObject>
#include <QString>

#include <array>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace quorvel {

class ConfigImage;
class ModuleOperations;

// The "Autoscan Setup" page: the three scan-mask rows, the scan period and filter count, the
// target's IP address, MAC address and port, the AutoScan switch and "Target Me". Every box
// takes its text into the image on each change of the text, whoever makes it.
class AutoScanEditors : public QObject
{
    Q_OBJECT
public:
    AutoScanEditors(ConfigImage& image, ModuleOperations& operations, QWidget* page,
                    QObject* parent = nullptr);
    ~AutoScanEditors() override;

    // Sends the request that makes the selected module its own AutoScan target. A refused
    // send is ignored, as the module's answer is the only outcome that counts.
    void AutoScanTargetMe();

    BitRow& maskRow(int port) const { return *m_maskRows.at(static_cast<size_t>(port)); }
    QLineEdit* filterBox() const { return m_filter.box; }
    QLineEdit* rateBox() const { return m_rate.box; }
    QLineEdit* targetPortBox() const { return m_targetPort.box; }
    QLineEdit* targetIpBox(int index) const
    {
        return m_targetIp.at(static_cast<size_t>(index)).box;
    }
    QLineEdit* targetMacBox(int index) const
    {
        return m_targetMac.at(static_cast<size_t>(index)).box;
    }
    QCheckBox* enableBox() const { return m_enable; }
    QPushButton* targetMeButton() const { return m_targetMe; }

private:
    // A box holding one number stored in one byte, or in two bytes low byte first.
    struct ValueBox
    {
        QLineEdit* box = nullptr;
        bool hex = false;
        int largest = 255;
        int lowByte = 0;
        int highByte = -1; // none
    };

    void addValueBox(ValueBox& slot, QWidget* frame, const QString& name, const QString& text,
                     const QRect& twipsRect, bool hex, int largest, int lowByte, int highByte = -1,
                     Qt::Alignment alignment = Qt::AlignCenter, qreal points = type_size::Normal);
    void valueChanged(const ValueBox& slot);
    void AutoScanEnableClick();

    ConfigImage& m_image;
    ModuleOperations& m_operations;
    std::array<std::unique_ptr<BitRow>, 3> m_maskRows;
    ValueBox m_filter;
    ValueBox m_rate;
    ValueBox m_targetPort;
    std::array<ValueBox, 4> m_targetIp;
    std::array<ValueBox, 6> m_targetMac;
    QCheckBox* m_enable = nullptr;
    QPushButton* m_targetMe = nullptr;
};

} // namespace quorvel
