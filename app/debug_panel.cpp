#include "app/debug_panel.h"

#include "app/command_fields.h"
#include "app/command_outcome.h"
#include "link/module_reply.h"
#include "link/module_session.h"
#include "operations/module_operations.h"
#include "util/text_forms.h"
#include "widgets/twips.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace quorvel {

DebugPanel::DebugPanel(ModuleOperations& operations, QWidget* parent)
    : QGroupBox(tr("Debug Data"), parent), m_operations(operations)
{
    setObjectName(QStringLiteral("Frame6"));

    addCommandButton("ReadEEByte", tr("READ EE"), 240, Command::Read);
    addCommandButton("WriteEEByte", tr("WRITE EE"), 480, Command::Write);
    addCommandButton("EraseEEByte", tr("ERASE EE"), 720, Command::Erase);
    addCommandButton("EEWE", tr("WE EE"), 960, Command::WriteEnable);
    addCommandButton("EEWD", tr("WD EE"), 1200, Command::WriteDisable);

    // The start texts are part of the behaviour: "Text1" reads as word 0 and data 0.
    const QString startText = QStringLiteral("Text1");
    auto* addressLabel = new QLabel(tr("EE ADDRESS"), this);
    addressLabel->setGeometry(twipsRect(1320, 300, 1695, 255));
    m_eeAdd = addRegisterBox("EEAdd", startText, twipsRect(3120, 240, 855, 375));
    auto* dataLabel = new QLabel(tr("EE DATA"), this);
    dataLabel->setGeometry(twipsRect(1320, 780, 1695, 255));
    m_eeData = addRegisterBox("EEData", startText, twipsRect(3120, 720, 855, 375));
    m_deviceNumber =
        addRegisterBox("DeviceNumber", QStringLiteral("Text2"), twipsRect(2400, 1200, 1695, 285));

    m_log = new QPlainTextEdit(startText, this);
    m_log->setObjectName(QStringLiteral("Text1"));
    m_log->setGeometry(twipsRect(4800, 240, 2655, 1215));

    // The opening read of a settings read shows its address plainly, the word reads with a
    // leading blank, as every value received does.
    connect(&m_operations, &ModuleOperations::wordAsked, this, [this](quint8 word, bool opening) {
        showRegister(m_eeAdd, opening ? plainDecimal(word) : blankDecimal(word));
    });
    connect(&m_operations, &ModuleOperations::wordAnswered, this,
            [this](quint8, quint16 value) { showRegister(m_eeData, blankDecimal(value)); });
    // A write shows the word in flight and the value sent for it, which is also the value
    // expected back, in plain decimal; a verified word moves the address on to the next.
    connect(&m_operations, &ModuleOperations::writeWordStarted, this,
            [this](int word, quint16 value) {
                showRegister(m_eeAdd, plainDecimal(word));
                showRegister(m_eeData, plainDecimal(value));
            });
    connect(&m_operations, &ModuleOperations::writeWordVerified, this,
            [this](ModuleOperations::WriteKind, int word) {
                showRegister(m_eeAdd, plainDecimal(word + 1));
            });
    connect(&m_operations, &ModuleOperations::moduleChosen, this,
            [this](const QHostAddress& address) {
                showRegister(m_deviceNumber, address.toString() + u' ');
            });
    connect(&m_operations, &ModuleOperations::targetMeRequested, this,
            [this] { showLog(QString()); });
    connect(&m_operations, &ModuleOperations::blankReceived, this,
            [this] { showLog(QStringLiteral("*** SPACE ***")); });
}

QPushButton* DebugPanel::addCommandButton(const char* name, const QString& caption, int y,
                                          Command command)
{
    auto* button = new QPushButton(caption, this);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(twipsRect(120, y, 975, 255));
    connect(button, &QPushButton::clicked, this, [this, command] { run(command); });
    return button;
}

QLineEdit* DebugPanel::addRegisterBox(const char* name, const QString& text, const QRect& geometry)
{
    auto* box = new QLineEdit(text, this);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(geometry);
    return box;
}

void DebugPanel::run(Command command)
{
    CommandFields fields;
    fields.ok = true;
    if (command == Command::Write)
        fields = commandFields(m_eeAdd->text(), m_eeData->text());
    else if (command == Command::Read || command == Command::Erase)
        fields = addressField(m_eeAdd->text());
    if (!fields.ok) {
        showRefusal(window(), fields.error);
        return;
    }
    // Until a module is chosen (again) there is no module to send to; the discovery address
    // would take writes, erases and resets to every module. Nor does a command go between the
    // datagrams of another operation.
    QString refusal;
    ModuleReply* reply = m_operations.startCommand(
        ModuleOperations::Operation::ModuleCommand,
        [this, command, fields](ModuleSession& session) {
            return send(session, command, fields.address, fields.data());
        },
        &refusal);
    if (!reply) {
        showRefusal(window(), refusal);
        return;
    }
    followReply(reply, window(), [this](const ModuleReply& r) {
        if (r.value())
            showRegister(m_eeData, blankDecimal(*r.value()));
    });
}

ModuleReply* DebugPanel::send(ModuleSession& session, Command command, quint8 address, quint16 word)
{
    switch (command) {
    case Command::Read:
        return session.readWord(address);
    case Command::Write:
        return session.writeWord(address, word);
    case Command::Erase:
        return session.eraseWord(address);
    case Command::WriteEnable:
        return session.writeEnable();
    case Command::WriteDisable:
        break;
    }
    return session.writeDisable();
}

void DebugPanel::showRegister(QLineEdit* box, const QString& text)
{
    if (box->text() != text)
        box->setText(text);
}

void DebugPanel::showLog(const QString& text)
{
    if (m_log->toPlainText() != text)
        m_log->setPlainText(text);
}

} // namespace quorvel
