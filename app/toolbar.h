#pragma once

class QComboBox;
class QGroupBox;
class QPushButton;
class QWidget;

namespace quorvel {

// The toolbar row at the top of the client area: picture buttons and the module list.
struct Toolbar
{
    QGroupBox* frame = nullptr; // Frame2
    QPushButton* openFile = nullptr;
    QPushButton* saveFile = nullptr;
    QPushButton* searchQuorvel = nullptr;
    QComboBox* moduleList = nullptr; // Combo1
    QPushButton* readEE = nullptr;   // ReadEE_0
    QPushButton* writeEE = nullptr;  // WriteEE_0
    QPushButton* rebootQuorvel = nullptr;
    QPushButton* print = nullptr; // Command9, hidden
    QPushButton* about = nullptr; // Command4
    QPushButton* exit = nullptr;  // Command5
};

Toolbar buildToolbar(QWidget* clientArea);

} // namespace quorvel
