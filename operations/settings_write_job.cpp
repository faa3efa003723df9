/*
 * Runs one module's read and, given a plan, its settings write as a chain of asynchronous steps.
 * start() launches a ReadSettings; its success leads to onRead(), which either ends the job (no
 * plan, or no word differs) or builds the target image and hands the chosen words to a WriteWords
 * chain. The chain's finished() leads to onWritten(), which folds the chain's outcome into
 * m_result. Every path ends in finish(), which stamps the time, clears m_running and emits
 * finished() with m_result. m_running keeps a second start from overlapping a running one.
 */
#include "operations/settings_write_job.h"

#include "link/module_session.h"
#include "operations/read_settings.h"

namespace quorvel {

// The chain is both sender and receiver, so the connection lives and dies with the chain. Its
// sendWriteDisable() returns at once when the disable already went out, for instance after
// abort().
void sendWriteDisableWhenDone(WriteWords* chain)
{
    // Queued: the chain hands over its words' outcome before it goes on.
    QObject::connect(chain, &WriteWords::wordsDone, chain, &WriteWords::sendWriteDisable,
                     Qt::QueuedConnection);
}

SettingsWriteJob::SettingsWriteJob(QObject* parent) : QObject(parent)
{
    // Registered so that FleetModuleResult can travel through queued connections.
    qRegisterMetaType<FleetModuleResult>();
}

SettingsWriteJob::~SettingsWriteJob()
{
    // The chain still sends its write disable when stopped here; nobody hears of it any more.
    disconnect();
    if (m_chain) {
        // Cut before abort(), so the wordsDone() that abort() emits at once, and the later
        // finished(), reach no slot of a job being destroyed.
        m_chain->disconnect(this);
        m_chain->abort();
    }
}

bool SettingsWriteJob::startRead(ModuleSession& session)
{
    return start(session, std::nullopt);
}

bool SettingsWriteJob::startWrite(ModuleSession& session, const Plan& plan)
{
    return start(session, plan);
}

bool SettingsWriteJob::start(ModuleSession& session, std::optional<Plan> plan)
{
    // A running job is left untouched, reader and chain alike.
    if (m_running)
        return false;
    m_session = &session;
    m_plan = std::move(plan);
    // Reset so that a reused job reports nothing from its previous run.
    m_outcome.reset();
    m_result = FleetModuleResult{};
    m_result.address = session.address();
    m_result.stage = FleetModuleResult::Stage::Read;
    m_running = true;
    m_clock.start();
    // m_reader is a QPointer, so this is a no-op when the previous reader is already gone.
    delete m_reader;
    m_reader = new ReadSettings(this);
    connect(m_reader, &ReadSettings::succeeded, this,
            [this](const ModuleWords& words) { onRead(imageOfWords(words)); });
    connect(m_reader, &ReadSettings::failed, this,
            [this](int word, ModuleError kind, const QString& message) {
                // A failed read ends the job with its stage still Read; no write chain exists yet,
                // so there is no write disable to send.
                m_result.failedWord = word;
                m_result.error = kind;
                m_result.message = message;
                finish();
            });
    // Connected first, so any outcome the reader reports during start reaches the lambdas above.
    m_reader->start(session);
    return true;
}

void SettingsWriteJob::abort()
{
    // Once writing began, the chain is what runs. Its abort leads to finished() and so to
    // onWritten(), which ends the job as usual. When neither runs, nothing happens.
    if (m_chain && m_chain->isRunning())
        m_chain->abort();
    else if (m_reader && m_reader->isRunning())
        m_reader->abort();
}

void SettingsWriteJob::sendWriteDisable()
{
    // Calling this before wordsDone(), or a second time, does nothing.
    if (m_chain && m_chain->awaitsWriteDisable())
        m_chain->sendWriteDisable();
}

void SettingsWriteJob::onRead(const ConfigImage& image)
{
    m_result.image = image;
    m_result.mac = imageMac(image);
    if (!m_plan) {
        m_result.ok = true;
        m_result.stage = FleetModuleResult::Stage::Done;
        finish();
        return;
    }
    // The target keeps the read words and takes the file's settings under the plan's fixed-IP
    // rule. The list holds the word numbers the plan selects from it.
    const ConfigImage target = settingsWriteImage(image, m_plan->settings, m_plan->fixedIp);
    const QList<int> words = settingsWriteWords(image, target, m_plan->changedOnly);
    m_result.wordsPlanned = int(words.size());
    // Emitted with 0 too, before the early end below, so the caller always learns the count.
    emit planned(m_result.wordsPlanned);
    if (words.isEmpty()) {
        // Nothing differs: the module is not asked to take writes at all.
        m_result.ok = true;
        m_result.stage = FleetModuleResult::Stage::Done;
        finish();
        return;
    }
    m_result.stage = FleetModuleResult::Stage::Write;
    m_chain = new WriteWords(this);
    connect(m_chain, &WriteWords::wordVerified, this,
            [this](int, int done, int total) { emit wordsVerified(done, total); });
    // Relayed signal to signal, so a WhenAsked caller learns when to call sendWriteDisable().
    connect(m_chain, &WriteWords::wordsDone, this, &SettingsWriteJob::wordsDone);
    // Queued, it runs after the relay above. With WhenAsked, nothing is connected and the chain
    // waits for the caller.
    if (m_plan->writeDisable == WriteDisable::AtOnce)
        sendWriteDisableWhenDone(m_chain);
    connect(m_chain, &WriteWords::finished, this, &SettingsWriteJob::onWritten);
    // The lambda holds its own copy of target, so each word's value comes from that image when its
    // turn comes.
    m_chain->start(*m_session, words, [target](int n) { return target.word(n); });
}

void SettingsWriteJob::onWritten(const WriteOutcome& outcome)
{
    m_outcome = outcome;
    FleetModuleResult& r = m_result;
    r.wordsWritten = outcome.wordsWritten;
    r.retries = outcome.retries;
    r.partWritten = outcome.partWritten;
    // Three cases. A failed chain keeps its own error, and any disable error follows on a new
    // line. Verified words with a disable error still leave ok false, at stage WriteDisable with
    // SendFailed. Only both going well gives Done.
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
    finish();
}

void SettingsWriteJob::finish()
{
    // Measured from m_clock.start() in start(), so it covers both the read and the write.
    m_result.elapsedMs = m_clock.elapsed();
    m_running = false;
    emit finished(m_result);
}

} // namespace quorvel
