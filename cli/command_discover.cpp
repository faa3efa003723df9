#include "cli/cli_options.h"
#include "cli/commands.h"
#include "link/link_endpoint.h"
#include "link/module_transport.h"
#include "operations/module_list_entry.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QTimer>

namespace quorvel::cli {
namespace {

QString macText(const datagrams::MacAddress& mac)
{
    QStringList parts;
    for (quint8 b : mac)
        parts << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(u':');
}

} // namespace

int runDiscover(const QStringList& args)
{
    QTextStream err(stderr);
    QTextStream out(stdout);
    CliOptions options(
        {QStringLiteral("--broadcast"), QStringLiteral("--port"), QStringLiteral("--wait")},
        {QStringLiteral("--json")});
    if (!options.parse(args) || !options.positional().isEmpty()) {
        err << "quorvelctl discover: "
            << (options.error().isEmpty() ? QStringLiteral("unexpected argument") : options.error())
            << "\nusage: quorvelctl discover [--broadcast ADDR] [--port N] [--wait MS] [--json]\n";
        return 2;
    }
    LinkEndpoint endpoint;
    if (options.isSet(QStringLiteral("--broadcast"))) {
        const QString address = options.value(QStringLiteral("--broadcast"));
        const QHostAddress host(address);
        if (host.protocol() != QAbstractSocket::IPv4Protocol) {
            err << "quorvelctl discover: --broadcast needs an IPv4 address, not \"" << address
                << "\"\n";
            return 2;
        }
        endpoint.broadcastAddress = host;
    }
    if (options.isSet(QStringLiteral("--port"))) {
        const auto port = parsePort(options.value(QStringLiteral("--port")));
        if (!port) {
            err << "quorvelctl discover: --port needs a number from 1 to 65535\n";
            return 2;
        }
        endpoint.modulePort = *port;
    }
    int waitMs = 1000;
    if (options.isSet(QStringLiteral("--wait"))) {
        const auto wait = parseInt(options.value(QStringLiteral("--wait")), 0, 600000);
        if (!wait) {
            err << "quorvelctl discover: --wait needs milliseconds from 0 to 600000\n";
            return 2;
        }
        waitMs = *wait;
    }
    const bool json = options.isSet(QStringLiteral("--json"));

    ModuleTransport transport(endpoint.modulePort);
    if (!transport.open()) {
        err << "quorvelctl discover: cannot open a UDP socket: " << transport.errorString() << "\n";
        return 1;
    }
    QJsonArray found;
    QObject::connect(
        &transport, &ModuleTransport::discoveryReplyReceived,
        [&](const datagrams::DiscoveryReply& reply, const QHostAddress& sender) {
            const QString entry = moduleListEntry(reply, sender);
            if (!json) {
                out << entry << "\n";
                out.flush();
                return;
            }
            found.append(QJsonObject{
                {QStringLiteral("address"), sender.toString()},
                {QStringLiteral("mac"), macText(reply.mac)},
                {QStringLiteral("version"),
                 QStringLiteral("%1.%2").arg(reply.versionMajor).arg(reply.versionMinor)},
                {QStringLiteral("entry"), entry}});
        });
    if (!transport.send(endpoint.broadcastAddress, endpoint.modulePort,
                        datagrams::discoveryRequest())) {
        err << "quorvelctl discover: " << transport.lastError() << "\n";
        return 1;
    }
    QTimer::singleShot(waitMs, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    if (json)
        out << QJsonDocument(found).toJson(QJsonDocument::Indented);
    return 0;
}

} // namespace quorvel::cli
