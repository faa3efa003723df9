// Figures of the whole utility on loopback: a settings read against the round trip it is
// made of, a full settings write against the module's pacing, how long the window's event loop
// is ever held during a write and a read, how long discovery takes to list 64 modules, and the
// utility's start-up time and memory. Every figure is printed as "bench: NAME VALUE UNIT";
// nothing here asserts.
#include "app/main_window.h"
#include "link/datagrams.h"
#include "link/module_reply.h"
#include "link/module_session.h"
#include "link/module_transport.h"
#include "operations/mac_programming.h"
#include "operations/read_settings.h"
#include "operations/write_words.h"
#include "support/sim_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <vector>

using namespace quorvel;

namespace {

QTextStream out(stdout);

void figure(const char* name, double value, const char* unit)
{
    out << "bench: " << name << ' ' << value << ' ' << unit << Qt::endl;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename Done> void waitFor(Done done, int timeoutMs = 120000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// The longest gap between two ticks of a 5 ms timer while `work` runs to its end.
struct StallMeter
{
    QElapsedTimer clock;
    QTimer tick;
    qint64 last = 0;
    qint64 longest = 0;
    StallMeter()
    {
        QObject::connect(&tick, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        tick.setTimerType(Qt::PreciseTimer);
        clock.start();
        tick.start(5);
    }
};

void readAndRoundTrip()
{
    SimFixture fixture;
    ModuleTransport transport(fixture.port(), SessionOptions{});
    transport.open();
    ModuleSession& session = transport.session(fixture.hostAddress(0));
    // One ReadWordCommand and its reply, many times.
    std::vector<double> trips;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer clock;
        clock.start();
        ModuleReply* reply = session.readWord(quint8(i % 64));
        bool done = false;
        QObject::connect(reply, &ModuleReply::finished, [&] { done = true; });
        waitFor([&] { return done; });
        trips.push_back(double(clock.nsecsElapsed()) / 1e6);
        reply->deleteLater();
    }
    std::vector<double> reads;
    ReadSettings reader;
    for (int i = 0; i < 20; ++i) {
        bool done = false;
        auto c = QObject::connect(&reader, &ReadSettings::succeeded, [&] { done = true; });
        QElapsedTimer clock;
        clock.start();
        reader.start(session);
        waitFor([&] { return done; });
        reads.push_back(double(clock.nsecsElapsed()) / 1e6);
        QObject::disconnect(c);
    }
    const double trip = median(trips);
    figure("read_ms", median(reads), "ms");
    figure("read_rtt_ms", trip, "ms");
    figure("read_rtt_ratio", median(reads) / (65 * trip), "x");
}

void writeAgainstThePacing()
{
    SimFixture fixture; // the module's 50 ms write cycle; the session's 100 ms pause
    ModuleTransport transport(fixture.port(), SessionOptions{});
    transport.open();
    ModuleSession& session = transport.session(fixture.hostAddress(0));
    WriteWords chain;
    bool done = false;
    QObject::connect(&chain, &WriteWords::wordsDone, &chain, &WriteWords::sendWriteDisable,
                     Qt::QueuedConnection);
    QObject::connect(&chain, &WriteWords::finished, [&] { done = true; });
    QElapsedTimer clock;
    clock.start();
    chain.start(session, settingsWords(), [](int n) { return quint16(0x4400 + n); });
    waitFor([&] { return done; });
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    figure("write_s", seconds, "s");
    figure("write_floor_ratio", seconds / 5.8, "x");
}

void windowStalls()
{
    SimFixture fixture;
    MainFormOptions options;
    options.endpoint = {QHostAddress(QStringLiteral("127.255.255.255")), fixture.port()};
    MainForm form(options);
    form.start();
    waitFor([&] { return form.operations().chosenSession() && !form.operations().isBusy(); });
    double worst = 0;
    {
        StallMeter meter;
        form.readSettings();
        waitFor([&] { return !form.operations().isBusy(); });
        worst = std::max(worst, double(meter.longest));
    }
    {
        StallMeter meter;
        bool wordsDone = false;
        QObject::connect(&form.operations(), &ModuleOperations::writeWordsDone,
                         [&] { wordsDone = true; });
        form.writeSettings();
        waitFor([&] { return wordsDone; });
        worst = std::max(worst, double(meter.longest));
    }
    figure("ui_stall_max_ms", worst, "ms");
}

void discoverMany()
{
    sim::SimulatorOptions options;
    options.modules = 64;
    SimFixture fixture(options);
    ModuleTransport transport(fixture.port(), SessionOptions{});
    transport.open();
    QSet<quint32> found;
    QObject::connect(&transport, &ModuleTransport::discoveryReplyReceived,
                     [&](const datagrams::DiscoveryReply&, const QHostAddress& sender) {
                         found.insert(sender.toIPv4Address());
                     });
    QElapsedTimer clock;
    clock.start();
    transport.send(QHostAddress(QStringLiteral("127.255.255.255")), fixture.port(),
                   datagrams::discoveryRequest());
    waitFor([&] { return found.size() >= 64; }, 10000);
    figure("discover_64_ms", double(clock.nsecsElapsed()) / 1e6, "ms");
}

// The utility as a process, offscreen: the time to its window, and its peak memory once it has
// read a simulated module.
void startupAndMemory()
{
    QProcess sim;
    sim.start(QStringLiteral(QUORVEL_SIM_EXE), {QStringLiteral("--port"), QStringLiteral("0")});
    sim.waitForReadyRead(10000);
    const QByteArray listening = sim.readLine().trimmed();
    const QString port = QString::fromLatin1(listening.mid(listening.lastIndexOf(' ') + 1));
    std::vector<double> startups;
    double peakMb = 0;
    for (int i = 0; i < 5; ++i) {
        QProcess utility;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quorvel.app.debug=true"));
        utility.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        utility.start(QStringLiteral(QUORVEL_UTILITY_EXE),
                      {QStringLiteral("--broadcast"), QStringLiteral("127.255.255.255"),
                       QStringLiteral("--port"), port});
        QByteArray err;
        while (!err.contains("window shown") && clock.elapsed() < 20000 &&
               utility.waitForReadyRead(100))
            err += utility.readAllStandardError();
        startups.push_back(double(clock.nsecsElapsed()) / 1e6);
        // The start-up read and its port query take well under a second on loopback.
        QThread::msleep(1500);
        QFile status(QStringLiteral("/proc/%1/status").arg(utility.processId()));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("VmHWM:"))
                    peakMb = std::max(peakMb, line.mid(6).trimmed().split(' ').value(0).toDouble() /
                                                  1024.0);
        utility.terminate();
        utility.waitForFinished(5000);
    }
    sim.terminate();
    sim.waitForFinished(5000);
    figure("startup_ms", median(startups), "ms");
    figure("rss_mb", peakMb, "MB");
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    readAndRoundTrip();
    writeAgainstThePacing();
    windowStalls();
    discoverMany();
    startupAndMemory();
    return 0;
}
