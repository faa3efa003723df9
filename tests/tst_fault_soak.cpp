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
    pace.readBackRetries = 5;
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

QTEST_GUILESS_MAIN(TestFaultSoak)
#include "tst_fault_soak.moc"
