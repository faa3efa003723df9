#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QTimer>
#include <QUdpSocket>

namespace quorvel {

// The one UDP socket of the utility. Besides sending and receiving it keeps the pace the
// module needs: a datagram may be followed by a pause (the EEPROM's write cycle) during which
// further sends and every received datagram are held back, in order, without blocking the
// event loop. When the pause ends the held sends go out first, then the held datagrams are
// delivered, exactly the order a blocking wait would have given.
class ModuleSocket : public QObject
{
    Q_OBJECT
public:
    explicit ModuleSocket(QObject* parent = nullptr);

    static constexpr int ReceiveBufferBytes = 1 << 20;
    static constexpr int ReadBatch = 256; // datagrams taken per turn of the event loop

    // Binds to a local port chosen by the system, on every IPv4 interface, with a receive
    // buffer of ReceiveBufferBytes where the system allows it.
    bool bind();
    bool isBound() const;
    QString errorString() const;
    quint16 localPort() const;

    // An IPv4 address in dotted-decimal text, which may carry one trailing blank. Reading it
    // back gives the text last set, unchanged.
    void setRemoteHost(const QString& host);
    QString remoteHost() const { return m_remoteHost; }
    void setRemotePort(quint16 port) { m_remotePort = port; }
    quint16 remotePort() const { return m_remotePort; }

    // Sends one datagram to the current remote host and port, at once or after the pause under
    // way. With pauseAfterMs > 0 nothing else is sent or delivered until that much time has
    // passed since this datagram left. Returns false, with lastError() saying why, when the
    // datagram could not go out; a send held back for a pause that fails later is reported
    // by sendFailed() instead.
    bool send(const QByteArray& datagram, int pauseAfterMs = 0);
    QString lastError() const { return m_lastError; }

    bool isPaused() const { return m_pause.isActive(); }

signals:
    void datagramReceived(const QByteArray& datagram, const QString& sender);
    void datagramSent(const QByteArray& datagram, const QString& host, quint16 port);
    // A datagram held back during a pause could not be sent when its turn came.
    void sendFailed(const QString& reason);

private:
    struct Outgoing
    {
        QByteArray datagram;
        QHostAddress host;
        QString hostText;
        quint16 port;
        int pauseAfterMs;
    };
    struct Incoming
    {
        QByteArray datagram;
        QString sender;
    };

    void readPending();
    void resume();
    bool transmit(const Outgoing& out);

    QUdpSocket m_socket;
    QTimer m_pause;
    QElapsedTimer m_pauseClock;
    int m_pauseMs = 0;
    QString m_remoteHost = QStringLiteral("255.255.255.255");
    quint16 m_remotePort = 2424;
    QQueue<Outgoing> m_heldSends;
    QQueue<Incoming> m_heldArrivals;
    bool m_delivering = false;
    QString m_lastError;
};

} // namespace quorvel
