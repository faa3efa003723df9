#pragma once

#include <QObject>

#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace quorvel {

class ConfigImage;
class ModuleOperations;

// The "Programmable Fixed IP" page: the switch for the fixed address, its four numbers and the
// button that copies the selected module's address into them. A number reaches the image only
// when its box loses the focus to another control of the window.
class FixedIpEditors : public QObject
{
    Q_OBJECT
public:
    FixedIpEditors(ConfigImage& image, ModuleOperations& operations, QWidget* page,
                   QObject* parent = nullptr);

    // Box `index` (0 = first number) checks its number and stores it.
    void FixedIpLostFocus(int index);
    // The address commands go to, split into the four boxes; the image is left alone.
    void UseModulesCurrentAddress();

    QLineEdit* addressBox(int index) const { return m_boxes.at(static_cast<size_t>(index)); }
    QCheckBox* enableBox() const { return m_enable; }
    QPushButton* currentAddressButton() const { return m_useCurrent; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EnableFixedIpClick();

    ConfigImage& m_image;
    ModuleOperations& m_operations;
    std::array<QLineEdit*, 4> m_boxes{};
    QCheckBox* m_enable = nullptr;
    QPushButton* m_useCurrent = nullptr;
};

} // namespace quorvel
