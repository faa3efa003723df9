#include "operations/module_operations.h"

#include "link/module_reply.h"
#include "link/module_session.h"
#include "link/module_transport.h"
#include "operations/discovery_addresses.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcOperations, "quorvel.operations", QtInfoMsg)

namespace quorvel {

ModuleOperations::ModuleOperations(ModuleTransport& transport, const LinkEndpoint& endpoint,
                                   QObject* parent)
    : QObject(parent), m_transport(transport), m_endpoint(endpoint)
{
    qRegisterMetaType<ModuleIdentity>();
    connect(&m_reader, &ReadSettings::wordAsked, this, &ModuleOperations::wordAsked);
    connect(&m_reader, &ReadSettings::wordAnswered, this, &ModuleOperations::wordAnswered);
    connect(&m_reader, &ReadSettings::succeeded, this, [this](const ModuleWords& words) {
        if (m_peer)
            m_known[m_peer->address().toIPv4Address()].readMac = imageMac(imageOfWords(words));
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
    m_listening.setSingleShot(true);
    m_listening.setInterval(DiscoveryListenMs);
    connect(&m_transport, &ModuleTransport::discoveryReplyReceived, this,
            &ModuleOperations::takeDiscoveryReply);
}

ModuleOperations::~ModuleOperations()
{
    // A read or write still running stops as its members go (a write still sends its write
    // disable); nobody is told any more, as what would be told about is going away.
    disconnect(&m_reader, nullptr, this, nullptr);
    disconnect(&m_writer, nullptr, this, nullptr);
    blockSignals(true);
}

bool ModuleOperations::isBusy() const
{
    return m_reader.isRunning() || m_writer.isRunning() || isFleetWriting() ||
           m_commandsRunning > 0 || m_holds > 0;
}

QString ModuleOperations::busyMessage()
{
    return tr("Another module operation is still running. Wait until it has finished, then "
              "try again.");
}

// The one busy rule. A discovery or a choice of module waits for a read or a write that runs,
// whose progress the window shows and whose module a choice would change; a single command
// holds neither back (the session sends its requests one after another). Add Module only
// sends, and its answer becomes a choice that waits in turn. During a fleet write they are
// refused, since the module list's choice would read a module that is being written.
// Everything else is refused while anything runs: its datagrams would go between those of the
// running operation.
ModuleOperations::Admission ModuleOperations::admission(Operation op) const
{
    if (!isBusy())
        return Admission::Start;
    const bool fleet = isFleetWriting() || m_holds > 0;
    const bool chain = m_reader.isRunning() || m_writer.isRunning();
    switch (op) {
    case Operation::Discovery:
    case Operation::Choice:
        return fleet ? Admission::Refuse : chain ? Admission::Wait : Admission::Start;
    case Operation::AddModule:
        return fleet ? Admission::Refuse : Admission::Start;
    default:
        return Admission::Refuse;
    }
}

bool ModuleOperations::refusedWhileBusy(Operation op)
{
    if (admission(op) != Admission::Refuse)
        return false;
    emit operationRefused(op, Refusal::Busy, busyMessage());
    return true;
}

bool ModuleOperations::holdFor(Operation op)
{
    if (refusedWhileBusy(op))
        return false;
    ++m_holds;
    return true;
}

void ModuleOperations::release()
{
    if (m_holds > 0 && --m_holds == 0)
        startWaiting();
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
    if (refusedWhileBusy(Operation::AddModule))
        return;
    if (!m_transport.send(address, m_endpoint.modulePort, datagrams::discoveryRequest())) {
        emit commandFailed(Operation::AddModule, ModuleError::SendFailed, m_transport.lastError());
        return;
    }
    m_awaited.insert(key);
    QTimer::singleShot(waitMs, this, [this, address, key] {
        if (m_awaited.remove(key))
            emit moduleNotAnswering(address);
    });
}

void ModuleOperations::selectModule(const QHostAddress& address, Chooser by)
{
    if (address.isNull())
        return;
    startNow({WaitingWork::Kind::Choice, by == Chooser::User, address});
}

void ModuleOperations::startNow(const WaitingWork& work)
{
    const bool discovery = work.kind == WaitingWork::Kind::Discovery;
    const Operation op = discovery ? Operation::Discovery : Operation::Choice;
    switch (admission(op)) {
    case Admission::Refuse:
        // A module just listed is left unread without a word: nobody asked for its read.
        if (work.reportFailure)
            emit operationRefused(op, Refusal::Busy, busyMessage());
        return;
    case Admission::Wait:
        m_waiting.push(work);
        return;
    case Admission::Start:
        break;
    }
    if (discovery)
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
    if (failures.size() < targets.size()) {
        m_listening.start();
        return;
    }
    // Without a socket there is nothing to add to what was said when it failed to open.
    if (reportFailure && m_transport.isOpen())
        emit commandFailed(Operation::Discovery, ModuleError::SendFailed, failures.join(u'\n'));
}

void ModuleOperations::takeDiscoveryReply(const datagrams::DiscoveryReply& reply,
                                          const QHostAddress& sender)
{
    const quint32 key = sender.toIPv4Address();
    // Only a reply that a discovery or Add Module waits for may list (and so choose) a module:
    // any other would let whoever sends one move the next write to another module.
    const bool awaited = m_awaited.remove(key);
    if (!awaited && !m_listening.isActive()) {
        qCDebug(lcOperations) << "discovery reply from" << sender.toString()
                              << "dropped: no discovery is waiting for replies";
        return;
    }
    // A module that hears the request on two cards, or by two addresses, answers each; it is
    // listed once.
    if (m_found.contains(key))
        return;
    m_found.insert(key);
    ModuleIdentity& known = m_known[key];
    known.address = sender;
    known.announced = reply;
    emit moduleFound(known);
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

ModuleIdentity ModuleOperations::identity(const QHostAddress& address) const
{
    ModuleIdentity module = m_known.value(address.toIPv4Address());
    module.address = address;
    return module;
}

void ModuleOperations::startSelection(const QHostAddress& address)
{
    chooseModule(address);
    m_selectionRead = true;
    m_reader.start(*m_peer);
}

bool ModuleOperations::readyToWrite(WriteKind kind)
{
    const Operation op =
        kind == WriteKind::Settings ? Operation::SettingsWrite : Operation::MacWrite;
    if (refusedWhileBusy(op))
        return false;
    if (!chosenSession()) {
        emit operationRefused(op, Refusal::NoModuleChosen, notChosenMessage());
        return false;
    }
    return true;
}

bool ModuleOperations::writeWords(WriteKind kind, const QList<int>& words,
                                  WriteWords::WordValue valueOf)
{
    if (!readyToWrite(kind))
        return false;
    m_writeKind = kind;
    m_writeTarget = chosenSession()->address();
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

ModuleReply* ModuleOperations::startCommand(Operation op, const SendCommand& send, QString* refusal)
{
    // Never to the discovery address, where every module would take it.
    ModuleSession* session = chosenSession();
    if (!session) {
        *refusal = notChosenMessage();
        return nullptr;
    }
    if (admission(op) == Admission::Refuse) {
        *refusal = busyMessage();
        return nullptr;
    }
    ModuleReply* reply = send(*session);
    track(reply);
    return reply;
}

// A single command counts as running until its reply has finished.
void ModuleOperations::track(ModuleReply* reply)
{
    ++m_commandsRunning;
    connect(reply, &ModuleReply::finished, this, [this] {
        --m_commandsRunning;
        startWaiting();
    });
}

FleetRun& ModuleOperations::fleetRun()
{
    if (!m_fleet) {
        m_fleet = std::make_unique<FleetRun>(m_transport);
        connect(m_fleet.get(), &FleetRun::finished, this, [this] {
            emit fleetWriteFinished();
            startWaiting();
        });
    }
    return *m_fleet;
}

bool ModuleOperations::startFleetWrite(const QList<QHostAddress>& hosts,
                                       const ConfigFileBytes& settings, bool changedOnly,
                                       FixedIpRule fixedIp)
{
    if (refusedWhileBusy(Operation::FleetWrite))
        return false;
    // Every module at once: each waits out its own pauses, so more together costs no time.
    const int parallel = FleetRun::MaxParallel;
    return fleetRun().startWrite(hosts, settings, changedOnly, parallel, fixedIp);
}

void ModuleOperations::stopFleetWrite()
{
    if (m_fleet)
        m_fleet->stop();
}

void ModuleOperations::readSettings()
{
    if (refusedWhileBusy(Operation::Read))
        return;
    ModuleSession* session = chosenSession();
    if (!session) {
        emit operationRefused(Operation::Read, Refusal::NoModuleChosen,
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
                emit commandFailed(Operation::PortQuery, query->error(), query->errorText());
        });
    }
    startWaiting();
}

void ModuleOperations::startWaiting()
{
    if (m_reader.isRunning() || m_writer.isRunning())
        return;
    if (const auto next = m_waiting.take())
        startNow(*next);
}

void ModuleOperations::targetMe()
{
    if (refusedWhileBusy(Operation::TargetMe))
        return;
    m_targetMeArmed = true;
    emit targetMeRequested();
    if (ModuleSession* session = chosenSession()) {
        ModuleReply* reply = session->targetMe();
        connect(reply, &ModuleReply::finished, reply, &QObject::deleteLater);
        track(reply);
        return;
    }
    (void)m_transport.send(commandTarget(), m_endpoint.modulePort, datagrams::targetMeRequest());
}

} // namespace quorvel
