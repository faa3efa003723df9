#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <Qt>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace quorvel {

// Builders for the editor pages' controls. Rectangles are in twips, relative to the parent,
// as the page layouts are drawn; `points` is the type size that fits the drawn size.

// Type sizes shared by the pages: the drawn controls are small, so the ordinary text of the
// pages is a little below the desktop default.
namespace type_size {
inline constexpr qreal Small = 7.5;  // captions of the narrow address boxes
inline constexpr qreal Normal = 8.0; // labels, buttons, boxes and frames of the pages
inline constexpr qreal Large = 12.0; // the fixed IP page's frame and button
inline constexpr qreal Larger = 13.5;
} // namespace type_size

QFont editorFont(qreal points, bool bold = false);

QGroupBox* makeFrame(QWidget* parent, const QString& title, const QRect& twipsRect,
                     qreal points = type_size::Normal);
QLabel* makeLabel(QWidget* parent, const QString& text, const QRect& twipsRect,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter,
                  qreal points = type_size::Normal);
QLineEdit* makeBox(QWidget* parent, const QString& name, const QString& text,
                   const QRect& twipsRect, Qt::Alignment alignment,
                   qreal points = type_size::Normal);
QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption,
                        const QRect& twipsRect, qreal points = type_size::Normal);
QCheckBox* makeCheckBox(QWidget* parent, const QString& name, const QString& caption,
                        const QRect& twipsRect, qreal points = type_size::Normal);

// Sets a box's text. The same text again changes nothing: a plain QLineEdit::setText would
// still move the caret to the end and drop the selection, which the rewrites of an entry, run
// nested inside one another, must not do.
void setBoxText(QLineEdit* box, const QString& text);

// Name of element `index` of a control array, as the arrays are named: NAME_index.
QString arrayName(const QString& name, int index);

} // namespace quorvel
