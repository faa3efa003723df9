/*
 * Turns a --hosts value into a HostList: either a comma-separated list given directly or, after
 * "@", a file or standard input with one host a line. Every entry goes through Adder, which
 * resolves it with lookUpModuleHost, notes each host name it looked up and drops repeats. Parsing
 * stops at the first bad entry and leaves its problem in the list, with the hosts added so far
 * kept.
 */
#include "cli/host_list.h"

#include "operations/module_host.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace quorvel::cli {
namespace {

// Far more than any list of modules; a bigger file is a mistake, not a list.
constexpr qint64 MaxListFileBytes = 1024 * 1024;

struct Adder
{
    HostList& list;
    const QList<NetworkCard>& cards;
    // Keyed by the IPv4 value, so two spellings that resolve to one address count as one module.
    QSet<quint32> seen;

    // False, with the problem set, when `text` is not a module's address.
    bool add(const QString& text, const QString& where)
    {
        if (text.isEmpty()) {
            list.problem = QStringLiteral("%1 has an empty entry").arg(where);
            return false;
        }
        const ModuleHost host = lookUpModuleHost(text, cards);
        if (!host.address) {
            list.problem = QStringLiteral("%1: %2").arg(where, host.problem);
            return false;
        }
        const QHostAddress& address = *host.address;
        if (!host.name.isEmpty())
            list.lookUps << QStringLiteral("%1 is %2").arg(host.name, address.toString());
        // A repeat is not added again, but a host name that resolves to an address already given
        // is still noted in lookUps.
        if (!seen.contains(address.toIPv4Address())) {
            seen.insert(address.toIPv4Address());
            list.hosts.append(address);
        }
        return true;
    }
};

HostList readLines(const QByteArray& text, const QString& quoted, const QList<NetworkCard>& cards)
{
    HostList list;
    const QStringList lines = QString::fromUtf8(text).split(u'\n');
    Adder adder{list, cards, {}};
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Everything from the first "#" is cut off before trimming, so a comment-only line becomes
        // empty and is skipped.
        const QString entry = lines.at(i).section(u'#', 0, 0).trimmed();
        if (entry.isEmpty())
            continue;
        // Line numbers start at 1 and count the skipped lines too, so the number in the message
        // matches the file.
        if (!adder.add(entry, QStringLiteral("%1 line %2").arg(quoted).arg(i + 1)))
            return list;
    }
    // A list that holds only blanks and comments is refused, not taken as zero modules.
    if (list.hosts.isEmpty())
        list.problem = QStringLiteral("the host list %1 names no module").arg(quoted);
    return list;
}

HostList readListFile(const QString& path, const QList<NetworkCard>& cards)
{
    HostList list;
    const QString quoted = u'"' + path + u'"';
    const QFileInfo info(path);
    if (path.isEmpty()) {
        list.problem = QStringLiteral("--hosts @FILE needs a file name after the @");
        return list;
    }
    // For "@-", at most MaxListFileBytes bytes are read from standard input, whose size cannot be
    // checked beforehand.
    if (path == u'-') {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly)) {
            list.problem = QStringLiteral("cannot read the host list from standard input");
            return list;
        }
        return readLines(in.read(MaxListFileBytes), QStringLiteral("standard input"), cards);
    }
    if (!info.exists()) {
        list.problem = QStringLiteral("the host list %1 does not exist").arg(quoted);
        return list;
    }
    if (!info.isFile()) {
        list.problem = QStringLiteral("the host list %1 is not a regular file").arg(quoted);
        return list;
    }
    // The size is checked before the file is opened, so a file that is too big is never read.
    if (info.size() > MaxListFileBytes) {
        list.problem = QStringLiteral("the host list %1 is larger than %2 bytes")
                           .arg(quoted)
                           .arg(MaxListFileBytes);
        return list;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        list.problem =
            QStringLiteral("cannot read the host list %1: %2").arg(quoted, file.errorString());
        return list;
    }
    return readLines(file.read(MaxListFileBytes), quoted, cards);
}

} // namespace

HostList parseHostList(const QString& text, const QList<NetworkCard>& cards)
{
    if (text.startsWith(u'@'))
        return readListFile(text.mid(1), cards);
    HostList list;
    // A value of only blanks is refused here; an empty part between commas, as in "a,,b", is
    // refused by Adder as an empty entry.
    if (text.trimmed().isEmpty()) {
        list.problem = QStringLiteral("--hosts needs at least one HOST");
        return list;
    }
    Adder adder{list, cards, {}};
    for (const QString& part : text.split(u','))
        if (!adder.add(part.trimmed(), QStringLiteral("--hosts")))
            return list;
    return list;
}

} // namespace quorvel::cli
