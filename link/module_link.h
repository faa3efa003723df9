#pragma once

#include "link/datagrams.h"
#include "link/module_socket.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>

namespace quorvel {

// Where discovery is sent and on which port modules listen. Tests point both at loopback.
struct LinkEndpoint
{
    QString broadcastAddress = QStringLiteral("255.255.255.255");
    quint16 modulePort = datagrams::ModulePort;
};

// The working registers of the link, plain texts as the debug panel shows them.
enum class Register { EEAdd, EEData, DeviceNumber, Text1 };

struct CommandResult
{
    bool sent = false;
    QString error; // for the user, when nothing was sent
    static CommandResult ok() { return {true, {}}; }
    static CommandResult refused(const QString& why) { return {false, why}; }
};

// The module link: the socket, the four working registers, the four flags, the single
// commands built from the registers, and the routing of every received datagram.
class ModuleLink : public QObject
{
    Q_OBJECT
public:
    static constexpr int WritePauseMs = 100; // EEPROM write cycle after a word write
    static constexpr int ErasePauseMs = 10;  // and after a word erase

    explicit ModuleLink(LinkEndpoint endpoint = {}, QObject* parent = nullptr);

    // Binds the socket to a system-chosen local port.
    bool open();
    bool isOpen() const { return m_socket.isBound(); }
    ModuleSocket& socket() { return m_socket; }
    const LinkEndpoint& endpoint() const { return m_endpoint; }

    QString text(Register r) const { return m_registers[static_cast<size_t>(r)]; }
    void setText(Register r, const QString& text);

    bool readReplyPending() const { return m_readReplyPending; }
    void setReadReplyPending(bool on) { m_readReplyPending = on; }
    bool writeInProgress() const { return m_writeInProgress; }
    void setWriteInProgress(bool on) { m_writeInProgress = on; }
    bool macWriteInProgress() const { return m_macWriteInProgress; }
    void setMacWriteInProgress(bool on) { m_macWriteInProgress = on; }
    bool targetMeArmed() const { return m_targetMeArmed; }

    // A module has been chosen since the last discovery, so commands go to it rather than to
    // the discovery address.
    bool hasSelectedModule() const;
    // Makes the module the peer of every command and the only sender whose replies count.
    // The text is its address followed by one blank, as the module list gives it.
    void selectModule(const QString& addressAndBlank);

    // The single commands, named after the debug panel's buttons. Each builds its datagram
    // from the registers at the moment it runs and sends it to the current peer.
    CommandResult readEEByte();
    CommandResult writeEEByte();
    CommandResult eraseEEByte();
    CommandResult eeWE();
    CommandResult eeWD();
    CommandResult rebootQuorvel();
    CommandResult autoScanTargetMe();
    CommandResult sendPortQuery();
    // Points the socket at the discovery address and module port and asks every module to
    // answer.
    CommandResult searchQuorvel();

    // Read-backs of the write chains, called from the routing of 4-byte datagrams. The MAC
    // handler returns true when it ended its chain (the datagram then goes no further).
    void setMacVerifyHandler(std::function<bool(const QByteArray&)> handler);
    void setWriteVerifyHandler(std::function<void(const QByteArray&)> handler);

    // Routes one received datagram; public so that a test can feed the router directly.
    void handleDatagram(const QByteArray& datagram, const QString& sender);

signals:
    void registerChanged(quorvel::Register which, const QString& text);
    void discoveryReplyReceived(const quorvel::datagrams::DiscoveryReply& reply,
                                const QString& sender);
    void readReplyReceived(quint8 address, quint16 value);

private:
    CommandResult sendGuarded(const QByteArray& datagram, int pauseAfterMs = 0);
    CommandResult send(const QByteArray& datagram, int pauseAfterMs = 0);

    LinkEndpoint m_endpoint;
    ModuleSocket m_socket;
    std::array<QString, 4> m_registers;
    bool m_readReplyPending = false;
    bool m_writeInProgress = false;
    bool m_macWriteInProgress = false;
    bool m_targetMeArmed = false;
    bool m_moduleChosen = false;
    std::function<bool(const QByteArray&)> m_macVerify;
    std::function<void(const QByteArray&)> m_writeVerify;
};

} // namespace quorvel
