#pragma once

#include "link/module_reply.h"
#include "link/module_request.h"
#include "link/round_trip_estimator.h"
#include "link/session_options.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <array>
#include <deque>
#include <optional>

namespace quorvel {

class ModuleTransport;

// Every exchange with one module, in the order asked for, one request outstanding at a time.
// A read waits for the reply that echoes its word address and asks again when it does not
// come; a late or duplicate reply, or one for another word, is dropped. How long it waits is
// learnt from the module's round trips (RoundTripEstimator), between the options' floor and
// timeout. A word write or erase holds this session's next request back for the module's
// pause, while other sessions on the same transport go on. Nothing here blocks the event
// loop: timers and replies drive it all.
class ModuleSession : public QObject
{
    Q_OBJECT
public:
    ModuleSession(ModuleTransport& transport, const QHostAddress& address, quint16 port,
                  const SessionOptions& options, QObject* parent = nullptr);
    ~ModuleSession() override;

    QHostAddress address() const { return m_address; }
    quint16 port() const { return m_port; }
    const SessionOptions& options() const { return m_options; }
    // Applies to every wait and pause that starts from now on. The round trips timed so far
    // stay: they belong to the module, not to the options.
    void setOptions(const SessionOptions& options) { m_options = options; }

    ModuleReply* readWord(quint8 word);
    // A read asked only once: for a read whose loss costs nothing.
    ModuleReply* readWordOnce(quint8 word);
    // Reads back a word just written; the reply ends in a mismatch when it holds another value.
    ModuleReply* readBack(quint8 word, quint16 written);
    // A read-back asked only once: for a write chain that writes the word again before it
    // reads it again.
    ModuleReply* readBackOnce(quint8 word, quint16 written);
    ModuleReply* writeWord(quint8 word, quint16 value);
    ModuleReply* eraseWord(quint8 word);
    ModuleReply* writeEnable();
    ModuleReply* writeDisable();
    ModuleReply* reboot();
    ModuleReply* portQuery();
    ModuleReply* targetMe();

    // Nothing outstanding and nothing waiting.
    bool isIdle() const { return !m_current && m_queue.empty(); }
    // Within the pause after a word write or erase.
    bool isPaused() const { return m_current && m_pausing; }

    // The module's round trips as timed so far.
    const RoundTripEstimator& roundTrip() const { return m_roundTrip; }
    // How long a read (or read-back) sent now would wait for its answer before it is asked
    // again; a last try waits the whole timeout instead.
    int answerWaitMs(RequestKind kind) const;

signals:
    // The module sent a single blank.
    void blankReceived();

private:
    friend class ModuleTransport;
    friend class ModuleReply;
    // A reply given up by its maker (ModuleReply::abort).
    void abandon(ModuleReply* reply);
    QString abortedText() const;
    // A datagram from this module, handed over by the transport.
    void take(const QByteArray& datagram);

    ModuleReply* enqueue(const ModuleRequest& request);
    void startNext();
    bool transmit();
    void startAnswerWait();
    void onTimer();
    void finishCurrent(ModuleError error, const QString& text = {},
                       std::optional<quint16> value = {});

    ModuleTransport& m_transport;
    QHostAddress m_address;
    quint16 m_port;
    SessionOptions m_options;
    struct Pending
    {
        ModuleRequest request;
        QPointer<ModuleReply> reply; // null once its maker has given it up
    };

    std::deque<Pending> m_queue;
    std::optional<Pending> m_current; // sent, awaiting its answer or the end of its pause
    int m_triesLeft = 0;
    int m_triesMade = 0;
    bool m_pausing = false;
    bool m_starting = false;
    QTimer m_timer; // the current request's wait for its answer, or its pause
    QElapsedTimer m_pauseClock;
    int m_pauseMs = 0;

    RoundTripEstimator m_roundTrip;
    QElapsedTimer m_clock;      // runs from the session's start
    qint64 m_sentAtNs = 0;      // the current request's latest send
    bool m_soleSend = false;    // no other read of this word can have drawn the answer
    bool m_lookedAgain = false; // the wait ran out and the loop was given one more turn
    // For each word, the latest read whose answer may still be on its way (one that went
    // unanswered, or a request sent more than once), -1 for none.
    std::array<qint64, 256> m_unsettledAtNs;
};

} // namespace quorvel
