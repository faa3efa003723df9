#pragma once

#include <QDialog>
#include <QHostAddress>

class QLabel;
class QLineEdit;

namespace quorvel {

// Asks for one module's IPv4 address. OK with anything but a plain unicast IPv4 address keeps
// the dialog open and says what is wrong; addressChosen() comes with a good one.
class AddModuleDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AddModuleDialog(QWidget* parent = nullptr);

    QLineEdit* addressBox() const { return m_address; }
    QLabel* problemLabel() const { return m_problem; }

    void accept() override;

signals:
    void addressChosen(const QHostAddress& address);

private:
    QLineEdit* m_address = nullptr;
    QLabel* m_problem = nullptr;
};

} // namespace quorvel
