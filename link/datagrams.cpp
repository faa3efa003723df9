/*
 * Builds and parses the byte layouts of the datagrams exchanged with modules. Commands are five
 * bytes: a quote lead, a one-letter code, an address and two data bytes. Erase, enable, disable
 * and reboot fill the data bytes with the two guard bytes, and parseCommand reports whether they
 * are present in guardsOk. Every builder that has a parser here must keep the same offsets on both
 * sides.
 */
#include "link/datagrams.h"

namespace quorvel::datagrams {
namespace {

constexpr char CommandLead = '\'';

QByteArray command(char code, quint8 address, quint8 b3, quint8 b4)
{
    // Zero-filled to five bytes, then each byte overwritten.
    QByteArray out(5, '\0');
    out[0] = CommandLead;
    out[1] = code;
    out[2] = static_cast<char>(address);
    out[3] = static_cast<char>(b3);
    out[4] = static_cast<char>(b4);
    return out;
}

QByteArray guarded(char code, quint8 address)
{
    return command(code, address, GuardByte1, GuardByte2);
}

quint8 at(const QByteArray& d, int i)
{
    return static_cast<quint8>(d.at(i));
}

} // namespace

QByteArray discoveryRequest()
{
    // The tag alone, without its terminating zero, is the whole request, so both the request and a
    // reply pass hasDiscoveryTag.
    return QByteArray(DiscoveryTag);
}

QByteArray readWordCommand(quint8 address)
{
    return command('R', address, 0, 0);
}

QByteArray writeWordCommand(quint8 address, quint8 dataHigh, quint8 dataLow)
{
    return command('W', address, dataHigh, dataLow);
}

QByteArray writeWordCommand(quint8 address, quint16 data)
{
    // High byte first: 0x1234 becomes data bytes 0x12 then 0x34, the order parseCommand rebuilds
    // with * 256.
    return writeWordCommand(address, static_cast<quint8>(data >> 8), static_cast<quint8>(data));
}

QByteArray eraseWordCommand(quint8 address)
{
    return guarded('E', address);
}

QByteArray writeEnableCommand()
{
    return guarded('1', 0);
}

QByteArray writeDisableCommand()
{
    return guarded('0', 0);
}

QByteArray rebootCommand()
{
    return guarded('@', 0);
}

QByteArray targetMeRequest()
{
    return QByteArray("%");
}

QByteArray portQueryString()
{
    return QByteArray(PortQueryText);
}

QByteArray discoveryReply(const DiscoveryReply& reply)
{
    // The four tag bytes, six MAC bytes and two version bytes make twelve, matching the offsets 4
    // to 11 that parseDiscoveryReply reads.
    QByteArray out(DiscoveryTag);
    for (quint8 b : reply.mac)
        out.append(static_cast<char>(b));
    out.append(static_cast<char>(reply.versionMajor));
    out.append(static_cast<char>(reply.versionMinor));
    return out;
}

QByteArray readWordReply(quint8 address, quint16 value)
{
    QByteArray out(4, '\0');
    out[0] = 'R';
    out[1] = static_cast<char>(address);
    out[2] = static_cast<char>(value >> 8);
    out[3] = static_cast<char>(value & 0xFF);
    return out;
}

bool hasDiscoveryTag(const QByteArray& datagram)
{
    return datagram.startsWith(DiscoveryTag);
}

std::optional<DiscoveryReply> parseDiscoveryReply(const QByteArray& datagram)
{
    if (!hasDiscoveryTag(datagram) || datagram.size() < 12)
        return std::nullopt;
    DiscoveryReply reply;
    for (int i = 0; i < 6; ++i)
        reply.mac[static_cast<size_t>(i)] = at(datagram, 4 + i);
    reply.versionMajor = at(datagram, 10);
    reply.versionMinor = at(datagram, 11);
    return reply;
}

std::optional<ReadWordReply> parseReadWordReply(const QByteArray& datagram)
{
    if (datagram.size() != 4 || datagram.at(0) != 'R')
        return std::nullopt;
    return ReadWordReply{at(datagram, 1),
                         static_cast<quint16>(at(datagram, 2) * 256 + at(datagram, 3))};
}

std::optional<Command> parseCommand(const QByteArray& datagram)
{
    if (datagram.size() != 5 || datagram.at(0) != CommandLead)
        return std::nullopt;
    Command c;
    c.address = at(datagram, 2);
    // The guard bytes are compared for every code; for a write those two bytes are the data, so
    // guardsOk says nothing there.
    c.guardsOk = at(datagram, 3) == GuardByte1 && at(datagram, 4) == GuardByte2;
    switch (datagram.at(1)) {
    case 'R':
        c.kind = CommandKind::ReadWord;
        break;
    case 'W':
        c.kind = CommandKind::WriteWord;
        c.data = static_cast<quint16>(at(datagram, 3) * 256 + at(datagram, 4));
        break;
    case 'E':
        c.kind = CommandKind::EraseWord;
        break;
    case '1':
        c.kind = CommandKind::WriteEnable;
        break;
    case '0':
        c.kind = CommandKind::WriteDisable;
        break;
    case '@':
        c.kind = CommandKind::Reboot;
        break;
    // An unknown code gives nothing, even when the length and lead were right.
    default:
        return std::nullopt;
    }
    return c;
}

bool isTargetMeRequest(const QByteArray& datagram)
{
    // Exact comparison, so "%" followed by anything else is not a Target Me request.
    return datagram == targetMeRequest();
}

bool isPortQuery(const QByteArray& datagram)
{
    return datagram == portQueryString();
}

} // namespace quorvel::datagrams
