/*
 * Keeps a MAC pool as a text file: a range line, then one line per MAC handed out, parsed by
 * readPool and rebuilt whole by poolText. Each public operation in mac_pool holds a PoolLock for
 * its whole run, so reading the file, changing it and writing it back form one step that no other
 * holder of the lock can split. The file is written only through QSaveFile, so a failed write
 * leaves the previous file in place. take() appends entries in MAC order, and PoolContents::next()
 * counts on that to find the next MAC.
 */
#include "operations/mac_pool.h"

#include "operations/settings_write.h"
#include "util/ipv4_text.h"
#include "util/locked_file.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <cerrno>
#include <cstring>

#include <fcntl.h>

namespace quorvel {

namespace {

using image_layout::DefaultMac;
// poolText puts this at the top of every pool file, and readPool skips its lines as comments.
constexpr char Heading[] = "# MAC pool of quorvelctl: the range, then one line per MAC handed out\n"
                           "# (MAC, state, when taken (UTC), module address, fixed IP or -).\n"
                           "# Change it only with quorvelctl: a MAC handed out never goes back.\n";

// An exclusive lock on POOL.lock for as long as it lives. The lock file is never removed:
// removing it would let two programs lock two different files of one name.
class PoolLock : public LockedFile
{
public:
    // Each operation builds one on the stack, so the lock covers its read and write together and
    // is let go when the operation returns.
    explicit PoolLock(const QString& poolPath)
        : LockedFile(poolPath + QStringLiteral(".lock"), O_RDWR)
    {}
};

// Only `problem` is set; `ok` stays false and the contents and entry stay empty.
PoolResult failure(const QString& problem)
{
    PoolResult r;
    r.problem = problem;
    return r;
}

// Inverse of poolStateName, found by trying all four states. An unknown word gives nothing, which
// readPool reports as a damaged line.
std::optional<PoolEntry::State> stateOfName(const QString& name)
{
    for (auto s : {PoolEntry::State::Taken, PoolEntry::State::Ok, PoolEntry::State::Failed,
                   PoolEntry::State::Interrupted})
        if (poolStateName(s) == name)
            return s;
    return std::nullopt;
}

// Fields are joined by single blanks, so no field may hold one. An empty fixed IP is written as
// "-" so that every entry line has the five fields that readPool demands.
QByteArray poolText(const PoolContents& pool)
{
    QByteArray text = Heading;
    text += QStringLiteral("range %1 %2\n").arg(macText(pool.first), macText(pool.last)).toUtf8();
    for (const PoolEntry& e : pool.entries)
        text += QStringLiteral("%1 %2 %3 %4 %5\n")
                    .arg(macText(e.mac), poolStateName(e.state), e.time, e.address,
                         e.fixedIp.isEmpty() ? QStringLiteral("-") : e.fixedIp)
                    .toUtf8();
    return text;
}

// Reads the file as it is; the caller holds the lock.
PoolResult readPool(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("The MAC pool %1 cannot be read: %2. Make it with "
                                      "\"quorvelctl mac-pool init POOL FIRST LAST\".")
                           .arg(path, QFileInfo::exists(path)
                                          ? QStringLiteral("not a readable file")
                                          : QStringLiteral("no such file")));
    PoolResult r;
    bool ranged = false;
    // Counts every line, blank and comment lines too, so the line number in a damage message is
    // the one shown in an editor.
    int lineNumber = 0;
    const auto bad = [&](const QString& why) {
        return failure(QStringLiteral("The MAC pool %1 is damaged at line %2: %3. Nothing was "
                                      "taken from it; mend the line or restore the file.")
                           .arg(path)
                           .arg(lineNumber)
                           .arg(why));
    };
    while (!file.atEnd()) {
        ++lineNumber;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // Runs of blanks count as one separator. The trimmed line is not empty, so f always has at
        // least one field.
        const QStringList f = line.split(u' ', Qt::SkipEmptyParts);
        if (f.at(0) == QStringLiteral("range")) {
            const auto first = f.size() == 3 ? parseMacText(f.at(1)) : std::nullopt;
            const auto last = f.size() == 3 ? parseMacText(f.at(2)) : std::nullopt;
            // A second range line is refused as well as a malformed one, so the first and last MAC
            // are never silently replaced.
            if (ranged || !first || !last)
                return bad(QStringLiteral("a range line needs two MAC addresses, once"));
            r.contents.first = *first;
            r.contents.last = *last;
            ranged = true;
            continue;
        }
        const auto mac = parseMacText(f.at(0));
        const auto state = f.size() == 5 ? stateOfName(f.at(1)) : std::nullopt;
        // An entry before the range line counts as damage, so the range always comes first in a
        // file that reads.
        if (!ranged || !mac || !state)
            return bad(QStringLiteral("expected MAC, state, time, address and fixed IP"));
        // A MAC listed twice fails the whole read, so no take() or setState() can work on a file
        // that hands one MAC out twice.
        if (r.contents.find(*mac))
            return bad(QStringLiteral("%1 is listed twice").arg(macText(*mac)));
        r.contents.entries.append(
            PoolEntry{*mac, *state, f.at(2), f.at(3), f.at(4) == u'-' ? QString() : f.at(4)});
    }
    if (!ranged)
        return bad(QStringLiteral("no range line"));
    r.ok = true;
    return r;
}

// QSaveFile writes a temporary file and commit() renames it over the pool. On any failure the old
// file stays as it was, and the result holds no contents.
PoolResult writePool(const QString& path, const PoolContents& pool)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(poolText(pool)) < 0 || !file.commit())
        return failure(QStringLiteral("The MAC pool %1 cannot be written: %2. Nothing was "
                                      "sent to the module.")
                           .arg(path, file.errorString()));
    PoolResult r;
    r.ok = true;
    r.contents = pool;
    return r;
}

