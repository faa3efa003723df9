// Writing the settings, programming the MAC address and resetting a module from the window,
// against simulated modules over loopback.
#include "app/debug_panel.h"
#include "app/fleet_write_dialog.h"
#include "app/mac_page.h"
#include "app/main_window.h"
#include "link/module_session.h"
#include "operations/write_words.h"
#include "sim/default_words.h"
#include "support/event_wait.h"
#include "support/message_boxes.h"
#include "support/sim_fixture.h"
#include "support/test_pacing.h"
#include "support/virtual_display.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

using namespace quorvel;

namespace {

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
        if (!waitUntil([this] {
                return !form->operations().isBusy() && form->operations().chosenSession();
            }))
            return -1;
        const QHostAddress chosen = form->operations().chosenSession()->address();
        for (int i = 0; i < fixture.sim().moduleCount(); ++i)
            if (fixture.hostAddress(i) == chosen)
                // The port query that follows the read has arrived, so nothing more comes.
                return waitUntil([&] { return fixture.module(i).counters().portQuery > 0; }) ? i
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
    void progressBarFillsWordByWord_data();
    void progressBarFillsWordByWord();
    void refusedWordEndsWithTheFailureBox();
    void nothingIsWrittenOrResetWithoutAChosenModule_data();
    void nothingIsWrittenOrResetWithoutAChosenModule();
    void programMacWritesWordsZeroToTen_data();
    void programMacWritesWordsZeroToTen();
    void macBoxThatIsNotAByteIsRefused();
    void operationsAreRefusedWhileAWriteRuns();
    void oneBusyRuleForEveryOperation_data();
    void oneBusyRuleForEveryOperation();
    void windowKeepsRunningDuringAWrite();
    void closingDuringAWriteAsksThenDisablesWrites_data();
    void closingDuringAWriteAsksThenDisablesWrites();
    void closingWithoutAWriteIsImmediate();
    void outcomeBoxesNameTheModule_data();
    void outcomeBoxesNameTheModule();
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

void TestWindowWrites::progressBarFillsWordByWord_data()
{
    QTest::addColumn<int>("unused");
    QTest::newRow("offscreen") << 0;
    QTest::newRow("xvfb") << 0;
}

// What the bar shows on the screen, not only its value: the window as the platform holds it is
// grabbed during a write, and the bar's filled part must grow with the words verified.
void TestWindowWrites::progressBarFillsWordByWord()
{
    QUORVEL_RUN_ROW_ON_VIRTUAL_DISPLAY();
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    Rig rig(fixture, quickPace());
    QCOMPARE(rig.chosenModule(), 0);
    QVERIFY(QTest::qWaitForWindowExposed(rig.form.get()));
    rig.form->configImage() = changedSettings(rig.form->configImage());
    auto* bar = rig.child<QProgressBar>("ProgressBar1");
    const QPoint at = bar->mapTo(rig.form.get(), QPoint(0, 0));
    const auto painted = [&] {
        return rig.form->screen()
            ->grabWindow(rig.form->winId(), at.x(), at.y(), bar->width(), bar->height())
            .toImage();
    };
    QTest::qWait(50);
    const QImage empty = painted();
    QCOMPARE(empty.size(), bar->size() * empty.devicePixelRatio());
    // Columns along the bar's middle that differ from the empty bar: the filled part.
    const auto filled = [&](const QImage& shot) {
        int columns = 0;
        const int y = shot.height() / 2;
        for (int x = 0; x < shot.width(); ++x)
            columns += shot.pixel(x, y) != empty.pixel(x, y) ? 1 : 0;
        return columns;
    };
    QList<std::pair<int, int>> samples; // (value, filled columns)
    QTimer look;
    connect(&look, &QTimer::timeout, this, [&] {
        samples.append({bar->value(), filled(painted())});
    });
    look.start(10);
    rig.form->menus().modWrite->trigger();
    QVERIFY(waitUntil([] { return openMessageBox() != nullptr; }, 30000));
    look.stop();
    QCOMPARE(boxText(openMessageBox()), QStringLiteral("EEPROM Write Successful"));

    QStringList seen;
    for (const auto& [value, columns] : std::as_const(samples))
        seen << QStringLiteral("%1:%2").arg(value).arg(columns);
    const QString trace = seen.join(u' ');
    // Full when done: the last word's value fills the bar.
    const int full = samples.constLast().second;
    QVERIFY2(full >= bar->width() * 9 / 10, qPrintable(trace));
    QSet<int> widths;
    int last = 0;
    for (const auto& [value, columns] : std::as_const(samples)) {
        QVERIFY2(columns >= last, qPrintable(trace));
        last = columns;
        // Each word shows: the painting is behind the value by no more than the words the
        // event loop has not drawn yet (one word is about 6 pixels; two allowed for a busy
        // machine).
        const auto fillOf = [full](int v) { return (std::max(v, 5) - 5) * full / 57; };
        QVERIFY2(columns >= fillOf(value - 2) - 2 && columns <= fillOf(value) + 2,
                 qPrintable(QStringLiteral("at %1: %2").arg(value).arg(trace)));
        if (value > 5 && value < 62)
            widths.insert(columns);
    }
    // The write takes about a second; the bar must have been seen at many fills on the way.
    QVERIFY2(widths.size() >= 8, qPrintable(trace));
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

void TestWindowWrites::oneBusyRuleForEveryOperation_data()
{
    QTest::addColumn<QString>("running"); // what runs: a settings write, or a debug-panel read
    QTest::addColumn<QString>("asked");   // the menu entry or button asked for meanwhile
    for (const char* running : {"settings write", "debug read"}) {
        for (const char* asked : {"ModRead", "ModWrite", "RebootQuorvel", "Command6", "WriteEEByte",
                                  "EEWD", "AutoScanTargetMe", "ModWriteAll"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(running, asked)))
                << QString::fromLatin1(running) << QString::fromLatin1(asked);
    }
}

// While a module operation runs, every other one, whichever part of the window asks for it,
// is refused with the one message and sends nothing.
void TestWindowWrites::oneBusyRuleForEveryOperation()
{
    QFETCH(QString, running);
    QFETCH(QString, asked);
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    SessionOptions pace = quickPace();
    pace.readTimeoutMs = 3000; // the debug panel's unanswered read stays under way
    pace.readRetries = 0;
    Rig rig(fixture, pace);
    QCOMPARE(rig.chosenModule(), 0);
    sim::SimulatedModule& module = fixture.module(0);
    rig.form->configImage() = changedSettings(rig.form->configImage());
    module.clearRecords();
    if (running == u"settings write") {
        rig.form->menus().modWrite->trigger();
    } else {
        sim::ReadFault never;
        never.noAnswer = true;
        module.setReadFault(40, never);
        rig.form->debugPanel()->addressBox()->setText(QStringLiteral("40"));
        rig.child<QPushButton>("ReadEEByte")->click();
    }
    QVERIFY(rig.form->operations().isBusy());

    if (auto* action = rig.child<QAction>(qPrintable(asked)))
        action->trigger();
    else
        rig.child<QPushButton>(qPrintable(asked))->click();
    const QList<ShownMessage> refusals = shownMessages();
    QCOMPARE(refusals.size(), 1);
    QCOMPARE(refusals.at(0).text, ModuleOperations::busyMessage());
    QCOMPARE(refusals.at(0).icon, QMessageBox::Warning);
    closeAllMessageBoxes();
    QTest::qWait(50);
    const sim::ModuleCounters after = module.counters();
    QCOMPARE(after.reboot, 0);
    QCOMPARE(after.targetMe, 0);
    QCOMPARE(after.erase, 0);
    QCOMPARE(after.enable, running == u"settings write" ? 1 : 0);
    QCOMPARE(after.disable, 0);
    QCOMPARE(after.discovery, 0);
    QVERIFY(!rig.form->fleetWriteRunning());
    // Only the running operation's own reads and writes went on.
    if (running == u"debug read")
        QCOMPARE(after.received(), 1);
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

void TestWindowWrites::closingDuringAWriteAsksThenDisablesWrites_data()
{
    QTest::addColumn<QString>("write");   // settings, mac, fleet
    QTest::addColumn<QString>("closing"); // close box, FileExit, Command5, Ctrl+X
    QTest::addColumn<bool>("stop");       // the answer to the question
    QTest::newRow("settings write, close box") << "settings"
                                               << "close box" << true;
    QTest::newRow("settings write, Ctrl+X") << "settings"
                                            << "Ctrl+X" << true;
    QTest::newRow("MAC programming, Exit") << "mac"
                                           << "FileExit" << true;
    QTest::newRow("fleet write, exit button") << "fleet"
                                              << "Command5" << true;
    QTest::newRow("fleet write, close box") << "fleet"
                                            << "close box" << true;
    QTest::newRow("settings write, not stopped") << "settings"
                                                 << "close box" << false;
}

// Closing the window while a write runs asks first; stopping ends each module's write with its
// write disable, tells which modules were left part-written, then closes. Answered no, the
// write goes on to its end and the window stays.
void TestWindowWrites::closingDuringAWriteAsksThenDisablesWrites()
{
    QFETCH(QString, write);
    QFETCH(QString, closing);
    QFETCH(bool, stop);
    const bool fleet = write == u"fleet";
    const int count = fleet ? 2 : 1;
    SimFixture fixture(modules(count));
    QVERIFY(fixture.ok());
    Rig rig(fixture, quickPace());
    QVERIFY(rig.chosenModule() >= 0);
    QVERIFY(QTest::qWaitForWindowExposed(rig.form.get()));
    rig.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(rig.form.get()));
    rig.form->configImage() = changedSettings(rig.form->configImage());
    for (int i = 0; i < count; ++i)
        fixture.module(i).clearRecords();

    // The window is closed once a few words are in; the question is answered at once.
    bool asked = false;
    const auto closeWindow = [&] {
        if (asked)
            return;
        asked = true;
        if (closing == u"close box")
            rig.form->close();
        else if (closing == u"Ctrl+X")
            QTest::keyClick(rig.form->macPage()->octetBox(4), Qt::Key_X, Qt::ControlModifier);
        else if (auto* action = rig.child<QAction>(qPrintable(closing)))
            action->trigger();
        else
            rig.child<QPushButton>(qPrintable(closing))->click();
    };
    if (fleet) {
        rig.form->menus().modWriteAll->trigger();
        auto* question = rig.form->findChild<FleetWriteConfirmDialog*>();
        QVERIFY(question);
        connect(&rig.form->operations().fleetRun(), &FleetRun::wordsVerified, this,
                [&](int, int done) {
                    if (done == 3)
                        QTimer::singleShot(0, this, closeWindow);
                });
        question->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QVERIFY(rig.form->fleetWriteRunning());
    } else {
        connect(&rig.form->operations(), &ModuleOperations::writeWordVerified, this,
                [&](ModuleOperations::WriteKind, int word) {
                    if (word == (write == u"mac" ? 1 : 7))
                        QTimer::singleShot(0, this, closeWindow);
                });
        if (write == u"mac")
            rig.child<QPushButton>("Command6")->click();
        else
            rig.form->menus().modWrite->trigger();
        QVERIFY(rig.form->operations().isWriting());
    }
    QTRY_VERIFY(asked);
    auto* question = rig.form->findChild<QMessageBox*>(QStringLiteral("CloseDuringWrite"));
    QVERIFY(question && question->isVisible());
    QVERIFY(rig.form->isVisible());
    const QString target = fleet ? QStringLiteral("2 modules")
                                 : fixture.address(0) + QStringLiteral(" (MAC 02:C4:7E:00:00:01)");
    QCOMPARE(question->text(),
             QStringLiteral("A write to %1 is in progress. Stop it and close?").arg(target));

    if (!stop) {
        question->button(QMessageBox::No)->click();
        QVERIFY(waitUntil([] { return openMessageBox() != nullptr; }, 30000));
        QCOMPARE(boxText(openMessageBox()), QStringLiteral("EEPROM Write Successful"));
        QVERIFY(rig.form->isVisible());
        QCOMPARE(fixture.module(0).counters().write, 58);
        return;
    }
    question->button(QMessageBox::Yes)->click();
    // Each module written to was left part-written, and is named so before the window goes.
    QVERIFY(waitUntil([] { return openMessageBox() != nullptr; }, 10000));
    QMessageBox* stopped = openMessageBox();
    QCOMPARE(stopped->windowTitle(), QStringLiteral("Write Stopped"));
    for (int i = 0; i < count; ++i) {
        const sim::SimulatedModule& m = fixture.module(i);
        QVERIFY2(stopped->text().contains(fixture.address(i) + QStringLiteral(" (MAC ")),
                 qPrintable(stopped->text()));
        QVERIFY(!m.writeEnabled());
        QCOMPARE(m.counters().disable, WriteWords::WriteDisableCopies);
        QCOMPARE(m.history().constLast().kind, sim::DatagramKind::WriteDisable);
        QVERIFY(m.counters().write < (write == u"mac" ? 11 : 58));
    }
    QVERIFY(rig.form->isVisible());
    closeMessageBox(stopped);
    QTRY_VERIFY(!rig.form->isVisible());
    const auto windows = QApplication::topLevelWidgets();
    for (const QWidget* w : windows)
        QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
}

void TestWindowWrites::closingWithoutAWriteIsImmediate()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    Rig rig(fixture, quickPace());
    QCOMPARE(rig.chosenModule(), 0);
    fixture.module(0).clearRecords();
    rig.form->close();
    QVERIFY(!rig.form->isVisible());
    QVERIFY(!openMessageBox());
    QTest::qWait(50);
    QCOMPARE(fixture.module(0).counters().received(), 0);
}

void TestWindowWrites::outcomeBoxesNameTheModule_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");   // the box's own words, as they always were
    QTest::addColumn<QString>("detail"); // what the informative text says besides the module
    QTest::newRow("settings written") << "ModWrite"
                                      << "EEPROM Write"
                                      << "EEPROM Write Successful" << QString();
    QTest::newRow("settings write failed") << "refuse 20"
                                           << "EEPROM Write"
                                           << "EEPROM Write Fail\r\nat Address  20"
                                           << "Word 20 ";
    // The second module has a MAC of its own already: words 0 to 2 hold what is written.
    QTest::newRow("MAC programming failed") << "Command6"
                                            << "EEPROM Write"
                                            << "EEPROM Write Fail\r\nat Address  3" << QString();
    QTest::newRow("reset not sent") << "ModReboot"
                                    << "Module Command" << QString() << QString();
}

