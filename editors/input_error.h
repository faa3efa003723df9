#pragma once

#include <QString>

class QWidget;

namespace quorvel {

// The "Input Error" box for a value out of range, shown over the box's window. The caller
// goes on at once; the box stays until the user presses OK.
void showInputError(QWidget* box, const QString& text);

} // namespace quorvel
