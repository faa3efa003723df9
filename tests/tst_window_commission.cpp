// Commissioning new modules from the window, against simulated modules over loopback.
#include "app/commission_dialog.h"
#include "app/main_window.h"
#include "config_file/config_file_format.h"
#include "operations/mac_pool.h"
#include "operations/settings_write.h"
#include "sim/default_words.h"
#include "support/sim_fixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace quorvel;

namespace {

// Shared pace for every test: a short pause between writes and a short read-back timeout keep runs
// quick, while the slower tests raise only the pause.
SessionOptions quickPace()
{
    SessionOptions o;
    o.writePauseMs = 10;
    o.readBackTimeoutMs = 150;
    return o;
}

// Modules 0..newModules-1 are new; the others have MACs of their own.
sim::SimulatorOptions modules(int count, int newModules, int writeCycleMs = 5)
{
    sim::SimulatorOptions o;
    o.modules = count;
    o.newModules = newModules;
    o.writeCycleMs = writeCycleMs;
    o.resetSilenceMs = 200;
    return o;
}

// Builds a window aimed at the simulator, plus a golden settings file, a MAC pool and a record
// path, all inside one temporary folder that is removed with the rig.
struct Rig
{
    SimFixture& fixture;
    QTemporaryDir dir;
    std::unique_ptr<MainForm> form;
    // Members are initialised in declaration order, so dir must stay declared above these paths or
    // filePath would run on an unready folder.
    QString golden = dir.filePath(QStringLiteral("golden.cfg"));
    QString pool = dir.filePath(QStringLiteral("pool.txt"));
    QString record = dir.filePath(QStringLiteral("record.csv"));

    explicit Rig(SimFixture& f, SessionOptions session = quickPace()) : fixture(f)
    {
        MainFormOptions options;
        // Sending to the loopback broadcast address on the simulator's port reaches every
        // simulated module at once.
        options.endpoint = {QHostAddress(QStringLiteral("127.255.255.255")), f.port()};
        options.session = session;
        // With discovery off, modules see no traffic before a test acts, so a received count of 0
        // proves the dialog itself sent nothing.
        options.discoverAtStartup = false;
        form = std::make_unique<MainForm>(options);
        form->start();
        // The golden image is the simulator's default words with the FixedIpOff bit ORed into the
        // option flags byte; the other bits there are kept.
        ConfigImage image = imageOfWords(sim::defaultModuleWords(7));
        image.setByte(regions::OptionFlags.first,
                      quint8(image.byte(regions::OptionFlags.first) | option_bits::FixedIpOff));
        QFile file(golden);
        if (file.open(QIODevice::WriteOnly))
            file.write(configFileBytes(image));
        // The pool spans 0x...100000 to 0x...10003F, which is 64 addresses, so taking 4 leaves the
        // 60 that the first test expects.
        mac_pool::create(pool, macOctets(0x02C47E100000), macOctets(0x02C47E10003F));
    }

    // Returns null when the menu action opened no dialog of that object name; callers check this
    // with QVERIFY before using it.
    CommissionDialog* open()
    {
        form->menus().modCommission->trigger();
        auto* dialog = form->findChild<CommissionDialog*>(QStringLiteral("CommissionDialog"));
        if (dialog) {
            dialog->settingsEdit()->setText(golden);
            dialog->poolEdit()->setText(pool);
            dialog->recordEdit()->setText(record);
        }
        return dialog;
    }

    // The record's first line is dropped as a header, so the result holds one entry per
    // commissioned module; a missing record gives an empty list.
    QStringList rows() const
    {
        QFile file(record);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        lines.removeFirst();
        return lines;
    }
};

// An empty string for a missing item lets callers treat a row whose outcome is not yet filled the
// same as a blank one.
QString cell(QTableWidget* rows, int row, int column)
{
    const QTableWidgetItem* item = rows->item(row, column);
    return item ? item->text() : QString();
}

// Discovery traffic is subtracted, so a module that only answered discovery counts 0.
int commandsReceived(const sim::SimulatedModule& module)
{
    return module.counters().received() - module.counters().discovery;
}

} // namespace

