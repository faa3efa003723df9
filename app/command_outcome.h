#pragma once

#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

namespace quorvel {

class ModuleReply;

// Tells the user, in a "Module Command" box, that a command was not sent, and why.
void showRefusal(QWidget* parent, const QString& why);

// Tells the user, in a "Module Command" box, that a command was not sent, and why; `about`,
// when given, says which module it was for, below.
QMessageBox* showRefusal(QWidget* parent, const QString& why, const QString& about);

// Follows a command's reply to its end: a failure is shown in a box (with `about` below its
// text), a success handed to `succeeded`. The reply is deleted afterwards.
void followReply(ModuleReply* reply, QWidget* parent,
                 std::function<void(const ModuleReply&)> succeeded = {}, const QString& about = {});

} // namespace quorvel
