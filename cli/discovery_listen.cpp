/*
 * Turns --broadcast and --wait into a discovery endpoint and a wait time. It then sends the
 * discovery request to each target and collects each answering module once while it listens.
 * Callers get the endpoint and wait from these helpers first, then call discoverModules with an
 * open transport. The text helpers word the result when nothing answered.
 */
#include "cli/discovery_listen.h"

#include "cli/job_wait.h"
#include "cli/number_arguments.h"
#include "link/module_transport.h"
#include "operations/discovery_addresses.h"
#include "operations/module_host.h"
#include "util/ipv4_text.h"

#include <QSet>
#include <QTextStream>
#include <QTimer>

namespace quorvel::cli {
namespace {

// The wait in milliseconds when --wait is not given.
constexpr int DefaultWaitMs = 1000;

} // namespace

void declareBroadcast(CommandParser& parser)
{
    parser.addOption({QStringLiteral("broadcast"),
                      QStringLiteral("where discovery is sent; may be given more than once "
                                     "(default 255.255.255.255 and every network card's "
                                     "broadcast address)"),
                      QStringLiteral("ADDR")});
}

void declareWait(CommandParser& parser)
{
    parser.addOption(
        {QStringLiteral("wait"),
         QStringLiteral("how long to listen for answers (default %1)").arg(DefaultWaitMs),
         QStringLiteral("MS")});
}

std::optional<LinkEndpoint> discoveryEndpoint(const Invocation& invocation, quint16 port)
{
    LinkEndpoint endpoint;
    endpoint.modulePort = port;
    const QStringList addresses = invocation.options().values(QStringLiteral("broadcast"));
    endpoint.discoverOnEveryCard = addresses.isEmpty();
    for (int i = 0; i < addresses.size(); ++i) {
        const QString& text = addresses.at(i);
        const auto address = parseDottedQuad(text);
        if (!address) {
            const QString form = addressFormProblem(text);
            invocation.err << "quorvelctl " << invocation.command.command()
                           << ": --broadcast needs an IPv4 address, not \"" << text << "\""
                           << (text.contains(u'.') && !form.isEmpty() ? ": " + form : QString())
                           << "\n";
            return std::nullopt;
        }
        if (i == 0)
            endpoint.broadcastAddress = *address;
        else
            endpoint.moreDiscoveryAddresses << *address;
    }
    return endpoint;
}

// Returns the default when the option is absent. A value outside 0–600000 or not a number is
// reported and gives nothing.
std::optional<int> discoveryWaitMs(const Invocation& invocation)
{
    const QCommandLineParser& options = invocation.options();
    if (!options.isSet(QStringLiteral("wait")))
        return DefaultWaitMs;
    const auto wait = parseInt(options.value(QStringLiteral("wait")), 0, 600000);
    if (!wait)
        invocation.err << "quorvelctl " << invocation.command.command()
                       << ": --wait needs milliseconds from 0 to 600000\n";
    return wait;
}

// Connects before sending, so replies that arrive at once are caught. Disconnects before
// returning, because the handler refers to this function's locals.
Discovery discoverModules(ModuleTransport& transport, const LinkEndpoint& endpoint, int waitMs,
                          const std::function<void(const FoundModule&)>& answered)
{
    Discovery discovery;
    QSet<quint32> seen;
    // A module that hears the request on two cards, or by two addresses, answers each; it
    // counts once.
    const auto listening =
        QObject::connect(&transport, &ModuleTransport::discoveryReplyReceived,
                         [&](const datagrams::DiscoveryReply& reply, const QHostAddress& sender) {
                             const quint32 ip = sender.toIPv4Address();
                             // QHostAddress gives 0 for a sender that is not IPv4, and such a
                             // reply is dropped. A repeated address counts once.
                             if (ip == 0 || seen.contains(ip))
                                 return;
                             seen.insert(ip);
                             discovery.found.append({QHostAddress(ip), reply});
                             if (answered)
                                 answered(discovery.found.constLast());
                         });
    discovery.targets = discoveryTargets(endpoint);
    for (const QHostAddress& target : discovery.targets) {
        // A target that cannot be sent to adds its error and the loop goes on. sent becomes true
        // as soon as one send succeeds.
        if (transport.send(target, endpoint.modulePort, datagrams::discoveryRequest()))
            discovery.sent = true;
        else
            discovery.failures << transport.lastError();
    }
    // If every send failed, the function returns at once without waiting, and found stays empty.
    if (discovery.sent) {
        JobWait wait;
        // The timer is tied to the transport, so it is dropped if the transport goes away first.
        QTimer::singleShot(waitMs, &transport, [&wait] { wait.finish(); });
        wait.wait();
    }
    QObject::disconnect(listening);
    return discovery;
}

QString addressList(const QList<QHostAddress>& addresses)
{
    QStringList texts;
    for (const QHostAddress& a : addresses)
        texts << a.toString();
    return texts.join(QStringLiteral(", "));
}

QString nothingAnsweredText(const Discovery& discovery, int waitMs)
{
    return QStringLiteral("no module answered within %1 ms (discovery sent to %2).")
        .arg(waitMs)
        .arg(addressList(discovery.targets));
}

QString discoveryAdvice(quint16 port)
{
    // The port is the one discovery was sent to, so the firewall advice names the right UDP port.
    return QStringLiteral("Check that each module is powered and cabled to this PC's LAN, that "
                          "the network card is up and that no firewall drops the modules' "
                          "replies from UDP port %1; for a module on another subnet, give "
                          "--broadcast with that subnet's broadcast address (or the module's "
                          "own address).")
        .arg(port);
}

} // namespace quorvel::cli
