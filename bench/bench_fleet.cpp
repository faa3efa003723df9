// Prints how long settings writes to many modules at once take against simulated modules on
// loopback, at the real pace (the simulator's 50 ms write cycle, the session's 100 ms pause
// after each written word): sixteen modules written in full against one, a hundred modules
// with one changed word each, and one changed setting applied to one module.
#include "config_file/config_file_format.h"
#include "link/module_transport.h"
#include "operations/fleet_run.h"
#include "sim/default_words.h"
#include "support/sim_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <vector>

using namespace quorvel;

namespace {

constexpr int RunLimitMs = 120000; // no run, however it goes, keeps the benchmark longer

struct Timing
{
    double ms = 0;
    int ok = 0;
    int modules = 0;
};

// Gives every module module 0's words 5 to 63, so one file differs from each in the same words.
void makeAlike(SimFixture& fixture, int count)
{
    const sim::ModuleWords words = sim::defaultModuleWords(0);
    for (int i = 0; i < count; ++i)
        for (int n = 5; n < ConfigImage::WordCount; ++n)
            fixture.module(i).setWord(n, words[size_t(n)]);
}

ConfigImage moduleZero()
{
    ConfigImage image;
    const sim::ModuleWords words = sim::defaultModuleWords(0);
    for (int n = 0; n < ConfigImage::WordCount; ++n)
        image.setWord(n, words[size_t(n)]);
    return image;
}

Timing timeWrite(SimFixture& fixture, int count, const ConfigImage& file, bool changedOnly,
                 int parallel)
{
    ModuleTransport transport(fixture.port());
    Timing t;
    t.modules = count;
    if (!transport.open())
        return t;
    QList<QHostAddress> hosts;
    for (int i = 0; i < count; ++i)
        hosts << fixture.hostAddress(i);
    FleetRun run(transport);
    QEventLoop loop;
    QObject::connect(&run, &FleetRun::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(RunLimitMs, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    if (!run.startWrite(hosts, configBytesOf(file), changedOnly, parallel))
        return t;
    loop.exec();
    t.ms = double(clock.nsecsElapsed()) / 1e6;
    t.modules = int(run.results().size());
    for (const FleetModuleResult& r : run.results())
        t.ok += r.ok ? 1 : 0;
    return t;
}

// Modules of a run that did not end ok; a run that could not start, or ran out of time, counts
// every module it was to write that did not.
int failed(const Timing& t)
{
    return t.modules - t.ok;
}

QString okText(const Timing& t)
{
    return QStringLiteral("%1 of %2 ok").arg(t.ok).arg(t.modules);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    // Sixteen modules written in full together, against one written alone in the same run.
    {
        sim::SimulatorOptions options;
        options.modules = 16;
        SimFixture fixture(options);
        if (!fixture.ok()) {
            out << "simulator: " << fixture.error() << "\n";
            return 1;
        }
        ConfigImage file = moduleZero();
        for (int n = 5; n <= 62; ++n)
            file.setWord(n, quint16(~file.word(n)));
        makeAlike(fixture, 16);
        const Timing one = timeWrite(fixture, 1, file, false, 1);
        makeAlike(fixture, 16);
        const Timing all = timeWrite(fixture, 16, file, false, 16);
        out << "full write, 1 module:                 " << one.ms << " ms, " << okText(one) << "\n";
        out << "full write, 16 modules, parallel 16:  " << all.ms << " ms, " << okText(all) << "\n";
        out << "bench: fleet16_ratio " << (one.ms > 0 ? all.ms / one.ms : 0) << " x\n";
        out << "bench: fleet16_failed " << failed(one) + failed(all) << " modules\n";
    }

    // A hundred modules, one changed word each.
    {
        sim::SimulatorOptions options;
        options.modules = 100;
        SimFixture fixture(options);
        if (!fixture.ok()) {
            out << "simulator: " << fixture.error() << "\n";
            return 1;
        }
        makeAlike(fixture, 100);
        ConfigImage file = moduleZero();
        file.setWord(20, quint16(file.word(20) ^ 0x0101));
        const Timing t = timeWrite(fixture, 100, file, true, 100);
        out << "changed-only, 100 modules, 1 word:    " << t.ms << " ms, " << okText(t) << "\n";
        out << "bench: fleet100_s " << t.ms / 1000.0 << " s\n";
        out << "bench: fleet100_failed " << failed(t) << " modules\n";
    }

    // One setting changed and applied to one module, its read included: the median of nine.
    {
        SimFixture fixture;
        if (!fixture.ok()) {
            out << "simulator: " << fixture.error() << "\n";
            return 1;
        }
        std::vector<double> times;
        int ok = 0;
        for (int run = 0; run < 9; ++run) {
            ConfigImage file = moduleZero();
            file.setByte(portSettingByte(1, PortSetting::Value), quint8(run));
            const Timing t = timeWrite(fixture, 1, file, true, 1);
            times.push_back(t.ms);
            ok += t.ok;
        }
        std::sort(times.begin(), times.end());
        out << "one setting applied, changed-only:    median " << times[times.size() / 2]
            << " ms, worst " << times.back() << " ms, " << ok << " of 9 ok\n";
        out << "bench: edit_apply_ms " << times[times.size() / 2] << " ms\n";
        out << "bench: edit_apply_failed " << 9 - ok << " runs\n";
    }
    return 0;
}
