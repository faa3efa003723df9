#include "sim/simulator_options.h"

namespace quorvel::sim {
namespace {

constexpr quint32 LoopbackNet = 0x7F000000;
constexpr quint32 LoopbackMask = 0xFF000000;
constexpr quint32 LoopbackBroadcast = 0x7FFFFFFF;

bool isLoopbackV4(const QHostAddress& address)
{
    bool ok = false;
    const quint32 a = address.toIPv4Address(&ok);
    return ok && (a & LoopbackMask) == LoopbackNet;
}

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

QHostAddress moduleAddress(const SimulatorOptions& options, int index)
{
    return QHostAddress(options.firstAddress.toIPv4Address() + static_cast<quint32>(index));
}

bool validateOptions(const SimulatorOptions& options, QString* error)
{
    if (options.modules < 1 || options.modules > MaxModules)
        return fail(error, QStringLiteral("the number of modules must be 1 to %1").arg(MaxModules));
    if (!isLoopbackV4(options.firstAddress))
        return fail(error, QStringLiteral("the first address must be a loopback address "
                                          "(127.x.x.x); the simulator never answers on a LAN"));
    const quint32 first = options.firstAddress.toIPv4Address();
    const quint32 last = first + static_cast<quint32>(options.modules - 1);
    if (first == LoopbackNet || last >= LoopbackBroadcast)
        return fail(error,
                    QStringLiteral("the module addresses %1 to %2 leave 127.0.0.1 to "
                                   "127.255.255.254")
                        .arg(options.firstAddress.toString(), QHostAddress(last).toString()));
    if (!isLoopbackV4(options.broadcastAddress))
        return fail(error, QStringLiteral("the broadcast address must be a loopback address "
                                          "(127.x.x.x)"));
    const quint32 broadcast = options.broadcastAddress.toIPv4Address();
    if (broadcast >= first && broadcast <= last)
        return fail(error, QStringLiteral("the broadcast address %1 is one of the module addresses")
                               .arg(options.broadcastAddress.toString()));
    if (!(options.loss >= 0 && options.loss <= 1) ||
        !(options.duplicate >= 0 && options.duplicate <= 1))
        return fail(error, QStringLiteral("loss and duplicate are probabilities from 0 to 1"));
    if (options.delayMs < 0 || options.delayMs > MaxDelayMs || options.writeCycleMs < 0 ||
        options.writeCycleMs > MaxDelayMs)
        return fail(error, QStringLiteral("delays must be 0 to %1 ms").arg(MaxDelayMs));
    return true;
}

} // namespace quorvel::sim
