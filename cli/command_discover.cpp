#include "cli/commands.h"
#include "cli/number_arguments.h"
#include "link/link_endpoint.h"
#include "link/module_transport.h"
#include "operations/discovery_addresses.h"
#include "operations/module_list_entry.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTextStream>
#include <QTimer>

namespace quorvel::cli {
namespace {

constexpr int DefaultWaitMs = 1000;

QString macText(const datagrams::MacAddress& mac)
{
    QStringList parts;
    for (quint8 b : mac)
        parts << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(u':');
}

} // namespace

void declareDiscover(CommandParser& parser)
{
    const LinkEndpoint defaults;
    parser.addOption({QStringLiteral("broadcast"),
                      QStringLiteral("where discovery is sent; may be given more than once "
                                     "(default %1 and every network card's broadcast address)")
                          .arg(defaults.broadcastAddress.toString()),
                      QStringLiteral("ADDR")});
    parser.addOption({QStringLiteral("port"),
                      QStringLiteral("the modules' UDP port (default %1)").arg(defaults.modulePort),
                      QStringLiteral("N")});
    parser.addOption(
        {QStringLiteral("wait"),
         QStringLiteral("how long to listen for answers (default %1)").arg(DefaultWaitMs),
         QStringLiteral("MS")});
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
    LinkEndpoint endpoint;
    const QStringList addresses = options.values(QStringLiteral("broadcast"));
    endpoint.discoverOnEveryCard = addresses.isEmpty();
    for (int i = 0; i < addresses.size(); ++i) {
        const QHostAddress host(addresses.at(i));
        if (host.protocol() != QAbstractSocket::IPv4Protocol) {
            err << "quorvelctl discover: --broadcast needs an IPv4 address, not \""
                << addresses.at(i) << "\"\n";
            return 2;
        }
        if (i == 0)
            endpoint.broadcastAddress = host;
        else
            endpoint.moreDiscoveryAddresses << host;
    }
    if (options.isSet(QStringLiteral("port"))) {
        const auto port = parsePort(options.value(QStringLiteral("port")));
        if (!port) {
            err << "quorvelctl discover: --port needs a number from 1 to 65535\n";
            return 2;
        }
        endpoint.modulePort = *port;
    }
    int waitMs = DefaultWaitMs;
    if (options.isSet(QStringLiteral("wait"))) {
        const auto wait = parseInt(options.value(QStringLiteral("wait")), 0, 600000);
        if (!wait) {
            err << "quorvelctl discover: --wait needs milliseconds from 0 to 600000\n";
            return 2;
        }
        waitMs = *wait;
    }
    const bool json = options.isSet(QStringLiteral("json"));

    ModuleTransport transport(endpoint.modulePort);
    if (!transport.open()) {
        err << "quorvelctl discover: cannot open a UDP socket: " << transport.errorString() << "\n";
        return 1;
    }
    QJsonArray found;
    QSet<quint32> listed;
    QObject::connect(
        &transport, &ModuleTransport::discoveryReplyReceived,
        [&](const datagrams::DiscoveryReply& reply, const QHostAddress& sender) {
            // A module that hears the request on two cards, or by two addresses, answers
            // each; it is listed once.
            if (listed.contains(sender.toIPv4Address()))
                return;
            listed.insert(sender.toIPv4Address());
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
    // An address that cannot be sent to (the limited broadcast without a default route, say)
    // does not stop the others; only when none took the request has discovery failed.
    QStringList failures;
    const QList<QHostAddress> targets = discoveryTargets(endpoint);
    for (const QHostAddress& target : targets)
        if (!transport.send(target, endpoint.modulePort, datagrams::discoveryRequest()))
            failures << transport.lastError();
    if (failures.size() == targets.size()) {
        err << "quorvelctl discover: " << failures.join(QStringLiteral("\n")) << "\n";
        return 1;
    }
    QTimer::singleShot(waitMs, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    if (json)
        out << QJsonDocument(found).toJson(QJsonDocument::Indented);
    return 0;
}

} // namespace quorvel::cli
