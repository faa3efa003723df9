/*
 * Commissions modules found by discovery. Replies reach onDiscoveryReply, which admits modules
 * holding the default MAC, or a pool MAC never recorded ok. startMore then starts jobs up to the
 * parallel limit, and each job walks through read, MAC choice from the pool file, word writes,
 * reboot, come-back polling and a full read-back compared with the target image. A job's end goes
 * through finishJob, which writes the record row, sets the pool state, frees the job's objects
 * later and starts the next module. checkFinished ends the run once nothing is busy, queued or
 * still being discovered.
 */
#include "operations/commission_run.h"

#include "link/datagrams.h"
#include "link/module_reply.h"
#include "link/module_session.h"
#include "link/module_transport.h"
#include "operations/commission_record.h"
#include "operations/read_settings.h"
#include "operations/settings_write.h"
#include "operations/settings_write_job.h"
#include "operations/write_words.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcCommission, "quorvel.commission", QtInfoMsg)

namespace quorvel {

namespace {

using image_layout::DefaultMac;
// Interval of pollComeBack, which sends discovery again on each tick while any job is in ComeBack.
constexpr int ComeBackPollMs = 250;
constexpr int LastWrittenWord = image_layout::SettingsLastWord; // word 63 stays the module's
// Index of the last 16-bit word holding MAC bytes: the byte offset of the last MAC byte divided by
// two, since each word covers two bytes.
constexpr int LastMacWord = regions::MacAddress.last() / 2;

// Formats a word as 0x plus four zero-padded lowercase hex digits, e.g. 10 gives "0x000a"; used in
// verify's mismatch message.
QString hex4(quint16 value)
{
    return QStringLiteral("0x%1").arg(value, 4, 16, QLatin1Char('0'));
}

// The image a commissioned module must hold: as read, with the golden settings, the
// controller bytes and its MAC, and its own fixed IP switched on when it was given one.
ConfigImage commissionImage(const ConfigImage& read, const ConfigFileBytes& golden,
                            const MacOctets& mac, const QString& fixedIp)
{
    // The MAC bytes are set after the settings merge, so they win over whatever the merge put in
    // those bytes.
    ConfigImage target = settingsWriteImage(read, golden);
    setMacProgramBytes(target, mac);
    if (!fixedIp.isEmpty()) {
        const quint32 ip = QHostAddress(fixedIp).toIPv4Address();
        for (int k = 0; k < 4; ++k)
            target.setByte(regions::FixedIp.first + k, quint8(ip >> (24 - 8 * k)));
        // Clearing the FixedIpOff bit switches the fixed IP on; the other option bits keep the
        // value the merge gave them.
        const int flags = target.byte(regions::OptionFlags.first) & ~option_bits::FixedIpOff;
        target.setByte(regions::OptionFlags.first, quint8(flags));
    }
    return target;
}

} // namespace

// Gives the short name that fail() puts in front of an outcome; the final return is reached only
// for a value outside the enum.
QString commissionStepName(CommissionResult::Step step)
{
    switch (step) {
    case CommissionResult::Step::Waiting:
        return QStringLiteral("waiting");
    case CommissionResult::Step::Read:
        return QStringLiteral("read");
    case CommissionResult::Step::Mac:
        return QStringLiteral("mac-pool");
    case CommissionResult::Step::Write:
        return QStringLiteral("write");
    case CommissionResult::Step::Reset:
        return QStringLiteral("reset");
    case CommissionResult::Step::ComeBack:
        return QStringLiteral("come-back");
    case CommissionResult::Step::Verify:
        return QStringLiteral("verify");
    case CommissionResult::Step::Done:
        return QStringLiteral("done");
    }
    return {};
}

// One module's work. Its reader and chain live under `owner`, which goes with deleteLater()
// because the job ends inside one of their signals.
struct CommissionRun::Job
{
    // Position of this module in m_results and m_jobs alike.
    int index = 0;
    // Parent of the reader and chain. finishJob deletes it later, so those objects outlive the
    // signal being delivered when the job ends.
    QObject* owner = nullptr;
    ModuleSession* session = nullptr;
    // QPointer, so that stop() sees null once the owner has gone instead of a dangling reader.
    QPointer<ReadSettings> reader;
    QPointer<WriteWords> chain;
    // The reboot reply, deleted later from its own finished handler.
    QPointer<ModuleReply> resetReply;
    // The image writeWords sends and verify compares every word against.
    ConfigImage target;
    // Started in startJob; a Job made in stop() for an unstarted module never starts it, so
    // finishJob records 0 ms.
    QElapsedTimer clock;
    // Set comeBackMs after the reset reply arrives; pollComeBack fails the job once it has
    // expired.
    QDeadlineTimer comeBackDeadline;
    // Shown only in pollComeBack's timeout message.
    std::optional<MacOctets> lastSeenMac; // while waiting for it to come back
};

// Discovery replies come for the whole transport, not per job; the come-back timer runs only while
// a job waits in ComeBack.
CommissionRun::CommissionRun(ModuleTransport& transport, QObject* parent)
    : QObject(parent), m_transport(transport)
{
    // Registration lets CommissionResult travel through queued signal connections.
    qRegisterMetaType<CommissionResult>();
    connect(&m_transport, &ModuleTransport::discoveryReplyReceived, this,
            &CommissionRun::onDiscoveryReply);
    connect(&m_discoveryTimer, &QTimer::timeout, this, &CommissionRun::discover);
    m_comeBackTimer.setInterval(ComeBackPollMs);
    connect(&m_comeBackTimer, &QTimer::timeout, this, &CommissionRun::pollComeBack);
}

// Only chains are aborted. Readers and reset replies sit under job owners, which are children of
// this object, so they are deleted along with it.
CommissionRun::~CommissionRun()
{
    // Chains stopped here still send their write disable; nobody hears of it any more.
    disconnect();
    for (const std::unique_ptr<Job>& job : m_jobs)
        if (job && job->chain)
            job->chain->abort();
}

// Returns false if a run is under way or parallel is below 1; otherwise it clears all per-run
// state. A pool file that cannot be read shows 0 left here, and the problem surfaces per module in
// chooseMac.
bool CommissionRun::start(const CommissionSettings& settings)
{
    if (m_running || settings.parallel < 1)
        return false;
    m_settings = settings;
    m_running = true;
    m_stopping = false;
    m_discovering = true;
    m_results.clear();
    m_jobs.clear();
    m_byAddress.clear();
    m_next = 0;
    m_busy = 0;
    const PoolResult pool = mac_pool::load(settings.poolPath);
    m_poolLeft = pool.ok ? pool.contents.left() : 0;
    // The first request goes out at once, not after the first timer interval.
    discover();
    if (settings.watch) {
        m_discoveryTimer.start(settings.rediscoverMs);
    } else {
        // Modules answering within the wait are taken; then the run ends with its last module.
        // Discovery goes out three times in the wait: a module in its write cycle, or a lost
        // datagram, would otherwise miss the one request.
        m_discoveryTimer.start(std::max(1, settings.discoveryWaitMs / 3));
        // After the wait, no new module is admitted. checkFinished ends the run at once if none
        // was found; otherwise the last finishJob does. In watch mode only stop() clears
        // m_discovering.
        QTimer::singleShot(settings.discoveryWaitMs, this, [this] {
            m_discovering = false;
            m_discoveryTimer.stop();
            checkFinished();
        });
    }
    return true;
}

// A send failure is only logged; the next timer tick tries again. pollComeBack calls this too.
void CommissionRun::discover()
{
    for (const QHostAddress& target : std::as_const(m_settings.discoveryTargets))
        if (!m_transport.send(target, m_transport.modulePort(), datagrams::discoveryRequest()))
            qCWarning(lcCommission).noquote() << m_transport.lastError();
}

// Come-back matching runs first and does not depend on m_discovering, so a resetting module is
// still recognised after the wait for new modules has closed.
void CommissionRun::onDiscoveryReply(const datagrams::DiscoveryReply& reply,
                                     const QHostAddress& sender)
{
    const MacOctets mac = reply.mac;
    // A module coming back from its reset is known by its new MAC, wherever it answers from
    // (its own fixed IP, perhaps).
    for (const std::unique_ptr<Job>& job : m_jobs) {
        if (!job || m_results[job->index].step != CommissionResult::Step::ComeBack)
            continue;
        if (m_results[job->index].mac == mac) {
            // The verify read goes to the address the new MAC answered from, which may be the
            // module's fixed IP rather than where it was found.
            job->session = &m_transport.session(sender);
            verify(*job);
            return;
        }
        if (m_results[job->index].address == sender)
            job->lastSeenMac = mac;
    }
    // m_byAddress holds every address taken in this run. A module answering each repeated
    // discovery is added once, and a finished module answering again at its address is ignored.
    if (!m_discovering || m_stopping || m_byAddress.contains(sender.toIPv4Address()))
        return;
    if (!m_settings.hosts.isEmpty() && !m_settings.hosts.contains(sender))
        return;
    if (mac != DefaultMac) {
        // Any other MAC is left alone, unless it is one of the pool's that never got its ok:
        // that module stopped half-way and is finished with the MAC it holds.
        const PoolResult pool = mac_pool::load(m_settings.poolPath);
        const PoolEntry* entry = pool.ok ? pool.contents.find(mac) : nullptr;
        if (!entry || entry->state == PoolEntry::State::Ok)
            return;
    }
    addModule(sender, mac);
}

// An empty m_jobs slot is appended with each result, so both stay aligned by index; the Job itself
// is made only when startMore reaches this index.
void CommissionRun::addModule(const QHostAddress& address, const MacOctets& mac)
{
    CommissionResult result;
    result.address = address;
    result.foundMac = mac;
    const int index = int(m_results.size());
    m_results.append(result);
    m_jobs.emplace_back();
    m_byAddress.insert(address.toIPv4Address(), index);
    qCDebug(lcCommission).noquote() << "found" << address.toString() << macText(mac);
    emit moduleFound(index, address);
    startMore();
}

// m_next is the first index not yet started; no module starts once stop() has begun.
void CommissionRun::startMore()
{
    while (!m_stopping && m_busy < m_settings.parallel && m_next < m_results.size())
        startJob(m_next++);
}

void CommissionRun::setStep(Job& job, CommissionResult::Step step)
{
    m_results[job.index].step = step;
    emit stepChanged(job.index, step);
}

// The Job lives in a unique_ptr so its address stays fixed while the lambdas hold &job. That
// reference is valid until finishJob resets the slot.
void CommissionRun::startJob(int index)
{
    auto owned = std::make_unique<Job>();
    Job& job = *owned;
    m_jobs[size_t(index)] = std::move(owned);
    job.index = index;
    job.owner = new QObject(this);
    // The session is keyed by the found address and serves every step, unless come-back finds the
    // module elsewhere.
    job.session = &m_transport.session(m_results[index].address);
    job.clock.start();
    ++m_busy;
    setStep(job, CommissionResult::Step::Read);
    job.reader = new ReadSettings(job.owner);
    connect(job.reader, &ReadSettings::succeeded, this,
            [this, &job](const ModuleWords& words) { onRead(job, imageOfWords(words)); });
    connect(job.reader, &ReadSettings::failed, this,
            [this, &job](int, ModuleError, const QString& message) { fail(job, message); });
    job.reader->start(*job.session);
}

// A read can complete after stop() has begun. Failing here, before chooseMac, leaves the pool
// untouched, since no MAC is taken.
void CommissionRun::onRead(Job& job, const ConfigImage& image)
{
    if (m_stopping) {
        fail(job, tr("stopped before a MAC was taken; nothing was written"));
        return;
    }
    setStep(job, CommissionResult::Step::Mac);
    // chooseMac has already called fail when it returns false.
    if (!chooseMac(job, imageMac(image)))
        return;
    setStep(job, CommissionResult::Step::Write);
    writeWords(job, image);
}

// Returns true with result.mac set, or false after calling fail. foundMac is tried first, then the
// MAC in the words. Example: a module answering with the default MAC whose words hold pool MAC X,
// handed out for this address and marked Failed, resumes with X and X's fixed IP. If X was handed
// out for another address, a fresh MAC is taken.
bool CommissionRun::chooseMac(Job& job, const MacOctets& held)
{
    CommissionResult& result = m_results[job.index];
    const PoolResult pool = mac_pool::load(m_settings.poolPath);
    if (!pool.ok) {
        fail(job, pool.problem);
        return false;
    }
    // A MAC of the pool in the module's words or in effect means a run stopped half-way:
    // the module goes on with that MAC, never with a second one.
    // The MAC in effect came with a reset, which follows only a verified write: it is this
    // module's. The words alone may hold a MAC cut short by a stop between words 2 and 4, so
    // they count only when the pool handed that MAC out for this very address.
    const QString address = result.address.toString();
    for (const MacOctets& mac : {result.foundMac, held}) {
        const PoolEntry* entry = pool.contents.find(mac);
        const bool inEffect = mac == result.foundMac;
        if (!entry || (!inEffect && entry->address != address && entry->fixedIp != address))
            continue;
        if (entry->state == PoolEntry::State::Ok) {
            fail(job, tr("the module holds %1, which the pool records as commissioned "
                         "already; it was left as it is")
                          .arg(macText(mac)));
            return false;
        }
        result.mac = entry->mac;
        result.fixedIp = entry->fixedIp;
        result.resumed = true;
        return true;
    }
    // take stores the new entry in the pool file before any word is written. Only this path lowers
    // m_poolLeft; a resumed module uses no new MAC.
    const PoolResult taken = mac_pool::take(m_settings.poolPath, result.address, m_settings.ips);
    if (!taken.ok) {
        fail(job, taken.problem);
        return false;
    }
    result.mac = taken.entry.mac;
    result.fixedIp = taken.entry.fixedIp;
    m_poolLeft = taken.contents.left();
    emit poolLeftChanged(m_poolLeft);
    return true;
}

// Every word past the MAC words, up to LastWrittenWord, is sent even when unchanged; a MAC word is
// sent only if it differs. For a resumed module already holding its MAC, the list starts at
// LastMacWord + 1.
void CommissionRun::writeWords(Job& job, const ConfigImage& image)
{
    const CommissionResult& result = m_results[job.index];
    job.target = commissionImage(image, m_settings.golden, *result.mac, result.fixedIp);
    // Words 0..4 take writes only while the module's MAC is the default; a resumed module
    // that holds them already is not asked to.
    QList<int> words;
    for (int n = 0; n <= LastWrittenWord; ++n)
        if (n > LastMacWord || image.word(n) != job.target.word(n))
            words << n;
    job.chain = new WriteWords(job.owner);
    sendWriteDisableWhenDone(job.chain);
    // The checks run in order: failed write, then a failed write disable even after good words,
    // then a stop, and only then the reset.
    connect(job.chain, &WriteWords::finished, this, [this, &job](const WriteOutcome& outcome) {
        CommissionResult& r = m_results[job.index];
        r.retries = outcome.retries;
        r.partWritten = outcome.partWritten;
        if (!outcome.ok) {
            QString why = outcome.message;
            if (outcome.partWritten)
                why += tr(" The module was left part-written.");
            if (!outcome.writeDisableError.isEmpty())
                why += u' ' + outcome.writeDisableError;
            fail(job, why);
        } else if (!outcome.writeDisableError.isEmpty()) {
            fail(job, outcome.writeDisableError);
        } else if (m_stopping) {
            fail(job, tr("stopped before the reset; every word was verified and the write "
                         "disable sent, and a rerun finishes the module with its MAC"));
        } else {
            reset(job);
        }
    });
    // The word source holds its own copy of the target.
    const ConfigImage target = job.target;
    job.chain->start(*job.session, words, [target](int n) { return target.word(n); });
}

// The come-back deadline starts when the reset reply arrives, not when the reboot was sent. All
// waiting jobs share one timer, started only if it is idle.
void CommissionRun::reset(Job& job)
{
    setStep(job, CommissionResult::Step::Reset);
    job.resetReply = job.session->reboot();
    connect(job.resetReply, &ModuleReply::finished, this, [this, &job] {
        ModuleReply* reply = job.resetReply;
        reply->deleteLater();
        if (reply->error() != ModuleError::None) {
            fail(job, reply->errorText());
            return;
        }
        setStep(job, CommissionResult::Step::ComeBack);
        // The step is already ComeBack here, so this outcome reads "come-back: …" and the pool
        // marks the MAC Interrupted.
        if (m_stopping) {
            fail(job, tr("stopped while the module resets; a rerun checks it"));
            return;
        }
        job.comeBackDeadline = QDeadlineTimer(m_settings.comeBackMs);
        if (!m_comeBackTimer.isActive())
            m_comeBackTimer.start();
    });
}

// Waiting jobs are collected first because fail() destroys the Job and clears its m_jobs slot
// while the loop runs.
void CommissionRun::pollComeBack()
{
    QList<Job*> waiting;
    for (const std::unique_ptr<Job>& job : m_jobs)
        if (job && m_results[job->index].step == CommissionResult::Step::ComeBack)
            waiting << job.get();
    if (waiting.isEmpty()) {
        m_comeBackTimer.stop();
        return;
    }
    discover();
    for (Job* job : waiting) {
        const CommissionResult& result = m_results[job->index];
        if (job->comeBackDeadline.hasExpired()) {
            const QString seen = job->lastSeenMac
                                     ? tr("it answered with %1").arg(macText(*job->lastSeenMac))
                                     : tr("it did not answer");
            // With comeBackMs 10000, the message says "within 10 s".
            fail(*job, tr("the module at %1 did not answer with its new MAC %2 within %3 s "
                          "of its reset (%4); check its power and cable")
                           .arg(result.address.toString(), macText(*result.mac))
                           .arg(m_settings.comeBackMs / 1000.0)
                           .arg(seen));
            continue;
        }
        // A module reached by a direct address is also asked by unicast, since the broadcast
        // targets may not reach it.
        if (!m_settings.discoveryTargets.contains(result.address))
            m_transport.send(result.address, m_transport.modulePort(),
                             datagrams::discoveryRequest());
    }
}

// A fresh reader replaces job.reader; the first one stays under the owner. The first differing
// word fails the job, and the address given is the session's, which after come-back is where the
// new MAC answered.
void CommissionRun::verify(Job& job)
{
    setStep(job, CommissionResult::Step::Verify);
    job.reader = new ReadSettings(job.owner);
    connect(job.reader, &ReadSettings::failed, this,
            [this, &job](int, ModuleError, const QString& message) { fail(job, message); });
    connect(job.reader, &ReadSettings::succeeded, this, [this, &job](const ModuleWords& words) {
        for (int n = 0; n < ConfigImage::WordCount; ++n) {
            if (words[size_t(n)] == job.target.word(n))
                continue;
            fail(job, tr("word %1 of the module at %2 holds %3 where %4 was meant")
                          .arg(n)
                          .arg(job.session->address().toString(), hex4(words[size_t(n)]),
                               hex4(job.target.word(n))));
            return;
        }
        finishJob(job, true, QStringLiteral("ok"));
    });
    job.reader->start(*job.session);
}

// The step at the moment of failure leads the outcome, and newlines become spaces, so "timeout" in
// Write gives "write: timeout" on one record line.
void CommissionRun::fail(Job& job, const QString& why)
{
    const QString step = commissionStepName(m_results[job.index].step);
    finishJob(job, false, step + QStringLiteral(": ") + QString(why).replace(u'\n', u' '));
}

// A failure during a stop counts as interrupted and is prefixed so. A failed job keeps the step it
// failed in; only success sets Done.
void CommissionRun::finishJob(Job& job, bool ok, const QString& outcome)
{
    const int index = job.index;
    CommissionResult& result = m_results[index];
    result.finished = true;
    result.ok = ok;
    result.interrupted = !ok && m_stopping;
    result.outcome = result.interrupted ? QStringLiteral("interrupted: ") + outcome : outcome;
    if (ok)
        result.step = CommissionResult::Step::Done;
    result.elapsedMs = job.clock.isValid() ? job.clock.elapsed() : 0;

    CommissionRow row{QDateTime::currentDateTimeUtc().toString(Qt::ISODate),
                      result.address.toString(),
                      result.mac ? macText(*result.mac) : QString(),
                      result.fixedIp,
                      m_settings.settingsName,
                      m_settings.settingsSha256,
                      result.outcome,
                      result.retries,
                      double(result.elapsedMs) / 1000.0,
                      m_settings.version};
    // The record is written before the pool state, because a record failure turns ok false, and
    // the pool then marks the MAC Failed or Interrupted rather than Ok.
    const QString recordProblem = commission_record::append(m_settings.recordPath, row);
    if (!recordProblem.isEmpty()) {
        // Without its row the module counts as not commissioned, and a rerun resumes it.
        result.ok = false;
        result.outcome += QStringLiteral("; record: ") + recordProblem;
    }
    // The pool state is set only when a MAC was chosen; a module failing in Read leaves the pool
    // alone.
    if (result.mac) {
        const auto state = result.ok            ? PoolEntry::State::Ok
                           : result.interrupted ? PoolEntry::State::Interrupted
                                                : PoolEntry::State::Failed;
        const PoolResult set = mac_pool::setState(m_settings.poolPath, *result.mac, state);
        if (!set.ok)
            result.outcome += QStringLiteral("; mac-pool: ") + set.problem;
    }
    qCDebug(lcCommission).noquote() << result.address.toString() << result.outcome;

    if (job.owner)
        job.owner->deleteLater();
    // This destroys the Job that `job` refers to, which is why index was saved above.
    m_jobs[size_t(index)].reset();
    --m_busy;
    emit moduleFinished(index, result);
    startMore();
    checkFinished();
}

// Jobs end through their own failure signals, and finishJob decrements m_busy, so the busy count
// drops as each one reports.
void CommissionRun::stop()
{
    if (!m_running || m_stopping)
        return;
    m_stopping = true;
    m_discovering = false;
    m_discoveryTimer.stop();
    // Modules found and not started yet: nothing was sent to them and no MAC taken.
    for (int i = m_next; i < m_results.size(); ++i) {
        Job job;
        job.index = i;
        // Balances the decrement in finishJob for a module that was never counted busy.
        ++m_busy;
        m_jobs[size_t(i)] = nullptr;
        finishJob(job, false, tr("not started: the run was stopped"));
    }
    m_next = int(m_results.size());
    QList<int> running;
    for (const std::unique_ptr<Job>& job : m_jobs)
        if (job)
            running << job->index;
    // Each job ends through its own signals, some at once: look each up again.
    for (int index : running) {
        Job* job = m_jobs[size_t(index)].get();
        if (!job)
            continue;
        if (job->chain && job->chain->isRunning())
            job->chain->abort(); // sends the write disable
        else if (job->reader && job->reader->isRunning())
            job->reader->abort();
        else if (job->resetReply && !job->resetReply->isFinished())
            job->resetReply->abort();
        else if (m_results[index].step == CommissionResult::Step::ComeBack)
            fail(*job, tr("stopped while waiting for the module to answer with its new MAC"));
    }
    // Covers the case where every job ended synchronously above.
    checkFinished();
}

void CommissionRun::checkFinished()
{
    // In watch mode m_discovering stays true until stop(), so the run keeps going even with no
    // module under way.
    if (!m_running || m_busy > 0 || m_next < m_results.size() || (m_discovering && !m_stopping))
        return;
    m_running = false;
    m_discoveryTimer.stop();
    m_comeBackTimer.stop();
    emit finished();
}

} // namespace quorvel
