/*
 * Reads a module's words one reply at a time. start primes the module with a one-shot read of word
 * 0, then each finished reply stores its word and asks for the next one. This goes on until
 * ConfigImage::WordCount words have arrived or a failure ends the read. m_session doubles as the
 * running flag, and both fail and success clear it.
 */
#include "operations/read_settings.h"

#include "link/module_reply.h"
#include "link/module_session.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcRead, "quorvel.read", QtInfoMsg)

namespace quorvel {

ReadSettings::ReadSettings(QObject* parent) : QObject(parent) {}

bool ReadSettings::start(ModuleSession& session)
{
    if (isRunning())
        return false;
    m_session = &session;
    m_word = -1;
    m_words.fill(0);
    ask();
    return true;
}

void ReadSettings::ask()
{
    const bool opening = m_word < 0;
    const auto word = static_cast<quint8>(opening ? 0 : m_word);
    m_reply = opening ? m_session->readWordOnce(word) : m_session->readWord(word);
    connect(m_reply, &ModuleReply::finished, this, &ReadSettings::onFinished);
    emit wordAsked(word, opening);
}

void ReadSettings::onFinished()
{
    ModuleReply* reply = m_reply;
    // Acts only on the reply currently awaited; a finish from any other sender is ignored.
    if (!reply || sender() != reply)
        return;
    reply->deleteLater();
    m_reply = nullptr;
    // During the opening read m_word is -1, so the word reported is 0.
    const auto word = static_cast<quint8>(std::max(m_word, 0));
    if (reply->value())
        emit wordAnswered(word, *reply->value());
    switch (reply->error()) {
    case ModuleError::None:
        if (m_word >= 0)
            m_words[static_cast<size_t>(m_word)] = *reply->value();
        break;
    case ModuleError::Timeout:
        // The opening read only primes the module; its loss costs nothing.
        if (m_word < 0)
            break;
        fail(ModuleError::Timeout,
             tr("Word %1 of the module's EEPROM could not be read: the module at %2 did not "
                "answer after %3.\nCheck that the module is powered and connected, then read "
                "again.")
                 .arg(m_word)
                 .arg(m_session->address().toString())
                 .arg(triesText(reply->tries())));
        return;
    default:
        fail(reply->error(), reply->errorText());
        return;
    }
    ++m_word;
    // Once the last word is stored m_word equals WordCount, so the whole array is handed over only
    // then.
    if (m_word == ConfigImage::WordCount) {
        // Cleared before succeeded is emitted, so isRunning is already false and a slot may start
        // a new read.
        m_session = nullptr;
        emit succeeded(m_words);
        return;
    }
    ask();
}

ReadSettings::~ReadSettings()
{
    if (ModuleReply* reply = m_reply) {
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
}

void ReadSettings::abort()
{
    if (!isRunning())
        return;
    if (ModuleReply* reply = m_reply) {
        // Cleared and disconnected before the abort, so nothing the reply emits while aborting
        // reaches onFinished.
        m_reply = nullptr;
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    fail(ModuleError::Aborted,
         tr("The read of the module at %1 was stopped.").arg(m_session->address().toString()));
}

void ReadSettings::fail(ModuleError kind, const QString& message)
{
    // A failure or abort during the opening read is reported as word 0.
    const int word = std::max(m_word, 0);
    qCDebug(lcRead) << "read failed at word" << word;
    m_session = nullptr;
    emit failed(word, kind, message);
}

} // namespace quorvel
