#pragma once

#include <QGroupBox>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quorvel {

class ModuleOperations;
class ModuleReply;
class ModuleSession;

// The "Debug Data" panel, which lies below the visible client area. Its boxes show what the
// module operations are doing (the word in flight, the chosen module, the log) and its buttons
// send single commands to the chosen module, taking the word address and data from the boxes
// as typed. A command that cannot be sent, or whose reply fails, is told in a message box.
class DebugPanel : public QGroupBox
{
    Q_OBJECT
public:
    explicit DebugPanel(ModuleOperations& operations, QWidget* parent = nullptr);

    QLineEdit* addressBox() const { return m_eeAdd; }             // EEAdd
    QLineEdit* dataBox() const { return m_eeData; }               // EEData
    QLineEdit* deviceNumberBox() const { return m_deviceNumber; } // DeviceNumber
    QPlainTextEdit* logBox() const { return m_log; }              // Text1

private:
    enum class Command { Read, Write, Erase, WriteEnable, WriteDisable };

    QPushButton* addCommandButton(const char* name, const QString& caption, int y, Command command);
    QLineEdit* addRegisterBox(const char* name, const QString& text, const QRect& geometry);
    void run(Command command);
    ModuleReply* send(ModuleSession& session, Command command, quint8 address, quint16 word);
    void showRegister(QLineEdit* box, const QString& text);
    void showLog(const QString& text);

    ModuleOperations& m_operations;
    QLineEdit* m_eeAdd = nullptr;
    QLineEdit* m_eeData = nullptr;
    QLineEdit* m_deviceNumber = nullptr;
    QPlainTextEdit* m_log = nullptr;
};

} // namespace quorvel
