/*
 * Implements the WriteWords chain as a sequence of module requests. Each request is held in
 * m_reply and answered by one step slot: writeEnable leads to onEnabled; each word goes
 * writeCurrent → onWritten → read-back → onReadBack; tryAgainOrFail resends the write enable
 * (onReEnabled) before a rewrite. m_index and m_attempt mark the position, and m_outcome gathers
 * counts and reasons. Every end of the words goes through endWords(), which emits wordsDone().
 * sendWriteDisable() then sends the disable and emits finished(), clearing m_running. abort() cuts
 * the pending reply and forces that same two-step end.
 */
#include "operations/write_words.h"

#include "link/module_reply.h"
#include "link/module_session.h"

#include <QLoggingCategory>

// QtInfoMsg is the lowest level enabled by default, so the qCDebug lines below appear only when
// the category is turned on.
Q_LOGGING_CATEGORY(lcWrite, "quorvel.write", QtInfoMsg)

namespace quorvel {

namespace {
QString writesText(int writes)
{
    // 1 gives "1 write", 3 gives "3 writes".
    return writes == 1 ? QStringLiteral("1 write") : QStringLiteral("%1 writes").arg(writes);
}

QString hex(quint16 value)
{
    // Padded to four lowercase hex digits: 26 gives "0x001a".
    return QStringLiteral("0x%1").arg(value, 4, 16, QLatin1Char('0'));
}
} // namespace

WriteWords::WriteWords(QObject* parent) : QObject(parent)
{
    // Registered so that WriteOutcome can pass through queued connections, such as the one
    // sendWriteDisableWhenDone() makes.
    qRegisterMetaType<WriteOutcome>();
}

bool WriteWords::start(ModuleSession& session, const QList<int>& words, WordValue valueOf)
{
    if (isRunning())
        return false;
    m_session = &session;
    m_running = true;
    m_addressText = session.address().toString();
    // Every per-run field is reset, so a chain that emitted finished() can be started again.
    m_wordSent = false;
    m_writeInFlight = false;
    m_disableSent = false;
    m_words = words;
    m_valueOf = std::move(valueOf);
    m_index = 0;
    m_attempt = 0;
    m_wordsDone = false;
    m_outcome = {};
    // The write enable goes first even for an empty list; onEnabled() then ends the words at once,
    // and the disable still follows.
    track(m_session->writeEnable(), &WriteWords::onEnabled);
    return true;
}

// m_reply is always the latest request. Each step compares sender() with it, so a reply that was
// superseded, or cut by abort() (m_reply null), is ignored.
ModuleReply* WriteWords::track(ModuleReply* reply, void (WriteWords::*step)())
{
    m_reply = reply;
    connect(reply, &ModuleReply::finished, this, step);
    return reply;
}

void WriteWords::onEnabled()
{
    ModuleReply* reply = m_reply;
    if (!reply || sender() != reply)
        return;
    // deleteLater, because the reply is still read below in this slot.
    reply->deleteLater();
    if (reply->error() != ModuleError::None) {
        endWords(false, reply->error(),
                 tr("Writing to the module at %1 could not start: %2")
                     .arg(m_addressText, reply->errorText()));
        return;
    }
    if (m_words.isEmpty()) {
        endWords(true);
        return;
    }
    writeCurrent();
}

// After a word that is to be written again: the write enable may be what was lost.
void WriteWords::onReEnabled()
{
    ModuleReply* reply = m_reply;
    if (!reply || sender() != reply)
        return;
    reply->deleteLater();
    if (reply->error() != ModuleError::None) {
        // m_index still points at the word being retried, so the failure names it.
        const int word = m_words.at(m_index);
        endWords(false, reply->error(),
                 tr("Word %1 could not be written again to the module at %2: %3")
                     .arg(word)
                     .arg(m_addressText, reply->errorText()),
                 word);
        return;
    }
    // m_attempt is already above 0 here, so writeCurrent() resends the same m_value.
    writeCurrent();
}

void WriteWords::writeCurrent()
{
    const int word = m_words.at(m_index);
    // A word's value is taken once, when its turn comes; a try again sends the same value.
    if (m_attempt == 0)
        m_value = m_valueOf(word);
    emit wordStarted(word, m_value);
    // Set until the write's reply comes, so an abort() in between counts as partWritten.
    m_writeInFlight = true;
    track(m_session->writeWord(static_cast<quint8>(word), m_value), &WriteWords::onWritten);
}

void WriteWords::onWritten()
{
    ModuleReply* reply = m_reply;
    if (!reply || sender() != reply)
        return;
    reply->deleteLater();
    // m_wordSent is set only after a send succeeds. A failed send of the first word, with nothing
    // sent before, therefore ends with partWritten false.
    m_writeInFlight = false;
    const int word = m_words.at(m_index);
    if (reply->error() != ModuleError::None) {
        endWords(false, reply->error(),
                 tr("Word %1 could not be sent to the module at %2: %3")
                     .arg(word)
                     .arg(m_addressText, reply->errorText()),
                 word);
        return;
    }
    // From here on, any failure or abort leaves partWritten true.
    m_wordSent = true;
    track(m_session->readBackWithinTimeout(static_cast<quint8>(word), m_value),
          &WriteWords::onReadBack);
}

void WriteWords::onReadBack()
{
    ModuleReply* reply = m_reply;
    if (!reply || sender() != reply)
        return;
    reply->deleteLater();
    if (reply->error() != ModuleError::None) {
        tryAgainOrFail(reply);
        return;
    }
    const int word = m_words.at(m_index);
    // Counts verified words, not writes: a word verified on its third write adds 1.
    ++m_outcome.wordsWritten;
    emit wordVerified(word, m_outcome.wordsWritten, int(m_words.size()));
    // The next word starts at attempt 0, so writeCurrent() takes its value fresh.
    m_attempt = 0;
    if (++m_index == m_words.size()) {
        endWords(true);
        return;
    }
    writeCurrent();
}

void WriteWords::tryAgainOrFail(ModuleReply* reply)
{
    const int word = m_words.at(m_index);
    // Only a Timeout or a Mismatch earns another write; any other error, or a session already
    // gone, fails at once.
    const bool worthAnotherTry = m_session && (reply->error() == ModuleError::Timeout ||
                                               reply->error() == ModuleError::Mismatch);
    // With wordRewrites 2 the limit is 3. Failures raise m_attempt to 1 and 2 (rewrite each time),
    // then to 3, which fails: three writes in all, and failureText() says "after 3 writes". A
    // negative wordRewrites counts as 0: one write, no rewrite.
    if (worthAnotherTry && ++m_attempt < 1 + std::max(0, m_session->options().wordRewrites)) {
        ++m_outcome.retries;
        const QString why =
            reply->error() == ModuleError::Mismatch && reply->value()
                ? tr("read back as %1, not %2").arg(hex(*reply->value()), hex(m_value))
                : tr("no read-back within %1 ms (%2)")
                      .arg(m_session->options().readBackTimeoutMs)
                      .arg(triesText(reply->tries()));
        // m_attempt is the number of the write that just failed, so the first reason reads "write
        // 1".
        m_outcome.retryReasons << tr("word %1, write %2: %3").arg(word).arg(m_attempt).arg(why);
        qCDebug(lcWrite) << "word" << word << "again after" << why;
        // The rewrite waits for the write enable, whose reply lands in onReEnabled().
        track(m_session->writeEnable(), &WriteWords::onReEnabled);
        return;
    }
    endWords(false, reply->error(), failureText(reply), word);
}

QString WriteWords::failureText(ModuleReply* reply) const
{
    const int word = m_words.at(m_index);
    // A Mismatch with a value names both values. Otherwise a Timeout, or any other error, gets the
    // texts below.
    if (reply->error() == ModuleError::Mismatch && reply->value()) {
        QString text = tr("Word %1 was not stored by the module at %2: it holds %3 instead of %4 "
                          "after %5.")
                           .arg(word)
                           .arg(m_addressText, hex(*reply->value()), hex(m_value))
                           .arg(writesText(m_attempt));
        // A module that refuses every word most likely never took the write enable.
        if (m_outcome.wordsWritten == 0)
            text += u' ' + tr("No word has been stored so far: the module may not have taken the "
                              "write enable. Check the link to the module and write again.");
        return text;
    }
    if (reply->error() == ModuleError::Timeout)
        return tr("Word %1 could not be verified: the module at %2 did not answer its "
                  "read-back after %3.")
            .arg(word)
            .arg(m_addressText)
            .arg(writesText(m_attempt));
    return tr("Word %1 could not be verified at the module at %2: %3")
        .arg(word)
        .arg(m_addressText, reply->errorText());
}

void WriteWords::endWords(bool ok, ModuleError error, const QString& message, int failedWord)
{
    m_outcome.ok = ok;
    m_outcome.error = error;
    m_outcome.message = message;
    m_outcome.failedWord = failedWord;
    // Only failures can be partWritten. For example, an abort while the third word's write is
    // pending, or after earlier words were verified, gives true; a failed write enable gives
    // false.
    m_outcome.partWritten = !ok && (m_wordSent || m_writeInFlight);
    // With m_running still true this makes awaitsWriteDisable() true until sendWriteDisable() ends
    // the chain.
    m_wordsDone = true;
    qCDebug(lcWrite) << "words done, ok" << ok << "failed word" << failedWord;
    emit wordsDone(m_outcome);
}

WriteWords::~WriteWords()
{
    // So a running chain is cut and the write disable is requested.
    abort();
}

void WriteWords::abort()
{
    if (!isRunning())
        return;
    // When the words were already done, wordsDone() is not emitted again; only the disable
    // remains.
    if (!m_wordsDone) {
        if (ModuleReply* reply = m_reply) {
            m_reply = nullptr;
            // Disconnected first, so the cut reply's finished() cannot reach a step slot.
            disconnect(reply, nullptr, this, nullptr);
            reply->abort();
            reply->deleteLater();
        }
        // With an empty word list, aborted during the write enable, m_index 0 equals the size 0
        // and the failed word is -1.
        const int word = m_index < m_words.size() ? m_words.at(m_index) : -1;
        endWords(false, ModuleError::Aborted,
                 tr("The write to the module at %1 was stopped after %2 of %3 words.")
                     .arg(m_addressText)
                     .arg(m_outcome.wordsWritten)
                     .arg(m_words.size()),
                 word);
    }
    // endWords() has just set m_wordsDone (or it was set), so the disable goes out now.
    sendWriteDisable();
}

void WriteWords::sendWriteDisable()
{
    // Runs only while the chain waits for it, and once, however often it is called.
    if (!awaitsWriteDisable() || m_disableSent)
        return;
    m_disableSent = true;
    // m_session is a QPointer, null once the session object is destroyed.
    if (!m_session) {
        // The session went away with its module's link: nothing more can be sent.
        WriteOutcome outcome = m_outcome;
        outcome.writeDisableError =
            tr("The write disable could not be sent to the module at %1, which may still take "
               "writes: its link was closed.")
                .arg(m_addressText);
        // The chain ends without any request; running and wordsDone both clear, so
        // awaitsWriteDisable() turns false.
        m_wordsDone = false;
        m_running = false;
        emit finished(outcome);
        return;
    }
    ModuleReply* reply = m_session->writeDisable(WriteDisableCopies);
    connect(reply, &ModuleReply::finished, this, [this, reply] {
        reply->deleteLater();
        // The disable error goes into a copy; m_outcome itself keeps an empty writeDisableError.
        WriteOutcome outcome = m_outcome;
        if (reply->error() != ModuleError::None)
            outcome.writeDisableError =
                tr("The write disable did not reach the module at %1, which may still take "
                   "writes: %2")
                    .arg(m_addressText, reply->errorText());
        // Dropped so the chain holds no session until the next start().
        m_session = nullptr;
        m_running = false;
        m_wordsDone = false;
        emit finished(outcome);
    });
}

} // namespace quorvel
