#include "app/main_window.h"
#include "sim/default_words.h"
#include "support/message_boxes.h"
#include "support/sim_fixture.h"
#include "support/test_pacing.h"
#include "support/virtual_display.h"
#include "util/text_forms.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

using namespace quorvel;
namespace dg = quorvel::datagrams;

namespace {

sim::SimulatorOptions modules(int count)
{
    sim::SimulatorOptions o;
    o.modules = count;
    return o;
}

std::unique_ptr<MainForm> startWindow(SimFixture& fixture, SessionOptions session = {},
                                      bool discover = true)
{
    MainFormOptions options;
    options.endpoint = {QHostAddress(QStringLiteral("127.255.255.255")), fixture.port()};
    options.session = session;
    options.discoverAtStartup = discover;
    auto form = std::make_unique<MainForm>(options);
    form->start();
    return form;
}

bool imageHoldsModule(const MainForm& form, int module)
{
    const sim::ModuleWords words = sim::defaultModuleWords(module);
    for (int n = 0; n < 64; ++n)
        if (form.configImage().word(n) != words[size_t(n)])
            return false;
    return true;
}

bool imageAllOnes(const MainForm& form)
{
    for (int i = 0; i < ConfigImage::ByteCount; ++i)
        if (form.configImage().byte(i) != 255)
            return false;
    return true;
}

QStringList listEntries(const QComboBox* list)
{
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->itemText(i);
    return entries;
}

// The editors show the image after a read: a few boxes from different pages stand for all.
void checkEditorsShowImage(const MainForm& form)
{
    const ConfigImage& image = form.configImage();
    const auto text = [&](const char* name) {
        const auto* box = form.findChild<QLineEdit*>(QLatin1String(name));
        return box ? box->text() : QStringLiteral("<missing>");
    };
    QCOMPARE(text("ProgramDirectionHexA"), twoDigitHex(image.byte(16)));
    QCOMPARE(text("ProgramSchmittDecimalC"), blankDecimal(image.byte(30)));
    QCOMPARE(text("AutoScanRate"), blankDecimal(image.word(18)));
    QCOMPARE(text("AutoScanTargetPort"), blankDecimal(image.word(24)));
    QCOMPARE(text("AutoScanTargetMAC1"), twoDigitHex(image.byte(38)));
    QCOMPARE(text("ProgramFixedIP1"), blankDecimal(image.byte(12)));
}

// What a box of the debug panel shows.
QString panelText(const MainForm& form, const char* name)
{
    if (const auto* log = form.findChild<QPlainTextEdit*>(QLatin1String(name)))
        return log->toPlainText();
    const auto* box = form.findChild<QLineEdit*>(QLatin1String(name));
    return box ? box->text() : QStringLiteral("<missing>");
}

QString entryOf(SimFixture& fixture, int i)
{
    return fixture.address(i) + QStringLiteral("  MAC ") +
           (i == 0 ? QStringLiteral("2:C4:7E:0:0:1") : QStringLiteral("2:C4:7E:0:1:%1").arg(i)) +
           QStringLiteral(" V1.4");
}

} // namespace

class TestWindowModules : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { closeAllMessageBoxes(); }
    void startupFindsListsAndReadsTheLastModule();
    void aModuleAnsweringSeveralAddressesIsListedOnce();
    void addModuleByAddress_data();
    void addModuleByAddress();
    void userChoiceReadsThatModuleThenQueriesPorts();
    void onlyPickingFromTheListChooses_data();
    void onlyPickingFromTheListChooses();
    void readButtonAndMenuReadAgain();
    void readWithoutModuleSaysSo();
    void failedReadLeavesImageAndTellsWhichWord();
    void strayRepliesChangeNothing();
    void discoveryRepliesCountOnlyWhileADiscoveryWaits_data();
    void discoveryRepliesCountOnlyWhileADiscoveryWaits();
    void failedDiscoveryIsQuietOnlyAtStartup();
};

