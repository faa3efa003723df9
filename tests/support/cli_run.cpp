/*
 * Runs quorvelctl as a child process for tests and collects its exit code and output. runCli
 * applies the working directory, environment and child preparation, starts the child, feeds its
 * standard input, then hands off to finishCli; the positional overload only fills a CliOptions.
 * startCli leaves the child running for the test to act on. finishCli waits for it through the
 * test's event loop, kills it on timeout, and reads both outputs.
 */
#include "support/cli_run.h"

#include <QProcessEnvironment>
#include <QSignalSpy>

CliRun runCli(const QStringList& args, const CliOptions& options)
{
    QProcess process;
    if (!options.workDir.isEmpty())
        process.setWorkingDirectory(options.workDir);
    if (!options.environment.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& pair : options.environment)
            environment.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        process.setProcessEnvironment(environment);
    }
#ifdef Q_OS_UNIX
    // prepare takes effect only on Unix.
    if (options.prepare)
        process.setChildProcessModifier(options.prepare);
#endif
    process.start(QStringLiteral(QUORVELCTL_EXE), args);
    // If the start fails nothing is written, and finishCli then finds the process not running.
    if (process.waitForStarted(5000)) {
        process.write(options.input);
        // Closing standard input gives the child end-of-file, so it never waits for input that
        // will not come.
        process.closeWriteChannel();
    }
    return finishCli(process, options.timeoutMs);
}

CliRun runCli(const QStringList& args, int timeoutMs, const std::function<void()>& prepare,
              const QString& workDir)
{
    CliOptions options;
    options.timeoutMs = timeoutMs;
    options.prepare = prepare;
    options.workDir = workDir;
    return runCli(args, options);
}

void startCli(QProcess& process, const QStringList& args)
{
    process.start(QStringLiteral(QUORVELCTL_EXE), args);
    if (process.waitForStarted(5000))
        process.closeWriteChannel();
}

CliRun finishCli(QProcess& process, int timeoutMs)
{
    CliRun run;
    // The process ends only as this thread's event loop hears of it, so it cannot end unseen
    // between the check and the wait.
    if (process.state() != QProcess::NotRunning) {
        // Waiting through QSignalSpy keeps the event loop running, so simulated modules in the
        // test process can answer meanwhile.
        QSignalSpy finished(&process, &QProcess::finished);
        if (!finished.wait(timeoutMs)) {
            process.kill();
            // After kill, waiting lets the process be reaped before returning.
            process.waitForFinished();
            run.err = QStringLiteral("did not finish");
            return run;
        }
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.outBytes = process.readAllStandardOutput();
    run.out = QString::fromUtf8(run.outBytes);
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}