// Two modules are listed and the second one chosen: every outcome box of a write, MAC
// programming or reset names that module, address and MAC, below the box's own words.
void TestWindowWrites::outcomeBoxesNameTheModule()
{
    QFETCH(QString, command);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, detail);
    SimFixture fixture(modules(2));
    QVERIFY(fixture.ok());
    Rig rig(fixture, quickPace());
    QVERIFY(rig.chosenModule() >= 0);
    rig.form->operations().selectModule(fixture.hostAddress(1));
    QCOMPARE(rig.chosenModule(), 1);
    if (command == u"ModReboot") {
        // A reset that cannot go out: its port is 0, which no datagram can be sent to.
        MainFormOptions options;
        options.endpoint = {QHostAddress(QStringLiteral("127.255.255.255")), 0};
        options.discoverAtStartup = false;
        rig.form = std::make_unique<MainForm>(options);
        rig.form->start();
        rig.form->operations().chooseModule(fixture.hostAddress(1));
    }
    rig.form->configImage() = changedSettings(rig.form->configImage());
    if (command.startsWith(u"refuse")) {
        fixture.module(1).refuseWritesTo(20);
        command = QStringLiteral("ModWrite");
    }
    if (auto* action = rig.child<QAction>(qPrintable(command)))
        action->trigger();
    else
        rig.child<QPushButton>(qPrintable(command))->click();
    QVERIFY(waitUntil([] { return openMessageBox() != nullptr; }, 30000));
    QMessageBox* box = openMessageBox();
    QCOMPARE(box->windowTitle(), title);
    if (!text.isEmpty())
        QCOMPARE(box->text(), text);
    else
        QVERIFY2(box->text().contains(QStringLiteral("failed")), qPrintable(box->text()));
    const QString module =
        command == u"ModReboot"
            ? QStringLiteral("Module %1 (MAC not known).").arg(fixture.address(1))
            : QStringLiteral("Module %1 (MAC 02:C4:7E:00:01:01).").arg(fixture.address(1));
    QVERIFY2(box->informativeText().startsWith(module), qPrintable(box->informativeText()));
    QVERIFY2(box->informativeText().contains(detail), qPrintable(box->informativeText()));
    QVERIFY(!box->informativeText().contains(fixture.address(0)));
}

QTEST_MAIN(TestWindowWrites)
#include "tst_window_writes.moc"
