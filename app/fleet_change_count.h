#pragma once

#include "config_file/config_file_format.h"
#include "image/config_image.h"
#include "operations/fleet_run.h"

#include <QHostAddress>
#include <QList>
#include <QObject>

#include <functional>

namespace quorvel {

class FleetWriteConfirmDialog;
class ModuleTransport;

// What a module would hold after a fleet write, given what it holds now.
using FleetTarget = std::function<ConfigImage(const ConfigImage& module)>;

// Reads every module of a fleet write while its question is open, so the question can say how
// many settings the write will change on how many modules. Nothing is written; destroying it
// gives the reads up. `targetOf` is asked anew at each count, so a choice in the question that
// changes the target is followed by recount() from the images already read.
class FleetChangeCount : public QObject
{
    Q_OBJECT
public:
    FleetChangeCount(ModuleTransport& transport, const QList<QHostAddress>& hosts,
                     FleetTarget targetOf, QObject* parent = nullptr);

    bool isRunning() const { return m_run.isRunning(); }
    // Gives the reads up; counted() does not come.
    void stop();
    // Counts again from the images read, once they are all in; before that, the count that
    // ends the reads follows the target as it is then.
    void recount();

signals:
    void counted(const QString& text);

private:
    FleetRun m_run;
    FleetTarget m_targetOf;
    QList<FleetModuleResult> m_reads;
    bool m_read = false;
};

// Reads the modules while `question` is open and shows there what writing `settings` (image
// bytes 10 to 125) will change, each module keeping its own fixed IP unless the question's box
// copies the one shown; ticking the box counts again without reading anything. The reads stop
// when the question is answered or closed. Call it before connecting to the question's
// confirmed(), so they stop before the write starts.
void countFleetChanges(FleetWriteConfirmDialog& question, ModuleTransport& transport,
                       const QList<QHostAddress>& hosts, const ConfigFileBytes& settings);

// "3 settings will change on 2 of the 3 listed modules: autoscan.enabled, ...", from each
// module's read and what the write would make of it; a module that could not be read is named.
QString fleetChangeText(const QList<FleetModuleResult>& reads, const FleetTarget& targetOf);

} // namespace quorvel
