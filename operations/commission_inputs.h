#pragma once

#include "operations/commission_run.h"

#include <QString>

namespace quorvel {

// The files and ranges a commissioning run is given, as the user wrote them.
struct CommissionFiles
{
    QString settingsPath;
    QString poolPath;
    QString recordPath;
    QString ipRange;          // "FIRST-LAST", or empty
    bool sameFixedIp = false; // every module may get the settings file's one fixed IP
};

// Checks everything before anything is sent: the settings file reads cleanly, the pool reads
// and has a MAC left, rows can be appended to the record, the IP range is one, and the file
// does not give its one fixed IP to every module unless that was asked for. On success fills
// the settings' golden bytes, name, SHA-256, paths and IP range; otherwise says what is wrong
// and what to do.
QString checkCommissionFiles(const CommissionFiles& files, CommissionSettings* settings);

} // namespace quorvel
