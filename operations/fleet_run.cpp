#include "operations/fleet_run.h"

#include "link/module_session.h"
#include "link/module_transport.h"

#include <QLoggingCategory>
#include <QSet>

Q_LOGGING_CATEGORY(lcFleet, "quorvel.fleet", QtInfoMsg)

namespace quorvel {

// One module's work. Its job goes with deleteLater() because it ends inside one of the job's
// own signals.
struct FleetRun::Job
{
    int index = 0;
    SettingsWriteJob* work = nullptr;
};

FleetRun::FleetRun(ModuleTransport& transport, QObject* parent)
    : QObject(parent), m_transport(transport)
{
    qRegisterMetaType<FleetModuleResult>();
}

FleetRun::~FleetRun()
{
    // Each job stops its chain as it goes, write disable included (nobody hears of it any
    // more); a read is only given up, as its session may be gone already. No module waiting
    // its turn is started by a job that ends at once.
    disconnect();
    m_next = int(m_results.size());
    for (const std::unique_ptr<Job>& job : m_jobs)
        if (job)
            delete job->work;
}

void FleetRun::stop()
{
    if (!m_running)
        return;
    for (int i = m_next; i < m_results.size(); ++i) {
        FleetModuleResult& result = m_results[i];
        result.error = ModuleError::Aborted;
        result.message = tr("The module at %1 was not started: the run was stopped.")
                             .arg(result.address.toString());
        ++m_done;
    }
    m_next = int(m_results.size());
    // Each job ends through its own signals; collect them first, as ending one may start no
    // other but does change m_jobs.
    QList<Job*> running;
    for (const std::unique_ptr<Job>& job : m_jobs)
        if (job)
            running << job.get();
    for (Job* job : running)
        job->work->abort();
    if (m_running && m_busy == 0 && m_done == m_results.size()) {
        m_running = false;
        emit finished(m_results);
    }
}

bool FleetRun::startRead(const QList<QHostAddress>& hosts, int parallel)
{
    if (m_running)
        return false;
    m_write = false;
    return start(hosts, parallel);
}

bool FleetRun::startWrite(const QList<QHostAddress>& hosts, const ConfigFileBytes& settings,
                          bool changedOnly, int parallel, FixedIpRule fixedIp)
{
    if (m_running)
        return false;
    m_write = true;
    m_settings = settings;
    m_changedOnly = changedOnly;
    m_fixedIp = fixedIp;
    return start(hosts, parallel);
}

bool FleetRun::start(const QList<QHostAddress>& hosts, int parallel)
{
    if (hosts.isEmpty() || parallel < 1 || parallel > MaxParallel)
        return false;
    // Two jobs on one module would interleave their requests on its one session.
    QSet<quint32> seen;
    m_results.clear();
    for (const QHostAddress& host : hosts) {
        if (seen.contains(host.toIPv4Address()))
            continue;
        seen.insert(host.toIPv4Address());
        FleetModuleResult result;
        result.address = host;
        m_results.append(result);
    }
    m_jobs.clear();
    m_jobs.resize(size_t(m_results.size()));
    m_parallel = parallel;
    m_next = 0;
    m_busy = 0;
    m_done = 0;
    m_running = true;
    startMore();
    return true;
}

void FleetRun::startMore()
{
    while (m_busy < m_parallel && m_next < m_results.size())
        startJob(m_next++);
}

void FleetRun::startJob(int index)
{
    auto job = std::make_unique<Job>();
    Job& j = *job;
    m_jobs[size_t(index)] = std::move(job);
    j.index = index;
    j.work = new SettingsWriteJob(this);
    ++m_busy;
    FleetModuleResult& result = m_results[index];
    result.stage = FleetModuleResult::Stage::Read;
    connect(j.work, &SettingsWriteJob::wordsVerified, this,
            [this, &j](int done, int total) { emit wordsVerified(j.index, done, total); });
    connect(j.work, &SettingsWriteJob::finished, this, [this, &j](const FleetModuleResult& r) {
        m_results[j.index] = r;
        finishJob(j);
    });
    qCDebug(lcFleet) << "starting" << result.address.toString() << "busy" << m_busy;
    emit moduleStarted(index, result.address);
    ModuleSession& session = m_transport.session(result.address);
    if (m_write)
        j.work->startWrite(session, {m_settings, m_changedOnly, m_fixedIp,
                                     SettingsWriteJob::WriteDisable::AtOnce});
    else
        j.work->startRead(session);
}

void FleetRun::finishJob(Job& job)
{
    const FleetModuleResult& result = m_results[job.index];
    job.work->deleteLater();
    job.work = nullptr;
    --m_busy;
    ++m_done;
    const int index = job.index;
    qCDebug(lcFleet) << "done" << result.address.toString() << "ok" << result.ok;
    m_jobs[size_t(index)].reset();
    emit moduleFinished(index, m_results.at(index));
    if (m_done == m_results.size()) {
        m_running = false;
        emit finished(m_results);
        return;
    }
    startMore();
}

} // namespace quorvel
