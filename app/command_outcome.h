#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace quorvel {

class ModuleReply;

// Tells the user, in a "Module Command" box, that a command was not sent, and why.
void showRefusal(QWidget* parent, const QString& why);

// Follows a command's reply to its end: a failure is shown in a box, a success handed to
// `succeeded`. The reply is deleted afterwards.
void followReply(ModuleReply* reply, QWidget* parent,
                 std::function<void(const ModuleReply&)> succeeded = {});

} // namespace quorvel
