/*
 * Shows the text as an information message titled "Input Error" over the box's window, or with no
 * parent when the box is null.
 */
#include "editors/input_error.h"

#include "widgets/message_box.h"

#include <QWidget>

namespace quorvel {

void showInputError(QWidget* box, const QString& text)
{
    showMessage(box ? box->window() : nullptr, QMessageBox::Information,
                QStringLiteral("Input Error"), text);
}

} // namespace quorvel
