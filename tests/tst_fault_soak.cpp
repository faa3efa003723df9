// A soak under faults: rounds of read, edit, write and read again against simulated modules
// that lose, duplicate and delay datagrams (the delays reorder them), while another peer sends
// forged replies all the time. Four modules go through their rounds at once, each on its own
// session of one transport. Every round must end with the module holding exactly what was
// meant, or with a failure that names a word; a read that succeeds must give exactly the
// module's words. Anything else is a silent corruption, and one fails the test. The counts are
// printed.
#include "link/datagrams.h"
#include "link/module_session.h"
#include "link/module_transport.h"
#include "operations/read_settings.h"
#include "operations/write_words.h"
#include "support/sim_fixture.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <memory>
#include <optional>

using namespace quorvel;
namespace dg = quorvel::datagrams;

namespace {

constexpr int Rounds = 50;
constexpr int Modules = 4;
constexpr qint64 TimeLimitMs = 170000; // bounded, whatever the faults do

struct Counts
{
    int rounds = 0;
    int readFailures = 0;
    int writeFailures = 0;
    int silentCorruptions = 0;
    int writeRetries = 0;
    int forged = 0;
    QStringList problems; // failures that do not name a word
};

// One module's rounds: read, edit three settings words, write them, read again; then the next
// round while rounds are left.
class Rounder : public QObject
{
public:
    Rounder(ModuleSession& session, const sim::SimulatedModule& module, Counts& counts,
            int& roundsLeft, quint32 seed)
        : m_session(session), m_module(module), m_counts(counts), m_roundsLeft(roundsLeft),
          m_edits(seed)
    {
        connect(&m_reader, &ReadSettings::succeeded, this, &Rounder::readDone);
        connect(&m_reader, &ReadSettings::failed, this,
                [this](int, ModuleError, const QString& message) {
                    ++m_counts.readFailures;
                    if (!message.contains(QStringLiteral("Word ")))
                        m_counts.problems << message;
                    next();
                });
        connect(&m_writer, &WriteWords::wordsDone, &m_writer, &WriteWords::sendWriteDisable,
                Qt::QueuedConnection);
        connect(&m_writer, &WriteWords::finished, this, &Rounder::writeDone);
    }

    bool isDone() const { return m_done; }
    void next()
    {
        if (m_roundsLeft <= 0) {
            m_done = true;
            return;
        }
        --m_roundsLeft;
        ++m_counts.rounds;
        m_secondRead = false;
        m_reader.start(m_session);
    }

private:
    void readDone(const ModuleWords& words)
    {
        if (words != m_module.words())
            ++m_counts.silentCorruptions;
        if (m_secondRead) {
            next();
            return;
        }
        m_intended = words;
        m_changed.clear();
        while (m_changed.size() < 3) {
            const int n = 5 + int(m_edits.bounded(58));
            if (!m_changed.contains(n))
                m_changed << n;
        }
        for (int n : m_changed)
            m_intended[size_t(n)] = quint16(m_edits.bounded(65536));
        m_writer.start(m_session, m_changed, [this](int n) { return m_intended[size_t(n)]; });
    }

    void writeDone(const WriteOutcome& outcome)
    {
        m_counts.writeRetries += outcome.retries;
        if (outcome.ok) {
            if (m_module.words() != m_intended)
                ++m_counts.silentCorruptions;
        } else {
            ++m_counts.writeFailures;
            if (!m_changed.contains(outcome.failedWord) ||
                !outcome.message.contains(QStringLiteral("Word %1").arg(outcome.failedWord)))
                m_counts.problems << outcome.message;
        }
        m_secondRead = true;
        m_reader.start(m_session);
    }

    ModuleSession& m_session;
    const sim::SimulatedModule& m_module;
    Counts& m_counts;
    int& m_roundsLeft;
    QRandomGenerator m_edits;
    ReadSettings m_reader;
    WriteWords m_writer;
    ModuleWords m_intended{};
    QList<int> m_changed;
    bool m_secondRead = false;
    bool m_done = false;
};

} // namespace

class TestFaultSoak : public QObject
{
    Q_OBJECT
private slots:
    void roundsUnderLossDuplicationDelayAndForgery();
    void fullWritesUnderLossOverTwentySeeds();
    void aForgerOnTheModulesOwnAddressNeverMakesASuccess();
    void aModuleWithASlowWriteCycleIsWrittenAndVerified();
};

