#include "link/module_transport.h"

#include "link/link_logging.h"
#include "link/module_session.h"
#include "link/reply_match.h"

#include <QVariant>

namespace quorvel {

namespace {

quint32 ipv4Key(const QHostAddress& address, bool* ok)
{
    return address.toIPv4Address(ok);
}

} // namespace

ModuleTransport::ModuleTransport(quint16 modulePort, const SessionOptions& options, QObject* parent)
    : QObject(parent), m_modulePort(modulePort), m_options(options)
{
    connect(&m_socket, &QUdpSocket::readyRead, this, &ModuleTransport::readPending);
}

// The sessions are children and go with the transport; they must not reach the socket then.
ModuleTransport::~ModuleTransport()
{
    qDeleteAll(m_sessions);
    m_sessions.clear();
}

bool ModuleTransport::open()
{
    if (isOpen())
        return true;
    if (!m_socket.bind(QHostAddress::AnyIPv4, 0))
        return false;
    // The system's default buffer holds a few hundred datagrams; behind that much junk from
    // elsewhere on the LAN a module's reply would be dropped while the window is busy. The
    // system may grant less than asked for, which only makes that rarer than hoped.
    m_socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,
                             QVariant(ReceiveBufferBytes));
    return true;
}

bool ModuleTransport::isOpen() const
{
    return m_socket.state() == QAbstractSocket::BoundState;
}

void ModuleTransport::close()
{
    m_socket.close();
}

bool ModuleTransport::send(const QHostAddress& host, quint16 port, const QByteArray& datagram)
{
    if (!isOpen()) {
        m_lastError = tr("The network socket could not be opened, so no command can be sent. "
                         "Restart the utility after freeing the network.");
        return false;
    }
    qCDebug(lcLink) << "send" << host.toString() << port << datagram.toHex(' ');
    const qint64 written = m_socket.writeDatagram(datagram, host, port);
    if (written != datagram.size()) {
        m_lastError = tr("Sending to %1 failed: %2.\nCheck the network connection and the "
                         "module's address, then try again.")
                          .arg(host.toString(), m_socket.errorString());
        qCWarning(lcLink).noquote() << m_lastError;
        return false;
    }
    emit datagramSent(datagram, host, port);
    return true;
}

ModuleSession& ModuleTransport::session(const QHostAddress& address)
{
    bool ok = false;
    const quint32 key = ipv4Key(address, &ok);
    Q_ASSERT(ok);
    ModuleSession*& slot = m_sessions[key];
    if (!slot)
        slot = new ModuleSession(*this, QHostAddress(key), m_modulePort, m_options, this);
    return *slot;
}

ModuleSession* ModuleTransport::findSession(const QHostAddress& address) const
{
    bool ok = false;
    const quint32 key = ipv4Key(address, &ok);
    return ok ? m_sessions.value(key) : nullptr;
}

void ModuleTransport::readPending()
{
    // Taken in batches: a flood that arrives as fast as it is read would otherwise keep this
    // loop, and so the window, busy for as long as it lasts. The socket tells again at once
    // about what is left.
    QHostAddress sender;
    for (int taken = 0; taken < ReadBatch && m_socket.hasPendingDatagrams(); ++taken) {
        const qint64 size = m_socket.pendingDatagramSize();
        m_buffer.resize(std::max<qint64>(size, 0));
        const qint64 got = m_socket.readDatagram(m_buffer.data(), m_buffer.size(), &sender);
        if (got < 0)
            break;
        m_buffer.resize(got);
        deliver(m_buffer, sender);
    }
}

void ModuleTransport::deliver(const QByteArray& datagram, const QHostAddress& sender)
{
    // The sender is compared as a number, so junk from elsewhere costs no text at all.
    bool ok = false;
    const quint32 key = ipv4Key(sender, &ok);
    ModuleSession* session = ok ? m_sessions.value(key) : nullptr;
    switch (routeArrival(datagram, session != nullptr)) {
    case Arrival::DiscoveryReply:
        qCDebug(lcLink) << "discovery reply from" << sender.toString() << datagram.toHex(' ');
        emit discoveryReplyReceived(*datagrams::parseDiscoveryReply(datagram),
                                    ok ? QHostAddress(key) : sender);
        return;
    case Arrival::Session:
        session->take(datagram);
        return;
    case Arrival::Dropped:
        qCDebug(lcLink) << "dropped from" << sender.toString() << datagram.toHex(' ');
        return;
    }
}

} // namespace quorvel
