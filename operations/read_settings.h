#pragma once

#include "image/image_layout.h"
#include "link/module_error.h"

#include <QObject>
#include <QPointer>

#include <array>

namespace quorvel {

class ModuleReply;
class ModuleSession;

using ModuleWords = ImageWords;

// Reads a module's 64 EEPROM words through its session. After an opening read of word 0
// (asked once; its value is not kept) each word is read in turn, with the session's wait and
// retries. A reply counts only if it carries the address of the word being read, which the
// session sees to. The words are handed over only when all 64 have arrived, so a failed read
// never leaves a partly updated image.
class ReadSettings : public QObject
{
    Q_OBJECT
public:
    explicit ReadSettings(QObject* parent = nullptr);
    // A read still running gives its request up; no signal comes.
    ~ReadSettings() override;

    // Starts a read of the session's module. Returns false (and does nothing) while a read
    // runs. The session must outlive the read.
    bool start(ModuleSession& session);
    bool isRunning() const { return m_session != nullptr; }

    // Stops a running read: failed() comes with Aborted. Nothing is kept.
    void abort();

signals:
    // Progress, for whoever shows the word in flight: each read as it is asked for (the
    // opening read of word 0 first) and each word as it arrives.
    void wordAsked(quint8 word, bool opening);
    void wordAnswered(quint8 word, quint16 value);
    void succeeded(const quorvel::ModuleWords& words);
    // What failed, for the user; the caller adds what it means for its own outputs.
    void failed(int word, quorvel::ModuleError kind, const QString& message);

private:
    void ask();
    void onFinished();
    void fail(ModuleError kind, const QString& message);

    ModuleSession* m_session = nullptr;
    QPointer<ModuleReply> m_reply;
    int m_word = -1; // -1: the opening read
    ModuleWords m_words{};
};

} // namespace quorvel