class TestWindowCommission : public QObject
{
    Q_OBJECT
private slots:
    void commissionsNewModulesAsFound();
    void unusableFilesStartNothing_data();
    void unusableFilesStartNothing();
    void stopEndsWritesSafely();
    void closingStopsFirst();
};

void TestWindowCommission::commissionsNewModulesAsFound()
{
    // Five modules with four new ones, so only modules 0 to 3 should be commissioned and module 4
    // only discovered.
    sim::SimulatorOptions options = modules(5, 4); // module 4 has a MAC of its own
    options.refusedWords.append({3, 8});           // module 3 never keeps word 8
    SimFixture fixture(options);
    QVERIFY(fixture.ok());
    Rig rig(fixture);
    CommissionDialog* dialog = rig.open();
    QVERIFY(dialog);
    // The window's other operations are kept out while the dialog is open.
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QTRY_COMPARE(QApplication::activeModalWidget(), dialog);
    QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
    QVERIFY2(dialog->isRunning(), qPrintable(dialog->statusLabel()->text()));
    QVERIFY(!dialog->startButton()->isEnabled());
    // Writing four modules in turn can take long, so the wait is stretched to 30 seconds until
    // four record rows exist.
    QTRY_COMPARE_WITH_TIMEOUT(rig.rows().size(), 4, 30000);
    QTRY_COMPARE(dialog->rows()->rowCount(), 4);
    // The lambda is called inside the macro, so it is evaluated again on each retry until every
    // outcome cell is filled.
    QTRY_VERIFY([&] {
        for (int row = 0; row < 4; ++row)
            if (cell(dialog->rows(), row, CommissionDialog::OutcomeColumn).isEmpty())
                return false;
        return true;
    }());

    // A screenshot is saved only when the environment variable names a folder.
    const QString shots = qEnvironmentVariable("QUORVEL_PAGE_SHOTS");
    if (!shots.isEmpty())
        dialog->grab().save(QDir(shots).filePath(QStringLiteral("screenshot-commission.png")));

    QTest::mouseClick(dialog->stopButton(), Qt::LeftButton);
    QTRY_VERIFY(!dialog->isRunning());
    QSet<QString> macs;
    for (int row = 0; row < 4; ++row) {
        const QString address = cell(dialog->rows(), row, CommissionDialog::AddressColumn);
        const QString outcome = cell(dialog->rows(), row, CommissionDialog::OutcomeColumn);
        const QString mac = cell(dialog->rows(), row, CommissionDialog::MacColumn);
        // The shown address is mapped back to a simulator index; only the new modules 0 to 3 may
        // appear.
        const int i = fixture.sim().moduleIndexOf(QHostAddress(address));
        QVERIFY(i >= 0 && i <= 3);
        macs.insert(mac);
        // Module 3 refuses word 8, so it stops at the write step, yet it still took a MAC from the
        // pool; its MAC is only checked to start within the first sixteen pool addresses.
        if (i == 3) {
            QVERIFY2(outcome.startsWith(QStringLiteral("write: Word 8 ")), qPrintable(outcome));
            QCOMPARE(cell(dialog->rows(), row, CommissionDialog::StepColumn),
                     QStringLiteral("write"));
            QVERIFY(mac.startsWith(QStringLiteral("02:C4:7E:10:00:0")));
            continue;
        }
        QCOMPARE(outcome, QStringLiteral("ok"));
        QCOMPARE(cell(dialog->rows(), row, CommissionDialog::StepColumn), QStringLiteral("done"));
        // A commissioned module now reports the pool MAC written to it, so the shown MAC must
        // equal the simulator's own.
        QCOMPARE(mac, fixture.module(i).macText());
    }
    // Four distinct MACs were handed out, including the failed module's, so 64 - 4 = 60 remain.
    QCOMPARE(macs.size(), 4);
    QCOMPARE(dialog->poolLeftLabel()->text(), QStringLiteral("MACs left in the pool: 60"));
    QVERIFY2(dialog->statusLabel()->text().contains(QStringLiteral("3 commissioned, 1 failed")),
             qPrintable(dialog->statusLabel()->text()));
    QCOMPARE(commandsReceived(fixture.module(4)), 0);
}

