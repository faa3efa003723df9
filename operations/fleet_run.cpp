#include "operations/fleet_run.h"

#include "link/module_session.h"
#include "link/module_transport.h"
#include "operations/read_settings.h"
#include "operations/settings_write.h"
#include "operations/write_words.h"

#include <QLoggingCategory>
#include <QSet>

Q_LOGGING_CATEGORY(lcFleet, "quorvel.fleet", QtInfoMsg)

namespace quorvel {

// One module's work. Its reader and chain live under `owner`, which goes with deleteLater()
// because the job ends inside one of their signals.
struct FleetRun::Job
{
    int index = 0;
    QObject* owner = nullptr;
    ReadSettings* reader = nullptr;
    WriteWords* chain = nullptr;
    QElapsedTimer clock;
};

FleetRun::FleetRun(ModuleTransport& transport, QObject* parent)
    : QObject(parent), m_transport(transport)
{
    qRegisterMetaType<FleetModuleResult>();
}

FleetRun::~FleetRun()
{
    // Chains stopped here still send their write disable; nobody hears of it any more, and no
    // module waiting its turn is started by a chain that ends at once.
    disconnect();
    m_next = int(m_results.size());
    for (const std::unique_ptr<Job>& job : m_jobs)
        if (job && job->chain)
            job->chain->abort();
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
    for (Job* job : running) {
        if (job->chain)
            job->chain->abort();
        else if (job->reader)
            job->reader->abort();
    }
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
    j.owner = new QObject(this);
    j.reader = new ReadSettings(j.owner);
    ++m_busy;
    FleetModuleResult& result = m_results[index];
    result.stage = FleetModuleResult::Stage::Read;
    connect(j.reader, &ReadSettings::succeeded, this,
            [this, &j](const ModuleWords& words) { onRead(j, imageOfWords(words)); });
    connect(j.reader, &ReadSettings::failed, this,
            [this, &j](int word, ModuleError kind, const QString& message) {
                FleetModuleResult& r = m_results[j.index];
                r.failedWord = word;
                r.error = kind;
                r.message = message;
                finishJob(j);
            });
    qCDebug(lcFleet) << "starting" << result.address.toString() << "busy" << m_busy;
    emit moduleStarted(index, result.address);
    j.clock.start();
    j.reader->start(m_transport.session(result.address));
}

void FleetRun::onRead(Job& job, const ConfigImage& image)
{
    FleetModuleResult& result = m_results[job.index];
    result.image = image;
    result.mac = imageMac(image);
    if (!m_write) {
        result.ok = true;
        result.stage = FleetModuleResult::Stage::Done;
        finishJob(job);
        return;
    }
    const ConfigImage target = settingsWriteImage(image, m_settings, m_fixedIp);
    const QList<int> words = settingsWriteWords(image, target, m_changedOnly);
    result.wordsPlanned = int(words.size());
    if (words.isEmpty()) {
        // Nothing differs: the module is not asked to take writes at all.
        result.ok = true;
        result.stage = FleetModuleResult::Stage::Done;
        finishJob(job);
        return;
    }
    result.stage = FleetModuleResult::Stage::Write;
    job.chain = new WriteWords(job.owner);
    connect(job.chain, &WriteWords::wordVerified, this,
            [this, &job](int, int done, int total) { emit wordsVerified(job.index, done, total); });
    // The write disable goes out as soon as the words are done, whatever became of them.
    connect(job.chain, &WriteWords::wordsDone, job.chain, &WriteWords::sendWriteDisable,
            Qt::QueuedConnection);
    connect(job.chain, &WriteWords::finished, this, [this, &job](const WriteOutcome& outcome) {
        FleetModuleResult& r = m_results[job.index];
        r.wordsWritten = outcome.wordsWritten;
        r.retries = outcome.retries;
        r.partWritten = outcome.partWritten;
        if (!outcome.ok) {
            r.failedWord = outcome.failedWord;
            r.error = outcome.error;
            r.message = outcome.message;
            if (!outcome.writeDisableError.isEmpty())
                r.message += u'\n' + outcome.writeDisableError;
        } else if (!outcome.writeDisableError.isEmpty()) {
            r.stage = FleetModuleResult::Stage::WriteDisable;
            r.error = ModuleError::SendFailed;
            r.message = outcome.writeDisableError;
        } else {
            r.ok = true;
            r.stage = FleetModuleResult::Stage::Done;
        }
        finishJob(job);
    });
    job.chain->start(m_transport.session(result.address), words,
                     [target](int n) { return target.word(n); });
}

void FleetRun::finishJob(Job& job)
{
    FleetModuleResult& result = m_results[job.index];
    result.elapsedMs = job.clock.elapsed();
    job.owner->deleteLater();
    job.owner = nullptr;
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
