#include "link/module_session.h"

#include "link/datagrams.h"
#include "link/link_logging.h"
#include "link/module_transport.h"
#include "link/reply_match.h"

namespace quorvel {

ModuleSession::ModuleSession(ModuleTransport& transport, const QHostAddress& address, quint16 port,
                             const SessionOptions& options, QObject* parent)
    : QObject(parent), m_transport(transport), m_address(address), m_port(port), m_options(options)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ModuleSession::onTimer);
    m_clock.start();
    m_unsettledAtNs.fill(-1);
}

// Replies still waiting finish as aborted. They outlive the session until their finished()
// has been delivered, so whoever waits on one learns its end instead of waiting forever; so do
// replies finished just now whose finished() is still on its way.
ModuleSession::~ModuleSession()
{
    m_timer.stop();
    std::deque<Pending> left = std::move(m_queue);
    const int currentTries = m_triesMade;
    if (m_current)
        left.push_front(*m_current);
    const bool hadCurrent = m_current.has_value();
    m_current.reset();
    for (const Pending& pending : left) {
        ModuleReply* reply = pending.reply;
        if (!reply || reply->isFinished())
            continue;
        const bool wasCurrent = hadCurrent && &pending == &left.front();
        reply->finish(wasCurrent ? currentTries : 0, ModuleError::Aborted, abortedText());
    }
    for (ModuleReply* reply : findChildren<ModuleReply*>(Qt::FindDirectChildrenOnly)) {
        if (!reply->isFinishing())
            continue;
        reply->setParent(nullptr);
        reply->deleteLater(); // posted after the finished() call, so delivered after it
    }
}

QString ModuleSession::abortedText() const
{
    return tr("The exchange with the module at %1 was stopped before it ended.")
        .arg(m_address.toString());
}

void ModuleSession::abandon(ModuleReply* reply)
{
    const bool current = m_current && m_current->reply == reply;
    reply->finish(current ? m_triesMade : 0, ModuleError::Aborted, abortedText());
    // A waiting one is skipped at its turn: its pointer is cleared.
    for (Pending& pending : m_queue)
        if (pending.reply == reply)
            pending.reply = nullptr;
    if (!current)
        return;
    m_current->reply = nullptr;
    // Its answer may still come, to a later read of the word.
    if (requestTiming(m_current->request, m_options).awaitsAnswer)
        m_unsettledAtNs[m_current->request.word] = m_sentAtNs;
    // In a word's pause the pause still runs out before the next request goes.
    if (!m_pausing) {
        finishCurrent(ModuleError::Aborted);
        startNext();
    }
}

ModuleReply* ModuleSession::readWord(quint8 word)
{
    return enqueue({RequestKind::ReadWord, word});
}

ModuleReply* ModuleSession::readWordOnce(quint8 word)
{
    return enqueue({RequestKind::ReadWord, word, 0, Asking::Once});
}

ModuleReply* ModuleSession::readBack(quint8 word, quint16 written)
{
    return enqueue({RequestKind::ReadBack, word, written});
}

ModuleReply* ModuleSession::readBackOnce(quint8 word, quint16 written)
{
    return enqueue({RequestKind::ReadBack, word, written, Asking::Once});
}

ModuleReply* ModuleSession::readBackWithinTimeout(quint8 word, quint16 written)
{
    return enqueue({RequestKind::ReadBack, word, written, Asking::WithinTimeout});
}

ModuleReply* ModuleSession::writeWord(quint8 word, quint16 value)
{
    return enqueue({RequestKind::WriteWord, word, value});
}

ModuleReply* ModuleSession::eraseWord(quint8 word)
{
    return enqueue({RequestKind::EraseWord, word});
}

ModuleReply* ModuleSession::writeEnable()
{
    return enqueue({RequestKind::WriteEnable});
}

ModuleReply* ModuleSession::writeDisable(int copies)
{
    return enqueue({RequestKind::WriteDisable, 0, 0, Asking::Retries, std::max(1, copies)});
}

ModuleReply* ModuleSession::reboot()
{
    return enqueue({RequestKind::Reboot});
}

ModuleReply* ModuleSession::portQuery()
{
    return enqueue({RequestKind::PortQuery});
}

ModuleReply* ModuleSession::targetMe()
{
    return enqueue({RequestKind::TargetMe});
}

int ModuleSession::answerWaitMs(RequestKind kind) const
{
    const int ceilingMs = requestTiming({kind}, m_options).timeoutMs;
    return m_roundTrip.timeoutMs(m_options.timeoutFloorMs, ceilingMs);
}

int ModuleSession::copyGapMs() const
{
    if (m_roundTrip.samples() == 0)
        return m_options.timeoutFloorMs;
    return m_roundTrip.timeoutMs(m_options.timeoutFloorMs,
                                 std::max(m_options.readTimeoutMs, m_options.timeoutFloorMs), 0);
}