// Discovery goes to every address given; a module that hears it more than once (on two cards,
// or by broadcast and by its own address) answers each time and is listed once.
void TestWindowModules::aModuleAnsweringSeveralAddressesIsListedOnce()
{
    SimFixture fixture(modules(2));
    QVERIFY(fixture.ok());
    MainFormOptions options;
    options.endpoint = {QHostAddress(QStringLiteral("127.255.255.255")), fixture.port()};
    options.endpoint.moreDiscoveryAddresses = {fixture.hostAddress(0), fixture.hostAddress(1),
                                               fixture.hostAddress(0)};
    MainForm form(options);
    form.start();
    QTRY_COMPARE(fixture.module(1).counters().discovery, 2);
    QCOMPARE(fixture.module(0).counters().discovery, 2); // the repeated address counts once
    QTRY_VERIFY(!form.operations().isBusy());
    QTest::qWait(50);
    QStringList entries = listEntries(form.moduleList());
    entries.sort();
    QCOMPARE(entries, (QStringList{entryOf(fixture, 0), entryOf(fixture, 1)}));
}

void TestWindowModules::addModuleByAddress_data()
{
    QTest::addColumn<QString>("typed"); // MODULE stands for module 1's address
    QTest::addColumn<QString>("outcome");
    QTest::newRow("a module that answers") << "MODULE"
                                           << "listed";
    QTest::newRow("nobody there") << "127.0.0.9"
                                  << "not answering";
    QTest::newRow("not an address") << "300.1.2.3"
                                    << "refused";
    QTest::newRow("the limited broadcast") << "255.255.255.255"
                                           << "refused";
    // Only four decimal numbers, as typed: each form below is module 1's address (127.0.0.3)
    // to an older parser, and is refused, so nothing reaches it.
    QTest::newRow("leading zero") << "127.0.0.03"
                                  << "refused";
    QTest::newRow("three parts") << "127.0.3"
                                 << "refused";
    QTest::newRow("two parts") << "127.3"
                               << "refused";
    QTest::newRow("one number") << "2130706435"
                                << "refused";
    QTest::newRow("hex part") << "0x7f.0.0.3"
                              << "refused";
}

// Module menu "Add Module by Address...": a request to one address, for a module that
// broadcasts do not reach; it is listed (and read) like any other, or the status bar says
// that nothing answered.
void TestWindowModules::addModuleByAddress()
{
    QFETCH(QString, typed);
    QFETCH(QString, outcome);
    SimFixture fixture(modules(2));
    QVERIFY(fixture.ok());
    auto form = startWindow(fixture, {}, false);
    typed.replace(QStringLiteral("MODULE"), fixture.address(1));
    form->findChild<QAction*>(QStringLiteral("ModAdd"))->trigger();
    auto* dialog = form->findChild<QDialog*>(QStringLiteral("AddModuleDialog"));
    QVERIFY(dialog && dialog->isVisible());
    dialog->findChild<QLineEdit*>(QStringLiteral("ModuleAddress"))->setText(typed);
    dialog->accept();
    if (outcome == u"refused") {
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->findChild<QLabel*>(QStringLiteral("AddressProblem"))->text().isEmpty());
        dialog->reject();
        QTest::qWait(50);
        QCOMPARE(fixture.module(0).counters().received() + fixture.module(1).counters().received(),
                 0);
        return;
    }
    QTRY_VERIFY(!form->findChild<QDialog*>(QStringLiteral("AddModuleDialog")));
    if (outcome == u"listed") {
        QTRY_COMPARE(listEntries(form->moduleList()), QStringList{entryOf(fixture, 1)});
        QTRY_VERIFY(imageHoldsModule(*form, 1));
        QCOMPARE(fixture.module(0).counters().received(), 0); // asked by its address alone
        // Asked again, it is not listed twice.
        form->operations().addModule(fixture.hostAddress(1));
        QTRY_VERIFY(form->statusBar()->currentMessage().contains(QStringLiteral("already")));
        QCOMPARE(form->moduleList()->count(), 1);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(form->statusBar()->currentMessage().contains(
                                     QStringLiteral("No module answered at 127.0.0.9")),
                                 3000);
        QCOMPARE(form->moduleList()->count(), 0);
    }
}