QString lockProblem(const QString& path, const PoolLock& lock)
{
    return QStringLiteral("The MAC pool %1 cannot be locked (%2.lock): %3. Check that its "
                          "folder can be written.")
        .arg(path, path, lock.problem());
}

// The pool as it is on disk, read while `lock` holds it.
PoolResult readLocked(const QString& path, const PoolLock& lock)
{
    if (!lock.ok())
        return failure(lockProblem(path, lock));
    return readPool(path);
}

} // namespace

// Packs the six octets into the low 48 bits, for example 02:00:00:00:01:FF gives 0x0200000001FF.
// Adding 1 therefore never overflows the quint64.
quint64 macNumber(const MacOctets& mac)
{
    quint64 n = 0;
    for (quint8 b : mac)
        n = (n << 8) | b;
    return n;
}

// Inverse of macNumber: it keeps the low 48 bits and drops anything above them.
MacOctets macOctets(quint64 number)
{
    MacOctets mac{};
    for (int k = 5; k >= 0; --k) {
        mac[size_t(k)] = quint8(number & 0xFF);
        number >>= 8;
    }
    return mac;
}

std::optional<MacOctets> parseMacText(QStringView text)
{
    // The first separator is captured as group 2 and back-referenced, so "02:C4-7E:..." with mixed
    // separators is refused. The six octets are groups 1 and 3 to 7.
    static const QRegularExpression form(QStringLiteral(
        "^([0-9A-Fa-f]{2})([:-])([0-9A-Fa-f]{2})\\2([0-9A-Fa-f]{2})\\2([0-9A-Fa-f]{2})\\2"
        "([0-9A-Fa-f]{2})\\2([0-9A-Fa-f]{2})$"));
    const QRegularExpressionMatch m = form.match(text.toString());
    if (!m.hasMatch())
        return std::nullopt;
    MacOctets mac{};
    const int groups[] = {1, 3, 4, 5, 6, 7};
    for (int k = 0; k < 6; ++k)
        mac[size_t(k)] = quint8(m.captured(groups[k]).toUInt(nullptr, 16));
    return mac;
}

QString poolStateName(PoolEntry::State state)
{
    switch (state) {
    case PoolEntry::State::Taken:
        return QStringLiteral("taken");
    case PoolEntry::State::Ok:
        return QStringLiteral("ok");
    case PoolEntry::State::Failed:
        return QStringLiteral("failed");
    case PoolEntry::State::Interrupted:
        return QStringLiteral("interrupted");
    }
    return {};
}

// Gives one past the highest MAC handed out, not the first gap. With first ..:00 and entries ..:00
// and ..:05, next is ..:06. When that passes `last`, nothing is returned.
std::optional<MacOctets> PoolContents::next() const
{
    quint64 n = macNumber(first);
    for (const PoolEntry& e : entries)
        n = std::max(n, macNumber(e.mac) + 1);
    if (n > macNumber(last))
        return std::nullopt;
    return macOctets(n);
}

// With next ..:06 and last ..:09 this gives 4; a used-up range gives 0.
quint64 PoolContents::left() const
{
    const auto n = next();
    return n ? macNumber(last) - macNumber(*n) + 1 : 0;
}

const PoolEntry* PoolContents::find(const MacOctets& mac) const
{
    for (const PoolEntry& e : entries)
        if (e.mac == mac)
            return &e;
    return nullptr;
}

bool PoolContents::inRange(const MacOctets& mac) const
{
    const quint64 n = macNumber(mac);
    return n >= macNumber(first) && n <= macNumber(last);
}

