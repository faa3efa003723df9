/*
 * Builds the window's texts for a module: the list entry comes from the announced discovery reply
 * and the address, and the user-facing name from the address and the MAC. The reverse step takes
 * the address back out of a list entry's text.
 */
#include "app/module_names.h"

#include "operations/module_list_entry.h"
#include "operations/settings_write.h"
#include "util/ipv4_text.h"

namespace quorvel {

QString moduleListText(const ModuleIdentity& module)
{
    // A module with no announced reply is listed from a default-constructed reply together with
    // its address.
    return moduleListEntry(module.announced.value_or(datagrams::DiscoveryReply{}), module.address);
}

QHostAddress entryAddress(const QString& entryText)
{
    if (entryText.size() < MinimumEntryLength)
        return {};
    const qsizetype blank = entryText.indexOf(u' ');
    // No blank at all (-1), or a blank as the first character, gives a null address. Otherwise
    // only the text before the first blank is parsed.
    if (blank <= 0)
        return {};
    return parseDottedQuad(QStringView(entryText).left(blank)).value_or(QHostAddress());
}

QString moduleName(const ModuleIdentity& module)
{
    const std::optional<MacOctets> mac = module.mac();
    return mac ? QObject::tr("%1 (MAC %2)").arg(module.address.toString(), macText(*mac))
               : QObject::tr("%1 (MAC not known)").arg(module.address.toString());
}

} // namespace quorvel
