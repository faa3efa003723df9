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
    // A read-back asked once, waiting its whole timeout.
    ModuleReply* readBackOnce(quint8 word, quint16 written);
    // A read-back asked again at the module's round-trip pace, doubling each wait, until its
    // whole timeout has passed since the first ask: for a write chain, which would otherwise
    // write the word again, so starting the module's write cycle again, when a read-back is
    // lost or meets the module still busy with the word.
    ModuleReply* readBackWithinTimeout(quint8 word, quint16 written);
    ModuleReply* writeWord(quint8 word, quint16 value);
    ModuleReply* eraseWord(quint8 word);
    ModuleReply* writeEnable();
    // `copies` write disables, copyGapMs() apart. The reply ends once all went out, and with
    // SendFailed when any copy could not be sent (the others are still sent).
    ModuleReply* writeDisable(int copies = 1);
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
    // The gap between copies of a repeated command: a round trip as timed (SRTT + 4 RTTVAR),
    // between the options' floor and the read timeout; the floor before any is timed.
    int copyGapMs() const;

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
    void startPause(int ms);
    void onTimer();
    void onAnswerWaitOver();
    // Sends the current request's next copy; false when it is done.
    bool sendNextCopy();
    int withinTimeoutWaitMs() const;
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
    QStringList m_tryReasons; // why each try of the current request was followed by another
    int m_copiesLeft = 0;     // further copies of the current command still to send
    QString m_copyError;      // why a copy could not be sent
    bool m_pausing = false;
    bool m_starting = false;
    QTimer m_timer;   // the current request's wait for its answer, or its pause
    int m_waitMs = 0; // the current wait for an answer
    QElapsedTimer m_pauseClock;
    int m_pauseMs = 0;

    RoundTripEstimator m_roundTrip;
    QElapsedTimer m_clock;      // runs from the session's start
    qint64 m_sentAtNs = 0;      // the current request's latest send
    qint64 m_firstSentAtNs = 0; // and its first
    bool m_soleSend = false;    // no other read of this word can have drawn the answer
    bool m_lookedAgain = false; // the wait ran out and the loop was given one more turn
    // For each word, the latest read whose answer may still be on its way (one that went
    // unanswered, or a request sent more than once), -1 for none.
    std::array<qint64, 256> m_unsettledAtNs;
};

} // namespace quorvel