namespace mac_pool {

QString rangeProblem(const MacOctets& first, const MacOctets& last)
{
    const quint64 a = macNumber(first);
    const quint64 b = macNumber(last);
    // Comparing as numbers makes first equal to last a valid range of one MAC.
    if (a > b)
        return QStringLiteral("the range %1..%2 is backwards: give the lower MAC first")
            .arg(macText(first), macText(last));
    // The lowest bit of the first octet marks a group (multicast) address.
    for (quint64 octet = a >> 40; octet <= b >> 40; ++octet)
        if (octet & 1)
            return QStringLiteral("the range %1..%2 holds multicast addresses (first octet "
                                  "%3): a module needs a unicast MAC")
                .arg(macText(first), macText(last))
                .arg(octet, 2, 16, QLatin1Char('0'));
    const quint64 d = macNumber(DefaultMac);
    if (d >= a && d <= b)
        return QStringLiteral("the range %1..%2 holds the default MAC %3, which every new "
                              "module has")
            .arg(macText(first), macText(last), macText(DefaultMac));
    return {};
}

// The range is checked before the lock is taken. The new pool has no entries, so next() starts at
// `first`.
PoolResult create(const QString& path, const MacOctets& first, const MacOctets& last)
{
    const QString problem = rangeProblem(first, last);
    if (!problem.isEmpty())
        return failure(QStringLiteral("No pool was made: %1.").arg(problem));
    PoolLock lock(path);
    if (!lock.ok())
        return failure(lockProblem(path, lock));
    // isSymLink also catches a dangling link, for which exists() reports false.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return failure(QStringLiteral("%1 exists already; a pool is made only once, so that "
                                      "no MAC it handed out can be handed out again.")
                           .arg(path));
    PoolContents pool;
    pool.first = first;
    pool.last = last;
    return writePool(path, pool);
}

PoolResult load(const QString& path)
{
    const PoolLock lock(path);
    return readLocked(path, lock);
}

std::optional<IpRange> parseIpRange(const QString& text, QString* problem)
{
    const QStringList parts = text.split(u'-');
    const auto first = parts.size() == 2 ? parseDottedQuad(parts.at(0)) : std::nullopt;
    const auto last = parts.size() == 2 ? parseDottedQuad(parts.at(1)) : std::nullopt;
    if (!first || !last) {
        *problem = QStringLiteral("--ip-range needs FIRST-LAST, two IPv4 addresses such as "
                                  "192.168.1.100-192.168.1.149, not \"%1\"")
                       .arg(text);
        return std::nullopt;
    }
    if (first->toIPv4Address() > last->toIPv4Address()) {
        *problem =
            QStringLiteral("the IP range %1 is backwards: give the lower address first").arg(text);
        return std::nullopt;
    }
    return IpRange{first->toIPv4Address(), last->toIPv4Address()};
}

// Reading, choosing and writing all happen under one lock, so two callers can never be given the
// same MAC or the same fixed IP. The new entry keeps the default state Taken.
PoolResult take(const QString& path, const QHostAddress& address, const std::optional<IpRange>& ips)
{
    const PoolLock lock(path);
    PoolResult read = readLocked(path, lock);
    if (!read.ok)
        return read;
    PoolContents pool = read.contents;
    const auto mac = pool.next();
    if (!mac)
        return failure(QStringLiteral("The MAC pool %1 is used up (%2..%3 all handed out); "
                                      "make a new pool for further modules.")
                           .arg(path, macText(pool.first), macText(pool.last)));
    PoolEntry entry;
    entry.mac = *mac;
    entry.time = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    entry.address = address.toString();
    if (ips) {
        // Every entry's fixed IP goes into the set, the empty ones too; an empty string never
        // equals a dotted quad.
        QSet<QString> used;
        for (const PoolEntry& e : pool.entries)
            used.insert(e.fixedIp);
        for (quint64 ip = ips->first; ip <= ips->last && entry.fixedIp.isEmpty(); ++ip) {
            const QString text = QHostAddress(quint32(ip)).toString();
            if (!used.contains(text))
                entry.fixedIp = text;
        }
        // This returns before the entry is appended, so a used-up IP range leaves the MAC untaken
        // too.
        if (entry.fixedIp.isEmpty())
            return failure(QStringLiteral("Every address of the IP range %1-%2 is given to a "
                                          "module of the pool %3; give a further range.")
                               .arg(QHostAddress(ips->first).toString(),
                                    QHostAddress(ips->last).toString(), path));
    }
    pool.entries.append(entry);
    PoolResult written = writePool(path, pool);
    written.entry = entry;
    return written;
}

// Changes the only entry for `mac`, since readPool refuses duplicates, and rewrites the whole file
// while still holding the lock.
PoolResult setState(const QString& path, const MacOctets& mac, PoolEntry::State state)
{
    const PoolLock lock(path);
    PoolResult read = readLocked(path, lock);
    if (!read.ok)
        return read;
    PoolContents pool = read.contents;
    for (PoolEntry& e : pool.entries) {
        if (e.mac != mac)
            continue;
        e.state = state;
        PoolResult written = writePool(path, pool);
        written.entry = e;
        return written;
    }
    return failure(QStringLiteral("%1 is not handed out by the pool %2").arg(macText(mac), path));
}

} // namespace mac_pool
} // namespace quorvel
