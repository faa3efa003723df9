#pragma once

#include "config_file/config_file_format.h"
#include "image/config_image.h"
#include "link/module_error.h"
#include "operations/mac_programming.h"
#include "operations/settings_write.h"
#include "operations/settings_write_job.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

class ModuleTransport;

// Runs the same work on many modules at once over one transport, each module on its own
// session, with at most `parallel` modules busy at a time; the next one starts as soon as one
// ends. Each module is one SettingsWriteJob: read, or read and written with the write disable
// sent as soon as the words are done (each module keeps its own fixed IP by default). A module that
// fails never holds up or stops the others. Since the pause after each written word belongs to its
// module's session, modules written together take about as long as one.
class FleetRun : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxParallel = 256;
    // Every module at once: each waits out its own pauses, so more together cost no more time.
    static constexpr int DefaultParallel = MaxParallel;

    explicit FleetRun(ModuleTransport& transport, QObject* parent = nullptr);
    // Work still running is stopped as stop() does: each module in the middle of a write is
    // sent the write disable. No signal comes any more.
    ~FleetRun() override;

    // Reads each module. A host given twice is read once. Returns false (and does nothing)
    // while a run goes on, for no hosts, or a `parallel` outside 1..MaxParallel.
    bool startRead(const QList<QHostAddress>& hosts, int parallel = DefaultParallel);
    // Reads each module, then writes the file's settings to it. Each module keeps its own
    // fixed IP address and switch unless `fixedIp` says to copy the file's.
    bool startWrite(const QList<QHostAddress>& hosts, const ConfigFileBytes& settings,
                    bool changedOnly, int parallel = DefaultParallel,
                    FixedIpRule fixedIp = FixedIpRule::KeepEach);

    bool isRunning() const { return m_running; }

    // Stops the run: modules not started yet are not started, reads are given up and each
    // chain under way is stopped, with the write disable sent to its module. Each module so
    // stopped ends with Aborted (partWritten when some of its words went out); finished()
    // comes once every module's end is known. Does nothing when no run goes on.
    void stop();
    // Modules being read or written right now.
    int busyCount() const { return m_busy; }
    // One per distinct host, in the order given; complete once finished() has come.
    const QList<FleetModuleResult>& results() const { return m_results; }

signals:
    void moduleStarted(int index, const QHostAddress& address);
    // A write's progress at module `index`: `done` of `total` words verified.
    void wordsVerified(int index, int done, int total);
    void moduleFinished(int index, const quorvel::FleetModuleResult& result);
    void finished(const QList<quorvel::FleetModuleResult>& results);

private:
    struct Job;

    bool start(const QList<QHostAddress>& hosts, int parallel);
    void startMore();
    void startJob(int index);
    void finishJob(Job& job);

    ModuleTransport& m_transport;
    bool m_write = false;
    ConfigFileBytes m_settings{};
    bool m_changedOnly = false;
    FixedIpRule m_fixedIp = FixedIpRule::KeepEach;
    int m_parallel = DefaultParallel;
    bool m_running = false;
    int m_next = 0;
    int m_busy = 0;
    int m_done = 0;
    QList<FleetModuleResult> m_results;
    std::vector<std::unique_ptr<Job>> m_jobs; // by result index, while running
};

} // namespace quorvel