void TestWindowModules::startupFindsListsAndReadsTheLastModule()
{
    SimFixture fixture(modules(3));
    QVERIFY(fixture.ok());
    auto form = startWindow(fixture);
    QComboBox* list = form->moduleList();
    QTRY_COMPARE(list->count(), 3);
    QStringList entries = listEntries(list);
    QStringList expected = {entryOf(fixture, 0), entryOf(fixture, 1), entryOf(fixture, 2)};
    entries.sort();
    QCOMPARE(entries, expected);
    // The newest entry is the chosen one, and its module is the one read last.
    QCOMPARE(list->currentIndex(), 2);
    const QString last = list->itemText(2);
    const int lastModule = int(expected.indexOf(last));
    QTRY_VERIFY(!form->operations().isBusy());
    QTRY_VERIFY(imageHoldsModule(*form, lastModule));
    QCOMPARE(panelText(*form, "DeviceNumber"), fixture.addressAndBlank(lastModule));
    QCOMPARE(form->operations().commandTarget(), fixture.hostAddress(lastModule));
    QTRY_COMPARE(fixture.module(lastModule).counters().portQuery, 1);
    QCOMPARE(fixture.module(lastModule).history().constLast().bytes, dg::portQueryString());
    QCOMPARE(openMessageBox(), nullptr);
    checkEditorsShowImage(*form);
}

void TestWindowModules::userChoiceReadsThatModuleThenQueriesPorts()
{
    SimFixture fixture(modules(2));
    QVERIFY(fixture.ok());
    auto form = startWindow(fixture);
    QComboBox* list = form->moduleList();
    QTRY_COMPARE(list->count(), 2);
    QTRY_VERIFY(!form->operations().isBusy());
    QTRY_COMPARE(fixture.module(0).counters().portQuery + fixture.module(1).counters().portQuery,
                 2);
    const int first = int(listEntries(list).indexOf(entryOf(fixture, 0)));
    const int readsBefore = fixture.module(0).counters().read;
    const int queriesBefore = fixture.module(0).counters().portQuery;
    // The user picks module 0's entry from the list.
    list->setCurrentIndex(first);
    emit list->activated(first);
    QTRY_VERIFY(!form->operations().isBusy());
    QTRY_VERIFY(imageHoldsModule(*form, 0));
    QCOMPARE(panelText(*form, "DeviceNumber"), fixture.addressAndBlank(0));
    QCOMPARE(fixture.module(0).counters().read, readsBefore + 65);
    QTRY_COMPARE(fixture.module(0).counters().portQuery, queriesBefore + 1);
}

void TestWindowModules::onlyPickingFromTheListChooses_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("chooses");
    QTest::newRow("typed, Return") << "return" << false;
    QTest::newRow("typed, Enter") << "enter" << false;
    QTest::newRow("typed, focus leaves") << "focus" << false;
    QTest::newRow("picked in the open list") << "pick" << true;
    // The same on a real X server, whose focus and key handling the offscreen one stands for.
    QTest::newRow("typed, Return, xvfb") << "return" << false;
    QTest::newRow("typed, focus leaves, xvfb") << "focus" << false;
    QTest::newRow("picked in the open list, xvfb") << "pick" << true;
}

// The list's text can be typed into, but only an entry picked from the list chooses a module:
// a typed address that the completer fills out to a whole entry chooses nothing, and once the
// typing ends the list shows the chosen module's entry again.
void TestWindowModules::onlyPickingFromTheListChooses()
{
    QUORVEL_RUN_ROW_ON_VIRTUAL_DISPLAY();
    QFETCH(QString, how);
    QFETCH(bool, chooses);
    SimFixture fixture(modules(2));
    QVERIFY(fixture.ok());
    auto form = startWindow(fixture);
    form->show();
    // Without a window manager (on the virtual display) the window asks for the focus itself.
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QComboBox* list = form->moduleList();
    QTRY_COMPARE(list->count(), 2);
    QTRY_VERIFY(!form->operations().isBusy());
    QTRY_COMPARE(fixture.module(0).counters().portQuery + fixture.module(1).counters().portQuery,
                 2);
    const QString chosen = panelText(*form, "DeviceNumber");
    const int other = chosen == fixture.addressAndBlank(0) ? 1 : 0;
    const int otherIndex = int(listEntries(list).indexOf(entryOf(fixture, other)));
    const int indexBefore = list->currentIndex();
    const int readsBefore = fixture.module(other).counters().read;

    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    if (how == u"pick") {
        list->showPopup();
        QTRY_VERIFY(list->view()->isVisible());
        list->view()->setCurrentIndex(list->model()->index(otherIndex, 0));
        QTest::keyClick(list->view(), Qt::Key_Return);
    } else {
        list->lineEdit()->selectAll();
        QTest::keyClicks(list, fixture.address(other));
        QCOMPARE(list->currentText(), entryOf(fixture, other)); // filled out by the completer
        if (how == u"return")
            QTest::keyClick(list, Qt::Key_Return);
        else if (how == u"enter")
            QTest::keyClick(list, Qt::Key_Enter);
        else
            form->findChild<QLineEdit*>(QStringLiteral("ProgramDirectionHexA"))->setFocus();
    }
    QTest::qWait(100);
    QTRY_VERIFY(!form->operations().isBusy());
    if (chooses) {
        QCOMPARE(panelText(*form, "DeviceNumber"), fixture.addressAndBlank(other));
        QCOMPARE(fixture.module(other).counters().read, readsBefore + 65);
        QCOMPARE(list->currentIndex(), otherIndex);
        QCOMPARE(list->currentText(), entryOf(fixture, other));
    } else {
        QCOMPARE(panelText(*form, "DeviceNumber"), chosen);
        QCOMPARE(fixture.module(other).counters().read, readsBefore);
        QCOMPARE(list->currentIndex(), indexBefore);
        QCOMPARE(list->currentText(), list->itemText(indexBefore));
        QVERIFY(list->currentText().startsWith(chosen));
    }
    // What the list shows is where commands go.
    QCOMPARE(form->operations().commandTarget().toString() + u' ',
             list->currentText().left(list->currentText().indexOf(u' ') + 1));
}

