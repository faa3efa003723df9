#pragma once

#include "operations/mac_programming.h"

#include <QHostAddress>
#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// A MAC as one number, first octet highest, for counting through a range.
quint64 macNumber(const MacOctets& mac);
MacOctets macOctets(quint64 number);
// "02:C4:7E:10:00:00" (either case, colons or dashes); nothing for anything else.
std::optional<MacOctets> parseMacText(QStringView text);

// One MAC handed out by a pool, and what became of the module that got it.
struct PoolEntry
{
    enum class State { Taken, Ok, Failed, Interrupted };

    MacOctets mac{};
    State state = State::Taken;
    QString time;    // when it was taken, UTC, ISO 8601
    QString address; // of the module it was taken for
    QString fixedIp; // taken with it from an IP range, or empty
    friend bool operator==(const PoolEntry&, const PoolEntry&) = default;
};

QString poolStateName(PoolEntry::State state); // "taken", "ok", "failed", "interrupted"

// The contents of a pool file.
struct PoolContents
{
    MacOctets first{};
    MacOctets last{};
    QList<PoolEntry> entries; // in the order taken
    // The MAC the next take gives, or nothing when the range is used up.
    std::optional<MacOctets> next() const;
    quint64 left() const;
    const PoolEntry* find(const MacOctets& mac) const;
    bool inRange(const MacOctets& mac) const;
};

// What a pool operation came to; `problem` says what failed and what to do.
struct PoolResult
{
    bool ok = false;
    QString problem;
    PoolContents contents; // as the file holds it after the operation
    PoolEntry entry;       // the entry taken or changed
};

// A file of MAC addresses to give to new modules, FIRST..LAST, handed out in order, each at
// most once. The file is text a person can read (a range line, then a line per MAC handed
// out); every change is made under an exclusive lock (flock on POOL.lock beside it) and lands
// whole (a temporary file renamed over it), so neither a crash nor two programs sharing the
// file can hand one MAC out twice. A MAC is taken, and on disk, before anything is sent to a
// module; it never goes back, whatever becomes of that module.
namespace mac_pool {

// Why a range cannot be a pool (backwards, holds a multicast MAC or the default MAC), or
// empty when it can.
QString rangeProblem(const MacOctets& first, const MacOctets& last);

// Makes a new pool file; refuses a file that exists or a range that cannot be one.
PoolResult create(const QString& path, const MacOctets& first, const MacOctets& last);
// Reads the file (under the lock, so never half of a change).
PoolResult load(const QString& path);

// An IPv4 range "FIRST-LAST" for fixed addresses, one per module in order.
struct IpRange
{
    quint32 first = 0;
    quint32 last = 0;
};
// Nothing, with `problem` set, for a text that is not two dotted quads in order.
std::optional<IpRange> parseIpRange(const QString& text, QString* problem);

// Takes the next MAC for the module at `address`, and with an IP range the first address of it
// that no entry holds yet; both are in the file before this returns. Fails when either range
// is used up (nothing is taken then).
PoolResult take(const QString& path, const QHostAddress& address,
                const std::optional<IpRange>& ips);
// Records what became of the module that got `mac`.
PoolResult setState(const QString& path, const MacOctets& mac, PoolEntry::State state);

} // namespace mac_pool
} // namespace quorvel
