#pragma once

#include <QByteArray>
#include <QString>

namespace quorvel {

// One line of the commissioning record: which MAC went to which module, when, with what.
struct CommissionRow
{
    QString time;    // UTC, ISO 8601, when the module's commissioning ended
    QString address; // the module's IPv4 address
    QString mac;     // the MAC it was given ("02:C4:7E:10:00:00"), or empty when none was taken
    QString fixedIp; // the fixed IP it was given, or empty
    QString settingsFile;   // the golden settings file's name
    QString settingsSha256; // of its bytes, in hex
    QString outcome; // "ok", or "STEP: why" ("verify: word 12 holds ...", "interrupted: ...")
    int retries = 0;
    double seconds = 0;
    QString version; // of the tool that wrote the row
};

// The record: a CSV file with a heading line, one row appended per module, never rewritten.
namespace commission_record {

QByteArray headingLine();
QByteArray rowLine(const CommissionRow& row);

// Why rows cannot be appended to `path` (not a regular file, a folder that cannot be written,
// a file that is not such a record), or empty when they can. Nothing is written.
QString problem(const QString& path);

// Appends the row (and the heading first when the file is new or empty) with one write, under
// an exclusive lock of the file, and flushes it to disk. Returns why not, or empty.
QString append(const QString& path, const CommissionRow& row);

} // namespace commission_record
} // namespace quorvel
