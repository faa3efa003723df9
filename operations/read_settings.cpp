#include "operations/read_settings.h"

#include "util/text_forms.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcRead, "quorvel.read", QtInfoMsg)

namespace quorvel {

ReadSettings::ReadSettings(ModuleLink& link, ReadSettingsOptions options, QObject* parent)
    : QObject(parent), m_link(link), m_options(options)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ReadSettings::onTimeout);
    connect(&m_link, &ModuleLink::readReplyReceived, this, &ReadSettings::onReply);
}

bool ReadSettings::start()
{
    if (m_running)
        return false;
    m_running = true;
    m_word = -1;
    m_triesLeft = 0;
    m_words.fill(0);
    ask();
    return true;
}

void ReadSettings::ask()
{
    // The opening read goes out with the plain "0"; the word reads with the blank-led form.
    m_link.setText(Register::EEAdd, m_word < 0 ? QStringLiteral("0") : blankDecimal(m_word));
    const CommandResult sent = m_link.readEEByte();
    if (!sent.sent) {
        fail(sent.error);
        return;
    }
    m_link.setReadReplyPending(true);
    m_timer.start(m_options.replyTimeoutMs);
}

void ReadSettings::onReply(quint8 address, quint16 value)
{
    if (!m_running)
        return;
    const int expected = m_word < 0 ? 0 : m_word;
    if (address != expected) {
        // A late, duplicate or stray reply for another word: the wait goes on.
        qCDebug(lcRead) << "reply for word" << address << "while reading" << expected;
        m_link.setReadReplyPending(true);
        return;
    }
    m_timer.stop();
    if (m_word >= 0)
        m_words[static_cast<size_t>(m_word)] = value;
    ++m_word;
    m_triesLeft = m_options.retries;
    if (m_word == ConfigImage::WordCount) {
        m_running = false;
        emit succeeded(m_words);
        return;
    }
    ask();
}

void ReadSettings::onTimeout()
{
    if (!m_running)
        return;
    if (m_word < 0) {
        // The opening read only primes the module; its loss costs nothing.
        m_word = 0;
        m_triesLeft = m_options.retries;
        ask();
        return;
    }
    if (m_triesLeft > 0) {
        --m_triesLeft;
        qCDebug(lcRead) << "asking again for word" << m_word;
        ask();
        return;
    }
    fail(tr("Word %1 of the module's EEPROM could not be read: the module at %2 did not answer "
            "after %3 tries.\nThe settings shown were not changed. Check that the module is "
            "powered and connected, then read again.")
             .arg(m_word)
             .arg(m_link.socket().remoteHost().trimmed())
             .arg(m_options.retries + 1));
}

void ReadSettings::fail(const QString& message)
{
    m_timer.stop();
    m_running = false;
    emit failed(std::max(m_word, 0), message);
}

} // namespace quorvel
