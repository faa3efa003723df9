#pragma once

#include "link/module_error.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace quorvel {

class ModuleReply;
class ModuleSession;

// What a write chain came to.
struct WriteOutcome
{
    bool ok = false;
    int failedWord = -1; // the word that could not be verified, or -1
    ModuleError error = ModuleError::None;
    QString message;      // for the user, when the chain failed
    int wordsWritten = 0; // words written and verified
    int retries = 0;      // words written again after a missing or wrong read-back
    // Why each of those was written again, oldest first ("word 20, write 1: read back as
    // 0x1234, not 0xa53c"), for whoever wants to tell more than the count.
    QStringList retryReasons;
    // A word write went out while not every word was verified: the module may hold some of
    // the new words and not others.
    bool partWritten = false;
    // Why the write disable did not go out (the module may then still take writes); empty
    // when it went out or has not been asked for yet.
    QString writeDisableError;
};

// Writes words to a module and verifies each by reading it back, through the module's
// session: the write enable, then for each word its WriteWordCommand, the session's pause for
// the EEPROM's write cycle and a read-back that must echo the word's address and value. The
// read-back is asked again at the module's round-trip pace within its timeout, so a lost
// datagram or a module still busy with the word costs a round trip, not a write. A read-back
// that does not come within its timeout, or holds another value, has the word written and read
// again, up to the session's wordRewrites; after that the chain fails naming the word. Before
// each such write the write enable goes again: nothing acknowledges it, and when it was lost
// the module refuses every word. Each word's value is taken when its turn comes, so edits made
// during a write reach the module if their word has not gone yet.
//
// The chain ends in two steps: wordsDone() when the last word is verified or a word failed,
// then, once the caller calls sendWriteDisable() (at once, or after the user has read the
// outcome), the WriteDisableCommand and finished(). Until then the chain counts as running.
// Nothing acknowledges the write disable either, so it goes WriteDisableCopies times, a round
// trip apart, and counts as sent only when every copy went out.
class WriteWords : public QObject
{
    Q_OBJECT
public:
    using WordValue = std::function<quint16(int word)>;
    static constexpr int WriteDisableCopies = 3;

    explicit WriteWords(QObject* parent = nullptr);

    // Starts writing `words`, in this order, to the session's module. Returns false (and does
    // nothing) while a chain runs. The session must outlive the chain.
    bool start(ModuleSession& session, const QList<int>& words, WordValue valueOf);
    bool isRunning() const { return m_running; }
    // The words are done and the chain waits for sendWriteDisable().
    bool awaitsWriteDisable() const { return m_wordsDone && m_running; }
    void sendWriteDisable();

    // Stops a running chain: no further word goes out, the word in flight is given up, and
    // the write disable follows at once (after the module's pause when a word was just
    // written). wordsDone() comes first with Aborted unless the words were done already, then
    // finished() as always. A stopped chain with words sent is partWritten. Does nothing when
    // no chain runs.
    void abort();

    // Stops the chain if it runs, so that a module is never left taking writes.
    ~WriteWords() override;

signals:
    // The word in flight and the value sent for it (again for each new try).
    void wordStarted(int word, quint16 value);
    // `count` words of `total` are verified, the last of them `word`.
    void wordVerified(int word, int count, int total);
    void wordsDone(const quorvel::WriteOutcome& outcome);
    // The write disable went out, or could not (the outcome's writeDisableError says why).
    void finished(const quorvel::WriteOutcome& outcome);

private:
    void writeCurrent();
    void onEnabled();
    void onReEnabled();
    void onWritten();
    void onReadBack();
    void tryAgainOrFail(ModuleReply* reply);
    QString failureText(ModuleReply* reply) const;
    void endWords(bool ok, ModuleError error = ModuleError::None, const QString& message = {},
                  int failedWord = -1);
    ModuleReply* track(ModuleReply* reply, void (WriteWords::*step)());

    QPointer<ModuleSession> m_session;
    QString m_addressText; // of the session's module, for messages
    QPointer<ModuleReply> m_reply;
    bool m_wordSent = false;      // a word write went out
    bool m_writeInFlight = false; // a word write was asked for and has not ended
    bool m_running = false;
    bool m_disableSent = false;
    QList<int> m_words;
    WordValue m_valueOf;
    int m_index = 0;
    quint16 m_value = 0;
    int m_attempt = 0;
    bool m_wordsDone = false;
    WriteOutcome m_outcome;
};

} // namespace quorvel

Q_DECLARE_METATYPE(quorvel::WriteOutcome)
