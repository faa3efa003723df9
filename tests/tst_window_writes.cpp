// Writing the settings, programming the MAC address and resetting a module from the window,
// against simulated modules over loopback.
#include "app/debug_panel.h"
#include "app/mac_page.h"
#include "app/main_window.h"
#include "link/module_session.h"
#include "operations/write_words.h"
#include "sim/default_words.h"
#include "support/message_boxes.h"
#include "support/sim_fixture.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

using namespace quorvel;

namespace {

SessionOptions quickPace()
{
    SessionOptions o;
    o.writePauseMs = 10;
    o.readBackTimeoutMs = 150;
    return o;
}

sim::SimulatorOptions modules(int count, int writeCycleMs = 5)
{
    sim::SimulatorOptions o;
    o.modules = count;
    o.writeCycleMs = writeCycleMs;
    return o;
}

// A window whose start-up discovery found the simulated modules and read the last one.
struct Rig
{
    SimFixture& fixture;
    std::unique_ptr<MainForm> form;

    Rig(SimFixture& f, const SessionOptions& session, bool discover = true) : fixture(f)
    {
        MainFormOptions options;
        options.endpoint = {QHostAddress(QStringLiteral("127.255.255.255")), f.port()};
        options.session = session;
        options.discoverAtStartup = discover;
        form = std::make_unique<MainForm>(options);
        form->start();
    }

    // The module chosen at start-up, once its read and port query are done.
    int chosenModule()
    {
        if (!QTest::qWaitFor([this] {
                return !form->operations().isBusy() && form->operations().chosenSession();
            }))
            return -1;
        const QHostAddress chosen = form->operations().chosenSession()->address();
        for (int i = 0; i < fixture.sim().moduleCount(); ++i)
            if (fixture.hostAddress(i) == chosen)
                // The port query that follows the read has arrived, so nothing more comes.
                return QTest::qWaitFor([&] { return fixture.module(i).counters().portQuery > 0; })
                           ? i
                           : -1;
        return -1;
    }

    template <typename T> T* child(const char* name) const
    {
        return form->findChild<T*>(QLatin1String(name));
    }
};

ConfigImage changedSettings(const ConfigImage& from)
{
    ConfigImage image = from;
    for (int n = 5; n <= 62; ++n)
        image.setWord(n, quint16(0x5A00 + n));
    return image;
}

QString boxText(QMessageBox* box)
{
    return box ? box->text() : QStringLiteral("<no box>");
}

} // namespace

class TestWindowWrites : public QObject
{
    Q_OBJECT
public:
    static void initMain() { QStandardPaths::setTestModeEnabled(true); }

private slots:
    void cleanup() { closeAllMessageBoxes(); }
    void settingsWriteShowsItsProgressAndDisablesWhenTheBoxCloses();
    void refusedWordEndsWithTheFailureBox();
    void nothingIsWrittenOrResetWithoutAChosenModule_data();
    void nothingIsWrittenOrResetWithoutAChosenModule();
    void programMacWritesWordsZeroToTen_data();
    void programMacWritesWordsZeroToTen();
    void macBoxThatIsNotAByteIsRefused();
    void operationsAreRefusedWhileAWriteRuns();
    void windowKeepsRunningDuringAWrite();
};