void TestFaultSoak::roundsUnderLossDuplicationDelayAndForgery()
{
    sim::SimulatorOptions simOptions;
    simOptions.modules = Modules;
    simOptions.loss = 0.20;
    simOptions.duplicate = 0.10;
    simOptions.delayMs = 30; // replies overtake each other: reordering
    simOptions.writeCycleMs = 20;
    simOptions.seed = 20261213;
    SimFixture fixture(simOptions);
    QVERIFY(fixture.ok());

    SessionOptions pace;
    pace.readTimeoutMs = 40; // a little over the longest delay: late answers are common
    pace.readRetries = 6;
    pace.readBackTimeoutMs = 60;
    pace.wordRewrites = 5;
    pace.writePauseMs = 30;
    ModuleTransport transport(fixture.port(), pace);
    QVERIFY(transport.open());

    // Another peer keeps sending replies that look right, word reads of any word with any
    // value, to the utility's port.
    Counts counts;
    QUdpSocket forger;
    QVERIFY(forger.bind(QHostAddress(QStringLiteral("127.0.0.99")), 0));
    QRandomGenerator forgery(7);
    QTimer forging;
    QObject::connect(&forging, &QTimer::timeout, [&] {
        const auto word = quint8(forgery.bounded(64));
        const auto value = quint16(forgery.bounded(65536));
        forger.writeDatagram(dg::readWordReply(word, value), QHostAddress::LocalHost,
                             transport.localPort());
        ++counts.forged;
    });
    forging.start(2);

    int roundsLeft = Rounds;
    std::vector<std::unique_ptr<Rounder>> rounders;
    for (int i = 0; i < Modules; ++i)
        rounders.push_back(std::make_unique<Rounder>(transport.session(fixture.hostAddress(i)),
                                                     fixture.module(i), counts, roundsLeft,
                                                     quint32(11 + i)));
    QElapsedTimer clock;
    clock.start();
    for (auto& r : rounders)
        r->next();
    const bool finished = QTest::qWaitFor(
        [&] {
            if (clock.elapsed() > TimeLimitMs)
                roundsLeft = 0; // no new rounds; those under way end
            return std::all_of(rounders.begin(), rounders.end(),
                               [](const auto& r) { return r->isDone(); });
        },
        int(TimeLimitMs + 60000));
    forging.stop();
    qInfo("soak: %d rounds on %d modules in %.1f s, %d write retries, %d read failures and %d "
          "write failures reported, %d forged replies, %d silent corruptions",
          counts.rounds, Modules, double(clock.elapsed()) / 1000.0, counts.writeRetries,
          counts.readFailures, counts.writeFailures, counts.forged, counts.silentCorruptions);
    QVERIFY(finished);
    QVERIFY2(counts.problems.isEmpty(), qPrintable(counts.problems.join(u'\n')));
    QCOMPARE(counts.silentCorruptions, 0);
    QVERIFY(counts.rounds > 0);
}

namespace {

// One module read and then written in full (words 5 to 62), as a single write does, with the
// session's own pace; what it came to.
class FullWrite : public QObject
{
public:
    FullWrite(ModuleSession& session, const sim::SimulatedModule& module)
        : m_session(session), m_module(module)
    {
        connect(&m_reader, &ReadSettings::succeeded, this, [this](const ModuleWords& words) {
            m_target = words;
            for (int n = 5; n <= 62; ++n)
                m_target[size_t(n)] = quint16(~words[size_t(n)]);
            QList<int> all;
            for (int n = 5; n <= 62; ++n)
                all << n;
            m_writer.start(m_session, all, [this](int n) { return m_target[size_t(n)]; });
        });
        connect(&m_reader, &ReadSettings::failed, this,
                [this](int, ModuleError, const QString& message) {
                    m_failure = message;
                    m_done = true;
                });
        connect(&m_writer, &WriteWords::wordsDone, &m_writer, &WriteWords::sendWriteDisable,
                Qt::QueuedConnection);
        connect(&m_writer, &WriteWords::finished, this, [this](const WriteOutcome& outcome) {
            m_outcome = outcome;
            m_failure = outcome.message + outcome.writeDisableError;
            m_done = true;
        });
        m_reader.start(m_session);
    }
    bool isDone() const { return m_done; }
    // Reported as a success: every word verified and the write disable sent.
    bool reportedOk() const
    {
        return m_outcome && m_outcome->ok && m_outcome->writeDisableError.isEmpty();
    }
    bool holdsTarget() const { return m_module.words() == m_target; }
    QString failure() const { return m_failure; }

private:
    ModuleSession& m_session;
    const sim::SimulatedModule& m_module;
    ReadSettings m_reader;
    WriteWords m_writer;
    ModuleWords m_target{};
    std::optional<WriteOutcome> m_outcome;
    QString m_failure;
    bool m_done = false;
};

} // namespace

