/*
 * Turns a HOST the user typed into one module address. A text made only of numbers must be a
 * strict dotted quad, and any other text must be a host name that resolves to exactly one IPv4
 * address. Either way, the address is then checked with notOneModule against the network cards.
 */
#include "operations/module_host.h"

#include "util/ipv4_text.h"

#include <QHostInfo>
#include <QRegularExpression>
#include <QSet>

namespace quorvel {
namespace {

// Every dot-separated part a number, decimal or 0x hexadecimal: what the old address parsers
// take as an address in one of their forms.
bool looksNumeric(const QString& text)
{
    // A part may be empty, so "1..2" or "10.0.0." still counts as numeric and gets a reason
    // instead of a lookup.
    static const QRegularExpression part(QStringLiteral("^(\\d*|0[xX][0-9A-Fa-f]*)$"));
    if (text.isEmpty())
        return false;
    for (const QString& p : text.split(u'.'))
        if (!part.match(p).hasMatch())
            return false;
    return true;
}

// Labels of 1 to 63 letters, digits and hyphens, with no hyphen at either end, and an optional
// trailing dot. A name made only of digits never gets here, since looksNumeric is tested first.
bool isHostName(const QString& text)
{
    static const QRegularExpression name(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
                       "(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.?$"));
    return text.size() <= 253 && name.match(text).hasMatch();
}

QString formHelp(const QString& text)
{
    return QStringLiteral("\"%1\" is not an IPv4 address written as four decimal numbers from 0 "
                          "to 255 (like 192.168.1.20): ")
        .arg(text);
}

ModuleHost refused(const QString& problem)
{
    ModuleHost host;
    host.problem = problem;
    return host;
}

// QHostInfo::fromName blocks until the lookup ends. IPv6 results and repeated IPv4 addresses are
// dropped. A lookup error matters only when no IPv4 address is left.
ModuleHost byName(const QString& text)
{
    const QHostInfo info = QHostInfo::fromName(text);
    QList<QHostAddress> found;
    QSet<quint32> seen;
    for (const QHostAddress& a : info.addresses()) {
        bool ok = false;
        const quint32 ip = a.toIPv4Address(&ok);
        if (ok && !seen.contains(ip)) {
            seen.insert(ip);
            found << QHostAddress(ip);
        }
    }
    if (info.error() != QHostInfo::NoError && found.isEmpty())
        return refused(QStringLiteral("no address was found for the host name \"%1\" (%2)")
                           .arg(text, info.errorString()));
    if (found.isEmpty())
        return refused(QStringLiteral("the host name \"%1\" has no IPv4 address").arg(text));
    if (found.size() > 1) {
        QStringList texts;
        for (const QHostAddress& a : found)
            texts << a.toString();
        return refused(QStringLiteral("the host name \"%1\" stands for %2 IPv4 addresses (%3); "
                                      "give the address of the one module meant")
                           .arg(text)
                           .arg(found.size())
                           .arg(texts.join(QStringLiteral(", "))));
    }
    ModuleHost host;
    host.address = found.constFirst();
    host.name = text;
    return host;
}

} // namespace

QString addressFormProblem(const QString& text)
{
    if (parseDottedQuad(text))
        return {};
    const QStringList parts = text.split(u'.');
    if (text.contains(u'x') || text.contains(u'X'))
        return QStringLiteral("it has a hexadecimal number");
    if (parts.size() == 1)
        return QStringLiteral("it is one number for the whole address");
    if (parts.size() < 4)
        return QStringLiteral("it has only %1 numbers, a short form that stands for another "
                              "address elsewhere")
            .arg(parts.size());
    if (parts.size() > 4)
        return QStringLiteral("it has more than four numbers");
    for (const QString& p : parts) {
        if (p.isEmpty())
            return QStringLiteral("it has an empty number");
        if (p.size() > 1 && p.startsWith(u'0'))
            return QStringLiteral("it has a number with a leading zero, which other programs "
                                  "read as octal");
    }
    return QStringLiteral("it has a number above 255");
}

ModuleHost lookUpModuleHost(const QString& text, const QList<NetworkCard>& cards)
{
    ModuleHost host;
    if (looksNumeric(text)) {
        if (const QString form = addressFormProblem(text); !form.isEmpty())
            return refused(formHelp(text) + form);
        host.address = parseDottedQuad(text);
    } else if (isHostName(text)) {
        host = byName(text);
        if (!host.address)
            return host;
    } else {
        return refused(
            QStringLiteral("\"%1\" is neither an IPv4 address nor a host name").arg(text));
    }
    // For a name, the message shows the address it resolved to, since that address is what
    // notOneModule refused.
    if (const QString why = notOneModule(*host.address, cards); !why.isEmpty()) {
        const QString shown =
            host.name.isEmpty() ? QStringLiteral("\"%1\"").arg(text)
                                : QStringLiteral("\"%1\" (%2)").arg(text, host.address->toString());
        return refused(QStringLiteral("%1 is not one module's address: %2").arg(shown, why));
    }
    return host;
}

} // namespace quorvel
