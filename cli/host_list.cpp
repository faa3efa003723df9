#include "cli/host_list.h"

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
    QSet<quint32> seen;

    // False, with the problem set, when `text` is not a module's address.
    bool add(const QString& text, const QString& where)
    {
        const QHostAddress address(text);
        if (text.isEmpty() || !isModuleAddress(address)) {
            list.problem = text.isEmpty()
                               ? QStringLiteral("%1 has an empty entry").arg(where)
                               : QStringLiteral("%1: \"%2\" is not one module's IPv4 address")
                                     .arg(where, text);
            return false;
        }
        if (!seen.contains(address.toIPv4Address())) {
            seen.insert(address.toIPv4Address());
            list.hosts.append(address);
        }
        return true;
    }
};

HostList readListFile(const QString& path)
{
    HostList list;
    const QString quoted = u'"' + path + u'"';
    const QFileInfo info(path);
    if (path.isEmpty()) {
        list.problem = QStringLiteral("--hosts @FILE needs a file name after the @");
        return list;
    }
    if (!info.exists()) {
        list.problem = QStringLiteral("the host list %1 does not exist").arg(quoted);
        return list;
    }
    if (!info.isFile()) {
        list.problem = QStringLiteral("the host list %1 is not a regular file").arg(quoted);
        return list;
    }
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
    const QStringList lines = QString::fromUtf8(file.read(MaxListFileBytes)).split(u'\n');
    Adder adder{list, {}};
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString entry = lines.at(i).section(u'#', 0, 0).trimmed();
        if (entry.isEmpty())
            continue;
        if (!adder.add(entry, QStringLiteral("%1 line %2").arg(quoted).arg(i + 1)))
            return list;
    }
    if (list.hosts.isEmpty())
        list.problem = QStringLiteral("the host list %1 names no module").arg(quoted);
    return list;
}

} // namespace

bool isModuleAddress(const QHostAddress& address)
{
    return address.protocol() == QAbstractSocket::IPv4Protocol &&
           address != QHostAddress(QHostAddress::Broadcast) && !address.isMulticast() &&
           address != QHostAddress(QHostAddress::AnyIPv4);
}

HostList parseHostList(const QString& text)
{
    if (text.startsWith(u'@'))
        return readListFile(text.mid(1));
    HostList list;
    if (text.trimmed().isEmpty()) {
        list.problem = QStringLiteral("--hosts needs at least one HOST");
        return list;
    }
    Adder adder{list, {}};
    for (const QString& part : text.split(u','))
        if (!adder.add(part.trimmed(), QStringLiteral("--hosts")))
            return list;
    return list;
}

} // namespace quorvel::cli
