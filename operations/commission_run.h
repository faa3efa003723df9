#pragma once

#include "config_file/config_file_format.h"
#include "image/config_image.h"
#include "operations/mac_pool.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

class ModuleTransport;
namespace datagrams {
struct DiscoveryReply;
}

// What a commissioning run is given; everything in it is checked before the run starts.
struct CommissionSettings
{
    ConfigFileBytes golden{}; // the settings every module gets (image bytes 10..127)
    QString settingsName;     // the file's name, for the record
    QString settingsSha256;   // of the file's bytes, in hex
    QString poolPath;
    QString recordPath;
    std::optional<mac_pool::IpRange> ips; // a fixed IP per module, taken in order
    QList<QHostAddress> discoveryTargets; // where discovery goes
    QList<QHostAddress> hosts;            // only these modules, when not empty
    int parallel = 256;                   // modules under way at once
    bool watch = false;                   // keep discovering until stop()
    int discoveryWaitMs = 1000;           // without watch: how long modules may answer
    int rediscoverMs = 1500;              // with watch: how often discovery goes out again
    int comeBackMs = 10000;               // after the reset, the wait for the new MAC
    QString version;                      // of the tool, for the record
};

// What became of one module.
struct CommissionResult
{
    enum class Step { Waiting, Read, Mac, Write, Reset, ComeBack, Verify, Done };

    QHostAddress address;         // where it was found
    MacOctets foundMac{};         // the MAC it answered discovery with
    std::optional<MacOctets> mac; // the pool MAC it was given (taken, or resumed)
    QString fixedIp;
    bool resumed = false; // it already held a pool MAC that had no ok record
    Step step = Step::Waiting;
    bool finished = false;
    bool ok = false;
    bool interrupted = false;
    bool partWritten = false; // stopped with some new words sent and not all verified
    QString outcome;          // the record's: "ok", or "STEP: why"
    int retries = 0;
    qint64 elapsedMs = 0;
};

QString commissionStepName(CommissionResult::Step step); // "read", "write", "come-back", ...

// Commissions new modules: finds those answering discovery with the default MAC (and only
// those, or a module holding a pool MAC that was never recorded ok, which is resumed with that
// MAC), and for each, at most `parallel` at a time: reads it whole, takes the next MAC (and
// fixed IP) from the pool, which the pool file holds before any word is written, writes the
// MAC words 0..4 with the controller bytes and the golden settings (words 0..62, each read
// back), sends the write disable, resets the module, waits until it answers discovery with
// its new MAC, reads it whole again and compares every word with what was meant. Each module
// ends with a row in the record and its state in the pool. A module with any other MAC is
// never sent anything but discovery.
class CommissionRun : public QObject
{
    Q_OBJECT
public:
    explicit CommissionRun(ModuleTransport& transport, QObject* parent = nullptr);
    // Work under way is stopped as stop() does, without signals or records.
    ~CommissionRun() override;

    // Returns false (and does nothing) while a run goes on.
    bool start(const CommissionSettings& settings);
    // Ends the run safely: no further module is started, each chain under way is stopped
    // with the write disable sent, and each module under way is recorded as interrupted.
    // finished() comes once every module's end is known.
    void stop();
    bool isRunning() const { return m_running; }

    const QList<CommissionResult>& results() const { return m_results; }
    // MACs the pool has left, as last read.
    quint64 poolLeft() const { return m_poolLeft; }

signals:
    void moduleFound(int index, const QHostAddress& address);
    void stepChanged(int index, quorvel::CommissionResult::Step step);
    void moduleFinished(int index, const quorvel::CommissionResult& result);
    void poolLeftChanged(quint64 left);
    void finished();

private:
    struct Job;

    void discover();
    void onDiscoveryReply(const datagrams::DiscoveryReply& reply, const QHostAddress& sender);
    void addModule(const QHostAddress& address, const MacOctets& mac);
    void startMore();
    void startJob(int index);
    void setStep(Job& job, CommissionResult::Step step);
    void onRead(Job& job, const ConfigImage& image);
    bool chooseMac(Job& job, const MacOctets& held);
    void writeWords(Job& job, const ConfigImage& image);
    void reset(Job& job);
    void pollComeBack();
    void verify(Job& job);
    void fail(Job& job, const QString& why);
    void finishJob(Job& job, bool ok, const QString& outcome);
    void checkFinished();

    ModuleTransport& m_transport;
    CommissionSettings m_settings;
    bool m_running = false;
    bool m_stopping = false;
    bool m_discovering = false;
    QTimer m_discoveryTimer;
    QTimer m_comeBackTimer;
    quint64 m_poolLeft = 0;
    QList<CommissionResult> m_results;
    std::vector<std::unique_ptr<Job>> m_jobs; // by result index, while under way
    QHash<quint32, int> m_byAddress;          // every address met in this run
    int m_next = 0;
    int m_busy = 0;
};

} // namespace quorvel

Q_DECLARE_METATYPE(quorvel::CommissionResult)
