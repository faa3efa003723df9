// Writing the settings shown to every listed module at once from the window, against
// simulated modules over loopback.
#include "app/fleet_write_dialog.h"
#include "app/main_window.h"
#include "link/module_session.h"
#include "operations/write_words.h"
#include "sim/default_words.h"
#include "support/event_wait.h"
#include "support/message_boxes.h"
#include "support/sim_fixture.h"
#include "support/test_pacing.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>

using namespace quorvel;

namespace {

sim::SimulatorOptions modules(int count)
{
    sim::SimulatorOptions o;
    o.modules = count;
    o.writeCycleMs = 5;
    return o;
}

// A window whose start-up discovery listed every simulated module and read the last one.
struct Rig
{
    SimFixture& fixture;
    std::unique_ptr<MainForm> form;

    Rig(SimFixture& f, bool discover = true) : fixture(f)
    {
        MainFormOptions options;
        options.endpoint = {QHostAddress(QStringLiteral("127.255.255.255")), f.port()};
        options.session = quickPace();
        options.discoverAtStartup = discover;
        form = std::make_unique<MainForm>(options);
        form->start();
    }

    // Every module listed, and the start-up read and port query done.
    bool settled()
    {
        const int count = fixture.sim().moduleCount();
        return waitUntil([&] {
            if (form->moduleList()->count() != count || form->operations().isBusy())
                return false;
            for (int i = 0; i < count; ++i)
                if (fixture.module(i).counters().portQuery > 0)
                    return true;
            return false;
        });
    }

    FleetWriteConfirmDialog* question() const
    {
        return form->findChild<FleetWriteConfirmDialog*>(QStringLiteral("FleetWriteConfirm"));
    }
};

// What a module holds after the window's fleet write of `image`: the settings words 5 to 62
// of the image, except its own fixed IP (words 6 and 7) and fixed-IP switch (bit 0 of word 5),
// which it keeps unless the user chose to copy the one address.
quint16 expectedWord(int module, const ConfigImage& image, int n, bool copyFixedIp = false)
{
    const sim::ModuleWords own = sim::defaultModuleWords(module);
    if (n < 5 || n > 62 || (!copyFixedIp && (n == 6 || n == 7)))
        return own[size_t(n)];
    if (n == 5 && !copyFixedIp)
        return quint16((image.word(5) & ~0x0001) | (own[5] & 0x0001));
    return image.word(n);
}

QString cell(QTableWidget* rows, int row, int column)
{
    const QTableWidgetItem* item = rows->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

class TestWindowFleet : public QObject
{
    Q_OBJECT
public:
    static void initMain() { QStandardPaths::setTestModeEnabled(true); }

private slots:
    void cleanup() { closeAllMessageBoxes(); }
    void writesEveryListedModuleAndShowsEachOutcome_data();
    void writesEveryListedModuleAndShowsEachOutcome();
    void emptyListIsRefused();
    void eachModuleKeepsItsFixedIpUnlessCopied_data();
    void eachModuleKeepsItsFixedIpUnlessCopied();
    void everyListedModuleIsWrittenAtOnce();
};

void TestWindowFleet::writesEveryListedModuleAndShowsEachOutcome_data()
{
    QTest::addColumn<bool>("changedOnly");
    QTest::newRow("words 5 to 62") << false;
    QTest::newRow("only the words that differ") << true;
}

void TestWindowFleet::writesEveryListedModuleAndShowsEachOutcome()
{
    QFETCH(bool, changedOnly);
    constexpr int Count = 3;
    constexpr int Refusing = 1;
    SimFixture fixture(modules(Count));
    QVERIFY(fixture.ok());
    Rig rig(fixture);
    QVERIFY(rig.settled());
    // The image of the module read at start-up, with some settings words changed: every
    // module differs from it in those, and in its own factory words besides.
    ConfigImage image = rig.form->configImage();
    for (int n = 20; n <= 40; n += 4)
        image.setWord(n, quint16(0x5A00 + n));
    rig.form->configImage() = image;
    fixture.module(Refusing).refuseWritesTo(20);
    for (int i = 0; i < Count; ++i)
        fixture.module(i).clearRecords();

    rig.form->menus().modWriteAll->trigger();
    FleetWriteConfirmDialog* question = rig.question();
    QVERIFY(question);
    QVERIFY(question->isVisible());
    QCOMPARE(question->questionLabel()->text(),
             QStringLiteral("Write the settings shown to the 3 listed modules?"));
    QVERIFY(!question->changedOnlyBox()->isChecked());
    question->changedOnlyBox()->setChecked(changedOnly);
    question->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    QVERIFY(rig.form->fleetWriteRunning());

    // Meanwhile every other module operation is refused, the same way as during one write.
    rig.form->menus().modRead->trigger();
    rig.form->menus().modWrite->trigger();
    rig.form->menus().modReboot->trigger();
    rig.form->menus().modWriteAll->trigger();
    const QList<ShownMessage> refusals = shownMessages();
    QCOMPARE(refusals.size(), 4);
    for (const ShownMessage& m : refusals)
        QCOMPARE(m.text, ModuleOperations::busyMessage());
    closeAllMessageBoxes();

    FleetWriteDialog* dialog = rig.form->fleetWriteDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->objectName(), QStringLiteral("FleetWriteDialog"));
    QVERIFY(dialog->isVisible());
    QVERIFY(waitUntil([&] { return !rig.form->fleetWriteRunning(); }, 30000));
    QTableWidget* rows = dialog->rows();
    QCOMPARE(rows->rowCount(), Count);
    int written = 0; // by the modules that took every word
    for (int i = 0; i < Count; ++i) {
        const sim::SimulatedModule& m = fixture.module(i);
        const sim::ModuleWords defaults = sim::defaultModuleWords(i);
        int differing = 0;
        for (int n = 5; n <= 62; ++n)
            differing += expectedWord(i, image, n) != defaults[size_t(n)] ? 1 : 0;
        const int planned = changedOnly ? differing : 58;
        const int row = int(rows->findItems(fixture.address(i), Qt::MatchExactly).value(0)->row());
        QCOMPARE(cell(rows, row, FleetWriteDialog::AddressColumn), fixture.address(i));
        // Every module, the failing one too, took the write disable last; the failing one
        // took the write enable again before each write again of its word.
        QCOMPARE(m.counters().enable, i == Refusing ? 1 + SessionOptions().wordRewrites : 1);
        QCOMPARE(m.counters().disable, WriteWords::WriteDisableCopies);
        QCOMPARE(m.history().constLast().kind, sim::DatagramKind::WriteDisable);
        if (i == Refusing) {
            const QString outcome = cell(rows, row, FleetWriteDialog::OutcomeColumn);
            QVERIFY2(outcome.startsWith(QStringLiteral("Word 20 ")), qPrintable(outcome));
            QCOMPARE(m.word(20), defaults[20]);
            continue;
        }
        QCOMPARE(cell(rows, row, FleetWriteDialog::OutcomeColumn), QStringLiteral("Written"));
        QCOMPARE(cell(rows, row, FleetWriteDialog::ProgressColumn),
                 QStringLiteral("%1 of %1").arg(planned));
        QCOMPARE(m.counters().write, planned);
        written += planned;
        for (int n = 0; n < ConfigImage::WordCount; ++n)
            QCOMPARE(m.word(n), expectedWord(i, image, n));
    }

    // The module read at start-up differs from the image in the changed words alone.
    QVERIFY(changedOnly ? written < 2 * 58 : written == 2 * 58);

    // The rows stay until the user closes them.
    QTest::qWait(50);
    QVERIFY(dialog->isVisible());
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close)->click();
    QTRY_VERIFY(!rig.form->fleetWriteDialog());
}

