#include "operations/module_operations.h"

#include "link/module_reply.h"
#include "link/module_session.h"
#include "link/module_transport.h"
#include "operations/discovery_addresses.h"
#include "operations/module_list_entry.h"

#include <QTimer>

namespace quorvel {

namespace {
const QString ReadTitle = QStringLiteral("Read Settings");
}

ModuleOperations::ModuleOperations(ModuleTransport& transport, const LinkEndpoint& endpoint,
                                   QObject* parent)
    : QObject(parent), m_transport(transport), m_endpoint(endpoint)
{
    connect(&m_reader, &ReadSettings::wordAsked, this, &ModuleOperations::wordAsked);
    connect(&m_reader, &ReadSettings::wordAnswered, this, &ModuleOperations::wordAnswered);
    connect(&m_reader, &ReadSettings::succeeded, this, [this](const ModuleWords& words) {
        emit readSucceeded(words);
        readFinished(true);
    });
    connect(&m_reader, &ReadSettings::failed, this,
            [this](int word, ModuleError kind, const QString& message) {
                emit readFailed(word, kind, message);
                readFinished(false);
            });
    connect(&m_writer, &WriteWords::wordStarted, this, &ModuleOperations::writeWordStarted);
    connect(&m_writer, &WriteWords::wordVerified, this,
            [this](int word, int, int) { emit writeWordVerified(m_writeKind, word); });
    connect(&m_writer, &WriteWords::wordsDone, this,
            [this](const WriteOutcome& outcome) { emit writeWordsDone(m_writeKind, outcome); });
    connect(&m_writer, &WriteWords::finished, this, [this](const WriteOutcome& outcome) {
        emit writeFinished(m_writeKind, outcome);
        startWaiting();
    });
    connect(&m_transport, &ModuleTransport::discoveryReplyReceived, this,
            [this](const datagrams::DiscoveryReply& reply, const QHostAddress& sender) {
                // A module that hears the request on two cards, or by two addresses, answers
                // each; it is listed once.
                m_awaited.remove(sender.toIPv4Address());
                if (m_found.contains(sender.toIPv4Address()))
                    return;
                m_found.insert(sender.toIPv4Address());
                emit moduleFound(moduleListEntry(reply, sender));
            });
}

void ModuleOperations::discover(bool reportFailure)
{
    startNow({WaitingWork::Kind::Discovery, reportFailure, {}});
}

void ModuleOperations::addModule(const QHostAddress& address, int waitMs)
{
    const quint32 key = address.toIPv4Address();
    if (m_found.contains(key)) {
        emit moduleAlreadyListed(address);
        return;
    }
    if (!m_transport.send(address, m_endpoint.modulePort, datagrams::discoveryRequest())) {
        emit commandFailed(tr("Add Module"), ModuleError::SendFailed, m_transport.lastError());
        return;
    }
    m_awaited.insert(key);
    QTimer::singleShot(waitMs, this, [this, address, key] {
        if (m_awaited.remove(key))
            emit moduleNotAnswering(address);
    });
}

void ModuleOperations::selectEntry(const QString& entryText)
{
    const QHostAddress address = entryAddress(entryText);
    if (address.isNull())
        return;
    startNow({WaitingWork::Kind::Choice, true, address});
}

void ModuleOperations::startNow(const WaitingWork& work)
{
    if (isBusy()) {
        m_waiting.push(work);
        return;
    }
    if (work.kind == WaitingWork::Kind::Discovery)
        startDiscovery(work.reportFailure);
    else
        startSelection(work.module);
}

void ModuleOperations::startDiscovery(bool reportFailure)
{
    emit discoveryStarted();
    // Until a module is chosen again, commands have no module to go to.
    m_chosen = false;
    m_found.clear();
    // An address that cannot be sent to (the limited broadcast without a default route, say)
    // does not stop the others; only when none took the request is there something to tell.
    QStringList failures;
    const QList<QHostAddress> targets = discoveryTargets(m_endpoint);
    for (const QHostAddress& target : targets)
        if (!m_transport.send(target, m_endpoint.modulePort, datagrams::discoveryRequest()))
            failures << m_transport.lastError();
    if (failures.size() < targets.size())
        return;
    // Without a socket there is nothing to add to what was said when it failed to open.
    if (reportFailure && m_transport.isOpen())
        emit commandFailed(tr("Find Modules"), ModuleError::SendFailed, failures.join(u'\n'));
}

void ModuleOperations::chooseModule(const QHostAddress& address)
{
    ModuleSession& session = m_transport.session(address);
    if (m_peer != &session) {
        if (m_peer)
            disconnect(m_peer, &ModuleSession::blankReceived, this,
                       &ModuleOperations::blankReceived);
        connect(&session, &ModuleSession::blankReceived, this, &ModuleOperations::blankReceived);
        m_peer = &session;
    }
    m_chosen = true;
    emit moduleChosen(session.address());
}

ModuleSession* ModuleOperations::chosenSession() const
{
    return m_chosen ? m_peer.data() : nullptr;
}

QString ModuleOperations::notChosenMessage()
{
    return tr("No module is selected, so this command would reach every module on the "
              "network. Choose a module in the module list first.");
}

QHostAddress ModuleOperations::commandTarget() const
{
    const ModuleSession* chosen = chosenSession();
    return chosen ? chosen->address() : m_endpoint.broadcastAddress;
}

void ModuleOperations::startSelection(const QHostAddress& address)
{
    chooseModule(address);
    m_selectionRead = true;
    m_reader.start(*m_peer);
}

QString ModuleOperations::busyMessage()
{
    return tr("Another module operation is still running. Wait until it has finished, then "
              "try again.");
}

bool ModuleOperations::readyToWrite(const QString& title)
{
    if (isBusy()) {
        emit commandFailed(title, ModuleError::Refused, busyMessage());
        return false;
    }
    if (!chosenSession()) {
        emit commandFailed(title, ModuleError::Refused, notChosenMessage());
        return false;
    }
    return true;
}

bool ModuleOperations::writeWords(WriteKind kind, const QString& title, const QList<int>& words,
                                  WriteWords::WordValue valueOf)
{
    if (!readyToWrite(title))
        return false;
    m_writeKind = kind;
    return m_writer.start(*chosenSession(), words, std::move(valueOf));
}

void ModuleOperations::endWrite()
{
    m_writer.sendWriteDisable();
}

void ModuleOperations::abortWrite()
{
    m_writer.abort();
}

void ModuleOperations::readSettings()
{
    if (isBusy()) {
        emit commandFailed(ReadTitle, ModuleError::Refused, busyMessage());
        return;
    }
    ModuleSession* session = chosenSession();
    if (!session) {
        emit commandFailed(ReadTitle, ModuleError::Refused,
                           tr("No module is selected. Find the modules on the network and "
                              "choose one in the module list, then read its settings."));
        return;
    }
    m_selectionRead = false;
    m_reader.start(*session);
}

void ModuleOperations::readFinished(bool succeeded)
{
    // A choice of module ends with the port query, whether or not its read went through. Its
    // failure is told only after a good read: a failed read has said what is wrong already.
    if (std::exchange(m_selectionRead, false) && m_peer) {
        ModuleReply* query = m_peer->portQuery();
        connect(query, &ModuleReply::finished, this, [this, query, succeeded] {
            query->deleteLater();
            if (query->error() != ModuleError::None && succeeded)
                emit commandFailed(tr("Network"), query->error(), query->errorText());
        });
    }
    startWaiting();
}

void ModuleOperations::startWaiting()
{
    if (const auto next = m_waiting.take())
        startNow(*next);
}

void ModuleOperations::targetMe()
{
    m_targetMeArmed = true;
    emit targetMeRequested();
    if (ModuleSession* session = chosenSession()) {
        ModuleReply* reply = session->targetMe();
        connect(reply, &ModuleReply::finished, reply, &QObject::deleteLater);
        return;
    }
    (void)m_transport.send(commandTarget(), m_endpoint.modulePort, datagrams::targetMeRequest());
}

} // namespace quorvel
