/*
 * Runs the simulated modules over UDP. start() checks the options, builds one SimulatedModule per
 * address, opens the log and binds one socket per module plus one on the broadcast address, all on
 * a single port. Each socket's readyRead drains a bounded batch into deliver(), which classifies
 * the datagram, draws its faults, lets the module respond and sends any reply from that module's
 * own socket, at once or after a timer. datagramHandled and datagramSent report the traffic, and
 * stop() closes the sockets and the log.
 */
#include "sim/module_simulator.h"

#include "sim/sim_logging.h"
#include "sim/word_file.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkDatagram>
#include <QTimer>

namespace quorvel::sim {
namespace {

// How many times binding with port 0 is tried before start() gives up.
constexpr int PortAttempts = 20;
// Datagrams taken from one socket before the event loop gets a turn, so that a flood at one
// address cannot starve the other modules, the delayed replies or a stop request.
constexpr int DatagramsPerTurn = 64;

// Answered and Done add no outcome word. A Busy datagram with no note gives "ignored: write
// cycle", and the same datagram arriving by broadcast gives "ignored: write cycle, broadcast".
QString arrivalNote(const Response& response, bool viaBroadcast)
{
    QString note;
    if (response.outcome != Outcome::Answered && response.outcome != Outcome::Done)
        note = outcomeName(response.outcome);
    if (!response.note.isEmpty())
        note += (note.isEmpty() ? QString() : QStringLiteral(": ")) + response.note;
    if (viaBroadcast)
        note += (note.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("broadcast");
    return note;
}

} // namespace

// The fault injector is seeded once here, so a stop and a later start continue its draw sequence
// rather than repeat it.
ModuleSimulator::ModuleSimulator(const SimulatorOptions& options, QObject* parent)
    : QObject(parent), m_options(options),
      m_faults(options.loss, options.duplicate, options.delayMs, options.seed)
{}

ModuleSimulator::~ModuleSimulator()
{
    stop();
}

bool ModuleSimulator::start(QString* error)
{
    // A null error pointer is allowed; messages then go to this local string.
    QString ignored;
    if (!error)
        error = &ignored;
    // A second start while running is refused instead of rebinding under live sockets.
    if (m_running) {
        *error = QStringLiteral("the simulator is already running");
        return false;
    }
    if (!validateOptions(m_options, error) || !checkFilePaths(m_options, error) ||
        !createModules(error))
        return false;
    if (!m_options.logFile.isEmpty() && !m_log.open(m_options.logFile, error))
        return false;
    // Modules are created before binding because bindSockets() uses their addresses; closing the
    // log on failure leaves no file held open by a start that did not happen.
    if (!bindSockets(error)) {
        m_log.close();
        return false;
    }
    // Started last, so arrival times count from when the sockets are listening.
    m_clock.start();
    m_running = true;
    return true;
}

// Also runs from the destructor; when nothing is running, there is simply nothing to close.
void ModuleSimulator::stop()
{
    closeSockets();
    m_log.close();
    m_running = false;
}

int ModuleSimulator::moduleIndexOf(const QHostAddress& address) const
{
    for (const auto& m : m_modules)
        if (m->address().isEqual(address, QHostAddress::ConvertV4MappedToIPv4))
            return m->index();
    return -1;
}

QString ModuleSimulator::listeningText() const
{
    // With three modules this names the first and last addresses joined by a hyphen; m_port is the
    // port actually bound, never the 0 asked for.
    QString addresses = moduleAddress(m_options, 0).toString();
    if (m_options.modules > 1)
        addresses += u'-' + moduleAddress(m_options, m_options.modules - 1).toString();
    return QStringLiteral("listening on %1 port %2").arg(addresses).arg(m_port);
}

bool ModuleSimulator::sendFrom(int module, const QByteArray& datagram, const QHostAddress& to,
                               quint16 port)
{
    // Refused while stopped, because the sockets that transmit() writes to exist only between a
    // successful start and stop().
    if (!m_running || module < 0 || module >= moduleCount())
        return false;
    transmit(module, datagram, to, port, QStringLiteral("unasked"));
    return true;
}

QString ModuleSimulator::stateFileName(const QString& stateDir, const QHostAddress& address)
{
    return QDir(stateDir).filePath(QStringLiteral("module-%1.words").arg(address.toString()));
}

bool ModuleSimulator::createModules(QString* error)
{
    // mkpath also succeeds when the directory already exists.
    if (!m_options.stateDir.isEmpty() && !QDir().mkpath(m_options.stateDir)) {
        *error = QStringLiteral("cannot create the state directory %1").arg(m_options.stateDir);
        return false;
    }
    // Built in a local vector and moved in only on success, so a failure part way through leaves
    // m_modules as it was.
    std::vector<std::unique_ptr<SimulatedModule>> modules;
    for (int i = 0; i < m_options.modules; ++i) {
        const QHostAddress address = moduleAddress(m_options, i);
        ModuleWords words = defaultModuleWords(i);
        // The first newModules modules start with the default MAC, the state in which words 0..4
        // take writes.
        if (i < m_options.newModules)
            setDefaultMac(words);
        QString file;
        if (!m_options.stateDir.isEmpty()) {
            file = stateFileName(m_options.stateDir, address);
            // A file that exists but cannot be read stops the start: overwriting it with the
            // factory words would lose what the user had programmed.
            const bool ok =
                QFileInfo::exists(file)
                    ? loadWordFile(file, &words, error)
                    : saveWordFile(
                          file,
                          QStringLiteral("quorvel-sim EEPROM of module %1").arg(address.toString()),
                          words, error);
            // A missing file is written with the factory words first, so the state is there for
            // the next run; either failure leaves its message in error.
            if (!ok)
                return false;
        }
        auto module =
            std::make_unique<SimulatedModule>(i, address, words, m_options.writeCycleMs, file);
        // In these per-module options an index below 0 applies to every module, otherwise only to
        // the module with that index.
        for (const auto& [index, word] : m_options.refusedWords)
            if (index < 0 || index == i)
                module->refuseWritesTo(word);
        module->setSilent(m_options.silentModules.contains(i));
        for (const SimulatorOptions::Drop& drop : m_options.drops)
            if (drop.module < 0 || drop.module == i)
                module->dropArrivals(drop.kind, drop.nth);
        for (const auto& [index, ms] : m_options.arriveAfterMs)
            if (index < 0 || index == i)
                module->setArrival(QDeadlineTimer(ms));
        module->setResetBehaviour(m_options.resetSilenceMs, m_options.goneAfterReset.contains(i));
        modules.push_back(std::move(module));
    }
    m_modules = std::move(modules);
    return true;
}

bool ModuleSimulator::bindSockets(QString* error)
{
    // An explicit port is tried once; with port 0 the loop below keeps the error of the last
    // failed attempt.
    if (m_options.port != 0)
        return tryBind(m_options.port, error);
    // The port picked for the first module may be taken at another address; try again.
    for (int attempt = 0; attempt < PortAttempts; ++attempt)
        if (tryBind(0, error))
            return true;
    return false;
}

bool ModuleSimulator::tryBind(quint16 port, QString* error)
{
    // Each attempt starts with no sockets, so a retry never sees sockets left over from the one
    // before.
    closeSockets();
    auto bindOne = [&](QUdpSocket& socket, const QHostAddress& address) {
        // Not shared: a second simulator on the same address and port must fail, not steal
        // half of the datagrams.
        if (socket.bind(address, port, QAbstractSocket::DontShareAddress)) {
            // port is captured by reference: after the first bind with 0 it holds the system's
            // choice, so every later socket, the broadcast one included, binds that same number,
            // for example all on 40321.
            port = socket.localPort();
            return true;
        }
        *error = QStringLiteral("cannot listen on %1 port %2: %3")
                     .arg(address.toString())
                     .arg(port)
                     .arg(socket.errorString());
        // One failure undoes every socket bound in this attempt.
        closeSockets();
        return false;
    };
    for (int i = 0; i < moduleCount(); ++i) {
        m_sockets.push_back(std::make_unique<QUdpSocket>());
        QUdpSocket& socket = *m_sockets.back();
        if (!bindOne(socket, module(i).address()))
            return false;
        // The captured index tells readModuleSocket() which module and socket the datagram belongs
        // to.
        connect(&socket, &QUdpSocket::readyRead, this, [this, i] { readModuleSocket(i); });
    }
    m_broadcastSocket = std::make_unique<QUdpSocket>();
    if (!bindOne(*m_broadcastSocket, m_options.broadcastAddress))
        return false;
    connect(m_broadcastSocket.get(), &QUdpSocket::readyRead, this,
            &ModuleSimulator::readBroadcastSocket);
    m_port = port;
    return true;
}

void ModuleSimulator::closeSockets()
{
    // Destroying a socket also cancels the delayed replies that were to leave from it.
    m_sockets.clear();
    m_broadcastSocket.reset();
}

void ModuleSimulator::readModuleSocket(int module)
{
    QUdpSocket& socket = *m_sockets.at(static_cast<size_t>(module));
    // What is left makes the socket ready again at the next turn of the event loop.
    for (int n = 0; n < DatagramsPerTurn && socket.hasPendingDatagrams(); ++n) {
        const QNetworkDatagram d = socket.receiveDatagram();
        // An invalid datagram ends the batch early.
        if (!d.isValid())
            break;
        deliver(module, d.data(), d.senderAddress(), static_cast<quint16>(d.senderPort()), false);
    }
}

void ModuleSimulator::readBroadcastSocket()
{
    for (int n = 0;
         n < DatagramsPerTurn && m_broadcastSocket && m_broadcastSocket->hasPendingDatagrams();
         ++n) {
        const QNetworkDatagram d = m_broadcastSocket->receiveDatagram();
        if (!d.isValid())
            break;
        // Every module gets the broadcast, in index order, each with its own fault draw and its
        // own reply.
        for (int i = 0; i < moduleCount(); ++i)
            deliver(i, d.data(), d.senderAddress(), static_cast<quint16>(d.senderPort()), true);
    }
}

void ModuleSimulator::deliver(int module, const QByteArray& bytes, const QHostAddress& sender,
                              quint16 senderPort, bool viaBroadcast)
{
    SimulatedModule& m = this->module(module);
    const DatagramKind kind = classifyDatagram(bytes);
    // Only discovery and reads get replies, which tells the injector whether a loss may fall on
    // the reply instead of the command.
    const bool expectsReply = kind == DatagramKind::Discovery || kind == DatagramKind::ReadWord;
    // Drawn before the module looks at the datagram, even one it will ignore, so the number of
    // draws never depends on the module's state.
    const FaultDecision fault = m_faults.next(expectsReply);
    const Response response = m.receive(
        Arrival{bytes, sender, senderPort, viaBroadcast, m_clock.elapsed()}, fault.dropCommand);
    // Checked first so that the note and the hex text are built only when a line would go
    // somewhere.
    if (m_log.isWanted())
        m_log.incoming(m.address(), sender, senderPort, bytes, arrivalNote(response, viaBroadcast));
    if (response.reply) {
        // A lost reply is still logged as outgoing, marked dropped, although nothing is sent.
        if (fault.dropReply) {
            m.noteReplyLost();
            m_log.outgoing(m.address(), sender, senderPort, *response.reply,
                           outcomeName(Outcome::Lost));
        } else {
            sendReply(module, *response.reply, sender, senderPort, fault.delayMs, {});
            if (fault.duplicate) {
                m.noteDuplicate();
                // The copy waits its own delay, so it may leave before the first reply.
                sendReply(module, *response.reply, sender, senderPort, fault.duplicateDelayMs,
                          QStringLiteral("duplicate"));
            }
        }
    }
    // Emitted for every delivered datagram, whether it was answered or not.
    emit datagramHandled(module);
}

void ModuleSimulator::sendReply(int module, const QByteArray& reply, const QHostAddress& to,
                                quint16 port, int delayMs, const QString& note)
{
    // With the delay option at 0 every reply goes out at once and in order; otherwise even a drawn
    // delay of 0 goes through a timer.
    if (m_options.delayMs == 0) {
        transmit(module, reply, to, port, note);
        return;
    }
    // Each reply has its own timer, so a later reply may overtake an earlier one.
    QUdpSocket* socket = m_sockets.at(static_cast<size_t>(module)).get();
    // The socket is the timer's context, so closeSockets() destroying it cancels the pending
    // reply; the note then reads, for example, "delayed 7 ms, duplicate".
    QTimer::singleShot(delayMs, Qt::PreciseTimer, socket,
                       [this, module, reply, to, port, delayMs, note] {
                           transmit(module, reply, to, port,
                                    QStringLiteral("delayed %1 ms%2")
                                        .arg(delayMs)
                                        .arg(note.isEmpty() ? QString() : ", " + note));
                       });
}

void ModuleSimulator::transmit(int module, const QByteArray& datagram, const QHostAddress& to,
                               quint16 port, const QString& note)
{
    SimulatedModule& m = this->module(module);
    QUdpSocket& socket = *m_sockets.at(static_cast<size_t>(module));
    // A failed or short write only produces a warning; it is not counted, not logged as outgoing
    // and not signalled.
    if (socket.writeDatagram(datagram, to, port) != datagram.size()) {
        qCWarning(lcSim).noquote() << "module" << m.address().toString() << "cannot send to"
                                   << to.toString() << ":" << socket.errorString();
        return;
    }
    m.noteReplySent();
    m_log.outgoing(m.address(), to, port, datagram, note);
    emit datagramSent(module, datagram);
}

} // namespace quorvel::sim
