// Floods a quorvel-sim process with junk datagrams from several loopback sources and prints its
// resident memory before, between and after two floods: with a bounded history the second flood
// must leave it where the first one did.
//
//   bench_sim_flood [SECONDS_PER_FLOOD [DATAGRAMS_PER_SECOND]]   (defaults 3 and 120000)
#include "support/sim_process.h"
#include "support/udp_test_client.h"

#include "link/datagrams.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTextStream>
#include <QUdpSocket>

#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int Modules = 2;
constexpr int Sources = 4; // 127.0.0.10 to 127.0.0.13
constexpr double MaxSeconds = 30;
constexpr qint64 MaxRate = 1000000;

QTextStream out(stdout);

void figure(const char* name, double value, const char* unit)
{
    out << "bench: " << name << ' ' << value << ' ' << unit << Qt::endl;
}

// A line such as "VmRSS:     20480 kB" of /proc/PID/status, in kB; -1 when it cannot be read.
qint64 statusKb(qint64 pid, const QByteArray& key)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').constFirst().toLongLong();
    return -1;
}

// Datagrams the kernel dropped because the simulator's sockets on `port` were full, from the
// last column of /proc/net/udp.
qint64 kernelDrops(quint16 port)
{
    QFile file(QStringLiteral("/proc/net/udp"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray portHex = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    qint64 drops = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 13 || !fields.at(1).endsWith(':' + portHex))
            continue;
        // The address is in host order: 127.x.x.x ends in "7F".
        if (fields.at(1).left(8).endsWith("7F"))
            drops += fields.constLast().toLongLong();
    }
    return drops;
}

// Sends junk of 1 to 1000 bytes at `rate` datagrams a second for `seconds`, spread over the
// sources and aimed at the modules and, one in eight, at the loopback broadcast address.
qint64 flood(std::vector<std::unique_ptr<QUdpSocket>>& sources, quint16 port, double seconds,
             qint64 rate, std::mt19937& random)
{
    const qint64 total = static_cast<qint64>(seconds * static_cast<double>(rate));
    std::uniform_int_distribution<int> length(1, 1000);
    std::uniform_int_distribution<int> byte(0, 255);
    QByteArray pool(1000, Qt::Uninitialized);
    for (char& c : pool)
        c = static_cast<char>(byte(random));
    // Never a real command: no datagram of the protocol starts with this byte.
    pool[0] = '~';
    const QHostAddress broadcast(QStringLiteral("127.255.255.255"));
    QList<QHostAddress> modules;
    for (int i = 0; i < Modules; ++i)
        modules << QHostAddress(QHostAddress(QStringLiteral("127.0.0.2")).toIPv4Address() +
                                static_cast<quint32>(i));

    QElapsedTimer clock;
    clock.start();
    qint64 sent = 0;
    while (sent < total && clock.elapsed() < static_cast<qint64>(seconds * 1000) + 1000) {
        const qint64 due = qMin(total, clock.nsecsElapsed() * rate / 1000000000);
        for (; sent < due; ++sent) {
            QUdpSocket& source = *sources.at(static_cast<size_t>(sent % Sources));
            const QHostAddress& to =
                sent % 8 == 7 ? broadcast : modules.at(static_cast<int>(sent % Modules));
            source.writeDatagram(QByteArray::fromRawData(pool.constData(), length(random)), to,
                                 port);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    figure("sim_flood_rate", static_cast<double>(sent) * 1000.0 / double(clock.elapsed()),
           "datagrams/s");
    return sent;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const double seconds = qBound(0.5, args.size() > 1 ? args.at(1).toDouble() : 3.0, MaxSeconds);
    const qint64 rate =
        qBound<qint64>(1000, args.size() > 2 ? args.at(2).toLongLong() : 120000, MaxRate);

    SimProcess sim(
        {"--modules", QString::number(Modules), "--first-address", "127.0.0.2", "--port", "0"});
    QString error;
    if (!sim.start(&error)) {
        out << "simulator did not start: " << error << Qt::endl;
        return 1;
    }
    const qint64 pid = sim.process().processId();

    std::vector<std::unique_ptr<QUdpSocket>> sources;
    for (int i = 0; i < Sources; ++i) {
        sources.push_back(std::make_unique<QUdpSocket>());
        const QHostAddress from(QHostAddress(QStringLiteral("127.0.0.10")).toIPv4Address() +
                                static_cast<quint32>(i));
        if (!sources.back()->bind(from, 0)) {
            out << "cannot bind a source to " << from.toString() << Qt::endl;
            return 1;
        }
    }

    // Lets the simulator drain its sockets before its memory is read.
    const auto settle = [] { QTest::qWait(1000); };
    std::mt19937 random(1);

    settle();
    const qint64 before = statusKb(pid, "VmRSS");
    figure("sim_rss_before", double(before), "kB");

    qint64 sent = flood(sources, sim.port(), seconds, rate, random);
    settle();
    const qint64 afterFirst = statusKb(pid, "VmRSS");
    figure("sim_rss_after_first_flood", double(afterFirst), "kB");

    sent += flood(sources, sim.port(), seconds, rate, random);
    settle();
    const qint64 afterSecond = statusKb(pid, "VmRSS");
    figure("sim_rss_after_second_flood", double(afterSecond), "kB");
    figure("sim_rss_growth_in_second_flood", double(afterSecond - afterFirst), "kB");
    const qint64 peak = statusKb(pid, "VmHWM");
    figure("sim_rss_peak", double(peak), "kB");
    // A memory figure that could not be read shows as -1; this says how many did not.
    int unread = 0;
    for (qint64 kb : {before, afterFirst, afterSecond, peak})
        unread += kb < 0 ? 1 : 0;
    figure("sim_rss_failed", unread, "runs");
    figure("sim_flood_sent", double(sent), "datagrams");
    figure("sim_flood_dropped_by_kernel", double(kernelDrops(sim.port())), "datagrams");

    // Still a working module after all that.
    UdpTestClient client;
    client.send(quorvel::datagrams::discoveryRequest(),
                QHostAddress(QStringLiteral("127.255.255.255")), sim.port());
    client.waitFor(Modules, 2000);
    figure("sim_modules_answering_after_flood", double(client.received().size()), "modules");
    figure("sim_clean_stop", sim.stop() ? 1 : 0, "flag");
    return 0;
}
