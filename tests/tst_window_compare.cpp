// The window's comparison of the settings shown with what a module holds, and the count of
// changing settings in the question before a write to every listed module, against simulated
// modules over loopback.
#include "app/compare_dialog.h"
#include "app/fleet_write_dialog.h"
#include "app/main_window.h"
#include "link/module_session.h"
#include "support/message_boxes.h"
#include "support/sim_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>

using namespace quorvel;

namespace {

SessionOptions quickPace()
{
    SessionOptions o;
    o.writePauseMs = 10;
    o.readBackTimeoutMs = 150;
    o.readTimeoutMs = 50;
    return o;
}

sim::SimulatorOptions modules(int count)
{
    sim::SimulatorOptions o;
    o.modules = count;
    o.writeCycleMs = 5;
    return o;
}

// A window whose start-up discovery listed every simulated module and read one.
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

    bool settled()
    {
        const int count = fixture.sim().moduleCount();
        return QTest::qWaitFor([&] {
            if (form->moduleList()->count() != count || form->operations().isBusy())
                return false;
            for (int i = 0; i < count; ++i)
                if (fixture.module(i).counters().portQuery > 0)
                    return true;
            return false;
        });
    }

    // The module chosen, whose settings the window shows after start-up.
    int shownModule()
    {
        const ModuleSession* chosen = form->operations().chosenSession();
        for (int i = 0; chosen && i < fixture.sim().moduleCount(); ++i)
            if (fixture.hostAddress(i) == chosen->address())
                return i;
        return -1;
    }
};

// Every text and tick of the window's settings editors.
QStringList editorState(const MainForm& form)
{
    QStringList state;
    for (const QWidget* page :
         {form.autoScanPage(), static_cast<QWidget*>(form.portTabs()), form.fixedIpPage()}) {
        for (const QLineEdit* box : page->findChildren<QLineEdit*>())
            state << box->objectName() + u'=' + box->text();
        for (const QAbstractButton* button : page->findChildren<QAbstractButton*>())
            state << button->objectName() + u'=' + button->text() +
                         (button->isChecked() ? QStringLiteral("+") : QStringLiteral("-"));
    }
    return state;
}

QStringList rowTexts(const QTableWidget* rows)
{
    QStringList texts;
    for (int r = 0; r < rows->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < rows->columnCount(); ++c)
            cells << (rows->item(r, c) ? rows->item(r, c)->text() : QString());
        texts << cells.join(QStringLiteral(" | "));
    }
    return texts;
}

// A picture of a dialog for a look by eye, taken only when a folder is named.
void savePicture(QWidget* dialog, const char* name)
{
    const QString shots = qEnvironmentVariable("QUORVEL_PAGE_SHOTS");
    if (!shots.isEmpty())
        dialog->grab().save(QDir(shots).filePath(QLatin1String(name)));
}

void setImageWords(sim::SimulatedModule& module, const ConfigImage& image)
{
    for (int n = 5; n <= 62; ++n)
        module.setWord(n, image.word(n));
}

} // namespace

class TestWindowCompare : public QObject
{
    Q_OBJECT
public:
    static void initMain() { QStandardPaths::setTestModeEnabled(true); }

private slots:
    void cleanup() { closeAllMessageBoxes(); }
    void listsTheSettingsTheModuleHoldsOtherwise();
    void aModuleThatHoldsTheSettingsShownHasNoRows();
    void aModuleThatDoesNotAnswerIsToldOf();
    void refusedWithoutAChosenModule();
    void fleetQuestionCountsTheChangingSettings();
    void closingTheWindowMidReadIsSafe_data();
    void closingTheWindowMidReadIsSafe();
};

