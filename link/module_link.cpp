/*
 * Drives a module over one socket: commands are built from four text registers and sent to the
 * current peer, and each received datagram is routed by routeDatagram. The peer starts as the
 * discovery address. selectModule narrows it to one module, and searchQuorvel widens it again.
 * Commands that change a module (write, erase, enable, disable, reboot) are refused until a module
 * is chosen. Read-backs of write chains go to the outside handlers set with setMacVerifyHandler
 * and setWriteVerifyHandler.
 */
#include "link/module_link.h"

#include "link/command_fields.h"
#include "link/link_logging.h"
#include "link/reply_dispatch.h"
#include "util/text_forms.h"

namespace quorvel {

ModuleLink::ModuleLink(LinkEndpoint endpoint, QObject* parent)
    : QObject(parent), m_endpoint(std::move(endpoint)), m_socket(this)
{
    m_registers = {QStringLiteral("Text1"), QStringLiteral("Text1"), QStringLiteral("Text2"),
                   QStringLiteral("Text1")};
    // Until selectModule runs, every command goes to the discovery address and module port.
    m_socket.setRemoteHost(m_endpoint.broadcastAddress);
    m_socket.setRemotePort(m_endpoint.modulePort);
    connect(&m_socket, &ModuleSocket::datagramReceived, this, &ModuleLink::handleDatagram);
}

bool ModuleLink::open()
{
    return m_socket.bind();
}

void ModuleLink::setText(Register r, const QString& text)
{
    QString& slot = m_registers[static_cast<size_t>(r)];
    // Unchanged text emits nothing, so listeners see only real changes.
    if (slot == text)
        return;
    slot = text;
    emit registerChanged(r, text);
}

bool ModuleLink::hasSelectedModule() const
{
    return m_moduleChosen;
}

void ModuleLink::selectModule(const QString& addressAndBlank)
{
    // The DeviceNumber text is what handleDatagram passes to the router as the chosen module.
    setText(Register::DeviceNumber, addressAndBlank);
    m_socket.setRemoteHost(addressAndBlank);
    m_moduleChosen = true;
}

CommandResult ModuleLink::send(const QByteArray& datagram, int pauseAfterMs)
{
    // Checked first, so an unbound socket gives its own message instead of a send error.
    if (!m_socket.isBound())
        return CommandResult::refused(
            tr("The network socket could not be opened, so no command can be sent. "
               "Restart the utility after freeing the network."));
    if (!m_socket.send(datagram, pauseAfterMs))
        return CommandResult::refused(
            tr("%1\nCheck the network connection and the module's address, then try again.")
                .arg(m_socket.lastError()));
    return CommandResult::ok();
}

CommandResult ModuleLink::sendGuarded(const QByteArray& datagram, int pauseAfterMs)
{
    // Until a module is chosen (again) commands go to the discovery address, where writes,
    // erases and resets would reach every module.
    if (!m_moduleChosen)
        return CommandResult::refused(
            tr("No module is selected, so this command would reach every module on the "
               "network. Choose a module in the module list first."));
    return send(datagram, pauseAfterMs);
}

CommandResult ModuleLink::readEEByte()
{
    // The address is read from the EEAdd text at call time; a bad field is refused with the
    // parser's message and nothing is sent.
    const CommandFields f = addressField(text(Register::EEAdd));
    if (!f.ok)
        return CommandResult::refused(f.error);
    // Reads go through send, not sendGuarded, so they work before a module is chosen and then
    // reach the discovery address.
    return send(datagrams::readWordCommand(f.address));
}

CommandResult ModuleLink::writeEEByte()
{
    const CommandFields f = commandFields(text(Register::EEAdd), text(Register::EEData));
    if (!f.ok)
        return CommandResult::refused(f.error);
    // Waits WritePauseMs after the write so the module's write cycle can end before the next
    // command.
    return sendGuarded(datagrams::writeWordCommand(f.address, f.dataHigh, f.dataLow), WritePauseMs);
}

CommandResult ModuleLink::eraseEEByte()
{
    const CommandFields f = addressField(text(Register::EEAdd));
    if (!f.ok)
        return CommandResult::refused(f.error);
    return sendGuarded(datagrams::eraseWordCommand(f.address), ErasePauseMs);
}

CommandResult ModuleLink::eeWE()
{
    return sendGuarded(datagrams::writeEnableCommand());
}

CommandResult ModuleLink::eeWD()
{
    return sendGuarded(datagrams::writeDisableCommand());
}

CommandResult ModuleLink::rebootQuorvel()
{
    return sendGuarded(datagrams::rebootCommand());
}

CommandResult ModuleLink::autoScanTargetMe()
{
    // Text1 is cleared before the unguarded request so that only a mark set after it stays
    // visible.
    m_targetMeArmed = true;
    setText(Register::Text1, QString());
    return send(datagrams::targetMeRequest());
}

CommandResult ModuleLink::sendPortQuery()
{
    return send(datagrams::portQueryString());
}

CommandResult ModuleLink::searchQuorvel()
{
    m_socket.setRemoteHost(m_endpoint.broadcastAddress);
    m_socket.setRemotePort(m_endpoint.modulePort);
    // Clearing the flag makes every guarded command refuse until a module is chosen again.
    m_moduleChosen = false;
    return send(datagrams::discoveryRequest());
}

void ModuleLink::setMacVerifyHandler(std::function<bool(const QByteArray&)> handler)
{
    m_macVerify = std::move(handler);
}

void ModuleLink::setWriteVerifyHandler(std::function<void(const QByteArray&)> handler)
{
    m_writeVerify = std::move(handler);
}

void ModuleLink::handleDatagram(const QByteArray& datagram, const QString& sender)
{
    // The router sees a snapshot of the chosen module and both write flags, taken before routing.
    const DispatchState state{text(Register::DeviceNumber), m_writeInProgress,
                              m_macWriteInProgress};
    switch (routeDatagram(datagram, sender, state)) {
    case Route::DiscoveryReply:
        // The parse result is dereferenced directly, so routeDatagram must choose this route and
        // the read route only for datagrams the matching parser accepts.
        emit discoveryReplyReceived(*datagrams::parseDiscoveryReply(datagram), sender);
        return;
    case Route::ReadReply: {
        const auto reply = *datagrams::parseReadWordReply(datagram);
        setText(Register::EEData, blankDecimal(reply.value));
        m_readReplyPending = false;
        emit readReplyReceived(reply.address, reply.value);
        return;
    }
    case Route::MacVerify:
        // The MAC handler gets the datagram first; only when it is absent or returns false does
        // the write handler get it, and then only while a write is in progress.
        if (m_macVerify && m_macVerify(datagram))
            return;
        if (m_writeInProgress && m_writeVerify)
            m_writeVerify(datagram);
        return;
    case Route::WriteVerify:
        if (m_writeVerify)
            m_writeVerify(datagram);
        return;
    case Route::Space:
        setText(Register::Text1, QStringLiteral("*** SPACE ***"));
        return;
    case Route::Dropped:
        // Dropped and ignored datagrams change nothing; they are only logged at debug level with
        // their bytes in hex.
        qCDebug(lcLink) << "dropped from" << sender << datagram.toHex(' ');
        return;
    case Route::Ignored:
        qCDebug(lcLink) << "ignored from" << sender << datagram.toHex(' ');
        return;
    }
}

} // namespace quorvel
