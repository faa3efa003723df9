// Prints how long a whole settings read takes against simulated modules on loopback, clean, with
// replies lost and delayed, under the simulator's loss over twenty seeds, under a flood of junk,
// and how fast the text helpers parse register texts.
#include "link/module_session.h"
#include "link/module_transport.h"
#include "operations/read_settings.h"
#include "support/sim_fixture.h"
#include "util/number_parse.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <QUdpSocket>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

using namespace quorvel;

namespace {

struct Figures
{
    double medianMs = 0;
    double worstMs = 0;
    int failures = 0;
    int reads = 0;
};

// Sends junk to the utility's port from several loopback addresses until told to stop.
class JunkFlood
{
public:
    JunkFlood(quint16 port, int senders)
    {
        for (int i = 0; i < senders; ++i)
            m_threads.emplace_back([this, port, i] { run(port, i); });
    }
    ~JunkFlood()
    {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }
    qint64 sent() const { return m_sent; }

private:
    void run(quint16 port, int index)
    {
        QUdpSocket socket;
        if (!socket.bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(50 + index)), 0))
            return;
        const QByteArray junk(24, char(index));
        const QHostAddress to(QStringLiteral("127.0.0.1"));
        QElapsedTimer clock;
        clock.start();
        // Bounded in time whatever happens to the reads.
        while (!m_stop && clock.elapsed() < 30000)
            if (socket.writeDatagram(junk, to, port) > 0)
                ++m_sent;
    }

    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_sent{0};
    std::vector<std::thread> m_threads;
};

SessionOptions readPace(int timeoutMs, int retries)
{
    SessionOptions o;
    o.readTimeoutMs = timeoutMs;
    o.readRetries = retries;
    return o;
}

Figures timeReads(const sim::SimulatorOptions& options, const SessionOptions& sessionOptions,
                  int runs, int floodSenders = 0, qint64* junkSent = nullptr)
{
    SimFixture fixture(options);
    Figures f;
    if (!fixture.ok())
        return f;
    ModuleTransport transport(fixture.port(), sessionOptions);
    transport.open();
    ModuleSession& session = transport.session(fixture.sim().module(0).address());
    ReadSettings reader;
    std::optional<JunkFlood> flood;
    if (floodSenders > 0)
        flood.emplace(transport.localPort(), floodSenders);
    QElapsedTimer total;
    total.start();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        bool done = false;
        bool ok = false;
        auto c1 = QObject::connect(&reader, &ReadSettings::succeeded, [&] { done = ok = true; });
        auto c2 = QObject::connect(&reader, &ReadSettings::failed, [&] { done = true; });
        QElapsedTimer clock;
        clock.start();
        reader.start(session);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        QObject::disconnect(c1);
        QObject::disconnect(c2);
        if (!ok)
            ++f.failures;
    }
    if (flood && junkSent) {
        const double seconds = double(total.nsecsElapsed()) / 1e9;
        *junkSent = qint64(double(flood->sent()) / seconds);
    }
    flood.reset();
    std::sort(times.begin(), times.end());
    f.medianMs = times[times.size() / 2];
    f.worstMs = times.back();
    f.reads = fixture.module(0).counters().read;
    return f;
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<size_t>(std::ceil(fraction * double(values.size()))) - 1;
    return values[std::min(rank, values.size() - 1)];
}

// One read of a fresh module at each seed of 1..seeds, with the default session: how long the
// successful reads took (median and 90th percentile) and how many reads failed.
struct SeededFigures
{
    double medianMs = 0;
    double p90Ms = 0;
    int failed = 0;
    int seeds = 0;
};

SeededFigures timeReadsOverSeeds(double loss, int seeds)
{
    std::vector<double> times;
    SeededFigures f;
    f.seeds = seeds;
    for (int seed = 1; seed <= seeds; ++seed) {
        sim::SimulatorOptions options;
        options.loss = loss;
        options.seed = quint32(seed);
        const Figures one = timeReads(options, {}, 1);
        if (one.failures > 0 || one.reads == 0)
            ++f.failed;
        else
            times.push_back(one.medianMs);
    }
    f.medianMs = percentile(times, 0.5);
    f.p90Ms = percentile(times, 0.9);
    return f;
}

void printSeeded(QTextStream& out, const QString& name, const QString& what, const SeededFigures& f)
{
    out << "settings read, " << what << ", " << f.seeds << " seeds: median " << f.medianMs
        << " ms, p90 " << f.p90Ms << " ms, " << f.failed << " of " << f.seeds << " reads failed\n";
    out << "bench: " << name << "_median_ms " << f.medianMs << " ms\n";
    out << "bench: " << name << "_p90_ms " << f.p90Ms << " ms\n";
    out << "bench: " << name << "_failed " << f.failed << " runs\n";
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int runs = 20;

    sim::SimulatorOptions clean;
    const Figures a = timeReads(clean, {}, runs);
    out << "settings read, clean loopback:        median " << a.medianMs << " ms, worst "
        << a.worstMs << " ms, " << a.reads << " word reads for " << runs << " reads, " << a.failures
        << " failed\n";
    out << "bench: read_clean_median " << a.medianMs << " ms\n";
    out << "bench: read_clean_failed " << a.failures << " runs\n";

    sim::SimulatorOptions lossy;
    lossy.loss = 0.05;
    lossy.duplicate = 0.05;
    lossy.delayMs = 5;
    const Figures b = timeReads(lossy, readPace(50, 3), runs);
    out << "settings read, 5% loss/dup, 0-5 ms:   median " << b.medianMs << " ms, worst "
        << b.worstMs << " ms, " << b.reads << " word reads for " << runs << " reads, " << b.failures
        << " failed\n";
    out << "bench: read_lossy_median " << b.medianMs << " ms\n";
    out << "bench: read_lossy_failed " << b.failures << " runs\n";

    // Every lost command or reply costs one wait for an answer: with the default options this
    // shows how long that wait is once the session knows the module's round trip. The
    // simulator's --loss P loses one datagram of an exchange (the command or its reply) in P
    // of the exchanges, so about P/2 of the datagrams each way.
    printSeeded(out, QStringLiteral("read_loss5each"),
                QStringLiteral("--loss 0.1 (about 5 % each way)"), timeReadsOverSeeds(0.1, 20));
    printSeeded(out, QStringLiteral("read_loss10each"),
                QStringLiteral("--loss 0.2 (about 10 % each way)"), timeReadsOverSeeds(0.2, 20));

    qint64 junkPerSecond = 0;
    const Figures c = timeReads(clean, {}, 10, 3, &junkPerSecond);
    out << "settings read, junk flood:            median " << c.medianMs << " ms, worst "
        << c.worstMs << " ms, " << (10 - c.failures) << " of 10 reads succeeded under "
        << junkPerSecond << " junk datagrams/s\n";
    out << "bench: read_flood_success " << (10 - c.failures) << " of 10\n";
    out << "bench: read_flood_median " << c.medianMs << " ms\n";
    out << "bench: read_flood_failed " << c.failures << " runs\n";

    const QStringList texts = {QStringLiteral(" 63"), QStringLiteral("&HFFFF"),
                               QStringLiteral("12.5e1"), QStringLiteral("Text1")};
    QElapsedTimer clock;
    clock.start();
    double sink = 0;
    const int parses = 1000000;
    for (int i = 0; i < parses; ++i)
        sink += parseNumber(texts.at(i % texts.size()));
    out << "number parsing: " << double(clock.nsecsElapsed()) / parses << " ns per text (checksum "
        << sink << ")\n";
    return 0;
}
