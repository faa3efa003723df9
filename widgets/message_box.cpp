/*
 * Builds a self-deleting, application-modal OK box, shows it without blocking and returns it, with
 * the optional callback tied to its finished signal.
 */
#include "widgets/message_box.h"

namespace quorvel {

QMessageBox* showMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                         const QString& text, std::function<void()> closed)
{
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    // With the box as context object, the connection ends when the box is deleted.
    if (closed)
        QObject::connect(box, &QMessageBox::finished, box,
                         [closed = std::move(closed)] { closed(); });
    box->show();
    return box;
}

} // namespace quorvel