void TestWindowWrites::settingsWriteShowsItsProgressAndDisablesWhenTheBoxCloses()
{
    SimFixture fixture(modules(1, 50)); // the module's own write cycle, the window's own pace
    QVERIFY(fixture.ok());
    Rig rig(fixture, SessionOptions{});
    QCOMPARE(rig.chosenModule(), 0);
    sim::SimulatedModule& module = fixture.module(0);
    const ConfigImage image = changedSettings(rig.form->configImage());
    rig.form->configImage() = image;
    module.clearRecords();

    auto* bar = rig.child<QProgressBar>("ProgressBar1");
    auto* percent = rig.child<QLabel>("Label29");
    QStringList progress; // "word:value:label:EEAdd" after each verified word
    connect(&rig.form->operations(), &ModuleOperations::writeWordVerified, this,
            [&](ModuleOperations::WriteKind, int word) {
                progress << QStringLiteral("%1:%2:%3:%4")
                                .arg(word)
                                .arg(bar->value())
                                .arg(percent->text(), rig.form->debugPanel()->addressBox()->text());
            });
    // A picture of the window in the middle of the write, for a look by eye; taken only when
    // a folder is named.
    const QString shots = qEnvironmentVariable("QUORVEL_PAGE_SHOTS");
    if (!shots.isEmpty())
        connect(&rig.form->operations(), &ModuleOperations::writeWordVerified, this,
                [&](ModuleOperations::WriteKind, int word) {
                    if (word == 33)
                        rig.form->grab().save(
                            QDir(shots).filePath(QStringLiteral("screenshot-write.png")));
                });
    QStringList inFlight; // "EEAdd/EEData" as each word goes out
    connect(&rig.form->operations(), &ModuleOperations::writeWordStarted, this, [&] {
        inFlight << rig.form->debugPanel()->addressBox()->text() + u'/' +
                        rig.form->debugPanel()->dataBox()->text();
    });
    rig.form->menus().modWrite->trigger();
    QCOMPARE(bar->minimum(), 5);
    QCOMPARE(bar->maximum(), 62);
    QCOMPARE(bar->value(), 5);

    QTRY_VERIFY_WITH_TIMEOUT(openMessageBox(), 30000);
    QMessageBox* box = openMessageBox();
    QCOMPARE(box->windowTitle(), QStringLiteral("EEPROM Write"));
    QCOMPARE(box->text(), QStringLiteral("EEPROM Write Successful"));
    QCOMPARE(box->icon(), QMessageBox::Information);
    QCOMPARE(progress.size(), 58);
    QCOMPARE(progress.at(0), QStringLiteral("5:6:9 %:6"));
    QCOMPARE(progress.at(25), QStringLiteral("30:31:50 %:31"));
    QCOMPARE(progress.at(56), QStringLiteral("61:62:100 %:62"));
    QCOMPARE(progress.at(57), QStringLiteral("62:62:100 %:63")); // unchanged by the last word
    QCOMPARE(inFlight.at(0), QStringLiteral("5/%1").arg(image.word(5)));
    QCOMPARE(inFlight.at(57), QStringLiteral("62/%1").arg(image.word(62)));
    // The write disable waits for the box.
    QCOMPARE(module.counters().disable, 0);
    QVERIFY(module.writeEnabled());
    closeMessageBox(box);
    QTRY_COMPARE(module.counters().disable, WriteWords::WriteDisableCopies);
    QCOMPARE(module.history().constLast().kind, sim::DatagramKind::WriteDisable);
    QCOMPARE(module.counters().enable, 1);
    QCOMPARE(module.counters().write, 58);
    const sim::ModuleWords defaults = sim::defaultModuleWords(0);
    for (int n = 0; n < ConfigImage::WordCount; ++n)
        QCOMPARE(module.word(n), n >= 5 && n <= 62 ? image.word(n) : defaults[size_t(n)]);
    QTRY_VERIFY(!rig.form->operations().isBusy());
}

void TestWindowWrites::refusedWordEndsWithTheFailureBox()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    Rig rig(fixture, quickPace());
    QCOMPARE(rig.chosenModule(), 0);
    sim::SimulatedModule& module = fixture.module(0);
    rig.form->configImage() = changedSettings(rig.form->configImage());
    module.refuseWritesTo(20);
    QTest::mouseClick(rig.child<QPushButton>("WriteEE_0"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(openMessageBox(), 30000);
    QMessageBox* box = openMessageBox();
    QCOMPARE(box->windowTitle(), QStringLiteral("EEPROM Write"));
    QCOMPARE(box->text(), QStringLiteral("EEPROM Write Fail\r\nat Address  20"));
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QVERIFY2(box->informativeText().contains(fixture.address(0)),
             qPrintable(box->informativeText()));
    QCOMPARE(rig.child<QProgressBar>("ProgressBar1")->value(), 20);
    QCOMPARE(rig.form->debugPanel()->addressBox()->text(), QStringLiteral("20"));
    closeMessageBox(box);
    QTRY_COMPARE(module.counters().disable, WriteWords::WriteDisableCopies);
    QCOMPARE(module.history().constLast().kind, sim::DatagramKind::WriteDisable);
    QCOMPARE(module.word(21), sim::defaultModuleWords(0)[21]);
}

void TestWindowWrites::nothingIsWrittenOrResetWithoutAChosenModule_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("Write Settings to Module") << "ModWrite";
    QTest::newRow("Program Module EEPROM") << "WriteEE_0";
    QTest::newRow("Program MAC") << "Command6";
    QTest::newRow("Reset Module") << "RebootQuorvel";
}

