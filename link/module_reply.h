#pragma once

#include "link/module_error.h"
#include "link/module_request.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

class ModuleSession;

// The outcome of one request to a module. finished() comes once, always after the call that
// made the request has returned, so it can be connected to in time. The session owns the
// reply; whoever made the request may delete it once finished (deleteLater), and should.
class ModuleReply : public QObject
{
    Q_OBJECT
public:
    const ModuleRequest& request() const { return m_request; }
    bool isFinished() const { return m_finished; }
    ModuleError error() const { return m_error; }
    // For the user, when error() is not None.
    QString errorText() const { return m_errorText; }
    // The word the module answered with, for a read (also on a mismatch).
    std::optional<quint16> value() const { return m_value; }
    // How often the request's datagram went out.
    int tries() const { return m_tries; }
    // Why each try before the last was followed by another, oldest first ("no answer within
    // 10 ms"): empty when the first try was the last.
    QStringList tryReasons() const { return m_tryReasons; }

    // Gives the request up: it finishes at once with Aborted (finished() still comes, queued),
    // is not sent if it has not gone yet and is not asked again. A word write already sent
    // keeps its pause, so the module's next request still finds it listening. Does nothing
    // once finished.
    void abort();

signals:
    void finished();

private:
    friend class ModuleSession;
    ModuleReply(const ModuleRequest& request, QObject* parent);
    void finish(int tries, ModuleError error, const QString& text = {},
                std::optional<quint16> value = {}, const QStringList& tryReasons = {});
    // Finished, but finished() not yet delivered.
    bool isFinishing() const { return m_finished && !m_delivered; }
    void deliverFinished();

    ModuleRequest m_request;
    bool m_finished = false;
    bool m_delivered = false;
    QStringList m_tryReasons;
    ModuleError m_error = ModuleError::None;
    QString m_errorText;
    std::optional<quint16> m_value;
    int m_tries = 0;
};

// "1 try", "4 tries".
QString triesText(int tries);

} // namespace quorvel
