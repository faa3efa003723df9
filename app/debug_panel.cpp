#include "app/debug_panel.h"

#include "app/message_box.h"
#include "app/twips.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace quorvel {

DebugPanel::DebugPanel(ModuleLink& link, QWidget* parent)
    : QGroupBox(tr("Debug Data"), parent), m_link(link)
{
    setObjectName(QStringLiteral("Frame6"));

    addCommandButton("ReadEEByte", tr("READ EE"), 240, &ModuleLink::readEEByte);
    addCommandButton("WriteEEByte", tr("WRITE EE"), 480, &ModuleLink::writeEEByte);
    addCommandButton("EraseEEByte", tr("ERASE EE"), 720, &ModuleLink::eraseEEByte);
    addCommandButton("EEWE", tr("WE EE"), 960, &ModuleLink::eeWE);
    addCommandButton("EEWD", tr("WD EE"), 1200, &ModuleLink::eeWD);

    auto* addressLabel = new QLabel(tr("EE ADDRESS"), this);
    addressLabel->setGeometry(twipsRect(1320, 300, 1695, 255));
    m_eeAdd = addRegisterBox(Register::EEAdd, "EEAdd", twipsRect(3120, 240, 855, 375));
    auto* dataLabel = new QLabel(tr("EE DATA"), this);
    dataLabel->setGeometry(twipsRect(1320, 780, 1695, 255));
    m_eeData = addRegisterBox(Register::EEData, "EEData", twipsRect(3120, 720, 855, 375));
    m_deviceNumber =
        addRegisterBox(Register::DeviceNumber, "DeviceNumber", twipsRect(2400, 1200, 1695, 285));

    m_log = new QPlainTextEdit(m_link.text(Register::Text1), this);
    m_log->setObjectName(QStringLiteral("Text1"));
    m_log->setGeometry(twipsRect(4800, 240, 2655, 1215));
    connect(m_log, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_showing)
            m_link.setText(Register::Text1, m_log->toPlainText());
    });

    connect(&m_link, &ModuleLink::registerChanged, this, &DebugPanel::showRegister);
}

QWidget* DebugPanel::registerBox(Register r) const
{
    switch (r) {
    case Register::EEAdd:
        return m_eeAdd;
    case Register::EEData:
        return m_eeData;
    case Register::DeviceNumber:
        return m_deviceNumber;
    case Register::Text1:
        return m_log;
    }
    return nullptr;
}

QPushButton* DebugPanel::addCommandButton(const char* name, const QString& caption, int y,
                                          CommandResult (ModuleLink::*command)())
{
    auto* button = new QPushButton(caption, this);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(twipsRect(120, y, 975, 255));
    connect(button, &QPushButton::clicked, this,
            [this, command] { reportRefusal((m_link.*command)()); });
    return button;
}

QLineEdit* DebugPanel::addRegisterBox(Register r, const char* name, const QRect& geometry)
{
    auto* box = new QLineEdit(m_link.text(r), this);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(geometry);
    connect(box, &QLineEdit::textChanged, this, [this, r](const QString& text) {
        if (!m_showing)
            m_link.setText(r, text);
    });
    return box;
}

void DebugPanel::showRegister(Register r, const QString& text)
{
    m_showing = true;
    if (r == Register::Text1) {
        if (m_log->toPlainText() != text)
            m_log->setPlainText(text);
    } else {
        auto* box = static_cast<QLineEdit*>(registerBox(r));
        if (box->text() != text)
            box->setText(text);
    }
    m_showing = false;
}

void DebugPanel::reportRefusal(const CommandResult& result)
{
    if (!result.sent)
        showMessage(window(), QMessageBox::Warning, tr("Module Command"), result.error);
}

} // namespace quorvel
