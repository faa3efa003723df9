#pragma once

#include "operations/fleet_run.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class QTextStream;

namespace quorvel::cli {

// "02:C4:7E:00:00:01", or "-" when the module could not be read.
QString resultMacText(const FleetModuleResult& result);
// "127.0.0.2 (MAC 02:C4:7E:00:00:01)", or the address alone while the MAC is not known: how
// every outcome names its module.
QString moduleName(const QHostAddress& address, const std::optional<MacOctets>& mac);
// Says that a module was left part-written by a stop and what to do: one line.
QString partWrittenText(const QString& module, int written, int planned,
                        const QString& writeDisableError);
// "ok", or "failed: " and the first line of what went wrong.
QString resultOutcomeText(const FleetModuleResult& result);

// One row per module: address, MAC, words written of those planned, retries, time, outcome.
QString fleetTable(const QList<FleetModuleResult>& results);
QJsonObject fleetResultJson(const FleetModuleResult& result);

// On a terminal, a line on the error stream for each module as it ends, below which one
// line, redrawn in place, counts the modules done and the words verified (only where the
// terminal can redraw: not under TERM=dumb); elsewhere nothing.
class FleetProgress
{
public:
    // `writes`: the run writes settings, so words verified are counted.
    FleetProgress(FleetRun& run, bool writes);
    ~FleetProgress();

private:
    void moduleFinished(int index, const FleetModuleResult& result);
    void wordsVerified(int index, int done);
    void drawStatus(bool force);
    void clearStatus();

    bool m_terminal = false;
    bool m_redraw = false;
    bool m_writes = false;
    int m_total = 0;
    int m_finished = 0;
    int m_wordsVerified = 0;
    QList<int> m_wordsOf; // words verified so far, by module
    bool m_statusShown = false;
    QElapsedTimer m_lastDraw;
    QObject m_context; // ends the connections with this object
};

} // namespace quorvel::cli
