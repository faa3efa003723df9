#pragma once

#include "link/module_link.h"
#include "operations/read_settings.h"

#include <QObject>
#include <QString>

namespace quorvel {

// Runs the module operations one at a time: discovery, choosing a module and reading its
// settings. A choice or a discovery asked for while a read runs waits for it to end; of the
// choices only the newest is kept, and a waiting discovery, which empties the list, drops it.
class ModuleOperations : public QObject
{
    Q_OBJECT
public:
    explicit ModuleOperations(ModuleLink& link, ReadSettingsOptions readOptions = {},
                              QObject* parent = nullptr);

    ReadSettings& reader() { return m_reader; }
    bool isBusy() const { return m_reader.isRunning(); }

    // Empties the module list and asks every module to answer. A failed send is reported
    // through refused() unless told otherwise (start-up goes on quietly).
    void discover(bool reportFailure = true);
    // A module list entry was chosen (by the user, or by the list taking a new reply): make
    // its module the peer, read its settings, then send it the port query.
    void selectEntry(const QString& entryText);
    // Reads the selected module's settings again.
    void readSettings();

signals:
    // The list must be emptied; replies then arrive through moduleFound.
    void discoveryStarted();
    void moduleFound(const QString& entryText);
    void readSucceeded(const quorvel::ModuleWords& words);
    void readFailed(int word, const QString& message);
    // An operation was not started; title and text for the user.
    void refused(const QString& title, const QString& message);

private:
    void readFinished();
    void startSelection(const QString& address);

    ModuleLink& m_link;
    ReadSettings m_reader;
    bool m_discoveryWaiting = false;
    bool m_reportWaitingDiscovery = true;
    QString m_selectionWaiting;
    bool m_selectionRead = false;
};

} // namespace quorvel
