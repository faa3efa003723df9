// Figures of the whole utility on loopback: a settings read against the round trip it is
// made of, a full settings write against the module's pacing, how long the window's event loop
// is ever held during a write and a read, how long discovery takes to list 64 modules, and the
// utility's start-up time and memory. Every figure is printed as "bench: NAME VALUE UNIT";
// a figure some of whose runs failed has a NAME_failed line beside it, so it is never taken
// for a good one. Nothing here asserts.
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

// Runs the event loop until `done`, sleeping while nothing happens (a time limit given to
// processEvents would make it spin instead, and the spinning would be measured as the
// window's). False when the time ran out first.
template <typename Done> bool waitFor(Done done, int timeoutMs = 120000)
{
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(timeoutMs);
    while (!done() && deadline.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

void failures(const char* name, int count)
{
    out << "bench: " << name << "_failed " << count << " runs" << Qt::endl;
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
    int tripsFailed = 0;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer clock;
        clock.start();
        ModuleReply* reply = session.readWord(quint8(i % 64));
        bool done = false;
        QObject::connect(reply, &ModuleReply::finished, [&] { done = true; });
        if (waitFor([&] { return done; }) && reply->error() == ModuleError::None)
            trips.push_back(double(clock.nsecsElapsed()) / 1e6);
        else
            ++tripsFailed;
        reply->deleteLater();
    }
    std::vector<double> reads;
    int readsFailed = 0;
    ReadSettings reader;
    for (int i = 0; i < 20; ++i) {
        bool done = false;
        bool ok = false;
        auto c1 = QObject::connect(&reader, &ReadSettings::succeeded, [&] { done = ok = true; });
        auto c2 = QObject::connect(&reader, &ReadSettings::failed, [&] { done = true; });
        QElapsedTimer clock;
        clock.start();
        reader.start(session);
        if (waitFor([&] { return done; }) && ok)
            reads.push_back(double(clock.nsecsElapsed()) / 1e6);
        else
            ++readsFailed;
        QObject::disconnect(c1);
        QObject::disconnect(c2);
    }
    const double trip = median(trips);
    figure("read_ms", median(reads), "ms");
    failures("read_ms", readsFailed);
    figure("read_rtt_ms", trip, "ms");
    failures("read_rtt_ms", tripsFailed);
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
    bool ok = false;
    QObject::connect(&chain, &WriteWords::wordsDone, &chain, &WriteWords::sendWriteDisable,
                     Qt::QueuedConnection);
    QObject::connect(&chain, &WriteWords::finished, [&](const WriteOutcome& outcome) {
        done = true;
        ok = outcome.ok;
    });
    QElapsedTimer clock;
    clock.start();
    chain.start(session, settingsWords(), [](int n) { return quint16(0x4400 + n); });
    const bool ended = waitFor([&] { return done; });
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    figure("write_s", seconds, "s");
    failures("write_s", ended && ok ? 0 : 1);
    figure("write_floor_ratio", seconds / 5.8, "x");
}

void windowStalls()
{
    SimFixture fixture;
    MainFormOptions options;
    options.endpoint = {QHostAddress(QStringLiteral("127.255.255.255")), fixture.port()};
    MainForm form(options);
    form.start();
    int failed = 0;
    if (!waitFor([&] { return form.operations().chosenSession() && !form.operations().isBusy(); }))
        ++failed;
    double worst = 0;
    {
        StallMeter meter;
        form.readSettings();
        if (!waitFor([&] { return !form.operations().isBusy(); }))
            ++failed;
        worst = std::max(worst, double(meter.longest));
    }
    {
        StallMeter meter;
        bool wordsDone = false;
        bool ok = false;
        QObject::connect(&form.operations(), &ModuleOperations::writeWordsDone,
                         [&](ModuleOperations::WriteKind, const WriteOutcome& outcome) {
                             wordsDone = true;
                             ok = outcome.ok;
                         });
        form.writeSettings();
        if (!waitFor([&] { return wordsDone; }) || !ok)
            ++failed;
        worst = std::max(worst, double(meter.longest));
    }
    figure("ui_stall_max_ms", worst, "ms");
    failures("ui_stall_max_ms", failed);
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
    const bool all = waitFor([&] { return found.size() >= 64; }, 10000);
    figure("discover_64_ms", double(clock.nsecsElapsed()) / 1e6, "ms");
    failures("discover_64_ms", all ? 0 : 1);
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
    int startsFailed = 0;
    double peakMb = 0;
    int memoryFailed = 0;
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
        // The "window shown" line is logged on standard error.
        utility.setReadChannel(QProcess::StandardError);
        QByteArray err;
        while (!err.contains("window shown") && clock.elapsed() < 20000 &&
               utility.state() != QProcess::NotRunning) {
            utility.waitForReadyRead(100);
            err += utility.readAllStandardError();
        }
        if (err.contains("window shown"))
            startups.push_back(double(clock.nsecsElapsed()) / 1e6);
        else
            ++startsFailed;
        // The start-up read and its port query take well under a second on loopback.
        QThread::msleep(1500);
        QFile status(QStringLiteral("/proc/%1/status").arg(utility.processId()));
        bool read = false;
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("VmHWM:")) {
                    peakMb = std::max(peakMb, line.mid(6).trimmed().split(' ').value(0).toDouble() /
                                                  1024.0);
                    read = true;
                }
        if (!read)
            ++memoryFailed;
        utility.terminate();
        utility.waitForFinished(5000);
    }
    sim.terminate();
    sim.waitForFinished(5000);
    figure("startup_ms", median(startups), "ms");
    failures("startup_ms", startsFailed);
    figure("rss_mb", peakMb, "MB");
    failures("rss_mb", memoryFailed);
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
