#include "link/module_socket.h"

#include "link/link_logging.h"

#include <QNetworkDatagram>
#include <QVariant>

namespace quorvel {

ModuleSocket::ModuleSocket(QObject* parent) : QObject(parent)
{
    m_pause.setSingleShot(true);
    m_pause.setTimerType(Qt::PreciseTimer);
    connect(&m_pause, &QTimer::timeout, this, &ModuleSocket::resume);
    connect(&m_socket, &QUdpSocket::readyRead, this, &ModuleSocket::readPending);
}

bool ModuleSocket::bind()
{
    if (!m_socket.bind(QHostAddress::AnyIPv4, 0))
        return false;
    // The system's default buffer holds a few hundred datagrams; behind that much junk from
    // elsewhere on the LAN a module's reply would be dropped while the window is busy. The
    // system may grant less than asked for, which only makes that rarer than hoped.
    m_socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,
                             QVariant(ReceiveBufferBytes));
    return true;
}

bool ModuleSocket::isBound() const
{
    return m_socket.state() == QAbstractSocket::BoundState;
}

QString ModuleSocket::errorString() const
{
    return m_socket.errorString();
}

quint16 ModuleSocket::localPort() const
{
    return m_socket.localPort();
}

void ModuleSocket::setRemoteHost(const QString& host)
{
    m_remoteHost = host;
}

bool ModuleSocket::send(const QByteArray& datagram, int pauseAfterMs)
{
    const QString hostText = m_remoteHost.trimmed();
    QHostAddress host;
    if (!isBound()) {
        m_lastError = tr("The network socket is not open, so nothing can be sent.");
        return false;
    }
    if (!host.setAddress(hostText) || host.protocol() != QAbstractSocket::IPv4Protocol) {
        m_lastError = tr("\"%1\" is not an IPv4 address, so nothing was sent.").arg(hostText);
        return false;
    }
    Outgoing out{datagram, host, hostText, m_remotePort, pauseAfterMs};
    if (isPaused() || !m_heldSends.isEmpty()) {
        m_heldSends.enqueue(out);
        return true;
    }
    return transmit(out);
}

bool ModuleSocket::transmit(const Outgoing& out)
{
    qCDebug(lcLink) << "send" << out.hostText << out.port << out.datagram.toHex(' ');
    const qint64 written = m_socket.writeDatagram(out.datagram, out.host, out.port);
    if (written != out.datagram.size()) {
        m_lastError = tr("Sending to %1 failed: %2.").arg(out.hostText, m_socket.errorString());
        qCWarning(lcLink) << m_lastError;
        return false;
    }
    emit datagramSent(out.datagram, out.hostText, out.port);
    if (out.pauseAfterMs > 0) {
        m_pauseMs = out.pauseAfterMs;
        m_pauseClock.start();
        m_pause.start(out.pauseAfterMs);
    }
    return true;
}

void ModuleSocket::readPending()
{
    // Taken in batches: a flood that arrives as fast as it is read would otherwise keep this
    // loop, and so the window, busy for as long as it lasts. The socket tells again at once
    // about what is left.
    for (int taken = 0; taken < ReadBatch && m_socket.hasPendingDatagrams(); ++taken) {
        const QNetworkDatagram d = m_socket.receiveDatagram();
        if (!d.isValid())
            break;
        bool ok = false;
        const quint32 v4 = d.senderAddress().toIPv4Address(&ok);
        const QString sender = ok ? QHostAddress(v4).toString() : d.senderAddress().toString();
        qCDebug(lcLink) << "recv" << sender << d.data().toHex(' ');
        m_heldArrivals.enqueue({d.data(), sender});
    }
    resume();
}

void ModuleSocket::resume()
{
    // A handler may send (and pause) while it is being delivered to; the loop below picks up
    // where it left off, so it must not run twice at once.
    if (m_delivering)
        return;
    // A timer may wake a little early; the pause is over only when the clock says so.
    if (!isPaused() && m_pauseMs > 0 && m_pauseClock.isValid()) {
        const qint64 leftNs = qint64(m_pauseMs) * 1000000 - m_pauseClock.nsecsElapsed();
        if (leftNs > 0) {
            m_pause.start(static_cast<int>((leftNs + 999999) / 1000000));
            return;
        }
        m_pauseMs = 0;
    }
    m_delivering = true;
    while (!isPaused()) {
        if (!m_heldSends.isEmpty()) {
            // Whoever asked for this send has long returned; tell the window instead.
            if (!transmit(m_heldSends.dequeue()))
                emit sendFailed(m_lastError);
            continue;
        }
        if (m_heldArrivals.isEmpty())
            break;
        const Incoming in = m_heldArrivals.dequeue();
        emit datagramReceived(in.datagram, in.sender);
    }
    m_delivering = false;
}

} // namespace quorvel
