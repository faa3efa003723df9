#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// Runs quorvelctl for a test while the test's own event loop keeps serving simulated modules.
struct CliRun
{
    int exitCode = -1; // -2 when it did not exit normally
    QString out;
    QByteArray outBytes; // standard output as it came, for binary output
    QString err;
};

struct CliOptions
{
    int timeoutMs = 30000;
    std::function<void()> prepare; // runs in the child just before quorvelctl starts
    QString workDir;
    QByteArray input;        // written to its standard input, which is then closed
    QStringList environment; // NAME=VALUE added to the test's own environment
};

CliRun runCli(const QStringList& args, const CliOptions& options);
CliRun runCli(const QStringList& args, int timeoutMs = 30000,
              const std::function<void()>& prepare = {}, const QString& workDir = {});

// Starts quorvelctl and leaves it running (its standard input closed), for a test that acts on
// it while it runs; finish with finishCli().
void startCli(QProcess& process, const QStringList& args);
CliRun finishCli(QProcess& process, int timeoutMs = 30000);