// The module is changed behind the window's back in three settings: the comparison lists
// exactly those, with the texts shown and held, and leaves the image and the editors alone.
void TestWindowCompare::listsTheSettingsTheModuleHoldsOtherwise()
{
    SimFixture fixture(modules(2));
    QVERIFY(fixture.ok());
    Rig rig(fixture);
    QVERIFY(rig.settled());
    const int shown = rig.shownModule();
    QVERIFY(shown >= 0);
    sim::SimulatedModule& m = fixture.module(shown);
    const ConfigImage image = rig.form->configImage();
    const QStringList editors = editorState(*rig.form);
    QVERIFY(editors.size() > 100);

    m.setWord(5, quint16(m.word(5) ^ 0x0004)); // AutoScan switched over
    m.setWord(18, 250);                        // the scan period
    m.setWord(22, 0x000A);                     // target IP 10.0.0.1: bytes 44, 45
    m.setWord(23, 0x0100);                     //                      bytes 46, 47
    m.clearRecords();

    rig.form->menus().modCompare->trigger();
    auto* dialog = rig.form->findChild<CompareDialog*>(QStringLiteral("CompareDialog"));
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QTRY_VERIFY(!dialog->isReading());

    const QString autoScanShown =
        (image.byte(10) & option_bits::AutoScanOff) ? QStringLiteral("off") : QStringLiteral("on");
    const QString autoScanHeld =
        autoScanShown == QLatin1String("on") ? QStringLiteral("off") : QStringLiteral("on");
    const QStringList expected{
        QStringLiteral("autoscan.enabled | %1 | %2").arg(autoScanShown, autoScanHeld),
        QStringLiteral("autoscan.period | %1 | 250").arg(image.word(18)),
        QStringLiteral("autoscan.target.ip | %1.%2.%3.%4 | 10.0.0.1")
            .arg(image.byte(44))
            .arg(image.byte(45))
            .arg(image.byte(46))
            .arg(image.byte(47)),
    };
    QVERIFY2(dialog->rows()->rowCount() > 0, qPrintable(dialog->summaryLabel()->text()));
    QCOMPARE(rowTexts(dialog->rows()), expected);
    QVERIFY2(dialog->summaryLabel()->text().contains(
                 QStringLiteral("The module at %1 (MAC %2) differs from the settings shown in "
                                "3 settings")
                     .arg(fixture.address(shown), m.macText())),
             qPrintable(dialog->summaryLabel()->text()));

    // Only read: nothing written, and the window as it was.
    QCOMPARE(m.counters().read, 65);
    QCOMPARE(m.counters().write + m.counters().enable + m.counters().disable, 0);
    QVERIFY(rig.form->configImage() == image);
    QCOMPARE(editorState(*rig.form), editors);
    savePicture(dialog, "compare-module.png");

    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close)->click();
    QTRY_VERIFY(!rig.form->findChild<CompareDialog*>());
}

void TestWindowCompare::aModuleThatHoldsTheSettingsShownHasNoRows()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    Rig rig(fixture);
    QVERIFY(rig.settled());
    rig.form->menus().modCompare->trigger();
    auto* dialog = rig.form->findChild<CompareDialog*>(QStringLiteral("CompareDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(!dialog->isReading());
    QCOMPARE(dialog->rows()->rowCount(), 0);
    QVERIFY2(dialog->summaryLabel()->text().contains(QStringLiteral("holds the settings shown")),
             qPrintable(dialog->summaryLabel()->text()));
}

void TestWindowCompare::aModuleThatDoesNotAnswerIsToldOf()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    Rig rig(fixture);
    QVERIFY(rig.settled());
    const ConfigImage image = rig.form->configImage();
    fixture.module(0).setSilent(true);
    rig.form->menus().modCompare->trigger();
    auto* dialog = rig.form->findChild<CompareDialog*>(QStringLiteral("CompareDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isReading(), 10000);
    QCOMPARE(dialog->rows()->rowCount(), 0);
    const QString text = dialog->summaryLabel()->text();
    QVERIFY2(text.contains(fixture.address(0)) && text.contains(QStringLiteral("Nothing was "
                                                                               "compared")),
             qPrintable(text));
    QVERIFY(rig.form->configImage() == image);
}

void TestWindowCompare::refusedWithoutAChosenModule()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    Rig rig(fixture, false);
    rig.form->menus().modCompare->trigger();
    const QList<ShownMessage> shown = shownMessages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).title, QStringLiteral("Compare with Module"));
    QCOMPARE(shown.at(0).text, ModuleOperations::notChosenMessage());
    QVERIFY(!rig.form->findChild<CompareDialog*>());
    QTest::qWait(50);
    QCOMPARE(fixture.module(0).counters().received(), 0);
}

