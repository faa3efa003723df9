#include "link/module_reply.h"

#include "link/module_session.h"

namespace quorvel {

ModuleReply::ModuleReply(const ModuleRequest& request, QObject* parent)
    : QObject(parent), m_request(request)
{}

void ModuleReply::finish(int tries, ModuleError error, const QString& text,
                         std::optional<quint16> value, const QStringList& tryReasons)
{
    if (m_finished)
        return;
    m_finished = true;
    m_tries = tries;
    m_error = error;
    m_errorText = text;
    m_value = value;
    m_tryReasons = tryReasons;
    // Queued, so that a reply finished inside the call that made it still reaches whoever
    // connects right after the call, and no caller is re-entered from the session's work.
    QMetaObject::invokeMethod(this, &ModuleReply::deliverFinished, Qt::QueuedConnection);
}

void ModuleReply::deliverFinished()
{
    m_delivered = true;
    emit finished();
}

void ModuleReply::abort()
{
    if (m_finished)
        return;
    if (auto* session = qobject_cast<ModuleSession*>(parent()))
        session->abandon(this);
    else
        finish(m_tries, ModuleError::Aborted, tr("Stopped before the module answered."));
}

QString triesText(int tries)
{
    return tries == 1 ? QObject::tr("1 try") : QObject::tr("%1 tries").arg(tries);
}

} // namespace quorvel
