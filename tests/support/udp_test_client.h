#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QNetworkDatagram>
#include <QUdpSocket>

// A plain UDP peer for tests that talk to the simulated modules: bound to 127.0.0.1 on a port
// the system picks, it keeps every datagram it receives, in arrival order.
class UdpTestClient
{
public:
    UdpTestClient();

    bool isBound() const;
    quint16 port() const { return m_socket.localPort(); }

    bool send(const QByteArray& datagram, const QHostAddress& host, quint16 port);

    // Waits (running the event loop) until at least `count` datagrams are in hand.
    bool waitFor(int count, int timeoutMs = 5000);
    // Takes in whatever is already queued at the socket, without waiting: once the simulator
    // has handled a datagram its undelayed answer is queued already, so this tells whether
    // there was one.
    int collectNow();

    const QList<QNetworkDatagram>& received() const { return m_received; }
    QList<QNetworkDatagram> take();
    void clear() { m_received.clear(); }

private:
    QUdpSocket m_socket;
    QList<QNetworkDatagram> m_received;
};