void TestWindowModules::readButtonAndMenuReadAgain()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    auto form = startWindow(fixture);
    QTRY_VERIFY(imageHoldsModule(*form, 0));
    QTRY_VERIFY(!form->operations().isBusy());
    fixture.module(0).setWord(40, 0x1234);
    form->menus().modRead->trigger();
    QTRY_COMPARE(form->configImage().word(40), quint16(0x1234));
    QTRY_VERIFY(!form->operations().isBusy());
    fixture.module(0).setWord(41, 0x4321);
    QTest::mouseClick(form->toolbar().readEE, Qt::LeftButton);
    QTRY_COMPARE(form->configImage().word(41), quint16(0x4321));
    checkEditorsShowImage(*form);
    QTRY_VERIFY(!form->operations().isBusy());
    // Start-up read plus the two reads again; a read alone sends no port query.
    QCOMPARE(fixture.module(0).counters().read, 3 * 65);
    QCOMPARE(fixture.module(0).counters().portQuery, 1);
}

void TestWindowModules::readWithoutModuleSaysSo()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    auto form = startWindow(fixture, {}, false);
    form->menus().modRead->trigger();
    QMessageBox* box = openMessageBox();
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QStringLiteral("Read Settings"));
    QVERIFY(box->text().contains(QStringLiteral("No module is selected")));
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QTest::qWait(50);
    QCOMPARE(fixture.module(0).counters().received(), 0);
    QVERIFY(imageAllOnes(*form));
}

void TestWindowModules::failedReadLeavesImageAndTellsWhichWord()
{
    SimFixture fixture(modules(1));
    QVERIFY(fixture.ok());
    sim::ReadFault never;
    never.noAnswer = true;
    fixture.module(0).setReadFault(5, never);
    auto form = startWindow(fixture, readPace(20, 3));
    QTRY_VERIFY(openMessageBox());
    QMessageBox* box = openMessageBox();
    QCOMPARE(box->windowTitle(), QStringLiteral("Read Settings"));
    QVERIFY2(box->text().contains(QStringLiteral("Word 5 ")), qPrintable(box->text()));
    QVERIFY(box->text().contains(QStringLiteral("did not answer after 4 tries")));
    // The window says what the failure means for what it shows.
    QVERIFY2(box->text().endsWith(QStringLiteral("\n\nThe settings shown were not changed.")),
             qPrintable(box->text()));
    QVERIFY(imageAllOnes(*form));
    // The editors keep their start texts: nothing was refreshed.
    QCOMPARE(form->findChild<QLineEdit*>(QStringLiteral("AutoScanRate"))->text(),
             QStringLiteral("5"));
    // Word 5 was asked for four times; the port query still follows the choice of module.
    QCOMPARE(fixture.module(0).counters().read, 1 + 5 + 4);
    QTRY_COMPARE(fixture.module(0).counters().portQuery, 1);
}