// About 10 % of datagrams lost each way (the simulator loses one datagram in 20 % of
// exchanges, and a command without an answer in 20 % of sends), twenty seeds, each on a module
// of its own, all at once: none reports success with other words than written, and none
// reports success while its module still takes writes. Nearly all succeed; those that do not
// name the word. With six tries a word, a read fails when all six of one word's exchanges are
// lost (0.2^6 for each of 65 words, under 0.5 %), and a write when all six writes of one word
// are (about 0.4 % over 58 words): at least 19 of 20 seeds succeed.
void TestFaultSoak::fullWritesUnderLossOverTwentySeeds()
{
    constexpr int Seeds = 20;
    std::vector<std::unique_ptr<SimFixture>> fixtures;
    std::vector<std::unique_ptr<ModuleTransport>> transports;
    std::vector<std::unique_ptr<FullWrite>> writes;
    for (int seed = 1; seed <= Seeds; ++seed) {
        sim::SimulatorOptions options;
        options.loss = 0.2;
        options.seed = quint32(seed);
        fixtures.push_back(std::make_unique<SimFixture>(options));
        QVERIFY2(fixtures.back()->ok(), qPrintable(fixtures.back()->error()));
        transports.push_back(std::make_unique<ModuleTransport>(fixtures.back()->port()));
        QVERIFY(transports.back()->open());
    }
    for (int i = 0; i < Seeds; ++i)
        writes.push_back(std::make_unique<FullWrite>(
            transports[size_t(i)]->session(fixtures[size_t(i)]->hostAddress(0)),
            fixtures[size_t(i)]->module(0)));
    QVERIFY(QTest::qWaitFor(
        [&] {
            return std::all_of(writes.begin(), writes.end(),
                               [](const auto& w) { return w->isDone(); });
        },
        120000));
    int succeeded = 0;
    int silentlyWrong = 0;
    int okButTakingWrites = 0;
    for (int i = 0; i < Seeds; ++i) {
        if (!writes[size_t(i)]->reportedOk()) {
            qInfo("seed %d failed: %s", i + 1, qPrintable(writes[size_t(i)]->failure()));
            continue;
        }
        ++succeeded;
        silentlyWrong += writes[size_t(i)]->holdsTarget() ? 0 : 1;
        okButTakingWrites += fixtures[size_t(i)]->module(0).writeEnabled() ? 1 : 0;
    }
    qInfo("full writes at --loss 0.2: %d of %d succeeded, %d silently wrong, %d reported ok "
          "while the module takes writes",
          succeeded, Seeds, silentlyWrong, okButTakingWrites);
    QVERIFY(succeeded >= 19);
    QCOMPARE(silentlyWrong, 0);
    QCOMPARE(okButTakingWrites, 0);
}