// "DIR" in a value is replaced by the rig's temporary folder: "DIR" alone names a folder where a
// file is wanted, and "DIR/none.txt" names a file that does not exist.
void TestWindowCommission::unusableFilesStartNothing_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("says");
    QTest::newRow("no settings file") << "settings"
                                      << ""
                                      << "Not started:";
    QTest::newRow("no pool") << "pool"
                             << "DIR/none.txt"
                             << "no such file";
    QTest::newRow("record is a folder") << "record"
                                        << "DIR"
                                        << "record";
    QTest::newRow("IP range backwards") << "ip"
                                        << "10.0.0.9-10.0.0.1"
                                        << "backwards";
}

void TestWindowCommission::unusableFilesStartNothing()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, says);
    SimFixture fixture(modules(1, 1));
    QVERIFY(fixture.ok());
    Rig rig(fixture);
    CommissionDialog* dialog = rig.open();
    QVERIFY(dialog);
    value.replace(QStringLiteral("DIR"), rig.dir.path());
    // Any field name other than settings, pool or record selects the IP range edit.
    QLineEdit* edit = field == u"settings" ? dialog->settingsEdit()
                      : field == u"pool"   ? dialog->poolEdit()
                      : field == u"record" ? dialog->recordEdit()
                                           : dialog->ipRangeEdit();
    edit->setText(value);
    QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
    QVERIFY(!dialog->isRunning());
    QVERIFY2(dialog->statusLabel()->text().contains(says),
             qPrintable(dialog->statusLabel()->text()));
    // Waiting 300 ms gives any stray packet time to arrive before checking that the module
    // received none.
    QTest::qWait(300);
    QCOMPARE(fixture.module(0).counters().received(), 0);
}

void TestWindowCommission::stopEndsWritesSafely()
{
    // A 50 ms write cycle and a 100 ms pause slow the writes so that Stop lands while both modules
    // are mid-write.
    SimFixture fixture(modules(2, 2, 50));
    QVERIFY(fixture.ok());
    SessionOptions pace = quickPace();
    pace.writePauseMs = 100;
    Rig rig(fixture, pace);
    CommissionDialog* dialog = rig.open();
    QVERIFY(dialog);
    QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
    // Five stored words on each module shows both writes have started before Stop is pressed.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.module(0).counters().wordsStored >= 5 &&
                                 fixture.module(1).counters().wordsStored >= 5,
                             10000);
    QTest::mouseClick(dialog->stopButton(), Qt::LeftButton);
    QTRY_VERIFY(!dialog->isRunning());
    QVERIFY(dialog->startButton()->isEnabled());
    for (int i = 0; i < 2; ++i) {
        // Stopping must leave each module with writing disabled, and record the interruption in
        // the write step in both the table and the record file.
        QVERIFY(!fixture.module(i).writeEnabled());
        QVERIFY2(cell(dialog->rows(), i, CommissionDialog::OutcomeColumn)
                     .startsWith(QStringLiteral("interrupted: write:")),
                 qPrintable(cell(dialog->rows(), i, CommissionDialog::OutcomeColumn)));
    }
    QCOMPARE(rig.rows().filter(QStringLiteral(",interrupted: write:")).size(), 2);
}

void TestWindowCommission::closingStopsFirst()
{
    SimFixture fixture(modules(1, 1, 50));
    QVERIFY(fixture.ok());
    SessionOptions pace = quickPace();
    pace.writePauseMs = 100;
    Rig rig(fixture, pace);
    // QPointer turns null once the dialog is deleted, which is how the test sees it go away.
    QPointer<CommissionDialog> dialog = rig.open();
    QVERIFY(dialog);
    QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(fixture.module(0).counters().wordsStored >= 5, 10000);
    // Rejecting mid-run does not delete the dialog at once; it goes only after the run has ended
    // and the module's writing was disabled.
    dialog->reject();
    QTRY_VERIFY(!dialog); // gone once the run ended
    QVERIFY(!fixture.module(0).writeEnabled());
    QCOMPARE(rig.rows().filter(QStringLiteral(",interrupted: write:")).size(), 1);
}

QTEST_MAIN(TestWindowCommission)
#include "tst_window_commission.moc"
