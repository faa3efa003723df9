#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace quorvel {

class ModuleReply;

// The title of the box that tells the user about a single command that did not go through.
QString moduleCommandTitle();

// Tells the user that a command was not sent, and why.
void showRefusal(QWidget* parent, const QString& why);

// Follows a command's reply to its end: a failure is shown in a box, a success handed to
// `succeeded`. The reply is deleted afterwards.
void followReply(ModuleReply* reply, QWidget* parent,
                 std::function<void(const ModuleReply&)> succeeded = {});

} // namespace quorvel
