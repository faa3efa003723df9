#pragma once

#include "cli/command_parser.h"

#include <QJsonObject>
#include <QString>
#include <QTextStream>

namespace quorvel::cli {

// The checks of a command whose --json promises a document in every case. What they say goes
// to the error stream as always and, with --json, into a document on standard output:
// {"ok": false, "error": "refused", "message": ...} and whatever else the command puts in.
class InputChecks
{
public:
    InputChecks(const Invocation& invocation, bool json);
    InputChecks(const InputChecks&) = delete;
    InputChecks& operator=(const InputChecks&) = delete;

    // Where the checks speak: the command's invocation, with the error stream held back.
    const Invocation& checking() const { return m_checking; }
    // The checks passed: what they said besides (the address a host name stands for) goes to
    // the error stream.
    void passed();
    // Tells what the checks said (and `extra` fields in the document). Returns 2.
    int refused(const QJsonObject& extra = {});
    // As Invocation::usageError(), then the document. Returns 2.
    int usageError(const QString& problem, const QJsonObject& extra = {});

private:
    const Invocation& m_invocation;
    bool m_json;
    QString m_said;
    QTextStream m_stream;
    Invocation m_checking;
};

} // namespace quorvel::cli
