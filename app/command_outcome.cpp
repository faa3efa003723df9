/*
 * Shows refused or failed module commands in a warning box, and follows a command's reply to its
 * end, passing a success on or reporting the error.
 */
#include "app/command_outcome.h"

#include "link/module_reply.h"
#include "widgets/message_box.h"

namespace quorvel {

void showRefusal(QWidget* parent, const QString& why)
{
    // The same box, with no text below the reason.
    showRefusal(parent, why, {});
}

QMessageBox* showRefusal(QWidget* parent, const QString& why, const QString& about)
{
    QMessageBox* box =
        showMessage(parent, QMessageBox::Warning, QObject::tr("Module Command"), why);
    box->setInformativeText(about);
    return box;
}

void followReply(ModuleReply* reply, QWidget* parent,
                 std::function<void(const ModuleReply&)> succeeded, const QString& about)
{
    // deleteLater only queues the deletion, so the reply is still valid in the handler below,
    // which runs during the same emission.
    QObject::connect(reply, &ModuleReply::finished, reply, &QObject::deleteLater);
    // With the window gone there is nobody left to tell.
    QObject::connect(reply, &ModuleReply::finished, parent,
                     [reply, parent, about, succeeded = std::move(succeeded)] {
                         if (reply->error() != ModuleError::None)
                             showRefusal(parent, reply->errorText(), about);
                         else if (succeeded)
                             succeeded(*reply);
                     });
}

} // namespace quorvel
