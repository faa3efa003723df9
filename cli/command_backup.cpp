#include "cli/commands.h"
#include "cli/fleet_report.h"
#include "cli/number_arguments.h"
#include "config_file/config_file_format.h"
#include "config_file/image_file.h"
#include "config_file/output_files.h"
#include "link/link_endpoint.h"
#include "link/module_transport.h"
#include "operations/fleet_run.h"
#include "operations/settings_write.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

namespace quorvel::cli {
namespace {

constexpr int DefaultWaitMs = 1000;

QString quoted(const QString& path)
{
    return u'"' + QDir::toNativeSeparators(path) + u'"';
}

// Why DIR cannot take the files, or nothing when it can.
QString folderProblem(const QString& dir)
{
    const QFileInfo info(dir);
    if (!info.exists())
        return QStringLiteral("--out-dir %1 does not exist").arg(quoted(dir));
    if (!info.isDir())
        return QStringLiteral("--out-dir %1 is not a folder").arg(quoted(dir));
    if (!info.isWritable())
        return QStringLiteral("--out-dir %1 cannot be written to").arg(quoted(dir));
    return {};
}

QString addressList(const QList<QHostAddress>& addresses)
{
    QStringList texts;
    for (const QHostAddress& a : addresses)
        texts << a.toString();
    return texts.join(QStringLiteral(", "));
}

} // namespace

void declareBackup(CommandParser& parser)
{
    const LinkEndpoint defaults;
    parser.addRequiredOption(
        {QStringLiteral("out-dir"),
         QStringLiteral("the folder that takes a MAC.cfg and a MAC.img for each "
                        "module (required; it must exist)"),
         QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("broadcast"),
                      QStringLiteral("where discovery is sent; may be given more than once "
                                     "(default %1)")
                          .arg(defaults.broadcastAddress.toString()),
                      QStringLiteral("ADDR")});
    parser.addOption({QStringLiteral("port"),
                      QStringLiteral("the modules' UDP port (default %1)").arg(defaults.modulePort),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("parallel"),
                      QStringLiteral("how many modules are read at once (1 to %1, default %2)")
                          .arg(FleetRun::MaxParallel)
                          .arg(FleetRun::DefaultParallel),
                      QStringLiteral("N")});
    parser.addOption(
        {QStringLiteral("wait"),
         QStringLiteral("how long to listen for answers (default %1)").arg(DefaultWaitMs),
         QStringLiteral("MS")});
}

int runBackup(const Invocation& invocation)
{
    QTextStream& err = invocation.err;
    QTextStream& out = invocation.out;
    const QCommandLineParser& options = invocation.options();
    if (!options.positionalArguments().isEmpty())
        return invocation.usageError(QStringLiteral("unexpected argument"));
    if (!options.isSet(QStringLiteral("out-dir")))
        return invocation.usageError(QStringLiteral("give --out-dir DIR"));
    // Everything is checked before anything is sent.
    const QString dir = options.value(QStringLiteral("out-dir"));
    if (const QString problem = folderProblem(dir); !problem.isEmpty()) {
        err << "quorvelctl backup: " << problem << ".\nNothing was sent.\n";
        return 2;
    }
    QList<QHostAddress> broadcasts;
    for (const QString& text : options.values(QStringLiteral("broadcast"))) {
        const QHostAddress address(text);
        if (address.protocol() != QAbstractSocket::IPv4Protocol) {
            err << "quorvelctl backup: --broadcast needs an IPv4 address, not \"" << text << "\"\n";
            return 2;
        }
        if (!broadcasts.contains(address))
            broadcasts << address;
    }
    if (broadcasts.isEmpty())
        broadcasts << LinkEndpoint{}.broadcastAddress;
    quint16 port = datagrams::ModulePort;
    if (options.isSet(QStringLiteral("port"))) {
        const auto p = parsePort(options.value(QStringLiteral("port")));
        if (!p) {
            err << "quorvelctl backup: --port needs a number from 1 to 65535\n";
            return 2;
        }
        port = *p;
    }
    int parallel = FleetRun::DefaultParallel;
    if (options.isSet(QStringLiteral("parallel"))) {
        const auto n =
            parseInt(options.value(QStringLiteral("parallel")), 1, FleetRun::MaxParallel);
        if (!n) {
            err << "quorvelctl backup: --parallel needs a number from 1 to "
                << FleetRun::MaxParallel << "\n";
            return 2;
        }
        parallel = *n;
    }
    int waitMs = DefaultWaitMs;
    if (options.isSet(QStringLiteral("wait"))) {
        const auto wait = parseInt(options.value(QStringLiteral("wait")), 0, 600000);
        if (!wait) {
            err << "quorvelctl backup: --wait needs milliseconds from 0 to 600000\n";
            return 2;
        }
        waitMs = *wait;
    }

    ModuleTransport transport(port, SessionOptions{});
    if (!transport.open()) {
        err << "quorvelctl backup: cannot open a UDP socket: " << transport.errorString() << "\n";
        return 1;
    }
    // Each module once, however many of the addresses it answered at.
    QList<QHostAddress> found;
    QSet<quint32> seen;
    const auto discovery =
        QObject::connect(&transport, &ModuleTransport::discoveryReplyReceived,
                         [&](const datagrams::DiscoveryReply&, const QHostAddress& sender) {
                             const quint32 ip = sender.toIPv4Address();
                             if (ip == 0 || seen.contains(ip))
                                 return;
                             seen.insert(ip);
                             found << QHostAddress(ip);
                         });
    bool incomplete = false; // a discovery that did not go out may have missed modules
    int sent = 0;
    for (const QHostAddress& to : broadcasts) {
        if (transport.send(to, port, datagrams::discoveryRequest())) {
            ++sent;
            continue;
        }
        err << "quorvelctl backup: discovery could not be sent to " << to.toString() << ": "
            << transport.lastError() << "\n";
        incomplete = true;
    }
    if (sent == 0)
        return 1;

    FleetRun run(transport);
    FleetProgress progress(run, false);
    QObject::connect(&run, &FleetRun::finished, QCoreApplication::instance(),
                     &QCoreApplication::quit, Qt::QueuedConnection);
    QTimer::singleShot(waitMs, &run, [&] {
        QObject::disconnect(discovery);
        std::sort(found.begin(), found.end(), [](const QHostAddress& a, const QHostAddress& b) {
            return a.toIPv4Address() < b.toIPv4Address();
        });
        if (found.isEmpty() || !run.startRead(found, parallel))
            QCoreApplication::quit();
    });
    QCoreApplication::exec();
    if (!found.isEmpty() && run.results().size() != found.size()) {
        err << "quorvelctl backup: the reads could not start.\nNothing was saved.\n";
        return 1;
    }
    if (found.isEmpty()) {
        err << "quorvelctl backup: no module answered within " << waitMs
            << " ms (discovery sent to " << addressList(broadcasts) << ").\nNothing was saved.\n";
        return 1;
    }

    // Modules that share a MAC (several still at the default one) would share a file name;
    // their files carry their addresses as well.
    QHash<QString, QList<QHostAddress>> byMac;
    for (const FleetModuleResult& r : run.results())
        if (r.ok)
            byMac[macText(*r.mac)] << r.address;
    for (auto it = byMac.cbegin(); it != byMac.cend(); ++it)
        if (it.value().size() > 1)
            err << "quorvelctl backup: " << addressList(it.value()) << " hold the same MAC "
                << it.key() << "; their files are named by MAC and address.\n";

    int failed = 0;
    for (const FleetModuleResult& r : run.results()) {
        const QString address = r.address.toString();
        if (!r.ok) {
            ++failed;
            err << "quorvelctl backup: " << address << ": " << r.message
                << "\nNothing was saved for " << address << ".\n";
            continue;
        }
        QString base = macFileName(*r.mac);
        if (byMac.value(macText(*r.mac)).size() > 1)
            base += u'_' + address;
        const QString cfg = QDir(dir).filePath(base + QStringLiteral(".cfg"));
        const QString img = QDir(dir).filePath(base + QStringLiteral(".img"));
        const OutputSaveResult saved =
            saveOutputFiles({{cfg, configFileBytes(*r.image)}, {img, imageFileBytes(*r.image)}});
        if (!saved.ok) {
            ++failed;
            err << "quorvelctl backup: " << address << ": cannot write " << quoted(saved.path)
                << ": " << saved.problem << ".\n";
            if (saved.written.isEmpty())
                err << "Nothing was saved for " << address << ".\n";
            else
                err << quoted(saved.written.constFirst()) << " was written before that.\n";
            continue;
        }
        out << address << "  " << macText(*r.mac) << "  " << QFileInfo(cfg).fileName() << "  "
            << QFileInfo(img).fileName() << "\n";
    }
    out << run.results().size() - failed << " of " << run.results().size() << " modules saved in "
        << QDir::toNativeSeparators(dir) << "\n";
    return failed == 0 && !incomplete ? 0 : 1;
}

} // namespace quorvel::cli
