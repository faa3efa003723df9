#include "operations/module_operations.h"

#include "operations/module_list_entry.h"

namespace quorvel {

namespace {
const QString ReadTitle = QStringLiteral("Read Settings");
}

ModuleOperations::ModuleOperations(ModuleLink& link, ReadSettingsOptions readOptions,
                                   QObject* parent)
    : QObject(parent), m_link(link), m_reader(link, readOptions)
{
    connect(&m_reader, &ReadSettings::succeeded, this, [this](const ModuleWords& words) {
        emit readSucceeded(words);
        readFinished();
    });
    connect(&m_reader, &ReadSettings::failed, this, [this](int word, const QString& message) {
        emit readFailed(word, message);
        readFinished();
    });
    connect(&m_link, &ModuleLink::discoveryReplyReceived, this,
            [this](const datagrams::DiscoveryReply& reply, const QString& sender) {
                emit moduleFound(moduleListEntry(reply, sender));
            });
}

void ModuleOperations::discover(bool reportFailure)
{
    if (isBusy()) {
        m_discoveryWaiting = true;
        m_reportWaitingDiscovery = reportFailure;
        m_selectionWaiting.clear();
        return;
    }
    emit discoveryStarted();
    const CommandResult sent = m_link.searchQuorvel();
    // Without a socket there is nothing to add to what was said when it failed to open.
    if (!sent.sent && reportFailure && m_link.isOpen())
        emit refused(QStringLiteral("Find Modules"), sent.error);
}

void ModuleOperations::selectEntry(const QString& entryText)
{
    const QString address = entryAddress(entryText);
    if (address.isEmpty())
        return;
    if (isBusy()) {
        m_selectionWaiting = address;
        return;
    }
    startSelection(address);
}

void ModuleOperations::startSelection(const QString& address)
{
    m_link.selectModule(address);
    m_selectionRead = true;
    m_reader.start();
}

void ModuleOperations::readSettings()
{
    if (isBusy())
        return;
    if (!m_link.hasSelectedModule()) {
        emit refused(ReadTitle, tr("No module is selected. Find the modules on the network and "
                                   "choose one in the module list, then read its settings."));
        return;
    }
    m_selectionRead = false;
    m_reader.start();
}

void ModuleOperations::readFinished()
{
    // A choice of module ends with the port query, whether or not its read went through.
    if (m_selectionRead) {
        m_selectionRead = false;
        m_link.sendPortQuery();
    }
    if (m_discoveryWaiting) {
        m_discoveryWaiting = false;
        discover(m_reportWaitingDiscovery);
    } else if (!m_selectionWaiting.isEmpty()) {
        startSelection(std::exchange(m_selectionWaiting, QString()));
    }
}

} // namespace quorvel