void TestWindowFleet::emptyListIsRefused()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    Rig rig(fixture, false);
    QCOMPARE(rig.form->moduleList()->count(), 0);
    rig.form->menus().modWriteAll->trigger();
    const QList<ShownMessage> shown = shownMessages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).title, QStringLiteral("Write Settings to All Listed Modules"));
    QCOMPARE(shown.at(0).icon, QMessageBox::Warning);
    QVERIFY2(shown.at(0).text.contains(QStringLiteral("module list is empty")),
             qPrintable(shown.at(0).text));
    QVERIFY(!rig.question());
    QVERIFY(!rig.form->fleetWriteRunning());
    QTest::qWait(100);
    QCOMPARE(fixture.module(0).counters().received(), 0);
}

void TestWindowFleet::eachModuleKeepsItsFixedIpUnlessCopied_data()
{
    QTest::addColumn<bool>("copy");
    QTest::addColumn<bool>("switchOn"); // the fixed IP switch of the settings shown
    QTest::newRow("kept, shown switched on") << false << true;
    QTest::newRow("kept, shown switched off") << false << false;
    QTest::newRow("copied, switched on") << true << true;
    QTest::newRow("copied, switched off") << true << false;
}

// The question says that each module keeps its own fixed IP address; only the check box that
// copies the one shown (with its warning) gives it to every module.
void TestWindowFleet::eachModuleKeepsItsFixedIpUnlessCopied()
{
    QFETCH(bool, copy);
    QFETCH(bool, switchOn);
    constexpr int Count = 2; // module 0 has its fixed IP switched on, module 1 off
    SimFixture fixture(modules(Count));
    QVERIFY(fixture.ok());
    Rig rig(fixture);
    QVERIFY(rig.settled());
    ConfigImage image = rig.form->configImage();
    for (int k = 0; k < 4; ++k)
        image.setByte(12 + k, quint8(QList<int>{10, 1, 2, 99}.at(k)));
    image.setByte(10, quint8((image.byte(10) & ~0x01) | (switchOn ? 0 : 1)));
    image.setWord(30, 0x1234);
    rig.form->configImage() = image;

    rig.form->menus().modWriteAll->trigger();
    FleetWriteConfirmDialog* question = rig.question();
    QVERIFY(question && question->isVisible());
    QCOMPARE(question->fixedIpLabel()->text(),
             QStringLiteral("Each module keeps its own fixed IP address and its own fixed IP "
                            "setting (on or off)."));
    QVERIFY(question->fixedIpLabel()->isVisible());
    QVERIFY(!question->copyFixedIpBox()->isChecked());
    QVERIFY(question->copyFixedIpBox()->text().contains(QStringLiteral("10.1.2.99")));
    QVERIFY(!question->fixedIpWarning()->isVisible());
    // The count of what will change follows the box: the two modules' own fixed IP addresses
    // and switches differ from the one shown, yet change only when it is copied.
    const QString reading = question->changesLabel()->text();
    QTRY_VERIFY_WITH_TIMEOUT(question->changesLabel()->text() != reading, 10000);
    QVERIFY2(!question->changesLabel()->text().contains(QStringLiteral("fixed-ip")),
             qPrintable(question->changesLabel()->text()));
    question->copyFixedIpBox()->setChecked(copy);
    QCOMPARE(question->fixedIpWarning()->isVisible(), copy);
    const QString count = question->changesLabel()->text();
    QVERIFY2(count.contains(QStringLiteral("fixed-ip.address")) == copy, qPrintable(count));
    if (copy)
        QVERIFY2(question->fixedIpWarning()->text().contains(QStringLiteral("10.1.2.99")),
                 qPrintable(question->fixedIpWarning()->text()));
    // A picture for a look by eye, taken only when a folder is named.
    const QString shots = qEnvironmentVariable("QUORVEL_PAGE_SHOTS");
    if (!shots.isEmpty())
        question->grab().save(
            QDir(shots).filePath(QStringLiteral("fleet-question-%1.png")
                                     .arg(QString::fromLatin1(QTest::currentDataTag()))
                                     .replace(u' ', u'-')));
    question->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    QVERIFY(rig.form->fleetWriteRunning());
    QVERIFY(waitUntil([&] { return !rig.form->fleetWriteRunning(); }, 30000));

    for (int i = 0; i < Count; ++i) {
        const sim::SimulatedModule& m = fixture.module(i);
        for (int n = 0; n < ConfigImage::WordCount; ++n)
            QCOMPARE(m.word(n), expectedWord(i, image, n, copy));
        QCOMPARE(m.word(30), quint16(0x1234));
        QCOMPARE(m.history().constLast().kind, sim::DatagramKind::WriteDisable);
    }
    // Kept, the two modules still differ; copied, they share the one address.
    QCOMPARE(fixture.module(0).word(7) == fixture.module(1).word(7), copy);
}

