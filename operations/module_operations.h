#pragma once

#include "link/link_endpoint.h"
#include "link/module_error.h"
#include "operations/operation_queue.h"
#include "operations/read_settings.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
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
    bool isBusy() const { return m_reader.isRunning(); }

    // Empties the module list and asks every module to answer. A failed send is reported
    // through commandFailed() unless told otherwise (start-up goes on quietly).
    void discover(bool reportFailure = true);
    // A module list entry was chosen (by the user, or by the list taking a new reply): choose
    // its module, read its settings, then send it the port query.
    void selectEntry(const QString& entryText);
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

    // Asks the chosen module (or, with none chosen, every module) to make this computer its
    // AutoScan target. A failed send is ignored: the module's answer is the only outcome.
    void targetMe();
    bool targetMeArmed() const { return m_targetMeArmed; }

signals:
    // The list must be emptied; replies then arrive through moduleFound.
    void discoveryStarted();
    void moduleFound(const QString& entryText);
    void moduleChosen(const QHostAddress& address);
    // A read's progress: the word asked for (the opening read first) and each word received.
    void wordAsked(quint8 word, bool opening);
    void wordAnswered(quint8 word, quint16 value);
    void readSucceeded(const quorvel::ModuleWords& words);
    void readFailed(int word, quorvel::ModuleError kind, const QString& message);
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

    ModuleTransport& m_transport;
    LinkEndpoint m_endpoint;
    ReadSettings m_reader;
    OperationQueue m_waiting;
    QPointer<ModuleSession> m_peer; // the module chosen last, kept across a discovery
    bool m_chosen = false;          // chosen since the last discovery
    bool m_selectionRead = false;   // the running read belongs to a choice of module
    bool m_targetMeArmed = false;
};

} // namespace quorvel
