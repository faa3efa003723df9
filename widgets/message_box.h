#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

namespace quorvel {

// Shows a modal message box with an OK button without running a nested event loop: the call
// returns at once and `closed`, if given, runs when the user has closed the box. The box is
// application-modal, so nothing else in the window can be used meanwhile; it deletes itself.
QMessageBox* showMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                         const QString& text, std::function<void()> closed = {});

} // namespace quorvel