void TestWindowModules::strayRepliesChangeNothing()
{
    sim::SimulatorOptions o = modules(2);
    o.firstAddress = QHostAddress(QStringLiteral("127.0.0.12"));
    SimFixture fixture(o);
    QVERIFY(fixture.ok());
    auto form = startWindow(fixture, {}, false);
    QComboBox* list = form->moduleList();
    // Choose module 127.0.0.12 by hand, then let 127.0.0.13 and 127.0.0.1 offer replies.
    form->searchModules();
    QTRY_COMPARE(list->count(), 2);
    QTRY_VERIFY(!form->operations().isBusy());
    const int index = int(listEntries(list).indexOf(entryOf(fixture, 0)));
    list->setCurrentIndex(index);
    emit list->activated(index);
    QTRY_VERIFY(!form->operations().isBusy());
    QTRY_VERIFY(imageHoldsModule(*form, 0));
    const QString dataBefore = panelText(*form, "EEData");
    QUdpSocket prefix;
    QVERIFY(prefix.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    prefix.writeDatagram(dg::readWordReply(3, 0xBAD), QHostAddress::LocalHost,
                         form->transport().localPort());
    fixture.sim().sendFrom(1, dg::readWordReply(3, 0xBAD), QHostAddress::LocalHost,
                           form->transport().localPort());
    fixture.sim().sendFrom(1, QByteArray(" "), QHostAddress::LocalHost,
                           form->transport().localPort());
    QTest::qWait(100);
    QCOMPARE(panelText(*form, "EEData"), dataBefore);
    QCOMPARE(panelText(*form, "Text1"), QStringLiteral("Text1"));
    QVERIFY(imageHoldsModule(*form, 0));
}

void TestWindowModules::discoveryRepliesCountOnlyWhileADiscoveryWaits_data()
{
    QTest::addColumn<int>("afterMs"); // from start-up to the reply
    QTest::addColumn<bool>("listed");
    QTest::newRow("within the start-up discovery's wait") << 300 << true;
    QTest::newRow("3 s after start-up") << 3000 << false;
}

// Module 1 keeps quiet while the start-up discovery is answered, then sends a discovery reply
// of its own: only while a discovery waits for replies does it list (and so choose and read)
// a module. Later, nobody asked; the reply is dropped and what the window shows stays.
void TestWindowModules::discoveryRepliesCountOnlyWhileADiscoveryWaits()
{
    QFETCH(int, afterMs);
    QFETCH(bool, listed);
    SimFixture fixture(modules(2));
    QVERIFY(fixture.ok());
    fixture.module(1).setSilent(true);
    QElapsedTimer clock;
    clock.start();
    auto form = startWindow(fixture);
    QTRY_COMPARE(form->moduleList()->count(), 1);
    QTRY_VERIFY(!form->operations().isBusy());
    QTRY_VERIFY(imageHoldsModule(*form, 0));
    fixture.module(1).setSilent(false);
    QTest::qWait(int(std::max<qint64>(0, afterMs - clock.elapsed())));
    dg::DiscoveryReply reply;
    reply.mac = fixture.module(1).mac();
    reply.versionMajor = 1;
    reply.versionMinor = 4;
    QVERIFY(fixture.sim().sendFrom(1, dg::discoveryReply(reply), QHostAddress::LocalHost,
                                   form->transport().localPort()));
    if (listed) {
        QTRY_COMPARE(form->moduleList()->count(), 2);
        QTRY_VERIFY(imageHoldsModule(*form, 1));
        QCOMPARE(panelText(*form, "DeviceNumber"), fixture.addressAndBlank(1));
        return;
    }
    QTest::qWait(300);
    QCOMPARE(listEntries(form->moduleList()), QStringList{entryOf(fixture, 0)});
    QCOMPARE(panelText(*form, "DeviceNumber"), fixture.addressAndBlank(0));
    QCOMPARE(form->operations().commandTarget(), fixture.hostAddress(0));
    QCOMPARE(fixture.module(1).counters().read, 0);
    QVERIFY(imageHoldsModule(*form, 0));
}

void TestWindowModules::failedDiscoveryIsQuietOnlyAtStartup()
{
    MainFormOptions options;
    // No datagram can go to port 0.
    options.endpoint = {QHostAddress(QStringLiteral("127.255.255.255")), 0};
    MainForm form(options);
    form.start();
    QTest::qWait(50);
    QCOMPARE(openMessageBox(), nullptr);
    form.menus().scanNow->trigger();
    QMessageBox* box = openMessageBox();
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QStringLiteral("Find Modules"));
    QCOMPARE(box->icon(), QMessageBox::Warning);
}

QTEST_MAIN(TestWindowModules)
#include "tst_window_modules.moc"
