#pragma once

#include "config_file/config_file_format.h"
#include "link/link_endpoint.h"
#include "link/module_error.h"
#include "operations/fleet_run.h"
#include "operations/module_identity.h"
#include "operations/operation_queue.h"
#include "operations/read_settings.h"
#include "operations/settings_write.h"
#include "operations/write_words.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace quorvel {

class ModuleReply;
class ModuleSession;
class ModuleTransport;

// Runs the module operations and keeps the one busy rule: while one of them runs (a read, a
// settings or MAC write, a fleet write, a single command such as a reset or a debug-panel
// command, Target Me), a discovery or a choice of module waits for it to end (see
// OperationQueue) and anything else is refused with busyMessage(). During a fleet write a
// discovery and a choice are refused too: they would read a module whose session the writes
// use. It also keeps which module is chosen, the one whose session every command goes to,
// from its choice until the next discovery, and what is known of each module found.
class ModuleOperations : public QObject
{
    Q_OBJECT
public:
    // What an operation was, so that whoever shows its refusal or failure can name it.
    // Why an operation was not started. These are the operations' own rules, apart from the
    // link's errors (ModuleError), which only an exchange with a module can end in.
    enum class Refusal { Busy, NoModuleChosen };
    Q_ENUM(Refusal)

    enum class Operation {
        Discovery,
        AddModule,
        Choice,
        Read,
        SettingsWrite,
        MacWrite,
        FleetWrite,
        Reset,
        ModuleCommand, // a single command of the debug panel
        TargetMe,
        PortQuery,  // the query that follows the read of a module chosen
        Compare,    // a read of the chosen module into an image of its own
        Commission, // commissioning new modules, on a transport of its own
    };
    Q_ENUM(Operation)

    // Who chose a module: the user, or the module list taking a module that just answered
    // (which, during a fleet write, is listed without being chosen or read).
    enum class Chooser { User, NewlyListed };

    // How long replies to a discovery count after it was sent; a reply outside that, or
    // outside the wait of Add Module, is dropped.
    static constexpr int DiscoveryListenMs = 1000;

    ModuleOperations(ModuleTransport& transport, const LinkEndpoint& endpoint,
                     QObject* parent = nullptr);
    ~ModuleOperations() override;

    ModuleTransport& transport() const { return m_transport; }
    const LinkEndpoint& endpoint() const { return m_endpoint; }

    // A module operation runs; see the class comment for what that holds back.
    bool isBusy() const;
    // Why an operation was not started while another runs.
    static QString busyMessage();
    // True, after saying so through commandFailed(), when the busy rule does not let `op`
    // start now. For a front end that asks before it opens a dialog for `op`.
    bool refusedWhileBusy(Operation op);
    // A job that the front end runs itself (a comparison's read, commissioning) but that must
    // keep every other module operation out, as a fleet write does: holdFor() says so through
    // commandFailed() and returns false when the busy rule does not let `op` start now;
    // otherwise the operations count as busy until release().
    bool holdFor(Operation op);
    void release();

    // Empties the module list and asks every module to answer; replies count for
    // DiscoveryListenMs. A failed send is reported through commandFailed() unless told
    // otherwise (start-up goes on quietly).
    void discover(bool reportFailure = true);
    // Asks one module, by its own address, to answer as discovery would: for a module that
    // broadcasts do not reach. It is listed like any other when it answers; otherwise, after
    // `waitMs`, moduleNotAnswering() says so.
    void addModule(const QHostAddress& address, int waitMs = 1000);
    // Chooses the module at `address`, reads its settings, then sends it the port query.
    void selectModule(const QHostAddress& address, Chooser by = Chooser::User);
    // Reads the chosen module's settings again.
    void readSettings();

    // Makes the module the one commands go to and whose blanks are logged, without reading.
    void chooseModule(const QHostAddress& address);
    // The chosen module's session, or null when no module was chosen since the last
    // discovery: commands then have nowhere safe to go.
    ModuleSession* chosenSession() const;
    // Why a command was not sent when chosenSession() is null.
    static QString notChosenMessage();
    // Where commands go: the chosen module, or the discovery address when there is none.
    QHostAddress commandTarget() const;
    // What is known of the module at `address` (at least its address).
    ModuleIdentity identity(const QHostAddress& address) const;

    // What a write is for, so its progress and outcome go to the right place.
    enum class WriteKind { Settings, Mac };
    // True when a write could start now; otherwise says why through commandFailed(): no module
    // chosen (the words would reach every module) or another operation runs.
    bool readyToWrite(WriteKind kind);
    // Writes and verifies `words` at the chosen module, each word's value taken from `valueOf`
    // when its turn comes. Refused as readyToWrite() says.
    bool writeWords(WriteKind kind, const QList<int>& words, WriteWords::WordValue valueOf);
    // Sends the write disable of a write whose words are done (writeWordsDone), which ends it.
    void endWrite();
    // A write (settings or MAC) runs, its write disable not yet gone out.
    bool isWriting() const { return m_writer.isRunning(); }
    // The module the running (or last) write goes to.
    QHostAddress writeTarget() const { return m_writeTarget; }
    // Stops a running write: no further word goes out and the write disable follows at once;
    // writeWordsDone (with Aborted, unless the words were done) and writeFinished still come.
    void abortWrite();

