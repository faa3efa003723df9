#include "cli/input_checks.h"

#include "link/module_error.h"

#include <QJsonDocument>

namespace quorvel::cli {

InputChecks::InputChecks(const Invocation& invocation, bool json)
    : m_invocation(invocation), m_json(json),
      m_stream(&m_said), m_checking{invocation.command, invocation.out, m_stream}
{}

void InputChecks::passed()
{
    m_stream.flush();
    m_invocation.err << m_said;
    m_said.clear();
}

int InputChecks::refused(const QJsonObject& extra)
{
    m_stream.flush();
    m_invocation.err << m_said;
    if (m_json) {
        // The message as the error stream tells it, without the program's name before each line.
        QString message = m_said.trimmed();
        message.remove(QStringLiteral("quorvelctl %1: ").arg(m_invocation.command.command()));
        QJsonObject document = extra;
        document.insert(QStringLiteral("ok"), false);
        // Input refused before anything was sent: the command line's own stable name, beside
        // those of the link's errors.
        document.insert(QStringLiteral("error"), QStringLiteral("refused"));
        document.insert(QStringLiteral("message"), message);
        m_invocation.out << QJsonDocument(document).toJson(QJsonDocument::Indented);
    }
    m_said.clear();
    return 2;
}

int InputChecks::usageError(const QString& problem, const QJsonObject& extra)
{
    m_checking.usageError(problem);
    return refused(extra);
}

} // namespace quorvel::cli
