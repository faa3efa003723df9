#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Runs the quorvel-sim executable for a test: starts it with the given arguments, waits for
// its "listening on ... port P" line and stops it (SIGTERM, then kill) when done.
class SimProcess
{
public:
    explicit SimProcess(const QStringList& arguments);
    ~SimProcess();

    // False (with the reason and whatever the program wrote) when it exits or stays quiet.
    bool start(QString* error, int timeoutMs = 10000);
    // Asks it to stop and waits; true when it exited normally with status 0.
    bool stop(int timeoutMs = 10000);

    quint16 port() const { return m_port; }
    QString listeningLine() const { return m_line; }
    QProcess& process() { return m_process; }

private:
    QStringList m_arguments;
    QProcess m_process;
    QString m_line;
    quint16 m_port = 0;
};