    // One command to the chosen module: `send` makes its request on the module's session. It
    // counts as running until its reply has finished. Returns the reply (the caller follows it
    // and deletes it), or null with `refusal` saying why nothing was sent.
    using SendCommand = std::function<ModuleReply*(ModuleSession&)>;
    ModuleReply* startCommand(Operation op, const SendCommand& send, QString* refusal);

    // The fleet write of this window's modules; follow its signals before starting it.
    FleetRun& fleetRun();
    // Writes `settings` to every module of `hosts` at once, as many together as FleetRun
    // allows. Refused through commandFailed() while another operation runs.
    bool startFleetWrite(const QList<QHostAddress>& hosts, const ConfigFileBytes& settings,
                         bool changedOnly, FixedIpRule fixedIp);
    bool isFleetWriting() const { return m_fleet && m_fleet->isRunning(); }
    // Stops a running fleet write (FleetRun::stop): each module's chain ends with its write
    // disable, and finished() comes once all have ended.
    void stopFleetWrite();

    // Asks the chosen module (or, with none chosen, every module) to make this computer its
    // AutoScan target. A failed send is ignored: the module's answer is the only outcome.
    void targetMe();
    bool targetMeArmed() const { return m_targetMeArmed; }

signals:
    // The list must be emptied; replies then arrive through moduleFound.
    void discoveryStarted();
    void moduleFound(const quorvel::ModuleIdentity& module);
    // A module asked for by its address did not answer in time, or is listed already.
    void moduleNotAnswering(const QHostAddress& address);
    void moduleAlreadyListed(const QHostAddress& address);
    void moduleChosen(const QHostAddress& address);
    // A read's progress: the word asked for (the opening read first) and each word received.
    void wordAsked(quint8 word, bool opening);
    void wordAnswered(quint8 word, quint16 value);
    void readSucceeded(const quorvel::ModuleWords& words);
    void readFailed(int word, quorvel::ModuleError kind, const QString& message);
    // A write's progress: the word in flight with the value sent, each word verified, the
    // words done (the write disable then waits for endWrite()) and the end.
    void writeWordStarted(int word, quint16 value);
    void writeWordVerified(quorvel::ModuleOperations::WriteKind kind, int word);
    void writeWordsDone(quorvel::ModuleOperations::WriteKind kind,
                        const quorvel::WriteOutcome& outcome);
    void writeFinished(quorvel::ModuleOperations::WriteKind kind,
                       const quorvel::WriteOutcome& outcome);
    // A fleet write has ended (FleetRun::finished says how).
    void fleetWriteFinished();
    // A datagram an operation sent did not go out: what to tell the user, and of which
    // operation.
    void commandFailed(quorvel::ModuleOperations::Operation op, quorvel::ModuleError kind,
                       const QString& message);
    // An operation was not started, and nothing was sent: another one runs, or no module is
    // chosen. What to tell the user, and of which operation.
    void operationRefused(quorvel::ModuleOperations::Operation op,
                          quorvel::ModuleOperations::Refusal why, const QString& message);
    void targetMeRequested();
    // The chosen module (or the one chosen before the last discovery) sent a single blank.
    void blankReceived();

private:
    enum class Admission { Start, Wait, Refuse };
    Admission admission(Operation op) const;
    void startNow(const WaitingWork& work);
    void startDiscovery(bool reportFailure);
    void startSelection(const QHostAddress& address);
    void takeDiscoveryReply(const datagrams::DiscoveryReply& reply, const QHostAddress& sender);
    void readFinished(bool succeeded);
    void track(ModuleReply* reply);
    void startWaiting();

    ModuleTransport& m_transport;
    LinkEndpoint m_endpoint;
    ReadSettings m_reader;
    WriteWords m_writer;
    WriteKind m_writeKind = WriteKind::Settings;
    QHostAddress m_writeTarget;
    std::unique_ptr<FleetRun> m_fleet;
    int m_commandsRunning = 0;
    int m_holds = 0; // jobs of holdFor() not yet released
    OperationQueue m_waiting;
    QPointer<ModuleSession> m_peer; // the module chosen last, kept across a discovery
    bool m_chosen = false;          // chosen since the last discovery
    bool m_selectionRead = false;   // the running read belongs to a choice of module
    bool m_targetMeArmed = false;
    QTimer m_listening;                     // runs while discovery replies count
    QSet<quint32> m_found;                  // the modules listed since the last discovery
    QSet<quint32> m_awaited;                // modules asked for by their address, not answered yet
    QHash<quint32, ModuleIdentity> m_known; // what each module said of itself, and its MAC read
};

} // namespace quorvel