ModuleReply* ModuleSession::enqueue(const ModuleRequest& request)
{
    auto* reply = new ModuleReply(request, this);
    m_queue.push_back({request, reply});
    startNext();
    return reply;
}

void ModuleSession::startNext()
{
    // A request finished on the way is followed by the next one in this same loop.
    if (m_starting)
        return;
    m_starting = true;
    while (!m_current && !m_queue.empty()) {
        Pending next = m_queue.front();
        m_queue.pop_front();
        if (!next.reply)
            continue; // given up before it was sent
        m_current = next;
        m_triesMade = 0;
        m_tryReasons.clear();
        m_copiesLeft = std::max(1, next.request.copies) - 1;
        m_copyError.clear();
        const RequestTiming timing = requestTiming(next.request, m_options);
        m_triesLeft = timing.retries;
        m_pausing = false;
        const bool sent = transmit();
        if (m_copiesLeft > 0) {
            if (!sent)
                m_copyError = m_transport.lastError();
            startPause(copyGapMs());
        } else if (!sent) {
            finishCurrent(ModuleError::SendFailed, m_transport.lastError());
        } else if (timing.awaitsAnswer) {
            startAnswerWait();
        } else if (timing.pauseMs > 0) {
            startPause(timing.pauseMs);
        } else {
            finishCurrent(ModuleError::None);
        }
    }
    m_starting = false;
}

void ModuleSession::startPause(int ms)
{
    m_pausing = true;
    m_pauseMs = ms;
    m_pauseClock.start();
    m_timer.start(ms);
}

bool ModuleSession::sendNextCopy()
{
    if (m_copiesLeft == 0)
        return false;
    --m_copiesLeft;
    if (!transmit() && m_copyError.isEmpty())
        m_copyError = m_transport.lastError();
    if (m_copiesLeft > 0)
        startPause(copyGapMs());
    return true;
}

bool ModuleSession::transmit()
{
    ++m_triesMade;
    const ModuleRequest& request = m_current->request;
    m_sentAtNs = m_clock.nsecsElapsed();
    m_lookedAgain = false;
    if (m_triesMade == 1) {
        m_firstSentAtNs = m_sentAtNs;
        // An earlier read of this word whose answer may still come could answer this one.
        const qint64 unsettled = m_unsettledAtNs[request.word];
        const qint64 ceilingNs = qint64(requestTiming(request, m_options).timeoutMs) * 1000000;
        m_soleSend = unsettled < 0 || m_sentAtNs - unsettled >= ceilingNs;
    } else {
        m_soleSend = false;
    }
    return m_transport.send(m_address, m_port, requestDatagram(request));
}

void ModuleSession::startAnswerWait()
{
    const ModuleRequest& request = m_current->request;
    const RequestTiming timing = requestTiming(request, m_options);
    if (timing.withinTimeout) {
        m_waitMs = withinTimeoutWaitMs();
        m_timer.start(m_waitMs);
        return;
    }
    // A request ends unanswered only after the whole timeout without an answer, as before
    // round trips were timed: only the tries before the last come sooner. A module held up for
    // longer than its round trips is then asked again, but never given up on early, nor is a
    // word written again because its read-back (asked once) seemed lost. Only a read asked once,
    // whose loss costs nothing, waits no longer than the round trip.
    const bool freeToLose = request.asking == Asking::Once && request.kind == RequestKind::ReadWord;
    const bool lastTry = m_triesLeft == 0 && !freeToLose;
    m_waitMs = lastTry ? timing.timeoutMs : answerWaitMs(request.kind);
    m_timer.start(m_waitMs);
}

// A round trip, doubled for each try of this request so far, and never beyond the time left
// of the request's timeout. The doubling is the request's own: a module busy with its write
// cycle says nothing about the network, and the session's own doubling (kept until the next
// round trip is timed) would soon leave no second try within the timeout.
int ModuleSession::withinTimeoutWaitMs() const
{
    const int timeoutMs = requestTiming(m_current->request, m_options).timeoutMs;
    const qint64 spentNs = m_clock.nsecsElapsed() - m_firstSentAtNs;
    const qint64 leftMs =
        std::max<qint64>(0, (qint64(timeoutMs) * 1000000 - spentNs + 999999) / 1000000);
    const int paceMs = m_roundTrip.timeoutMs(m_options.timeoutFloorMs, timeoutMs, m_triesMade - 1);
    // A rest too short for another ask is waited now: the request ends after its whole timeout.
    const int leastWaitMs = std::min(m_options.timeoutFloorMs, timeoutMs);
    if (leftMs - paceMs < leastWaitMs)
        return static_cast<int>(leftMs);
    return paceMs;
}

