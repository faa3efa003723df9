#include "config_file/config_file_format.h"
#include "image/image_layout.h"
#include "link/module_transport.h"
#include "operations/settings_write_job.h"
#include "operations/write_words.h"
#include "sim/default_words.h"
#include "support/sim_fixture.h"
#include "support/test_pacing.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace quorvel;

namespace {

// Module 0's image with three settings words and its fixed IP made different.
ConfigImage fileImage()
{
    ConfigImage image = imageOfWords(sim::defaultModuleWords(0));
    for (int n : {9, 20, 40})
        image.setWord(n, quint16(0x6100 + n));
    image.setByte(regions::FixedIp.last(), 77);
    return image;
}

} // namespace

class TestSettingsWriteJob : public QObject
{
    Q_OBJECT
private slots:
    void writeDisableWaitsForTheCaller_data();
    void writeDisableWaitsForTheCaller();
    void fixedIpFollowsTheRule_data();
    void fixedIpFollowsTheRule();
    void destroyedMidWriteClosesTheModulesWrites();
    void imageAndWordsRoundTrip();
};

void TestSettingsWriteJob::writeDisableWaitsForTheCaller_data()
{
    QTest::addColumn<bool>("abortInstead");
    QTest::newRow("the caller sends it") << false;
    QTest::newRow("the caller stops the job") << true;
}

// As the window's box does: the words are written and verified, and the module keeps taking
// writes until the caller lets the write disable go (or stops the job, which sends it too).
void TestSettingsWriteJob::writeDisableWaitsForTheCaller()
{
    QFETCH(bool, abortInstead);
    SimFixture fixture(quickModules(1));
    QVERIFY(fixture.ok());
    ModuleTransport transport(fixture.port(), quickPace());
    QVERIFY(transport.open());
    SettingsWriteJob job;
    QSignalSpy done(&job, &SettingsWriteJob::wordsDone);
    QSignalSpy finished(&job, &SettingsWriteJob::finished);
    const ConfigImage file = fileImage();
    SettingsWriteJob::Plan plan{configBytesOf(file), true, FixedIpRule::CopyFromFile,
                                SettingsWriteJob::WriteDisable::WhenAsked};

    QVERIFY(job.startWrite(transport.session(fixture.hostAddress(0)), plan));
    QVERIFY(!job.startWrite(transport.session(fixture.hostAddress(0)), plan));
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 30000);
    // Several round trips later, still nothing has closed the module's writes.
    QTest::qWait(200);
    const sim::SimulatedModule& m = fixture.module(0);
    QCOMPARE(finished.size(), 0);
    QVERIFY(job.isRunning());
    QVERIFY(m.writeEnabled());
    QCOMPARE(m.counters().disable, 0);

    if (abortInstead)
        job.abort();
    else
        job.sendWriteDisable();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QVERIFY(!m.writeEnabled());
    QCOMPARE(m.counters().disable, WriteWords::WriteDisableCopies);
    const FleetModuleResult& r = job.result();
    QVERIFY2(r.ok, qPrintable(r.message));
    QCOMPARE(r.wordsPlanned, 4); // words 9, 20, 40 and the fixed IP's word 7
    QCOMPARE(r.wordsWritten, 4);
    QVERIFY(job.writeOutcome().has_value());
    for (int n = 5; n <= 62; ++n)
        QCOMPARE(m.word(n), file.word(n));
}

void TestSettingsWriteJob::fixedIpFollowsTheRule_data()
{
    QTest::addColumn<FixedIpRule>("rule");
    QTest::addColumn<bool>("fileIpGoesIn");
    QTest::newRow("copied from the file") << FixedIpRule::CopyFromFile << true;
    QTest::newRow("each module keeps its own") << FixedIpRule::KeepEach << false;
}

// A single-host write gives the module the file's fixed IP; a fleet write leaves each its own.
void TestSettingsWriteJob::fixedIpFollowsTheRule()
{
    QFETCH(FixedIpRule, rule);
    QFETCH(bool, fileIpGoesIn);
    SimFixture fixture(quickModules(2));
    QVERIFY(fixture.ok());
    ModuleTransport transport(fixture.port(), quickPace());
    QVERIFY(transport.open());
    SettingsWriteJob job;
    QSignalSpy finished(&job, &SettingsWriteJob::finished);
    const ConfigImage file = fileImage();
    const sim::ModuleWords own = sim::defaultModuleWords(1);

    QVERIFY(job.startWrite(transport.session(fixture.hostAddress(1)),
                           {configBytesOf(file), false, rule}));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);

    QVERIFY2(job.result().ok, qPrintable(job.result().message));
    QCOMPARE(job.result().wordsPlanned, 58);
    const sim::SimulatedModule& m = fixture.module(1);
    QCOMPARE(m.counters().disable, WriteWords::WriteDisableCopies);
    for (int n : {6, 7})
        QCOMPARE(m.word(n), fileIpGoesIn ? file.word(n) : own[size_t(n)]);
    QCOMPARE(m.word(5) & option_bits::FixedIpOff,
             (fileIpGoesIn ? file.word(5) : own[5]) & option_bits::FixedIpOff);
    QCOMPARE(m.word(40), file.word(40));
    QCOMPARE(m.word(2), own[2]); // the MAC is never a settings word
}

// A job that goes away half-way (its window closed, say) still sends the write disable.
void TestSettingsWriteJob::destroyedMidWriteClosesTheModulesWrites()
{
    SimFixture fixture(quickModules(1));
    QVERIFY(fixture.ok());
    ModuleTransport transport(fixture.port(), quickPace());
    QVERIFY(transport.open());
    auto job = std::make_unique<SettingsWriteJob>();
    QSignalSpy verified(job.get(), &SettingsWriteJob::wordsVerified);
    QVERIFY(job->startWrite(transport.session(fixture.hostAddress(0)),
                            {configBytesOf(fileImage()), false}));
    QTRY_VERIFY_WITH_TIMEOUT(verified.size() >= 3, 30000);
    const sim::SimulatedModule& m = fixture.module(0);
    QVERIFY(m.writeEnabled());

    job.reset();
    QTRY_VERIFY_WITH_TIMEOUT(m.counters().disable >= 1, 10000);
    QVERIFY(!m.writeEnabled());
    QVERIFY(m.counters().write < 58);
}

// Word n lies in bytes 2n (low) and 2n + 1 (high), both ways.
void TestSettingsWriteJob::imageAndWordsRoundTrip()
{
    ImageWords words{};
    for (int n = 0; n < ConfigImage::WordCount; ++n)
        words[size_t(n)] = quint16(0x0101 * n + 0x8000);
    const ConfigImage image = imageOfWords(words);
    QCOMPARE(image.byte(2 * 7), quint8(0x07));
    QCOMPARE(image.byte(2 * 7 + 1), quint8(0x87));
    QCOMPARE(wordsOfImage(image), words);
    QCOMPARE(imageMac(imageOfWords(sim::defaultModuleWords(0))), image_layout::DefaultMac);
}

QTEST_GUILESS_MAIN(TestSettingsWriteJob)
#include "tst_settings_write_job.moc"
