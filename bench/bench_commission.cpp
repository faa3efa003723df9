// Prints how long commissioning fifty new modules at once takes against one alone, against
// simulated modules on loopback at the real pace (the simulator's 50 ms write cycle and 1 s
// reset, the session's 100 ms pause after each written word): each module is read, given a
// MAC from a pool and the golden settings (words 2 to 62, each verified), reset, waited for
// and read back whole.
#include "config_file/config_file_format.h"
#include "link/module_transport.h"
#include "operations/commission_run.h"
#include "operations/mac_pool.h"
#include "operations/settings_write.h"
#include "sim/default_words.h"
#include "support/sim_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

using namespace quorvel;

namespace {

constexpr int RunLimitMs = 120000;

struct Timing
{
    double ms = 0;
    int ok = 0;
    int modules = 0;
};

Timing commission(int count)
{
    Timing t;
    sim::SimulatorOptions options;
    options.modules = count;
    options.newModules = count;
    options.resetSilenceMs = 1000;
    SimFixture fixture(options);
    QTemporaryDir dir;
    if (!fixture.ok() || !dir.isValid())
        return t;
    CommissionSettings settings;
    settings.golden = configBytesOf(imageOfWords(sim::defaultModuleWords(7)));
    settings.golden[0] |= option_bits::FixedIpOff;
    settings.settingsName = QStringLiteral("golden.cfg");
    settings.poolPath = dir.filePath(QStringLiteral("pool.txt"));
    settings.recordPath = dir.filePath(QStringLiteral("record.csv"));
    mac_pool::create(settings.poolPath, macOctets(0x02C47E100000), macOctets(0x02C47E10FFFF));
    for (int i = 0; i < count; ++i)
        settings.hosts << fixture.hostAddress(i);
    settings.discoveryTargets = settings.hosts;
    settings.parallel = count;
    settings.discoveryWaitMs = 300;

    ModuleTransport transport(fixture.port());
    if (!transport.open())
        return t;
    CommissionRun run(transport);
    QEventLoop loop;
    QObject::connect(&run, &CommissionRun::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(RunLimitMs, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    if (!run.start(settings))
        return t;
    loop.exec();
    t.ms = double(clock.nsecsElapsed()) / 1e6;
    t.modules = int(run.results().size());
    for (const CommissionResult& r : run.results())
        t.ok += r.ok ? 1 : 0;
    return t;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const Timing one = commission(1);
    const Timing fifty = commission(50);
    out << "commission, 1 module:    " << one.ms << " ms, " << one.ok << " of " << one.modules
        << " ok\n";
    out << "commission, 50 modules:  " << fifty.ms << " ms, " << fifty.ok << " of " << fifty.modules
        << " ok\n";
    out << "bench: commission1_s " << one.ms / 1000 << " s\n";
    out << "bench: commission50_ratio " << (one.ms > 0 ? fifty.ms / one.ms : 0) << " x\n";
    out << "bench: commission50_failed " << (50 - fifty.ok) + (1 - one.ok) << " modules\n";
    return 0;
}