void ModuleSession::onTimer()
{
    if (!m_current)
        return;
    if (m_pausing) {
        // A timer may wake a little early; the pause is over only when the clock says so.
        const qint64 leftNs = qint64(m_pauseMs) * 1000000 - m_pauseClock.nsecsElapsed();
        if (leftNs > 0) {
            m_timer.start(static_cast<int>((leftNs + 999999) / 1000000));
            return;
        }
        m_pausing = false;
        if (sendNextCopy()) {
            if (m_copiesLeft == 0) {
                const bool failed = !m_copyError.isEmpty();
                finishCurrent(failed ? ModuleError::SendFailed : ModuleError::None,
                              failed ? tr("Not every copy of the command to the module at %1 "
                                          "went out: %2")
                                           .arg(m_address.toString(), m_copyError)
                                     : QString());
                startNext();
            }
            return;
        }
        finishCurrent(ModuleError::None);
        startNext();
        return;
    }
    if (!m_lookedAgain) {
        // The wait can run out in the very turn of the event loop that brought the answer,
        // before the socket is read: when the loop was held up, or the module (a simulator)
        // answers from this process. One more turn takes an answer already here before the
        // module is asked again.
        m_lookedAgain = true;
        m_timer.start(0);
        return;
    }
    onAnswerWaitOver();
}

void ModuleSession::onAnswerWaitOver()
{
    const ModuleRequest& request = m_current->request;
    const RequestTiming timing = requestTiming(request, m_options);
    m_roundTrip.timedOut();
    // Its answer may still come, to this request's end or to a later read of the word.
    m_unsettledAtNs[request.word] = m_sentAtNs;
    // Within its timeout a request is asked again only while an answer still has time to
    // come: at least the floor (a round trip at best) is left.
    const qint64 leftNs =
        qint64(timing.timeoutMs) * 1000000 - (m_clock.nsecsElapsed() - m_firstSentAtNs);
    const qint64 leastWaitNs =
        qint64(std::min(m_options.timeoutFloorMs, timing.timeoutMs)) * 1000000;
    const bool again = timing.withinTimeout ? leftNs > 0 && leftNs >= leastWaitNs : m_triesLeft > 0;
    if (again) {
        if (m_triesLeft > 0)
            --m_triesLeft;
        m_tryReasons << tr("no answer within %1 ms").arg(m_waitMs);
        if (transmit()) {
            startAnswerWait();
            qCDebug(lcLink) << "asked" << m_address.toString() << "again for word" << request.word
                            << "waiting" << m_waitMs << "ms";
            return;
        }
        finishCurrent(ModuleError::SendFailed, m_transport.lastError());
    } else {
        finishCurrent(ModuleError::Timeout,
                      tr("The module at %1 did not answer the read of word %2 after %3.")
                          .arg(m_address.toString())
                          .arg(request.word)
                          .arg(triesText(m_triesMade)));
    }
    startNext();
}

void ModuleSession::take(const QByteArray& datagram)
{
    const ModuleRequest* awaited = m_current && !m_pausing ? &m_current->request : nullptr;
    switch (matchReply(datagram, awaited)) {
    case ReplyMatch::Answer: {
        const quint16 value = datagrams::parseReadWordReply(datagram)->value;
        const ModuleRequest& request = m_current->request;
        const qint64 roundTripNs = m_clock.nsecsElapsed() - m_sentAtNs;
        m_roundTrip.answered(RoundTripEstimator::Duration(double(roundTripNs) / 1e6), m_soleSend);
        if (m_triesMade > 1)
            m_unsettledAtNs[request.word] = m_sentAtNs; // the other sends may be answered too
        if (request.kind == RequestKind::ReadBack && value != request.value)
            finishCurrent(ModuleError::Mismatch,
                          tr("Word %1 of the module at %2 reads back as %3, not the %4 written.")
                              .arg(request.word)
                              .arg(m_address.toString())
                              .arg(value)
                              .arg(request.value),
                          value);
        else
            finishCurrent(ModuleError::None, {}, value);
        startNext();
        return;
    }
    case ReplyMatch::OtherWord:
        qCDebug(lcLink) << "late, duplicate or unasked reply from" << m_address.toString()
                        << datagram.toHex(' ');
        return;
    case ReplyMatch::Blank:
        emit blankReceived();
        return;
    case ReplyMatch::Unrelated:
        qCDebug(lcLink) << "ignored from" << m_address.toString() << datagram.toHex(' ');
        return;
    }
}

void ModuleSession::finishCurrent(ModuleError error, const QString& text,
                                  std::optional<quint16> value)
{
    m_timer.stop();
    m_pausing = false;
    const Pending done = *m_current;
    m_current.reset();
    if (done.reply)
        done.reply->finish(m_triesMade, error, text, value, m_tryReasons);
}

} // namespace quorvel