void TestWindowWrites::nothingIsWrittenOrResetWithoutAChosenModule()
{
    QFETCH(QString, command);
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    Rig rig(fixture, quickPace(), false);
    const ConfigImage before = rig.form->configImage();
    if (auto* action = rig.form->findChild<QAction*>(command))
        action->trigger();
    else
        rig.form->findChild<QPushButton*>(command)->click();
    QMessageBox* box = openMessageBox();
    QVERIFY(box);
    QVERIFY2(box->text().contains(QStringLiteral("No module is selected")),
             qPrintable(box->text()));
    QTest::qWait(100);
    QCOMPARE(fixture.module(0).counters().received(), 0);
    QCOMPARE(rig.form->configImage(), before);
}

void TestWindowWrites::programMacWritesWordsZeroToTen_data()
{
    QTest::addColumn<int>("module");
    QTest::addColumn<QString>("mac5");
    QTest::addColumn<int>("failedWord"); // -1: programmed
    QTest::newRow("module with the default MAC") << 0 << "00" << -1;
    QTest::newRow("lowercase hex") << 0 << "1f" << -1;
    // Its words 0 to 2 already hold what is written (the controller configuration and the
    // maker's prefix), so the first word it refuses to change is word 3.
    QTest::newRow("a module with its own MAC") << 1 << "00" << 3;
}

void TestWindowWrites::programMacWritesWordsZeroToTen()
{
    QFETCH(int, module);
    QFETCH(QString, mac5);
    QFETCH(int, failedWord);
    SimFixture fixture(modules(2));
    QVERIFY(fixture.ok());
    Rig rig(fixture, quickPace());
    QVERIFY(rig.chosenModule() >= 0);
    rig.form->operations().chooseModule(fixture.hostAddress(module));
    ConfigImage& image = rig.form->configImage();
    for (int n = 0; n < ConfigImage::WordCount; ++n)
        image.setWord(n, sim::defaultModuleWords(module)[size_t(n)]);
    const ConfigImage before = image;
    rig.form->macPage()->octetBox(5)->setText(mac5);
    auto* label9 = rig.child<QLabel>("Label9");
    QStringList percents;
    connect(&rig.form->operations(), &ModuleOperations::writeWordVerified, this,
            [&] { percents << label9->text(); });
    fixture.module(module).clearRecords();

    rig.child<QPushButton>("Command6")->click();
    const QList<quint8> expected{192, 0,   112, 0, 2,
                                 196, 126, 2,   2, quint8(mac5.toInt(nullptr, 16))};
    for (int i = 0; i < 10; ++i)
        QCOMPARE(image.byte(i), expected.at(i));
    for (int i = 10; i < ConfigImage::ByteCount; ++i)
        QCOMPARE(image.byte(i), before.byte(i));
    QTRY_VERIFY_WITH_TIMEOUT(openMessageBox(), 30000);
    QMessageBox* box = openMessageBox();
    QCOMPARE(box->windowTitle(), QStringLiteral("EEPROM Write"));
    const sim::SimulatedModule& m = fixture.module(module);
    if (failedWord < 0) {
        QCOMPARE(box->text(), QStringLiteral("EEPROM Write Successful! Please Reset Unit"));
        QCOMPARE(percents.size(), 11);
        QCOMPARE(percents.at(0), QStringLiteral("10 %"));
        QCOMPARE(percents.at(9), QStringLiteral("100 %"));
        QCOMPARE(percents.at(10), QStringLiteral("100 %"));
        for (int n = 0; n <= 10; ++n)
            QCOMPARE(m.word(n), image.word(n));
    } else {
        QCOMPARE(box->text(),
                 QStringLiteral("EEPROM Write Fail\r\nat Address  %1").arg(failedWord));
        QCOMPARE(m.word(failedWord), before.word(failedWord));
        QVERIFY(m.word(failedWord) != image.word(failedWord));
    }
    closeMessageBox(box);
    QTRY_COMPARE(m.counters().disable, WriteWords::WriteDisableCopies);
    QCOMPARE(m.history().constLast().kind, sim::DatagramKind::WriteDisable);
}

