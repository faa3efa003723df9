/*
 * Decides whether this process sits in a network namespace set up for tests, using two checks:
 * every interface except loopback must report the veth driver through the ethtool ioctl, and
 * /proc/net/route must hold no default route. The interface scan stops at the first interface that
 * fails, and the reason goes through fail into the optional `why` string. On systems other than
 * Linux, driverOf returns an empty name, so any interface other than loopback fails the check.
 */
#include "sim/network_namespace.h"

#include <QFile>
#include <QNetworkInterface>

#ifdef Q_OS_LINUX
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#endif

namespace quorvel::sim {
namespace {

// The kernel driver behind an interface, as `ethtool -i` names it.
QString driverOf(const QString& interfaceName)
{
#ifdef Q_OS_LINUX
    // The datagram socket is only a handle for the interface ioctl; nothing is sent on it.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return {};
    ethtool_drvinfo info{};
    info.cmd = ETHTOOL_GDRVINFO;
    ifreq request{};
    // The name is cut to IFNAMSIZ - 1 bytes, so the zeroed ifr_name keeps its terminating null.
    const QByteArray name = interfaceName.toLocal8Bit().left(IFNAMSIZ - 1);
    std::memcpy(request.ifr_name, name.constData(), size_t(name.size()));
    request.ifr_data = reinterpret_cast<char*>(&info);
    const bool ok = ::ioctl(fd, SIOCETHTOOL, &request) == 0;
    ::close(fd);
    // Any failure gives an empty name, which never equals "veth" in the caller.
    return ok ? QString::fromLatin1(info.driver) : QString();
#else
    Q_UNUSED(interfaceName);
    return {};
#endif
}

bool hasDefaultRoute()
{
    QFile routes(QStringLiteral("/proc/net/route"));
    if (!routes.open(QIODevice::ReadOnly))
        return true;   // unknown counts as the unsafe answer
    routes.readLine(); // the heading
    while (!routes.atEnd()) {
        // A default route has both its destination and its mask at 00000000 in the hex columns;
        // lines with fewer than eight fields are skipped.
        const QList<QByteArray> fields = routes.readLine().simplified().split(' ');
        // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
        if (fields.size() > 7 && fields.at(1) == "00000000" && fields.at(7) == "00000000")
            return true;
    }
    return false;
}

bool fail(QString* why, const QString& text)
{
    if (why)
        *why = text;
    return false;
}

} // namespace

bool isolatedNetworkNamespace(QString* why)
{
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        if (i.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const QString driver = driverOf(i.name());
        if (driver != u"veth")
            return fail(why, QStringLiteral("the interface %1 is not a veth pair (driver \"%2\")")
                                 .arg(i.name(), driver));
    }
    if (hasDefaultRoute())
        return fail(why, QStringLiteral("there is a default route"));
    return true;
}

} // namespace quorvel::sim
