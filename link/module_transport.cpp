#include "link/module_transport.h"

#include "link/link_logging.h"
#include "link/module_session.h"
#include "link/reply_match.h"

#include <QNetworkProxy>
#include <QVariant>

namespace quorvel {

ModuleTransport::ModuleTransport(quint16 modulePort, const SessionOptions& options, QObject* parent)
    : QObject(parent), m_modulePort(modulePort), m_options(options)
{
    connect(&m_socket, &QUdpSocket::readyRead, this, &ModuleTransport::readPending);
    // Modules are on the LAN: no proxy applies, and asking the system for one costs a lookup.
    m_socket.setProxy(QNetworkProxy::NoProxy);
}

// The sessions go before the socket they send through.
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
    const quint32 key = address.toIPv4Address(&ok);
    Q_ASSERT(ok);
    ModuleSession*& slot = m_sessions[key];
    if (!slot)
        slot = new ModuleSession(*this, QHostAddress(key), m_modulePort, m_options, this);
    return *slot;
}

ModuleSession* ModuleTransport::findSession(const QHostAddress& address) const
{
    bool ok = false;
    const quint32 key = address.toIPv4Address(&ok);
    return ok ? m_sessions.value(key) : nullptr;
}

void ModuleTransport::readPending()
{
    // Taken in batches: a flood that arrives as fast as it is read would otherwise keep this
    // loop, and so the window, busy for as long as it lasts. The socket tells again at once
    // about what is left. Each datagram is read straight into one buffer big enough for any,
    // without asking its size first.
    if (m_buffer.size() < MaxDatagramBytes)
        m_buffer.resize(MaxDatagramBytes);
    QHostAddress sender;
    quint16 senderPort = 0;
    for (int taken = 0; taken < ReadBatch && m_socket.hasPendingDatagrams(); ++taken) {
        const qint64 got =
            m_socket.readDatagram(m_buffer.data(), m_buffer.size(), &sender, &senderPort);
        if (got < 0)
            break;
        deliver(QByteArray::fromRawData(m_buffer.constData(), static_cast<qsizetype>(got)), sender,
                senderPort);
    }
}

// `datagram` lies in the reading buffer: whatever keeps it takes a copy.
void ModuleTransport::deliver(const QByteArray& datagram, const QHostAddress& sender,
                              quint16 senderPort)
{
    // The sender is compared as a number, so junk from elsewhere costs no text and no copy.
    bool ok = false;
    const quint32 key = sender.toIPv4Address(&ok);
    ModuleSession* session = ok ? m_sessions.value(key) : nullptr;
    const bool fromModulePort = senderPort == m_modulePort;
    switch (routeArrival(datagram, fromModulePort, session != nullptr)) {
    case Arrival::DiscoveryReply:
        qCDebug(lcLink) << "discovery reply from" << sender.toString() << datagram.toHex(' ');
        emit discoveryReplyReceived(*datagrams::parseDiscoveryReply(datagram),
                                    ok ? QHostAddress(key) : sender);
        return;
    case Arrival::Session:
        qCDebug(lcLink) << "recv" << sender.toString() << datagram.toHex(' ');
        session->take(QByteArray(datagram.constData(), datagram.size()));
        return;
    case Arrival::Dropped:
        qCDebug(lcLink) << "dropped from" << sender.toString() << "port" << senderPort
                        << (fromModulePort ? "" : "(not the module port)") << datagram.toHex(' ');
        return;
    }
}

} // namespace quorvel
