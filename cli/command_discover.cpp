/*
 * Implements discover. It checks the port, the discovery endpoint and the wait, opens a UDP
 * transport and sends discovery. Each module that answers is reported either as a line at once or
 * gathered into a JSON array that is printed once the wait is over. Exit 2 means bad options, 1
 * means the socket, the sending or the answers failed, and 0 means at least one module answered.
 */
#include "cli/commands.h"
#include "cli/discovery_listen.h"
#include "cli/module_exchange.h"
#include "link/module_transport.h"
#include "operations/module_list_entry.h"
#include "operations/settings_write.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace quorvel::cli {

void declareDiscover(CommandParser& parser)
{
    declareBroadcast(parser);
    declarePort(parser);
    declareWait(parser);
    parser.addOption({QStringLiteral("json"),
                      QStringLiteral("print the modules as JSON once the wait is over")});
}

int runDiscover(const Invocation& invocation)
{
    QTextStream& err = invocation.err;
    QTextStream& out = invocation.out;
    const QCommandLineParser& options = invocation.options();
    if (!options.positionalArguments().isEmpty())
        return invocation.usageError(QStringLiteral("unexpected argument"));
    // Each step runs only if the one before it succeeded, so a single check of waitMs covers all
    // three, and *port is valid after it.
    const auto port = modulePort(invocation);
    const auto endpoint = port ? discoveryEndpoint(invocation, *port) : std::nullopt;
    const auto waitMs = endpoint ? discoveryWaitMs(invocation) : std::nullopt;
    if (!waitMs)
        return 2;
    const bool json = options.isSet(QStringLiteral("json"));
    const auto transport = openTransport(invocation, *port);
    if (!transport)
        return 1;

    QJsonArray list;
    const Discovery discovery =
        discoverModules(*transport, *endpoint, *waitMs, [&](const FoundModule& m) {
            const QString entry = moduleListEntry(m.reply, m.address);
            if (!json) {
                out << entry << "\n";
                out.flush();
                return;
            }
            list.append(QJsonObject{
                {QStringLiteral("address"), m.address.toString()},
                {QStringLiteral("mac"), macText(m.reply.mac)},
                {QStringLiteral("version"),
                 QStringLiteral("%1.%2").arg(m.reply.versionMajor).arg(m.reply.versionMinor)},
                {QStringLiteral("entry"), entry}});
        });
    // An address that cannot be sent to (the limited broadcast without a default route, say)
    // does not stop the others; only when none took the request has discovery failed.
    if (!discovery.sent) {
        err << "quorvelctl discover: " << discovery.failures.join(QStringLiteral("\n")) << "\n";
        return 1;
    }
    // The JSON array is printed even when it is empty, before the nothing-answered message goes to
    // the error stream.
    if (json)
        out << QJsonDocument(list).toJson(QJsonDocument::Indented);
    if (discovery.found.isEmpty()) {
        err << "quorvelctl discover: " << nothingAnsweredText(discovery, *waitMs) << "\n"
            << discoveryAdvice(*port) << "\n";
        return 1;
    }
    return 0;
}

} // namespace quorvel::cli
