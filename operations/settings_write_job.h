#pragma once

#include "config_file/config_file_format.h"
#include "image/config_image.h"
#include "image/image_layout.h"
#include "link/module_error.h"
#include "operations/settings_write.h"
#include "operations/write_words.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace quorvel {

class ModuleSession;
class ReadSettings;

// What became of one module's read or settings write.
struct FleetModuleResult
{
    enum class Stage { Waiting, Read, Write, WriteDisable, Done };

    QHostAddress address;
    bool ok = false;
    // Where it stopped: Done when everything succeeded, otherwise the step that failed.
    Stage stage = Stage::Waiting;
    std::optional<ConfigImage> image; // the 64 words as read, once all of them arrived
    std::optional<MacOctets> mac;     // words 2 to 4 of that image
    int wordsPlanned = 0;             // words the write was to write
    int wordsWritten = 0;             // written and verified
    int retries = 0;                  // words written again after a missing or wrong read-back
    qint64 elapsedMs = 0;             // from its first request to its end
    int failedWord = -1;              // the word that could not be read or verified, or -1
    bool partWritten = false;         // stopped with some new words sent and not all verified
    ModuleError error = ModuleError::None;
    QString message; // what failed, for the user
    // Why the write disable did not go out (the module may still take writes); empty when it
    // went out or no write began.
    QString writeDisableError;
};

// Has `chain` send its write disable as soon as its words are done, whatever became of them:
// the policy of every write that does not wait for the user.
void sendWriteDisableWhenDone(WriteWords* chain);

// One module's settings write, whoever asks for it: reads the module (ReadSettings), puts the
// configuration file's settings into what was read (settingsWriteImage with the caller's
// fixed-IP rule, so that what the file does not carry goes back as the module has it), chooses
// the words (5 to 62, or only those that differ), writes and verifies them (WriteWords) and
// sends the write disable by the caller's policy. A module that already holds every chosen
// word is not asked to take writes at all. Without a plan it only reads.
class SettingsWriteJob : public QObject
{
    Q_OBJECT
public:
    enum class WriteDisable {
        AtOnce,    // as soon as the words are done
        WhenAsked, // when the caller calls sendWriteDisable() after wordsDone()
    };
    struct Plan
    {
        ConfigFileBytes settings{};
        bool changedOnly = false;
        FixedIpRule fixedIp = FixedIpRule::CopyFromFile;
        WriteDisable writeDisable = WriteDisable::AtOnce;
    };

    explicit SettingsWriteJob(QObject* parent = nullptr);
    // A write under way is stopped as abort() does; no signal comes any more.
    ~SettingsWriteJob() override;

    // Starts on the session's module, which must outlive the job. Returns false (and does
    // nothing) while the job runs.
    bool startRead(ModuleSession& session);
    bool startWrite(ModuleSession& session, const Plan& plan);
    bool isRunning() const { return m_running; }

    // Stops the job: a read is given up; a write stops with the write disable sent, the
    // result Aborted (partWritten when some of its words went out). finished() still comes.
    void abort();
    // With WriteDisable::WhenAsked: sends the write disable once wordsDone() has come.
    void sendWriteDisable();

    const FleetModuleResult& result() const { return m_result; }
    // The write chain's own outcome, once a chain ran.
    const std::optional<WriteOutcome>& writeOutcome() const { return m_outcome; }

signals:
    // The module was read; `words` of the settings are to be written (none: nothing differs).
    void planned(int words);
    // `done` of `total` words verified.
    void wordsVerified(int done, int total);
    // The words are done; with WriteDisable::WhenAsked the chain now waits for
    // sendWriteDisable().
    void wordsDone(const quorvel::WriteOutcome& outcome);
    void finished(const quorvel::FleetModuleResult& result);

private:
    bool start(ModuleSession& session, std::optional<Plan> plan);
    void onRead(const ConfigImage& image);
    void onWritten(const WriteOutcome& outcome);
    void finish();

    ModuleSession* m_session = nullptr;
    std::optional<Plan> m_plan;
    bool m_running = false;
    QPointer<ReadSettings> m_reader;
    QPointer<WriteWords> m_chain;
    QElapsedTimer m_clock;
    FleetModuleResult m_result;
    std::optional<WriteOutcome> m_outcome;
};

} // namespace quorvel

Q_DECLARE_METATYPE(quorvel::FleetModuleResult)
