#pragma once

#include "link/datagrams.h"
#include "link/session_options.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QUdpSocket>

namespace quorvel {

class ModuleSession;

// The utility's one UDP socket, shared by every module's session. Only datagrams from the
// module port count: a module answers from the port it listens on, so anything from another
// port is another program's, even from a module's address (a local process could otherwise
// answer for a module). Of those, a discovery reply goes to discovery whoever sent it; any
// other datagram goes to the session whose address is exactly its sender's, and is dropped
// when there is none.
class ModuleTransport : public QObject
{
    Q_OBJECT
public:
    static constexpr int ReceiveBufferBytes = 1 << 20;
    static constexpr int ReadBatch = 256; // datagrams taken per turn of the event loop
    static constexpr int MaxDatagramBytes = 65536;

    // Sessions made here talk to `modulePort` at the pace `options` gives.
    explicit ModuleTransport(quint16 modulePort = datagrams::ModulePort,
                             const SessionOptions& options = {}, QObject* parent = nullptr);
    ~ModuleTransport() override;

    // Binds to a local port chosen by the system, on every IPv4 interface, with a receive
    // buffer of ReceiveBufferBytes where the system allows it.
    bool open();
    bool isOpen() const;
    // Closes the socket: nothing is sent or received until it is opened again.
    void close();
    QString errorString() const { return m_socket.errorString(); }
    quint16 localPort() const { return m_socket.localPort(); }
    quint16 modulePort() const { return m_modulePort; }

    // Sends one datagram now. Returns false, with lastError() saying why, when it could not
    // go out.
    bool send(const QHostAddress& host, quint16 port, const QByteArray& datagram);
    QString lastError() const { return m_lastError; }

    // The session of the module at this IPv4 address, made on first use with the transport's
    // module port and session options; it lives as long as the transport.
    ModuleSession& session(const QHostAddress& address);
    ModuleSession* findSession(const QHostAddress& address) const;

signals:
    void discoveryReplyReceived(const quorvel::datagrams::DiscoveryReply& reply,
                                const QHostAddress& sender);
    void datagramSent(const QByteArray& datagram, const QHostAddress& host, quint16 port);

private:
    void readPending();
    void deliver(const QByteArray& datagram, const QHostAddress& sender, quint16 senderPort);

    QUdpSocket m_socket;
    quint16 m_modulePort;
    SessionOptions m_options;
    QHash<quint32, ModuleSession*> m_sessions; // by IPv4 address, owned as children
    QByteArray m_buffer;                       // every datagram is read into it
    QString m_lastError;
};

} // namespace quorvel