// A process on the same machine binds the module's own address (any port but the module's)
// and answers every command the utility sends at once: a write's read-backs with the value
// just written, reads with 0xDEAD. The module keeps no write to word 30. Ten writes and ten
// reads, each on a module of its own: no write reports success, and every read that succeeds
// gives the module's own words.
void TestFaultSoak::aForgerOnTheModulesOwnAddressNeverMakesASuccess()
{
    constexpr int Each = 10;
    sim::SimulatorOptions options;
    options.modules = 2 * Each;
    options.writeCycleMs = 5;
    options.refusedWords = {{-1, 30}};
    SimFixture fixture(options);
    QVERIFY(fixture.ok());
    SessionOptions pace;
    pace.writePauseMs = 10;
    pace.readBackTimeoutMs = 150;
    ModuleTransport transport(fixture.port(), pace);
    QVERIFY(transport.open());

    std::vector<std::unique_ptr<QUdpSocket>> forgers;
    for (int i = 0; i < 2 * Each; ++i) {
        forgers.push_back(std::make_unique<QUdpSocket>());
        QVERIFY(forgers.back()->bind(fixture.hostAddress(i), 0));
    }
    int forged = 0;
    QHash<quint32, quint16> lastWritten; // by module address
    QObject::connect(
        &transport, &ModuleTransport::datagramSent,
        [&](const QByteArray& datagram, const QHostAddress& host, quint16) {
            const int i = fixture.sim().moduleIndexOf(host);
            const auto command = dg::parseCommand(datagram);
            if (i < 0 || !command)
                return;
            if (command->kind == dg::CommandKind::WriteWord)
                lastWritten[host.toIPv4Address()] = command->data;
            if (command->kind != dg::CommandKind::ReadWord)
                return;
            const bool writing = i < Each;
            const quint16 value = writing ? lastWritten.value(host.toIPv4Address()) : 0xDEAD;
            forgers[size_t(i)]->writeDatagram(dg::readWordReply(command->address, value),
                                              QHostAddress::LocalHost, transport.localPort());
            ++forged;
        });

    QList<int> words;
    for (int n = 25; n <= 35; ++n)
        words << n;
    std::vector<std::unique_ptr<WriteWords>> writers;
    std::vector<std::unique_ptr<ReadSettings>> readers;
    QList<std::optional<WriteOutcome>> writeOutcomes(Each);
    QList<std::optional<bool>> readsOk(Each);
    for (int i = 0; i < Each; ++i) {
        writers.push_back(std::make_unique<WriteWords>());
        WriteWords* writer = writers.back().get();
        QObject::connect(writer, &WriteWords::wordsDone, writer, &WriteWords::sendWriteDisable,
                         Qt::QueuedConnection);
        QObject::connect(writer, &WriteWords::finished,
                         [&writeOutcomes, i](const WriteOutcome& o) { writeOutcomes[i] = o; });
        writer->start(transport.session(fixture.hostAddress(i)), words,
                      [](int n) { return quint16(0x5200 + n); });

        readers.push_back(std::make_unique<ReadSettings>());
        const sim::SimulatedModule& module = fixture.module(Each + i);
        QObject::connect(
            readers.back().get(), &ReadSettings::succeeded,
            [&readsOk, &module, i](const ModuleWords& got) { readsOk[i] = got == module.words(); });
        QObject::connect(readers.back().get(), &ReadSettings::failed,
                         [&readsOk, i] { readsOk[i] = true; }); // a failure tells no lie
        readers.back()->start(transport.session(fixture.hostAddress(Each + i)));
    }
    QVERIFY(QTest::qWaitFor(
        [&] {
            return std::all_of(writeOutcomes.begin(), writeOutcomes.end(),
                               [](const auto& o) { return o.has_value(); }) &&
                   std::all_of(readsOk.begin(), readsOk.end(),
                               [](const auto& r) { return r.has_value(); });
        },
        60000));
    int forgedSuccesses = 0;
    for (int i = 0; i < Each; ++i) {
        forgedSuccesses += writeOutcomes[i]->ok ? 1 : 0;
        forgedSuccesses += *readsOk[i] ? 0 : 1;
        QCOMPARE(writeOutcomes[i]->failedWord, 30);
        QVERIFY(!fixture.module(i).writeEnabled());
    }
    qInfo("forger on the modules' own addresses: %d forged replies, %d of %d writes and reads "
          "reported success with words the module does not hold",
          forged, forgedSuccesses, 2 * Each);
    QVERIFY(forged > 0);
    QCOMPARE(forgedSuccesses, 0);
}

// A module whose EEPROM takes 300 ms a word, three times the pause after each write, at the
// session's own pace: each read-back is asked again until the module answers, and every word
// is written once and verified.
void TestFaultSoak::aModuleWithASlowWriteCycleIsWrittenAndVerified()
{
    sim::SimulatorOptions options;
    options.writeCycleMs = 300;
    SimFixture fixture(options);
    QVERIFY(fixture.ok());
    ModuleTransport transport(fixture.port());
    QVERIFY(transport.open());
    ReadSettings reader;
    std::optional<ModuleWords> read;
    QObject::connect(&reader, &ReadSettings::succeeded,
                     [&read](const ModuleWords& w) { read = w; });
    reader.start(transport.session(fixture.hostAddress(0)));
    QTRY_VERIFY(read.has_value());
    WriteWords writer;
    std::optional<WriteOutcome> outcome;
    QObject::connect(&writer, &WriteWords::wordsDone, &writer, &WriteWords::sendWriteDisable,
                     Qt::QueuedConnection);
    QObject::connect(&writer, &WriteWords::finished,
                     [&outcome](const WriteOutcome& o) { outcome = o; });
    QList<int> words;
    for (int n = 5; n <= 14; ++n)
        words << n;
    writer.start(transport.session(fixture.hostAddress(0)), words,
                 [&read](int n) { return quint16(~(*read)[size_t(n)]); });
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 60000);
    QVERIFY2(outcome->ok, qPrintable(outcome->message));
    QVERIFY(outcome->writeDisableError.isEmpty());
    QCOMPARE(outcome->retries, 0);
    for (int n = 5; n <= 14; ++n)
        QCOMPARE(fixture.module(0).word(n), quint16(~(*read)[size_t(n)]));
    QVERIFY(!fixture.module(0).writeEnabled());
    QCOMPARE(fixture.module(0).counters().write, 10);
}

QTEST_GUILESS_MAIN(TestFaultSoak)
#include "tst_fault_soak.moc"
