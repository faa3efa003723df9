#include "app/toolbar.h"

#include "app/toolbar_icons.h"
#include "widgets/twips.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

namespace quorvel {

namespace {

constexpr int ButtonTop = 240;
constexpr int ButtonSide = 375;

QPushButton* pictureButton(QWidget* frame, const char* name, int x, ToolIcon icon,
                           const QString& toolTip)
{
    auto* button = new QPushButton(frame);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(twipsRect(x, ButtonTop, ButtonSide, ButtonSide));
    button->setIcon(toolIcon(icon));
    button->setIconSize(QSize(twips(ButtonSide) - 7, twips(ButtonSide) - 7));
    button->setToolTip(toolTip);
    // Keep the keyboard focus in the editors when a toolbar button is clicked.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

Toolbar buildToolbar(QWidget* clientArea)
{
    Toolbar t;
    t.frame = new QGroupBox(clientArea);
    t.frame->setObjectName(QStringLiteral("Frame2"));
    t.frame->setGeometry(twipsRect(-120, 0, 9375, 735));

    QWidget* f = t.frame;
    t.openFile = pictureButton(f, "OpenFile", 240, ToolIcon::OpenFile,
                               QObject::tr("Open Configuration File"));
    t.saveFile = pictureButton(f, "SaveFile", 600, ToolIcon::SaveFile,
                               QObject::tr("Save Configuration File"));
    t.searchQuorvel = pictureButton(f, "SearchQuorvel", 1560, ToolIcon::Search,
                                    QObject::tr("Find Modules On Network"));

    t.moduleList = new QComboBox(f);
    t.moduleList->setObjectName(QStringLiteral("Combo1"));
    t.moduleList->setEditable(true);
    // Typed text is only shown; it never becomes an entry of the list.
    t.moduleList->setInsertPolicy(QComboBox::NoInsert);
    // Only an entry picked from the list chooses a module. The box would also choose the entry
    // that a typed text matches (the completer fills a typed address out to a whole entry) on
    // Return or when the focus leaves; that is cut here, the typed text stays as it is.
    QLineEdit* text = t.moduleList->lineEdit();
    QObject::disconnect(text, &QLineEdit::returnPressed, t.moduleList, nullptr);
    QObject::disconnect(text, &QLineEdit::editingFinished, t.moduleList, nullptr);
    t.moduleList->setGeometry(twipsRect(2040, ButtonTop, 2895, 315));
    t.moduleList->setEditText(QObject::tr("No Modules Found"));

    t.readEE =
        pictureButton(f, "ReadEE_0", 5160, ToolIcon::ReadModule, QObject::tr("Read Module EEPROM"));
    t.writeEE = pictureButton(f, "WriteEE_0", 5520, ToolIcon::WriteModule,
                              QObject::tr("Program Module EEPROM"));
    t.rebootQuorvel = pictureButton(f, "RebootQuorvel", 5880, ToolIcon::ResetModule,
                                    QObject::tr("Reset Module and Activate Settings"));
    t.print = pictureButton(f, "Command9", 6480, ToolIcon::Print,
                            QObject::tr("Print Module Configuration Settings"));
    t.print->hide();
    t.about = pictureButton(f, "Command4", 7080, ToolIcon::About, QObject::tr("About Quorvel"));
    t.exit = pictureButton(f, "Command5", 7440, ToolIcon::Exit, QObject::tr("Exit the Program"));
    return t;
}

} // namespace quorvel