// Four modules: one holds the settings shown, one differs in two settings, one in a word no
// setting names, and one does not answer.
void TestWindowCompare::fleetQuestionCountsTheChangingSettings()
{
    SimFixture fixture(modules(4));
    QVERIFY(fixture.ok());
    Rig rig(fixture);
    QVERIFY(rig.settled());
    const ConfigImage image = rig.form->configImage();
    for (int i = 0; i < 3; ++i)
        setImageWords(fixture.module(i), image);
    fixture.module(1).setWord(18, quint16(image.word(18) + 1));
    fixture.module(1).setWord(6, quint16(image.word(6) ^ 0x0101));
    fixture.module(2).setWord(40, quint16(image.word(40) ^ 0x00FF));
    fixture.module(3).setSilent(true);
    for (int i = 0; i < 4; ++i)
        fixture.module(i).clearRecords();

    rig.form->menus().modWriteAll->trigger();
    auto* question =
        rig.form->findChild<FleetWriteConfirmDialog*>(QStringLiteral("FleetWriteConfirm"));
    QVERIFY(question);
    const QString reading = question->changesLabel()->text();
    QTRY_VERIFY_WITH_TIMEOUT(question->changesLabel()->text() != reading, 10000);
    // Each module keeps its own fixed IP address unless the box copies the one shown, so
    // module 1's differing address counts only while the box is ticked; ticking it counts
    // again from the images read, without reading anything more.
    const QString kept = QStringLiteral("1 setting and 1 other word will change on 2 of the 4 "
                                        "listed modules: autoscan.period. 1 module could not be "
                                        "read: %1.")
                             .arg(fixture.address(3));
    const QString copied = QStringLiteral("2 settings and 1 other word will change on 2 of the 4 "
                                          "listed modules: fixed-ip.address, autoscan.period. 1 "
                                          "module could not be read: %1.")
                               .arg(fixture.address(3));
    QCOMPARE(question->changesLabel()->text(), kept);
    QList<int> received;
    for (int i = 0; i < 4; ++i)
        received << fixture.module(i).counters().received();
    question->copyFixedIpBox()->setChecked(true);
    QCOMPARE(question->changesLabel()->text(), copied);
    question->copyFixedIpBox()->setChecked(false);
    QCOMPARE(question->changesLabel()->text(), kept);
    QTest::qWait(50);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(fixture.module(i).counters().received(), received.at(i));

    // The count came after the question was laid out; it shows whole all the same.
    const QLabel* changes = question->changesLabel();
    QTRY_VERIFY(changes->height() >= changes->heightForWidth(changes->width()));
    savePicture(question, "fleet-question.png");
    // Cancelled: nothing was written anywhere.
    question->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    QTest::qWait(50);
    for (int i = 0; i < 4; ++i) {
        const sim::ModuleCounters& c = fixture.module(i).counters();
        QCOMPARE(c.write + c.enable + c.disable, 0);
    }
}

void TestWindowCompare::closingTheWindowMidReadIsSafe_data()
{
    QTest::addColumn<bool>("fleet");
    QTest::newRow("comparison") << false;
    QTest::newRow("fleet question") << true;
}

// A module that does not answer keeps the read going; the window goes away meanwhile, its
// sessions first, and nothing is left to touch them.
void TestWindowCompare::closingTheWindowMidReadIsSafe()
{
    QFETCH(bool, fleet);
    SimFixture fixture(modules(2));
    QVERIFY(fixture.ok());
    Rig rig(fixture);
    QVERIFY(rig.settled());
    for (int i = 0; i < 2; ++i)
        fixture.module(i).setSilent(true);
    (fleet ? rig.form->menus().modWriteAll : rig.form->menus().modCompare)->trigger();
    QVERIFY(fleet ? static_cast<QDialog*>(rig.form->findChild<FleetWriteConfirmDialog*>())
                  : rig.form->findChild<CompareDialog*>());
    QTest::qWait(20);
    rig.form.reset();
    QTest::qWait(100);
}

QTEST_MAIN(TestWindowCompare)
#include "tst_window_compare.moc"
