#include "sim/simulator_options.h"

#include "sim/network_namespace.h"

#include <QDir>
#include <QFileInfo>

namespace quorvel::sim {
namespace {

constexpr quint32 LoopbackNet = 0x7F000000;
constexpr quint32 LoopbackMask = 0xFF000000;
constexpr quint32 LoopbackBroadcast = 0x7FFFFFFF;

bool isLoopbackV4(const QHostAddress& address)
{
    bool ok = false;
    // toIPv4Address reports failure for IPv6, so ::1 never counts as loopback here.
    const quint32 a = address.toIPv4Address(&ok);
    return ok && (a & LoopbackMask) == LoopbackNet;
}

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

QString absoluteClean(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The path itself or its closest ancestor that is on disk ("/" at worst).
QString closestExisting(QString path)
{
    // Walks up the path until something exists, for example /home/u/a/b with only /home/u present
    // gives /home/u; the walk stops when a path is its own parent.
    while (!QFileInfo::exists(path)) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            break;
        path = parent;
    }
    return path;
}

bool checkStateDir(const QString& dir, QString* error)
{
    const QString option = QStringLiteral("--state-dir %1").arg(dir);
    const QString path = absoluteClean(dir);
    const QString existing = closestExisting(path);
    const QFileInfo info(existing);
    // The message depends on whether the path itself is the file or an ancestor that blocks
    // creating it.
    if (!info.isDir())
        return fail(error, existing == path
                               ? QStringLiteral("%1: is a file, not a folder").arg(option)
                               : QStringLiteral("%1: cannot be made, %2 is a file, not a folder")
                                     .arg(option, existing));
    if (!info.isWritable())
        return fail(error, QStringLiteral("%1: %2 is not writable").arg(option, existing));
    return true;
}

bool checkLogFile(const QString& file, const QString& stateDir, QString* error)
{
    const QString option = QStringLiteral("--log %1").arg(file);
    const QString path = absoluteClean(file);
    const QFileInfo info(path);
    // The trailing slash is checked on the raw argument, because cleanPath removes it.
    if (file.endsWith(u'/') || info.isDir())
        return fail(error, QStringLiteral("%1: is a folder, give a file name").arg(option));
    if (info.exists() && !info.isWritable())
        return fail(error, QStringLiteral("%1: the file is not writable").arg(option));
    // An existing writable file is accepted as it is.
    if (info.exists())
        return true;
    const QString folder = info.path();
    const QString existing = closestExisting(folder);
    const QFileInfo existingInfo(existing);
    if (!existingInfo.isDir())
        return fail(error, QStringLiteral("%1: %2 is a file, not a folder").arg(option, existing));
    // The state folder is made before the log is opened, so the log may go in there.
    const QString state = stateDir.isEmpty() ? QString() : absoluteClean(stateDir);
    // Example: with state /tmp/s/x and log /tmp/s/log, the folder /tmp/s will be made for the
    // state, so it may be missing now. The added '/' keeps /tmp/s from matching /tmp/sx.
    const bool madeForState =
        !state.isEmpty() && (state == folder || state.startsWith(folder + u'/'));
    // In every other case the log's own folder must already exist.
    if (existing != folder && !madeForState)
        return fail(error, QStringLiteral("%1: the folder %2 does not exist").arg(option, folder));
    if (!existingInfo.isWritable())
        return fail(error, QStringLiteral("%1: %2 is not writable").arg(option, existing));
    return true;
}

} // namespace

QHostAddress moduleAddress(const SimulatorOptions& options, int index)
{
    return QHostAddress(options.firstAddress.toIPv4Address() + static_cast<quint32>(index));
}

namespace {

// Addresses in a test namespace: plain IPv4 unicast module addresses and a directed
// broadcast, never the limited broadcast.
bool checkNamespaceAddresses(const SimulatorOptions& options, QString* error)
{
    const auto plain = [](const QHostAddress& a) {
        return a.protocol() == QAbstractSocket::IPv4Protocol && !a.isNull() && !a.isMulticast() &&
               a != QHostAddress(QHostAddress::Broadcast) &&
               a != QHostAddress(QHostAddress::AnyIPv4);
    };
    const quint32 first = options.firstAddress.toIPv4Address();
    const quint32 last = first + static_cast<quint32>(options.modules - 1);
    if (!plain(options.firstAddress) || !plain(QHostAddress(last)) ||
        !plain(options.broadcastAddress) || last < first)
        return fail(error, QStringLiteral("the module addresses and the broadcast address must be "
                                          "IPv4 addresses of one subnet, not 255.255.255.255"));
    return true;
}

} // namespace

bool validateOptions(const SimulatorOptions& options, QString* error)
{
    // The module count is checked first, because the address ranges below depend on it.
    if (options.modules < 1 || options.modules > MaxModules)
        return fail(error, QStringLiteral("the number of modules must be 1 to %1").arg(MaxModules));
    if (!isLoopbackV4(options.firstAddress) || !isLoopbackV4(options.broadcastAddress)) {
        // Outside 127.0.0.0/8 only where nothing can leave the machine.
        QString why;
        if (!isolatedNetworkNamespace(&why))
            return fail(error,
                        QStringLiteral("the module and broadcast addresses must be loopback "
                                       "addresses (127.x.x.x); the simulator never answers on a "
                                       "LAN (other addresses are taken only in a network "
                                       "namespace of veth pairs without a default route, and "
                                       "here %1)")
                            .arg(why));
        if (!checkNamespaceAddresses(options, error))
            return false;
    } else {
        const quint32 first = options.firstAddress.toIPv4Address();
        const quint32 last = first + static_cast<quint32>(options.modules - 1);
        if (first == LoopbackNet || last >= LoopbackBroadcast)
            return fail(error,
                        QStringLiteral("the module addresses %1 to %2 leave 127.0.0.1 to "
                                       "127.255.255.254")
                            .arg(options.firstAddress.toString(), QHostAddress(last).toString()));
    }
    // Recomputed here, because both branches above need the same range.
    const quint32 first = options.firstAddress.toIPv4Address();
    const quint32 last = first + static_cast<quint32>(options.modules - 1);
    const quint32 broadcast = options.broadcastAddress.toIPv4Address();
    if (broadcast >= first && broadcast <= last)
        return fail(error, QStringLiteral("the broadcast address %1 is one of the module addresses")
                               .arg(options.broadcastAddress.toString()));
    // The comparisons are negated so that NaN fails as well.
    if (!(options.loss >= 0 && options.loss <= 1) ||
        !(options.duplicate >= 0 && options.duplicate <= 1))
        return fail(error, QStringLiteral("loss and duplicate are probabilities from 0 to 1"));
    // The write cycle shares the delay bound.
    if (options.delayMs < 0 || options.delayMs > MaxDelayMs || options.writeCycleMs < 0 ||
        options.writeCycleMs > MaxDelayMs)
        return fail(error, QStringLiteral("delays must be 0 to %1 ms").arg(MaxDelayMs));
    return true;
}

bool checkFilePaths(const SimulatorOptions& options, QString* error)
{
    // The state folder is checked first; the log check relies on it when the log goes inside that
    // folder.
    if (!options.stateDir.isEmpty() && !checkStateDir(options.stateDir, error))
        return false;
    return options.logFile.isEmpty() || checkLogFile(options.logFile, options.stateDir, error);
}

} // namespace quorvel::sim
