/*
 * Collects datagrams in arrival order: readyRead and every waitFor and take call drain the socket
 * through collectNow, and take hands the list over and empties it.
 */
#include "support/udp_test_client.h"

#include <QTest>

#include <utility>

UdpTestClient::UdpTestClient()
{
    m_socket.bind(QHostAddress::LocalHost, 0);
    // Drains the socket on each readyRead while an event loop runs.
    QObject::connect(&m_socket, &QUdpSocket::readyRead, &m_socket, [this] { collectNow(); });
}

bool UdpTestClient::isBound() const
{
    return m_socket.state() == QAbstractSocket::BoundState;
}

bool UdpTestClient::send(const QByteArray& datagram, const QHostAddress& host, quint16 port)
{
    // A partial write or a failed one (-1) gives false.
    return m_socket.writeDatagram(datagram, host, port) == datagram.size();
}

bool UdpTestClient::waitFor(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return collectNow() >= count; }, timeoutMs);
}

int UdpTestClient::collectNow()
{
    while (m_socket.hasPendingDatagrams())
        m_received.append(m_socket.receiveDatagram());
    return static_cast<int>(m_received.size());
}

QList<QNetworkDatagram> UdpTestClient::take()
{
    collectNow();
    return std::exchange(m_received, {});
}
