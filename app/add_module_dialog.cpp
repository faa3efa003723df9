#include "app/add_module_dialog.h"

#include "util/ipv4_text.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quorvel {

AddModuleDialog::AddModuleDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AddModuleDialog"));
    setWindowTitle(tr("Add Module by Address"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("The module's IPv4 address:"), this));
    m_address = new QLineEdit(this);
    m_address->setObjectName(QStringLiteral("ModuleAddress"));
    m_address->setPlaceholderText(QStringLiteral("192.168.1.20"));
    layout->addWidget(m_address);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("AddressProblem"));
    m_problem->setWordWrap(true);
    layout->addWidget(m_problem);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &AddModuleDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &AddModuleDialog::reject);
    layout->addWidget(buttons);
}

void AddModuleDialog::accept()
{
    const QString text = m_address->text().trimmed();
    // Exactly the four numbers typed (a leading zero is no octal here, nor "127.1" a short
    // form), and one module: never a broadcast, multicast or unspecified address, which would
    // reach many or none.
    const std::optional<QHostAddress> address = parseDottedQuad(text);
    const bool good = address && *address != QHostAddress(QHostAddress::Broadcast) &&
                      *address != QHostAddress(QHostAddress::AnyIPv4) && !address->isMulticast();
    if (!good) {
        m_problem->setText(
            tr("\"%1\" is not one module's IPv4 address. Type it as four numbers from 0 to 255 "
               "with dots between them and no leading zeros, such as 192.168.1.20.")
                .arg(text));
        m_problem->show();
        // Grown to hold the whole message.
        adjustSize();
        m_address->setFocus();
        m_address->selectAll();
        return;
    }
    m_problem->clear();
    emit addressChosen(*address);
    QDialog::accept();
}

} // namespace quorvel
