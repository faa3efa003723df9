/*
 * Turns the results of a fleet run into text for people and JSON for programs, and keeps a live
 * progress display on the error stream while the run goes on. The free functions each format one
 * FleetModuleResult or the whole list, and fleetTable pads every column to its widest cell.
 * FleetProgress listens to the run's moduleStarted, wordsVerified and moduleFinished signals
 * through connections owned by m_context, so they end with the object. Each finished module gets a
 * lasting line printed above the status line, which is erased first and drawn again after; the
 * destructor erases whatever status is left.
 */
#include "cli/fleet_report.h"

#include "cli/terminal.h"
#include "operations/settings_write.h"

#include <QObject>
#include <QStringList>

#include <cstdio>

namespace quorvel::cli {

QString resultMacText(const FleetModuleResult& result)
{
    return result.mac ? macText(*result.mac) : QStringLiteral("-");
}

QString moduleName(const QHostAddress& address, const std::optional<MacOctets>& mac)
{
    if (!mac)
        return address.toString();
    return QStringLiteral("%1 (MAC %2)").arg(address.toString(), macText(*mac));
}

QString partWrittenText(const QString& module, int written, int planned,
                        const QString& writeDisableError)
{
    // An empty writeDisableError means the write disable went out, so the module no longer takes
    // writes.
    const QString disable = writeDisableError.isEmpty()
                                ? QStringLiteral("the write disable was sent")
                                : QStringLiteral("the write disable could not be sent, so it "
                                                 "may take writes until it is reset");
    return QStringLiteral("%1 was left part-written: %2 of %3 words written and verified; %4. "
                          "Write it again to finish.")
        .arg(module)
        .arg(written)
        .arg(planned)
        .arg(disable);
}

QString resultOutcomeText(const FleetModuleResult& result)
{
    if (result.ok)
        return QStringLiteral("ok");
    // Only the first line of a multi-line message is kept, so each outcome fits on one row of the
    // table or one progress line.
    return QStringLiteral("failed: ") + result.message.section(u'\n', 0, 0);
}

QString fleetTable(const QList<FleetModuleResult>& results)
{
    const QStringList heads{QStringLiteral("address"), QStringLiteral("MAC"),
                            QStringLiteral("words"),   QStringLiteral("retries"),
                            QStringLiteral("time"),    QStringLiteral("outcome")};
    // The heading row goes in with the data rows so that the column widths below also cover the
    // headings.
    QList<QStringList> rows{heads};
    for (const FleetModuleResult& r : results)
        rows.append({r.address.toString(), resultMacText(r),
                     QStringLiteral("%1/%2").arg(r.wordsWritten).arg(r.wordsPlanned),
                     QString::number(r.retries),
                     QStringLiteral("%1 s").arg(double(r.elapsedMs) / 1000.0, 0, 'f', 1),
                     resultOutcomeText(r)});
    // Every row has the same six cells as the headings, so index c always stays inside widths.
    QList<qsizetype> widths(heads.size(), 0);
    for (const QStringList& row : rows)
        for (qsizetype c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row.at(c).size());
    QString text;
    for (const QStringList& row : rows) {
        QString line;
        for (qsizetype c = 0; c < row.size(); ++c)
            line += c + 1 < row.size() ? row.at(c).leftJustified(widths[c] + 2) : row.at(c);
        text += line + u'\n';
    }
    return text;
}

QJsonObject fleetResultJson(const FleetModuleResult& r)
{
    // An unknown MAC becomes JSON null here, where the table shows "-"; the time is in seconds, so
    // 2340 ms gives 2.34.
    QJsonObject o{{QStringLiteral("host"), r.address.toString()},
                  {QStringLiteral("mac"), r.mac ? QJsonValue(macText(*r.mac)) : QJsonValue()},
                  {QStringLiteral("ok"), r.ok},
                  {QStringLiteral("wordsPlanned"), r.wordsPlanned},
                  {QStringLiteral("wordsWritten"), r.wordsWritten},
                  {QStringLiteral("retries"), r.retries},
                  {QStringLiteral("seconds"), double(r.elapsedMs) / 1000.0}};
    // The failure fields are added only for a failed module, so a successful entry carries none of
    // them.
    if (!r.ok) {
        // Any stage other than the three tested below is reported as "read".
        const char* stage = "read";
        if (r.stage == FleetModuleResult::Stage::Write)
            stage = "write";
        else if (r.stage == FleetModuleResult::Stage::WriteDisable)
            stage = "write disable";
        else if (r.stage == FleetModuleResult::Stage::Waiting)
            stage = "not started";
        o.insert(QStringLiteral("failedStage"), QString::fromLatin1(stage));
        o.insert(QStringLiteral("failedWord"), r.failedWord);
        o.insert(QStringLiteral("error"), errorName(r.error));
        o.insert(QStringLiteral("message"), r.message);
        o.insert(QStringLiteral("partWritten"), r.partWritten);
    }
    return o;
}

FleetProgress::FleetProgress(FleetRun& run, bool writes)
    : m_terminal(errorsOnTerminal()), m_redraw(progressTerminal()), m_writes(writes)
{
    // Off a terminal nothing is connected, so m_total stays 0, no line is printed and the
    // destructor erases nothing.
    if (!m_terminal)
        return;
    QObject::connect(&run, &FleetRun::moduleStarted, &m_context,
                     [this, &run](int, const QHostAddress&) {
                         // The module count is taken from the run at the first start, and
                         // m_wordsOf gets one slot per module; wordsVerified ignores any index
                         // outside it.
                         if (m_total == 0) {
                             m_total = int(run.results().size());
                             m_wordsOf.fill(0, m_total);
                         }
                         drawStatus(false);
                     });
    QObject::connect(&run, &FleetRun::wordsVerified, &m_context,
                     [this](int index, int done, int) { wordsVerified(index, done); });
    QObject::connect(&run, &FleetRun::moduleFinished, &m_context,
                     [this](int index, const FleetModuleResult& r) { moduleFinished(index, r); });
}

FleetProgress::~FleetProgress()
{
    if (m_terminal)
        clearStatus();
}

void FleetProgress::moduleFinished(int, const FleetModuleResult& r)
{
    ++m_finished;
    // The status line is erased first so that the module's line overwrites it instead of being
    // appended to it.
    clearStatus();
    QString line =
        QStringLiteral("[%1/%2] %3 ").arg(m_finished).arg(m_total).arg(r.address.toString());
    if (!r.ok)
        line += resultOutcomeText(r);
    else if (m_writes)
        line += QStringLiteral("ok, %1 %2 written, %3 %4, %5 s")
                    .arg(r.wordsWritten)
                    .arg(r.wordsWritten == 1 ? QStringLiteral("word") : QStringLiteral("words"))
                    .arg(r.retries)
                    .arg(r.retries == 1 ? QStringLiteral("retry") : QStringLiteral("retries"))
                    .arg(double(r.elapsedMs) / 1000.0, 0, 'f', 1);
    else
        line += QStringLiteral("ok, read in %1 s").arg(double(r.elapsedMs) / 1000.0, 0, 'f', 1);
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    // The redraw is forced past the ten-a-second limit so the status comes back straight away
    // under the new line.
    drawStatus(true);
}

void FleetProgress::wordsVerified(int index, int done)
{
    // This also covers a signal that arrives while m_wordsOf is still empty.
    if (index < 0 || index >= m_wordsOf.size())
        return;
    // done counts a module's words so far, so only the difference is added: if module 3 goes from
    // 20 to 23, the total grows by 3.
    m_wordsVerified += done - m_wordsOf[index];
    m_wordsOf[index] = done;
    drawStatus(false);
}

// Redrawn at most ten times a second: a hundred modules verify hundreds of words a second.
void FleetProgress::drawStatus(bool force)
{
    // force skips only the time limit: on a terminal that cannot redraw, m_redraw is false and no
    // status is ever drawn.
    if (!m_redraw || (!force && m_lastDraw.isValid() && m_lastDraw.elapsed() < 100))
        return;
    // Once every module has finished, no status is drawn, so the last module's line ends the
    // output.
    if (m_finished == m_total)
        return;
    m_lastDraw.start();
    QString status = QStringLiteral("%1/%2 modules done").arg(m_finished).arg(m_total);
    if (m_writes)
        status += QStringLiteral(", %1 words verified").arg(m_wordsVerified);
    // "\r" goes back to column 0 and ESC[K erases the rest of the line, so a shorter status leaves
    // nothing of the old one; there is no newline, so the next draw lands on the same line.
    std::fprintf(stderr, "\r\033[K%s", status.toLocal8Bit().constData());
    std::fflush(stderr);
    m_statusShown = true;
}

void FleetProgress::clearStatus()
{
    // m_statusShown records whether anything is on screen to erase, so a clear with no status
    // drawn writes nothing.
    if (!m_statusShown)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    m_statusShown = false;
}

} // namespace quorvel::cli