// Each module waits out its own pauses, so the window starts them all together: with twenty
// listed, all twenty are under way before the first one ends.
void TestWindowFleet::everyListedModuleIsWrittenAtOnce()
{
    constexpr int Count = 20;
    SimFixture fixture(modules(Count));
    QVERIFY(fixture.ok());
    Rig rig(fixture);
    QVERIFY(rig.settled());
    rig.form->configImage().setWord(30, 0x4321);
    int busy = 0;
    int mostBusy = 0;
    FleetRun& run = rig.form->operations().fleetRun();
    connect(&run, &FleetRun::moduleStarted, this, [&] { mostBusy = std::max(mostBusy, ++busy); });
    connect(&run, &FleetRun::moduleFinished, this, [&] { --busy; });
    rig.form->menus().modWriteAll->trigger();
    QVERIFY(rig.question());
    rig.question()->changedOnlyBox()->setChecked(true);
    rig.question()->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    QVERIFY(waitUntil([&] { return !rig.form->fleetWriteRunning(); }, 30000));
    QCOMPARE(mostBusy, Count);
    for (int i = 0; i < Count; ++i)
        QCOMPARE(fixture.module(i).word(30), quint16(0x4321));
}

QTEST_MAIN(TestWindowFleet)
#include "tst_window_fleet.moc"
