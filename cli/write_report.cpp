/*
 * Reports how write ended for one module or for a fleet, and turns it into the exit code. Results
 * go to standard output as a summary line or table, or as indented JSON under --json. Failures,
 * and after a stop signal each module left part-written, go to the error stream whatever the
 * output form. A write fails when its outcome is not ok or write disable reported an error, and
 * either gives exit code 1.
 */
#include "cli/write_report.h"

#include "cli/fleet_report.h"
#include "cli/job_wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace quorvel::cli {
namespace {

QJsonObject singleJson(const SingleWriteReport& r)
{
    const WriteOutcome& o = r.outcome;
    // mac is JSON null when the module was never read; ok is false also when only write disable
    // failed.
    QJsonObject json{{QStringLiteral("host"), r.host.toString()},
                     {QStringLiteral("mac"), r.mac ? QJsonValue(macText(*r.mac)) : QJsonValue()},
                     {QStringLiteral("ok"), o.ok && o.writeDisableError.isEmpty()},
                     {QStringLiteral("wordsPlanned"), r.planned},
                     {QStringLiteral("wordsWritten"), o.wordsWritten},
                     {QStringLiteral("retries"), o.retries},
                     {QStringLiteral("seconds"), r.seconds}};
    // The failure fields appear only when the outcome is not ok; writeDisableError below is added
    // whenever it is set, even after a good write.
    if (!o.ok) {
        json.insert(QStringLiteral("failedStage"), QString::fromLatin1(r.stage));
        json.insert(QStringLiteral("failedWord"), o.failedWord);
        json.insert(QStringLiteral("error"), errorName(o.error));
        json.insert(QStringLiteral("message"), o.message);
        json.insert(QStringLiteral("partWritten"), o.partWritten);
    }
    if (!o.writeDisableError.isEmpty())
        json.insert(QStringLiteral("writeDisableError"), o.writeDisableError);
    return json;
}

QString summary(const SingleWriteReport& r)
{
    // Example: settings 60 and planned 45 add " (15 already held the file's values)"; with planned
    // equal to settings nothing is added.
    const int retries = r.outcome.retries;
    // Words left out by --changed-only are said to be so, so that text and JSON count alike.
    const QString left =
        r.planned < r.settings
            ? QStringLiteral(" (%1 already held the file's values)").arg(r.settings - r.planned)
            : QString();
    // The rest reads like "45 of 45 settings words written and verified, 1 retry, 2.3 s"; seconds
    // keep one decimal.
    return QStringLiteral("%1: %2 of %3 settings words written and verified%4, %5 %6, %7 s\n")
        .arg(moduleName(r.host, r.mac))
        .arg(r.outcome.wordsWritten)
        .arg(r.planned)
        .arg(left)
        .arg(retries)
        .arg(retries == 1 ? QStringLiteral("retry") : QStringLiteral("retries"))
        .arg(r.seconds, 0, 'f', 1);
}

} // namespace

int reportSingleWrite(const Invocation& invocation, const SingleWriteReport& r)
{
    QTextStream& err = invocation.err;
    const QString me = QStringLiteral("quorvelctl %1: ").arg(invocation.command.command());
    const WriteOutcome& o = r.outcome;
    // JSON is printed for failures too, while the text summary is printed only on success, so a
    // failed text run writes only to the error stream.
    if (invocation.options().isSet(QStringLiteral("json")))
        invocation.out << QJsonDocument(singleJson(r)).toJson(QJsonDocument::Indented);
    else if (o.ok)
        invocation.out << summary(r);
    if (!o.ok) {
        err << me << o.message << "\n";
        // A failure in the read stage means the module was not touched, so that is said.
        if (QString(QLatin1String(r.stage)) == QLatin1String("read"))
            err << "Nothing was written.\n";
    }
    // After a stop signal the part-written message takes over, and partWrittenText gets
    // writeDisableError, so the else prints that error only otherwise.
    if (const int signal = stopSignal(); signal != 0 && o.partWritten)
        err << me << "stopped by " << signalName(signal) << ": "
            << partWrittenText(moduleName(r.host, r.mac), o.wordsWritten, r.planned,
                               o.writeDisableError)
            << "\n";
    else if (!o.writeDisableError.isEmpty())
        err << me << o.writeDisableError << "\n";
    // 0 only when the write and write disable both succeeded; otherwise 1.
    return o.ok && o.writeDisableError.isEmpty() ? 0 : 1;
}

int reportFleetWrite(const Invocation& invocation, const QList<FleetModuleResult>& results,
                     double seconds)
{
    QTextStream& err = invocation.err;
    // This count feeds the JSON ok and failed fields and the text summary.
    int failed = 0;
    for (const FleetModuleResult& r : results) {
        if (r.ok)
            continue;
        ++failed;
        err << "quorvelctl write: " << r.address.toString() << ": " << r.message << "\n";
        if (r.stage == FleetModuleResult::Stage::Read)
            err << "Nothing was written to " << r.address.toString() << ".\n";
    }
    // Every part-written module is listed after the signal line, whether or not it also failed.
    if (const int signal = stopSignal()) {
        err << "quorvelctl write: stopped by " << signalName(signal) << ".\n";
        for (const FleetModuleResult& r : results)
            if (r.partWritten)
                err << "quorvelctl write: "
                    << partWrittenText(moduleName(r.address, r.mac), r.wordsWritten, r.wordsPlanned,
                                       r.writeDisableError)
                    << "\n";
    }
    if (invocation.options().isSet(QStringLiteral("json"))) {
        QJsonArray modules;
        for (const FleetModuleResult& r : results)
            modules.append(fleetResultJson(r));
        invocation.out << QJsonDocument(QJsonObject{{QStringLiteral("ok"), failed == 0},
                                                    {QStringLiteral("failed"), failed},
                                                    {QStringLiteral("seconds"), seconds},
                                                    {QStringLiteral("modules"), modules}})
                              .toJson(QJsonDocument::Indented);
    } else {
        // Example: 5 results with 1 failed end with "4 of 5 modules written and verified, 12.0 s".
        invocation.out << fleetTable(results)
                       << QStringLiteral("%1 of %2 modules written and verified, %3 s\n")
                              .arg(results.size() - failed)
                              .arg(results.size())
                              .arg(seconds, 0, 'f', 1);
    }
    // One failed module is enough to exit 1.
    return failed == 0 ? 0 : 1;
}

} // namespace quorvel::cli
