#pragma once

#include "image/config_image.h"
#include "link/module_link.h"

#include <QObject>
#include <QTimer>

#include <array>

namespace quorvel {

struct ReadSettingsOptions
{
    int replyTimeoutMs = 200; // wait for each word's reply
    int retries = 3;          // further asks for a word whose reply did not come
};

using ModuleWords = std::array<quint16, ConfigImage::WordCount>;

// Reads the selected module's 64 EEPROM words. After an opening read of word 0 (whose value
// is not kept) each word is asked for in turn through the EE ADDRESS register and the word
// read command. A reply counts only if it comes from the selected module (the link's routing
// sees to that) and carries the address of the word being read; a word whose reply does not
// come is asked for again. The words are handed over only when all 64 have arrived, so a
// failed read never leaves a partly updated image.
class ReadSettings : public QObject
{
    Q_OBJECT
public:
    explicit ReadSettings(ModuleLink& link, ReadSettingsOptions options = {},
                          QObject* parent = nullptr);

    // Starts a read of the module the link is pointed at. Returns false (and does nothing)
    // while a read runs.
    bool start();
    bool isRunning() const { return m_running; }

signals:
    void succeeded(const quorvel::ModuleWords& words);
    void failed(int word, const QString& message);

private:
    void ask();
    void onReply(quint8 address, quint16 value);
    void onTimeout();
    void fail(const QString& message);

    ModuleLink& m_link;
    ReadSettingsOptions m_options;
    QTimer m_timer;
    bool m_running = false;
    int m_word = -1;
    int m_triesLeft = 0;
    ModuleWords m_words{};
};

} // namespace quorvel
