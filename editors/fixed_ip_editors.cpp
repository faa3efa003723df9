#include "editors/fixed_ip_editors.h"

#include "editors/editor_widgets.h"
#include "editors/entry_rules.h"
#include "editors/input_error.h"
#include "editors/tab_page_placement.h"
#include "image/config_image.h"
#include "operations/module_operations.h"
#include "util/number_parse.h"
#include "widgets/twips.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace quorvel {
namespace {

// The filled circle standing for a dot between two numbers of the address.
class AddressDot : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(rect());
    }
};

// Focus taken away by the window losing activation, a popup or the menu bar stays, as far as
// the window is concerned, in the box: menu commands and shortcuts do not move the focus.
bool leavesTheBox(Qt::FocusReason reason)
{
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
           reason != Qt::MenuBarFocusReason;
}

const QString RangeMessage = QStringLiteral("Value must be between 0 and 255");

} // namespace

FixedIpEditors::FixedIpEditors(ConfigImage& image, ModuleOperations& operations, QWidget* page,
                               QObject* parent)
    : QObject(parent), m_image(image), m_operations(operations)
{
    const QRect frameRect(840, 780, 6255, 3615);
    auto* frame = makeFrame(page, QStringLiteral("Programmable Fixed IP Address"), frameRect,
                            type_size::Large);
    placeOnTabPage(frame, frameRect);

    m_enable = makeCheckBox(frame, QStringLiteral("ProgramEnableFixedIP"),
                            QStringLiteral("Enable Fixed IP"), QRect(1920, 480, 2535, 735),
                            type_size::Larger);
    // toggled, not clicked: a change of state by the program counts as a click too.
    connect(m_enable, &QCheckBox::toggled, this, &FixedIpEditors::EnableFixedIpClick);

    auto* address = makeFrame(frame, QStringLiteral(" Fixed IP Address "),
                              QRect(720, 1320, 5055, 1335), type_size::Large);
    for (int i = 0; i < 4; ++i) {
        QLineEdit* box =
            makeBox(address, QStringLiteral("ProgramFixedIP%1").arg(i + 1), QStringLiteral("255"),
                    QRect(480 + 1080 * i, 480, 735, 525), Qt::AlignCenter, type_size::Larger);
        box->installEventFilter(this);
        m_boxes[static_cast<size_t>(i)] = box;
        if (i < 3) {
            auto* dot = new AddressDot(address);
            dot->setGeometry(twipsRect(1320 + 1080 * i, 840, 135, 135));
        }
    }

    m_useCurrent =
        makeButton(frame, QStringLiteral("Command3"), QStringLiteral("Use Modules Current Addess"),
                   QRect(840, 2880, 4935, 375), type_size::Large);
    connect(m_useCurrent, &QPushButton::clicked, this, &FixedIpEditors::UseModulesCurrentAddress);
}

bool FixedIpEditors::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::FocusOut)
        return false;
    // A box being destroyed is no longer a QLineEdit here and is left alone.
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (!box || !leavesTheBox(static_cast<QFocusEvent*>(event)->reason()))
        return false;
    for (int i = 0; i < 4; ++i) {
        if (m_boxes[static_cast<size_t>(i)] == box)
            FixedIpLostFocus(i);
    }
    return false;
}

void FixedIpEditors::FixedIpLostFocus(int index)
{
    QLineEdit* box = addressBox(index);
    double value = parseNumber(box->text());
    switch (checkRange(value, 255)) {
    case RangeVerdict::TooLarge:
        showInputError(box, RangeMessage);
        value = 255;
        box->setText(QStringLiteral("255"));
        break;
    case RangeVerdict::TooSmall:
        showInputError(box, RangeMessage);
        value = 0;
        box->setText(QStringLiteral("0"));
        break;
    case RangeVerdict::InRange:
        break;
    }
    m_image.setByte(regions::FixedIp.first + index, static_cast<quint8>(storedValue(value, 255)));
}

void FixedIpEditors::UseModulesCurrentAddress()
{
    // A chosen module's address comes with the blank it carries in the debug panel; the blank
    // does no harm, as leaving the box ignores blanks.
    QString address = m_operations.commandTarget().toString();
    if (m_operations.chosenSession())
        address += u' ';
    const std::array<QString, 4> parts = dottedParts(address);
    for (size_t i = 0; i < parts.size(); ++i)
        m_boxes[i]->setText(parts[i]);
}

void FixedIpEditors::EnableFixedIpClick()
{
    const int flags = m_image.byte(regions::OptionFlags.first);
    m_image.setByte(regions::OptionFlags.first,
                    static_cast<quint8>(m_enable->isChecked() ? flags & ~option_bits::FixedIpOff
                                                              : flags | option_bits::FixedIpOff));
}

} // namespace quorvel
