#include "cli/commands.h"
#include "cli/job_wait.h"
#include "cli/module_exchange.h"
#include "link/module_reply.h"
#include "link/module_session.h"
#include "link/module_transport.h"

#include <QObject>
#include <QTextStream>

namespace quorvel::cli {

void declareReboot(CommandParser& parser)
{
    declareHostAndPort(parser);
}

int runReboot(const Invocation& invocation)
{
    QTextStream& err = invocation.err;
    QTextStream& out = invocation.out;
    const QStringList args = invocation.options().positionalArguments();
    if (args.size() != 1)
        return invocation.usageError(QStringLiteral("give exactly one HOST"));
    const auto target = moduleTarget(invocation, args.at(0));
    if (!target)
        return 2;
    const auto transport = openTransport(invocation, target->port);
    if (!transport)
        return 1;
    ModuleReply* reply = transport->session(target->host).reboot();
    JobWait wait([reply] { reply->abort(); });
    // A reset is not answered, so the reply may be finished already, its finished() still to
    // come: the connection ends with this wait, before finished() could reach a wait gone.
    QObject waitContext;
    QObject::connect(reply, &ModuleReply::finished, &waitContext, [&wait] { wait.finish(); });
    if (reply->isFinished())
        wait.finish();
    wait.wait();
    if (reply->error() != ModuleError::None) {
        err << "quorvelctl reboot: " << reply->errorText() << "\n";
        return 1;
    }
    // The module does not answer a reset; it is gone for a moment and comes back with its
    // new settings.
    out << target->host.toString() << ": reset sent\n";
    return 0;
}

} // namespace quorvel::cli
