#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <array>
#include <optional>

// Byte layouts of every datagram exchanged with a module, as pure functions. Words travel
// high byte first.
namespace quorvel::datagrams {

inline constexpr quint16 ModulePort = 2424;
inline constexpr char DiscoveryTag[] = "QRVL";
inline constexpr quint8 GuardByte1 = 0xAA;
inline constexpr quint8 GuardByte2 = 0x55;
inline constexpr char PortQueryText[] = "abc!a!b!c@a@b@c#a#b#c$a$b$c";

using MacAddress = std::array<quint8, 6>;

// Commands sent by the utility.
QByteArray discoveryRequest();
QByteArray readWordCommand(quint8 address);
QByteArray writeWordCommand(quint8 address, quint8 dataHigh, quint8 dataLow);
QByteArray writeWordCommand(quint8 address, quint16 data);
QByteArray eraseWordCommand(quint8 address);
QByteArray writeEnableCommand();
QByteArray writeDisableCommand();
QByteArray rebootCommand();
QByteArray targetMeRequest();
QByteArray portQueryString();

// Replies sent by a module.
struct DiscoveryReply
{
    MacAddress mac{};
    quint8 versionMajor = 0;
    quint8 versionMinor = 0;
    friend bool operator==(const DiscoveryReply&, const DiscoveryReply&) = default;
};

struct ReadWordReply
{
    quint8 address = 0;
    quint16 value = 0;
    friend bool operator==(const ReadWordReply&, const ReadWordReply&) = default;
};

QByteArray discoveryReply(const DiscoveryReply& reply);
QByteArray readWordReply(quint8 address, quint16 value);

// True when the datagram begins with the discovery tag, whatever its length beyond that.
bool hasDiscoveryTag(const QByteArray& datagram);
// A discovery reply needs the tag, six MAC bytes and two version bytes; more is ignored.
std::optional<DiscoveryReply> parseDiscoveryReply(const QByteArray& datagram);
// Exactly four bytes beginning with "R".
std::optional<ReadWordReply> parseReadWordReply(const QByteArray& datagram);

// A five-byte command as a module sees it.
enum class CommandKind { ReadWord, WriteWord, EraseWord, WriteEnable, WriteDisable, Reboot };

struct Command
{
    CommandKind kind = CommandKind::ReadWord;
    quint8 address = 0;
    quint16 data = 0;      // write only
    bool guardsOk = false; // erase, enable, disable and reboot carry the guard bytes
    friend bool operator==(const Command&, const Command&) = default;
};

std::optional<Command> parseCommand(const QByteArray& datagram);
bool isTargetMeRequest(const QByteArray& datagram);
bool isPortQuery(const QByteArray& datagram);

} // namespace quorvel::datagrams