void TestWindowWrites::macBoxThatIsNotAByteIsRefused()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    Rig rig(fixture, quickPace());
    QCOMPARE(rig.chosenModule(), 0);
    const ConfigImage before = rig.form->configImage();
    fixture.module(0).clearRecords();
    rig.form->macPage()->octetBox(4)->setText(QStringLiteral("1FF"));
    rig.child<QPushButton>("Command6")->click();
    QMessageBox* box = openMessageBox();
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QStringLiteral("Input Error"));
    QVERIFY2(box->text().contains(QStringLiteral("MAC4")), qPrintable(box->text()));
    QTest::qWait(100);
    QCOMPARE(fixture.module(0).counters().received(), 0);
    QCOMPARE(rig.form->configImage(), before);
}

// One module operation at a time: a read, a second write or a reset asked for during a write
// is refused with a word to the user, and the write goes on.
void TestWindowWrites::operationsAreRefusedWhileAWriteRuns()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    Rig rig(fixture, quickPace());
    QCOMPARE(rig.chosenModule(), 0);
    rig.form->configImage() = changedSettings(rig.form->configImage());
    fixture.module(0).clearRecords();
    rig.form->menus().modWrite->trigger();
    QVERIFY(rig.form->operations().isBusy());
    rig.form->menus().modRead->trigger();
    rig.form->menus().modWrite->trigger();
    rig.child<QPushButton>("RebootQuorvel")->click();
    const QList<ShownMessage> refusals = shownMessages();
    QCOMPARE(refusals.size(), 3);
    for (const ShownMessage& m : refusals)
        QVERIFY2(m.text.contains(QStringLiteral("Another module operation")), qPrintable(m.text));
    closeAllMessageBoxes();
    QTRY_VERIFY_WITH_TIMEOUT(openMessageBox(), 30000);
    QCOMPARE(boxText(openMessageBox()), QStringLiteral("EEPROM Write Successful"));
    QCOMPARE(fixture.module(0).counters().enable, 1);
    QCOMPARE(fixture.module(0).counters().reboot, 0);
    QCOMPARE(fixture.module(0).counters().read, 58); // the read-backs only
}

// The write's pauses are timers: the window's event loop keeps running all through a write.
void TestWindowWrites::windowKeepsRunningDuringAWrite()
{
    SimFixture fixture(modules(1, 50));
    QVERIFY(fixture.ok());
    Rig rig(fixture, SessionOptions{});
    QCOMPARE(rig.chosenModule(), 0);
    rig.form->configImage() = changedSettings(rig.form->configImage());
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longestGap = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestGap = std::max(longestGap, now - last);
        last = now;
    });
    clock.start();
    tick.start(5);
    rig.form->menus().modWrite->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(openMessageBox(), 30000);
    tick.stop();
    qInfo("longest gap between 5 ms ticks during a write: %lld ms", longestGap);
    // A blocking wait of the module's 0.1 s pause would show here; the bound leaves room for
    // a busy machine.
    QVERIFY2(longestGap < 90, qPrintable(QString::number(longestGap)));
    QCOMPARE(boxText(openMessageBox()), QStringLiteral("EEPROM Write Successful"));
}

QTEST_MAIN(TestWindowWrites)
#include "tst_window_writes.moc"
