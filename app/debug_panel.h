#pragma once

#include "link/module_link.h"

#include <QGroupBox>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quorvel {

// The "Debug Data" panel, which lies below the visible client area. Its boxes mirror the
// link's working registers both ways and its buttons run the link's single commands; a
// command the link refuses is reported in a message box.
class DebugPanel : public QGroupBox
{
    Q_OBJECT
public:
    explicit DebugPanel(ModuleLink& link, QWidget* parent = nullptr);

    QWidget* registerBox(Register r) const;

private:
    QPushButton* addCommandButton(const char* name, const QString& caption, int y,
                                  CommandResult (ModuleLink::*command)());
    QLineEdit* addRegisterBox(Register r, const char* name, const QRect& geometry);
    void showRegister(Register r, const QString& text);
    void reportRefusal(const CommandResult& result);

    ModuleLink& m_link;
    QLineEdit* m_eeAdd = nullptr;
    QLineEdit* m_eeData = nullptr;
    QLineEdit* m_deviceNumber = nullptr;
    QPlainTextEdit* m_log = nullptr; // Text1
    bool m_showing = false;          // a register is being shown; its edit is not an edit
};

} // namespace quorvel
