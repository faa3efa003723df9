/*
 * Creates each editor control as a child of its parent, with its object name and type size, and
 * places it from a twips rectangle that the pixels helper turns into the widget's geometry.
 * setBoxText keeps a box from being rewritten with the text it already holds, and arrayName forms
 * the names of control arrays.
 */
#include "editors/editor_widgets.h"

#include "widgets/twips.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quorvel {
namespace {

// Passes the rectangle's four parts to twipsRect, so every builder below places its control the
// same way.
QRect pixels(const QRect& r)
{
    return twipsRect(r.x(), r.y(), r.width(), r.height());
}

} // namespace

// Starts from a default-constructed font and sets only its size and weight, so the family stays
// the application's default.
QFont editorFont(qreal points, bool bold)
{
    QFont font;
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QGroupBox* makeFrame(QWidget* parent, const QString& title, const QRect& twipsRect, qreal points)
{
    auto* frame = new QGroupBox(title, parent);
    frame->setFont(editorFont(points));
    frame->setGeometry(pixels(twipsRect));
    return frame;
}

QLabel* makeLabel(QWidget* parent, const QString& text, const QRect& twipsRect,
                  Qt::Alignment alignment, qreal points)
{
    auto* label = new QLabel(text, parent);
    label->setFont(editorFont(points));
    label->setAlignment(alignment);
    label->setGeometry(pixels(twipsRect));
    return label;
}

QLineEdit* makeBox(QWidget* parent, const QString& name, const QString& text,
                   const QRect& twipsRect, Qt::Alignment alignment, qreal points)
{
    auto* box = new QLineEdit(text, parent);
    box->setObjectName(name);
    box->setFont(editorFont(points));
    // Vertical centring is always added, so callers pass only the horizontal alignment, such as
    // Qt::AlignCenter for the address boxes.
    box->setAlignment(alignment | Qt::AlignVCenter);
    // The drawn boxes are narrow; the text gets all of the room inside the frame.
    box->setTextMargins(0, 0, 0, 0);
    box->setGeometry(pixels(twipsRect));
    return box;
}

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption,
                        const QRect& twipsRect, qreal points)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setFont(editorFont(points));
    button->setGeometry(pixels(twipsRect));
    return button;
}

QCheckBox* makeCheckBox(QWidget* parent, const QString& name, const QString& caption,
                        const QRect& twipsRect, qreal points)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    box->setFont(editorFont(points));
    box->setGeometry(pixels(twipsRect));
    return box;
}

void setBoxText(QLineEdit* box, const QString& text)
{
    // Comparing first is what keeps the caret and the selection: only a different text reaches
    // setText.
    if (box->text() != text)
        box->setText(text);
}

QString arrayName(const QString& name, int index)
{
    // For example, "Check2" and 3 give "Check2_3".
    return name + u'_' + QString::number(index);
}

} // namespace quorvel
