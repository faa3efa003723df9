#pragma once

#include "link/link_endpoint.h"
#include "link/module_error.h"
#include "operations/operation_queue.h"
#include "operations/read_settings.h"
#include "operations/write_words.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

namespace quorvel {

class ModuleSession;
class ModuleTransport;

// Runs the module operations one at a time: discovery, choosing a module and reading its
// settings. A choice or a discovery asked for while a read runs waits for it to end (see
// OperationQueue). It also keeps which module is chosen: the one whose session every command
// goes to, from its choice until the next discovery.
class ModuleOperations : public QObject
{
    Q_OBJECT
public:
    ModuleOperations(ModuleTransport& transport, const LinkEndpoint& endpoint,
                     QObject* parent = nullptr);

    ModuleTransport& transport() const { return m_transport; }
    const LinkEndpoint& endpoint() const { return m_endpoint; }
    // A read or a write runs (a write until its write disable has gone out).
    bool isBusy() const { return m_reader.isRunning() || m_writer.isRunning(); }

    // What a write is for, so its progress and outcome go to the right place.
    enum class WriteKind { Settings, Mac };
    // Writes and verifies `words` at the chosen module, each word's value taken from `valueOf`
    // when its turn comes. Refused, through commandFailed() with `title`, when no module is
    // chosen (the words would reach every module) or another operation runs.
    bool writeWords(WriteKind kind, const QString& title, const QList<int>& words,
                    WriteWords::WordValue valueOf);
    // Sends the write disable of a write whose words are done (writeWordsDone), which ends it.
    void endWrite();
    // A write (settings or MAC) runs, its write disable not yet gone out.
    bool isWriting() const { return m_writer.isRunning(); }
    // Stops a running write: no further word goes out and the write disable follows at once;
    // writeWordsDone (with Aborted, unless the words were done) and writeFinished still come.
    void abortWrite();
    // True when a write could start now; otherwise says why through commandFailed() with
    // `title`: no module chosen (the words would reach every module) or another operation runs.
    bool readyToWrite(const QString& title);

    // Empties the module list and asks every module to answer. A failed send is reported
    // through commandFailed() unless told otherwise (start-up goes on quietly).
    void discover(bool reportFailure = true);
    // Asks one module, by its own address, to answer as discovery would: for a module that
    // broadcasts do not reach. It is listed like any other when it answers; otherwise, after
    // `waitMs`, moduleNotAnswering() says so.
    void addModule(const QHostAddress& address, int waitMs = 1000);
    // A module list entry was chosen (by the user, or by the list taking a new reply): choose
    // its module, read its settings, then send it the port query.
    void selectEntry(const QString& entryText);
    // Reads the chosen module's settings again; refused while another operation runs.
    void readSettings();
    // Why an operation was not started while another runs.
    static QString busyMessage();

    // Makes the module the one commands go to and whose blanks are logged, without reading.
    void chooseModule(const QHostAddress& address);
    // The chosen module's session, or null when no module was chosen since the last
    // discovery: commands then have nowhere safe to go.
    ModuleSession* chosenSession() const;
    // Why a command was not sent when chosenSession() is null.
    static QString notChosenMessage();
    // Where commands go: the chosen module, or the discovery address when there is none.
    QHostAddress commandTarget() const;

    // Asks the chosen module (or, with none chosen, every module) to make this computer its
    // AutoScan target. A failed send is ignored: the module's answer is the only outcome.
    void targetMe();
    bool targetMeArmed() const { return m_targetMeArmed; }

signals:
    // The list must be emptied; replies then arrive through moduleFound.
    void discoveryStarted();
    void moduleFound(const QString& entryText);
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
    // An operation was not started, or a datagram it sent did not go out; title and text for
    // the user.
    void commandFailed(const QString& title, quorvel::ModuleError kind, const QString& message);
    void targetMeRequested();
    // The chosen module (or the one chosen before the last discovery) sent a single blank.
    void blankReceived();

private:
    void startNow(const WaitingWork& work);
    void startDiscovery(bool reportFailure);
    void startSelection(const QHostAddress& address);
    void readFinished(bool succeeded);
    void startWaiting();

    ModuleTransport& m_transport;
    LinkEndpoint m_endpoint;
    ReadSettings m_reader;
    WriteWords m_writer;
    WriteKind m_writeKind = WriteKind::Settings;
    OperationQueue m_waiting;
    QPointer<ModuleSession> m_peer; // the module chosen last, kept across a discovery
    bool m_chosen = false;          // chosen since the last discovery
    bool m_selectionRead = false;   // the running read belongs to a choice of module
    bool m_targetMeArmed = false;
    QSet<quint32> m_found;   // the modules listed since the last discovery
    QSet<quint32> m_awaited; // modules asked for by their address, not answered yet
};

} // namespace quorvel
