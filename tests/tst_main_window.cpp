/*
 * Drives the main window, MainForm, through its widgets, menus, shortcuts and signals, and watches
 * what it sends over UDP. It also checks command-line handling, both by calling parseCommandLine
 * and by running the built executable without a display. Each window test builds a Fixture, which
 * points the form's module endpoint at a loopback Peer, so discovery datagrams land in that Peer's
 * received list. A spy on the transport's datagramSent signal counts every send. Tests that use
 * window shortcuts call startActive first, and most tests turn startup discovery off so that only
 * their own action is counted.
 */
#include "app/command_line.h"
#include "app/debug_panel.h"
#include "app/mac_page.h"
#include "app/main_window.h"
#include "link/datagrams.h"
#include "operations/discovery_addresses.h"
#include "support/message_boxes.h"
#include "support/virtual_display.h"
#include "widgets/twips.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QNetworkDatagram>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QUdpSocket>

#include <memory>

using namespace quorvel;
namespace dg = quorvel::datagrams;

namespace {

// A stand-in for the network on loopback: records every datagram that reaches its address.
struct Peer
{
    // Binds to the given address. Port 0 lets the system pick a port, which port() then reports. A
    // failed bind is only recorded in bound, so tests check that flag before relying on received.
    explicit Peer(const QString& address, quint16 port = 0)
    {
        bound = socket.bind(QHostAddress(address), port);
        // Each readyRead drains every pending datagram, because several can arrive before the
        // signal is handled. The socket is the context object, so the connection ends with it.
        QObject::connect(&socket, &QUdpSocket::readyRead, &socket, [this] {
            while (socket.hasPendingDatagrams())
                received.append(socket.receiveDatagram().data());
        });
    }
    quint16 port() const { return socket.localPort(); }

    QUdpSocket socket;
    QList<QByteArray> received;
    bool bound = false;
};

// The discovery address is a loopback peer so that the start-up broadcast can be seen; a
// module selected by a test is a second peer on another loopback address and the same port.
struct Fixture
{
    // discovery is declared before form, so it is built first and its port is known when the
    // endpoint is filled in.
    explicit Fixture(bool discover = true) : discovery(QStringLiteral("127.0.0.1"))
    {
        MainFormOptions options;
        options.endpoint = {QHostAddress(QStringLiteral("127.0.0.1")), discovery.port()};
        options.discoverAtStartup = discover;
        form = std::make_unique<MainForm>(options);
        // The spy is attached after construction, so only sends from start() onward are counted.
        sent = std::make_unique<QSignalSpy>(&form->transport(), &ModuleTransport::datagramSent);
    }

    // Shows the window and makes it the active one, as window shortcuts need.
    bool startActive()
    {
        form->start();
        form->activateWindow();
        // Returns false if the window does not become active within QTest's timeout, which is why
        // callers wrap the call in QVERIFY.
        return QTest::qWaitForWindowActive(form.get());
    }

    template <typename T> T* child(const char* name) const
    {
        // Searches the form's descendants at any depth by object name, and gives null when the
        // name or the type does not match.
        return form->findChild<T*>(QLatin1String(name));
    }

    Peer discovery;
    std::unique_ptr<MainForm> form;
    std::unique_ptr<QSignalSpy> sent;
};

// The entries of a menu as "name|caption|shortcut", separators as "name|-|".
QStringList menuEntries(const QMenu* menu)
{
    QStringList entries;
    const auto actions = menu->actions();
    for (const QAction* a : actions) {
        // PortableText keeps the shortcut text the same across platforms. An action without a
        // shortcut leaves the third field empty.
        entries << QStringLiteral("%1|%2|%3")
                       .arg(a->objectName(), a->isSeparator() ? QStringLiteral("-") : a->text(),
                            a->shortcut().toString(QKeySequence::PortableText));
    }
    return entries;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
public:
    // File dialogs opened here remember their folders apart from the user's settings.
    static void initMain() { QStandardPaths::setTestModeEnabled(true); }

private slots:
    void windowHasItsTitleAndFixedSize();
    void menus_data();
    void menus();
    void toolbarButtons_data();
    void toolbarButtons();
    void startPages();
    void macPageStartsWithItsInitialTexts_data();
    void macPageStartsWithItsInitialTexts();
    void startStateOfImageRegistersAndStatusLine();
    void statusLineControlsLieApart();
    void debugPanelLiesOutsideTheClientArea();
    void startupDiscoverySendsOneRequestAndEmptiesTheList();
    void startupDiscoveryCanBeLeftOut();
    void scanNowRestartsDiscovery();
    void informationBoxes_data();
    void informationBoxes();
    void aboutMenuEntryDoesNothing();
    void exitClosesTheWindow_data();
    void exitClosesTheWindow();
    void rebootReachesTheSelectedModule_data();
    void rebootReachesTheSelectedModule();
    void rebootWithoutModuleIsRefused();
    void commandLine_data();
    void commandLine();
    void commandLineAnswersWithoutADisplay_data();
    void commandLineAnswersWithoutADisplay();
    void textsAreShownWhole_data();
    void textsAreShownWhole();
};

void TestMainWindow::windowHasItsTitleAndFixedSize()
{
    Fixture f;
    QVERIFY(f.discovery.bound);
    f.form->start();
    MainForm& form = *f.form;
    QCOMPARE(form.windowTitle(),
             QStringLiteral("Quorvel Test and Programming Utility Version 1.4"));
    QCOMPARE(form.centralWidget()->size(), QSize(639, 377));
    // Equal minimum and maximum sizes fix the window's size, so the resize below must change
    // nothing.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QCOMPARE(form.size(), form.minimumSize());
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);

    const QSize before = form.size();
    // Growing by 200 by 150 is refused, and the central area stays 639 by 377.
    form.resize(before + QSize(200, 150));
    QCOMPARE(form.size(), before);
    QCOMPARE(form.centralWidget()->size(), QSize(639, 377));
}

void TestMainWindow::menus_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("entries");
    // Captions and shortcuts are compared exactly, including the trailing blank in "Reboot Module
    // ".
    QTest::newRow("File") << "MenuFile"
                          << "&File"
                          << QStringList{"FileOpen|&Open Config File|Ctrl+O",
                                         "FileSave|&Save Config File|Ctrl+S", "filebreak|-|",
                                         "FileExit|E&xit|Ctrl+X"};
    QTest::newRow("Module") << "MenuMod"
                            << "Module"
                            << QStringList{"ScanNow|Scan for Modules|Ctrl+F",
                                           "ModAdd|Add Module by Address...|",
                                           "ModWriteAll|Write Settings to All Listed Modules...|",
                                           "ModCommission|Commission New Modules...|",
                                           "ModBreak|-|",
                                           "ModWrite|Write Settings to Module|Ctrl+W",
                                           "ModRead|Read Settings from Module|Ctrl+R",
                                           "ModCompare|Compare with Module...|",
                                           "ModBreak2|-|",
                                           "ModReboot|Reboot Module |Ctrl+A"};
    QTest::newRow("Help") << "HelpMenu"
                          << "H&elp" << QStringList{"AboutQuorvel|&About Quorvel|F1"};
}

void TestMainWindow::menus()
{
    QFETCH(QString, menu);
    QFETCH(QString, title);
    QFETCH(QStringList, entries);
    Fixture f(false);
    const auto* m = f.form->menuBar()->findChild<QMenu*>(menu);
    QVERIFY(m);
    QCOMPARE(m->title(), title);
    QCOMPARE(menuEntries(m), entries);

    QStringList order;
    const auto barActions = f.form->menuBar()->actions();
    // Every row also checks the order of the three menus on the bar, whichever menu the row is
    // about.
    for (const QAction* a : barActions)
        order << a->menu()->objectName();
    QCOMPARE(order, (QStringList{"MenuFile", "MenuMod", "HelpMenu"}));
    for (const QAction* a : m->actions())
        QCOMPARE(a->shortcutContext(), Qt::WindowShortcut);
}

void TestMainWindow::toolbarButtons_data()
{
    QTest::addColumn<QString>("name");
    // x is a position in twips, which the test converts with twips(). y is fixed at 16 pixels and
    // every button is 25 by 25.
    QTest::addColumn<int>("x");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("OpenFile") << "OpenFile" << 240 << "Open Configuration File" << false;
    QTest::newRow("SaveFile") << "SaveFile" << 600 << "Save Configuration File" << false;
    QTest::newRow("SearchQuorvel") << "SearchQuorvel" << 1560 << "Find Modules On Network" << false;
    QTest::newRow("ReadEE") << "ReadEE_0" << 5160 << "Read Module EEPROM" << false;
    QTest::newRow("WriteEE") << "WriteEE_0" << 5520 << "Program Module EEPROM" << false;
    QTest::newRow("RebootQuorvel")
        << "RebootQuorvel" << 5880 << "Reset Module and Activate Settings" << false;
    // Command9 exists but starts hidden. informationBoxes still clicks it directly.
    QTest::newRow("Command9") << "Command9" << 6480 << "Print Module Configuration Settings"
                              << true;
    QTest::newRow("Command4") << "Command4" << 7080 << "About Quorvel" << false;
    QTest::newRow("Command5") << "Command5" << 7440 << "Exit the Program" << false;
}

void TestMainWindow::toolbarButtons()
{
    QFETCH(QString, name);
    QFETCH(int, x);
    QFETCH(QString, toolTip);
    QFETCH(bool, hidden);
    Fixture f(false);
    f.form->start();
    auto* frame = f.child<QGroupBox>("Frame2");
    QVERIFY(frame);
    QCOMPARE(frame->title(), QString());
    auto* button = frame->findChild<QPushButton*>(name);
    QVERIFY(button);
    QCOMPARE(button->toolTip(), toolTip);
    QCOMPARE(button->text(), QString());
    QVERIFY(!button->icon().isNull());
    QCOMPARE(button->geometry(), QRect(twips(x), 16, 25, 25));
    QCOMPARE(button->isHidden(), hidden);
}

void TestMainWindow::startPages()
{
    Fixture f(false);
    f.form->start();
    QTabWidget* outer = f.form->pageTabs();
    QCOMPARE(outer->objectName(), QStringLiteral("SSTab1"));
    QCOMPARE(outer->geometry(), QRect(0, 80, 641, 297));
    QStringList captions;
    for (int i = 0; i < outer->count(); ++i) {
        captions << outer->tabText(i);
        // Page i must carry the object name SSTab1_Page followed by i, for example SSTab1_Page3
        // for the fourth caption.
        QCOMPARE(outer->widget(i)->objectName(), QStringLiteral("SSTab1_Page%1").arg(i));
    }
    QCOMPARE(captions, (QStringList{"Autoscan Setup", "Programmable Port Options",
                                    "Programmable Fixed IP", "Programmable MAC"}));
    // The window opens on the MAC page, not on page 0.
    QCOMPARE(outer->currentWidget(), static_cast<QWidget*>(f.form->macPage()));
    QCOMPARE(f.form->autoScanPage(), outer->widget(0));
    QCOMPARE(f.form->fixedIpPage(), outer->widget(2));

    QTabWidget* inner = f.form->portTabs();
    QCOMPARE(inner->objectName(), QStringLiteral("SSTab2"));
    // The port tabs sit inside page 1, Programmable Port Options, and open on their first tab.
    QCOMPARE(inner->parentWidget(), outer->widget(1));
    captions.clear();
    for (int i = 0; i < inner->count(); ++i) {
        captions << inner->tabText(i);
        QCOMPARE(inner->widget(i)->objectName(), QStringLiteral("SSTab2_Page%1").arg(i));
    }
    QCOMPARE(captions, (QStringList{"Port Direction", "Port Value", "Port Pull-Up",
                                    "Port Threshold", "Port Schmitt"}));
    QCOMPARE(inner->currentIndex(), 0);
}

void TestMainWindow::macPageStartsWithItsInitialTexts_data()
{
    QTest::addColumn<int>("octet");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("readOnly");
    // MAC0 to MAC3 start disabled, MAC0 is also read-only, and only MAC4 and MAC5 can be edited.
    // Together the rows read 02:C4:7E:02:02:00.
    QTest::newRow("MAC0") << 0 << "02" << false << true;
    QTest::newRow("MAC1") << 1 << "C4" << false << false;
    QTest::newRow("MAC2") << 2 << "7E" << false << false;
    QTest::newRow("MAC3") << 3 << "02" << false << false;
    QTest::newRow("MAC4") << 4 << "02" << true << false;
    QTest::newRow("MAC5") << 5 << "00" << true << false;
}

void TestMainWindow::macPageStartsWithItsInitialTexts()
{
    QFETCH(int, octet);
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    QFETCH(bool, readOnly);
    Fixture f(false);
    MacPage* page = f.form->macPage();
    auto* box = page->findChild<QLineEdit*>(QStringLiteral("MAC%1").arg(octet));
    QVERIFY(box);
    // The box found by name must be the same object that octetBox returns for that index.
    QCOMPARE(box, page->octetBox(octet));
    QCOMPARE(box->text(), text);
    QCOMPARE(box->isEnabled(), enabled);
    QCOMPARE(box->isReadOnly(), readOnly);

    QCOMPARE(page->programButton()->objectName(), QStringLiteral("Command6"));
    QCOMPARE(page->programButton()->text(), QStringLiteral("Program MAC"));
    QCOMPARE(page->progressLabel()->objectName(), QStringLiteral("Label9"));
    QCOMPARE(page->progressLabel()->text(), QStringLiteral("0 %"));
    QStringList labels;
    for (const QLabel* l : page->findChildren<QLabel*>())
        labels << l->text();
    QVERIFY(labels.contains(QStringLiteral("NOTE:")));
    QVERIFY(labels.contains(QStringLiteral("Programming MAC Address Status")));
    // The note's text is compared in full, including its trailing blank.
    QVERIFY(labels.contains(QStringLiteral(
        "When programming the MAC address, the only time that the MAC address can be programmed "
        "successfully, is when the MAC address of the unit is set to the default setting of "
        "02:C4:7E:00:00:01. All other times an EEPROM error will appear, when trying to "
        "program the MAC address. ")));
    // findChild with no name returns a group box under the page, and it must carry the MAC address
    // frame's title.
    QCOMPARE(page->findChild<QGroupBox*>()->title(), QStringLiteral("Programmable MAC Address"));
}

void TestMainWindow::startStateOfImageRegistersAndStatusLine()
{
    Fixture f(false);
    f.form->start();
    // Every byte of the configuration image reads 255 once the form has started.
    for (int i = 0; i < ConfigImage::ByteCount; ++i)
        QCOMPARE(f.form->configImage().byte(i), quint8(255));

    const QList<std::pair<const char*, QString>> registers = {
        {"EEAdd", "Text1"}, {"EEData", "Text1"}, {"DeviceNumber", "Text2"}};
    for (const auto& [name, text] : registers)
        QCOMPARE(f.child<QLineEdit>(name)->text(), text);
    QCOMPARE(f.child<QPlainTextEdit>("Text1")->toPlainText(), QStringLiteral("Text1"));

    QCOMPARE(f.child<QLabel>("Label28")->text(), QStringLiteral("EEPROM Write Status"));
    QCOMPARE(f.child<QLabel>("Label29")->text(), QString());
    auto* bar = f.child<QProgressBar>("ProgressBar1");
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->value(), 0);
    // With discovery off, the module list keeps its placeholder entry.
    QCOMPARE(f.form->moduleList()->currentText(), QStringLiteral("No Modules Found"));
}

// A label that covers part of the bar repaints that part with itself, and the bar then takes
// it as painted: the write's progress stopped showing. No two of the line's controls overlap.
void TestMainWindow::statusLineControlsLieApart()
{
    Fixture f(false);
    const QList<QWidget*> line{f.child<QLabel>("Label28"), f.child<QLabel>("Label29"),
                               f.child<QProgressBar>("ProgressBar1")};
    // Each pair is checked once, with a before b, and the failure message names both controls.
    for (int a = 0; a < line.size(); ++a)
        for (int b = a + 1; b < line.size(); ++b)
            QVERIFY2(!line.at(a)->geometry().intersects(line.at(b)->geometry()),
                     qPrintable(line.at(a)->objectName() + u' ' + line.at(b)->objectName()));
    // Label29 ends where the bar begins.
    QCOMPARE(line.at(1)->geometry().right() + 1, line.at(2)->x());
}

void TestMainWindow::debugPanelLiesOutsideTheClientArea()
{
    Fixture f(false);
    f.form->start();
    auto* panel = f.child<QGroupBox>("Frame6");
    QVERIFY(panel);
    QCOMPARE(panel, static_cast<QGroupBox*>(f.form->debugPanel()));
    QCOMPARE(panel->title(), QStringLiteral("Debug Data"));
    // The panel is a child of the central widget but lies wholly outside that widget's rectangle.
    QCOMPARE(panel->parentWidget(), f.form->centralWidget());
    QVERIFY(!f.form->centralWidget()->rect().intersects(panel->geometry()));
}

void TestMainWindow::startupDiscoverySendsOneRequestAndEmptiesTheList()
{
    Fixture f;
    // Startup discovery stays on here, so the peer must be bound to receive the request.
    QVERIFY(f.discovery.bound);
    f.form->start();
    QVERIFY(f.form->isVisible());
    // Sends leave at once, so the count is final here; the peer then sees that one request.
    QCOMPARE(f.sent->size(), 1);
    QTRY_COMPARE(f.discovery.received.size(), 1);
    // The request sent is the four bytes QRVL.
    QCOMPARE(f.discovery.received.first(), QByteArray("QRVL"));
    // Starting discovery clears the list, placeholder included, so the current text is empty
    // rather than "No Modules Found".
    QCOMPARE(f.form->moduleList()->count(), 0);
    QCOMPARE(f.form->moduleList()->currentText(), QString());
    QVERIFY(f.form->transport().isOpen());
}

void TestMainWindow::startupDiscoveryCanBeLeftOut()
{
    Fixture f(false);
    f.form->start();
    // The transport opens in start() even when no discovery is sent.
    QVERIFY(f.form->transport().isOpen());
    QCOMPARE(f.sent->size(), 0);
    QCOMPARE(f.form->moduleList()->currentText(), QStringLiteral("No Modules Found"));
}

void TestMainWindow::scanNowRestartsDiscovery()
{
    Fixture f(false);
    f.form->start();
    QComboBox* list = f.form->moduleList();
    // A hand-added entry shows that Scan for Modules clears whatever the list holds.
    list->addItem(QStringLiteral("127.0.0.9  MAC 2:C4:7E:0:0:1 V1.4"));
    list->setCurrentIndex(0);
    f.child<QAction>("ScanNow")->trigger();
    QCOMPARE(list->count(), 0);
    QCOMPARE(list->currentText(), QString());
    // Waits while events are processed until the peer has read the request, or fails after
    // QTRY_COMPARE's default timeout.
    QTRY_COMPARE(f.discovery.received.size(), 1);
    QCOMPARE(f.discovery.received.first(), QByteArray("QRVL"));

    f.child<QPushButton>("SearchQuorvel")->click();
    // The toolbar search button sends a second request. received keeps growing, so the expected
    // count is 2.
    QTRY_COMPARE(f.discovery.received.size(), 2);
}

void TestMainWindow::informationBoxes_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("hidden print button") << "Command9"
                                         << "Under Construction"
                                         << "Sorry, This function is still in development";
    // An empty text marks the about box. Its text is checked for the title and the version instead
    // of being compared in full.
    QTest::newRow("about button") << "Command4"
                                  << "About Quorvel" << QString();
}

void TestMainWindow::informationBoxes()
{
    QFETCH(QString, button);
    QFETCH(QString, title);
    QFETCH(QString, text);
    Fixture f(false);
    f.form->start();
    // No box is open before the click, so the box found afterwards comes from the click.
    QVERIFY(!openMessageBox());
    f.form->findChild<QPushButton*>(button)->click();
    QMessageBox* box = openMessageBox();
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), title);
    if (text.isEmpty()) {
        QVERIFY(box->text().contains(MainForm::titleText()));
        QVERIFY(box->text().contains(QStringLiteral(QUORVEL_VERSION)));
    } else {
        QCOMPARE(box->text(), text);
    }
    QCOMPARE(box->icon(), QMessageBox::Information);
    QVERIFY(box->isModal());
    // Neither box makes the form send anything.
    QCOMPARE(f.sent->size(), 0);
    closeMessageBox(box);
    QVERIFY(!openMessageBox());
}

void TestMainWindow::aboutMenuEntryDoesNothing()
{
    Fixture f(false);
    QVERIFY(f.startActive());
    // F1, the About Quorvel shortcut, is pressed in a MAC box, and then the action is triggered
    // directly. Neither opens a box.
    QTest::keyClick(f.form->macPage()->octetBox(4), Qt::Key_F1);
    f.child<QAction>("AboutQuorvel")->trigger();
    QVERIFY(!openMessageBox());
    QVERIFY(f.form->isVisible());
    QCOMPARE(f.sent->size(), 0);
}

void TestMainWindow::exitClosesTheWindow_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("focus");
    QTest::newRow("Command5") << "Command5" << QString();
    QTest::newRow("FileExit") << "FileExit" << QString();
    QTest::newRow("close box") << "close" << QString();
    // The Ctrl+X rows give focus to widgets that have their own use for the key. In a text box the
    // key would otherwise cut.
    QTest::newRow("Ctrl+X in a MAC box") << "Ctrl+X"
                                         << "MAC4";
    QTest::newRow("Ctrl+X in the module list") << "Ctrl+X"
                                               << "Combo1";
    QTest::newRow("Ctrl+X in the log") << "Ctrl+X"
                                       << "Text1";
}

void TestMainWindow::exitClosesTheWindow()
{
    QFETCH(QString, how);
    QFETCH(QString, focus);
    Fixture f(false);
    QVERIFY(f.startActive());
    QLineEdit* mac4 = f.form->macPage()->octetBox(4);
    // Selecting all of MAC4 means that a Ctrl+X taken as a cut would empty it, and the check on
    // its text at the end would catch that.
    mac4->selectAll();

    if (how == QLatin1String("Command5")) {
        f.child<QPushButton>("Command5")->click();
    } else if (how == QLatin1String("FileExit")) {
        f.child<QAction>("FileExit")->trigger();
    } else if (how == QLatin1String("close")) {
        f.form->close();
    } else {
        auto* target = f.form->findChild<QWidget*>(focus);
        QVERIFY(target);
        // Focus is set on the named widget so that the key press starts from there.
        target->setFocus();
        QTest::keyClick(target, Qt::Key_X, Qt::ControlModifier);
    }
    QVERIFY(!f.form->isVisible());
    // With no window left the application's event loop ends and main returns.
    const auto windows = QApplication::topLevelWidgets();
    // Every top-level widget, dialogs included, must be hidden after the exit.
    for (const QWidget* w : windows)
        QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
    // The text box did not take the key as a cut.
    QCOMPARE(mac4->text(), QStringLiteral("02"));
    // Exiting sends nothing.
    QCOMPARE(f.sent->size(), 0);
}

void TestMainWindow::rebootReachesTheSelectedModule_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("focus");
    QTest::newRow("toolbar button") << "RebootQuorvel" << QString();
    QTest::newRow("ModReboot") << "ModReboot" << QString();
    QTest::newRow("Ctrl+A in a MAC box") << "Ctrl+A"
                                         << "MAC5";
    QTest::newRow("Ctrl+A in the module list") << "Ctrl+A"
                                               << "Combo1";
    QTest::newRow("Ctrl+A in a register box") << "Ctrl+A"
                                              << "EEAdd";
}

void TestMainWindow::rebootReachesTheSelectedModule()
{
    QFETCH(QString, how);
    QFETCH(QString, focus);
    Fixture f(false);
    // The module peer uses the discovery port but binds to a second loopback address. If the
    // system refuses that address, the bind error is printed.
    Peer module(QStringLiteral("127.0.0.2"), f.discovery.port());
    QVERIFY2(module.bound, qPrintable(module.socket.errorString()));
    QVERIFY(f.startActive());
    // The module is chosen directly through the operations object, without discovery.
    f.form->operations().chooseModule(QHostAddress(QStringLiteral("127.0.0.2")));

    if (how == QLatin1String("RebootQuorvel")) {
        f.child<QPushButton>("RebootQuorvel")->click();
    } else if (how == QLatin1String("ModReboot")) {
        f.child<QAction>("ModReboot")->trigger();
    } else {
        auto* target = f.form->findChild<QWidget*>(focus);
        QVERIFY(target);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
        // Ctrl+A must reach the reboot shortcut instead of selecting all the text, so a line edit
        // has no selection afterwards.
        if (auto* edit = qobject_cast<QLineEdit*>(target))
            QVERIFY(!edit->hasSelectedText());
    }
    // With a module chosen, no warning box appears.
    QVERIFY(!openMessageBox());
    QCOMPARE(f.sent->size(), 1);
    QTRY_COMPARE(module.received.size(), 1);
    // The module's address receives the reboot datagram byte for byte. Startup discovery is off,
    // so the empty discovery list shows the datagram went only to the module.
    QCOMPARE(module.received.first(), QByteArray::fromHex("274000AA55"));
    QVERIFY(f.discovery.received.isEmpty());
}

void TestMainWindow::rebootWithoutModuleIsRefused()
{
    Fixture f(false);
    QVERIFY(f.startActive());
    QLineEdit* mac5 = f.form->macPage()->octetBox(5);
    mac5->setFocus();
    // No module has been chosen, so the same shortcut must refuse instead of sending.
    QTest::keyClick(mac5, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(f.sent->size(), 0);
    QVERIFY(!mac5->hasSelectedText());

    QMessageBox* box = openMessageBox();
    QVERIFY(box);
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QCOMPARE(box->windowTitle(), QStringLiteral("Module Command"));
    QCOMPARE(box->text(), ModuleOperations::notChosenMessage());
    // This check keeps the comparison above from passing on two empty strings.
    QVERIFY(!box->text().isEmpty());
    closeMessageBox(box);
    // Closing the warning does not send anything either.
    QCOMPARE(f.sent->size(), 0);
}

void TestMainWindow::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("broadcast"); // where discovery goes
    QTest::addColumn<int>("port");
    const int run = static_cast<int>(CommandLine::Action::Run);
    const int fail = static_cast<int>(CommandLine::Action::Fail);
    // With no options, discovery goes to every network card and modules are reached on port 2424.
    QTest::newRow("defaults") << QStringList{} << run << "every card" << 2424;
    QTest::newRow("both") << QStringList{"--broadcast", "127.255.255.255", "--port", "5999"} << run
                          << "127.255.255.255" << 5999;
    QTest::newRow("equals form") << QStringList{"--port=1"} << run << "every card" << 1;
    QTest::newRow("several addresses") << QStringList{"--broadcast",   "10.0.0.255",  "--broadcast",
                                                      "192.168.1.255", "--broadcast", "10.0.0.255"}
                                       << run << "10.0.0.255,192.168.1.255" << 2424;
    // Only IPv4 addresses are accepted, so a host name or an IPv6 address fails.
    QTest::newRow("not an address") << QStringList{"--broadcast", "my.host"} << fail << "" << 0;
    QTest::newRow("IPv6 address") << QStringList{"--broadcast", "::1"} << fail << "" << 0;
    // Ports must be whole numbers from 1 to 65535, so 0, 65536 and 24x all fail.
    QTest::newRow("port 0") << QStringList{"--port", "0"} << fail << "" << 0;
    QTest::newRow("port too big") << QStringList{"--port", "65536"} << fail << "" << 0;
    QTest::newRow("port not a number") << QStringList{"--port", "24x"} << fail << "" << 0;
    QTest::newRow("missing value") << QStringList{"--port"} << fail << "" << 0;
    QTest::newRow("unknown option") << QStringList{"--verbose"} << fail << "" << 0;
    QTest::newRow("stray argument") << QStringList{"extra"} << fail << "" << 0;
    QTest::newRow("help") << QStringList{"--help"}
                          << static_cast<int>(CommandLine::Action::ShowHelp) << "" << 0;
    // The toolkit's own options are left for the application object.
    QTest::newRow("toolkit options")
        << QStringList{"-platform", "offscreen", "--port", "7", "-style=fusion", "-reverse"} << run
        << "every card" << 7;
    // The toolkit's options use a single dash. --style with two dashes is taken as one of the
    // program's own options and is rejected as unknown.
    QTest::newRow("double-dash is ours") << QStringList{"--style", "fusion"} << fail << "" << 0;
}

void TestMainWindow::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QString, broadcast);
    QFETCH(int, port);
    const CommandLine c =
        parseCommandLine(QStringList{QStringLiteral("quorvel-utility")} + arguments);
    QCOMPARE(static_cast<int>(c.action), action);
    if (c.action == CommandLine::Action::Run) {
        QStringList targets;
        // When discovery goes to every card, the compared text is the marker "every card".
        // Otherwise it is the discovery targets joined with commas.
        if (c.options.endpoint.discoverOnEveryCard)
            targets << QStringLiteral("every card");
        else
            for (const QHostAddress& a : discoveryTargets(c.options.endpoint))
                targets << a.toString();
        QCOMPARE(targets.join(u','), broadcast);
        QCOMPARE(int(c.options.endpoint.modulePort), port);
        // Every successful parse leaves startup discovery on.
        QVERIFY(c.options.discoverAtStartup);
    } else {
        // Help and failures carry text to print.
        QVERIFY(!c.text.isEmpty());
    }
}

void TestMainWindow::commandLineAnswersWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: quorvel-utility"
                          << "";
    QTest::newRow("version") << QStringList{"--version"} << 0 << "quorvel-utility 1.4\n"
                             << "";
    // Usage errors exit with code 2, while help and version exit with 0.
    QTest::newRow("bad port") << QStringList{"--port", "0"} << 2 << ""
                              << "quorvel-utility: --port needs a number";
    QTest::newRow("unknown option") << QStringList{"--verbose"} << 2 << ""
                                    << "quorvel-utility: unknown option --verbose";
}

// Help, version and usage errors come before anything needs a display, so they work on a
// machine without one (the window itself would abort there).
void TestMainWindow::commandLineAnswersWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removing these variables leaves the process no display and no platform named by the test's
    // own environment.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUORVEL_UTILITY_EXE), arguments);
    // Waits up to 30 seconds, so a hang fails the row.
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    const QString stdoutText = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString stderrText = QString::fromLocal8Bit(process.readAllStandardError());
    // An empty expected text means the stream must be empty. Otherwise the stream only has to
    // start with that text.
    if (out.isEmpty())
        QVERIFY2(stdoutText.isEmpty(), qPrintable(stdoutText));
    else
        QVERIFY2(stdoutText.startsWith(out), qPrintable(stdoutText));
    if (err.isEmpty()) {
        QVERIFY2(stderrText.isEmpty(), qPrintable(stderrText));
    } else {
        QVERIFY2(stderrText.startsWith(err), qPrintable(stderrText));
        // An error is a single line, with exactly one newline on standard error.
        QCOMPARE(stderrText.count(QLatin1Char('\n')), 1);
    }
}

void TestMainWindow::textsAreShownWhole_data()
{
    QTest::addColumn<QString>("text");
    // Each of the three texts gets two rows, one with a plain name and one whose name ends in "
    // xvfb".
    for (const char* platform : {"", " xvfb"}) {
        for (const char* text : {"add module error", "not answering", "module list"})
            QTest::newRow(qPrintable(QString::fromLatin1(text) + QLatin1String(platform)))
                << QString::fromLatin1(text);
    }
}

// Texts that were cut off: each is shown in full in the widget that holds it, with the
// longest content it can have. Fonts and their sizes differ between the offscreen platform and
// an X server, so it is seen on both.
void TestMainWindow::textsAreShownWhole()
{
    QUORVEL_RUN_ROW_ON_VIRTUAL_DISPLAY();
    QFETCH(QString, text);
    // Pictures for a look by eye, taken only when a folder is named.
    const QString shots = qEnvironmentVariable("QUORVEL_PAGE_SHOTS");
    // Saves a picture named after the case and the platform, for example
    // not-answering-offscreen.png, but only when QUORVEL_PAGE_SHOTS names a folder.
    const auto keep = [&](QWidget* widget, const QString& name) {
        if (!shots.isEmpty())
            widget->grab().save(QDir(shots).filePath(name + u'-' + QGuiApplication::platformName() +
                                                     QStringLiteral(".png")));
    };
    Fixture f(false);
    f.form->start();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    if (text == u"add module error") {
        f.child<QAction>("ModAdd")->trigger();
        auto* dialog = f.form->findChild<QDialog*>(QStringLiteral("AddModuleDialog"));
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // The last part, 1000, is over 255, so accepting this address brings up the problem label.
        dialog->findChild<QLineEdit*>()->setText(QStringLiteral("192.168.100.1000"));
        dialog->accept();
        auto* problem = dialog->findChild<QLabel*>(QStringLiteral("AddressProblem"));
        // The problem message includes the sample address 192.168.1.20.
        QVERIFY(problem->text().contains(QStringLiteral("192.168.1.20")));
        QTRY_VERIFY(problem->isVisible());
        // Every wrapped line of the message has room, inside the dialog.
        QVERIFY2(problem->heightForWidth(problem->width()) <= problem->height(),
                 qPrintable(QStringLiteral("%1 needed, %2 given")
                                .arg(problem->heightForWidth(problem->width()))
                                .arg(problem->height())));
        // The label's rectangle, mapped into dialog coordinates, must lie inside the dialog.
        QVERIFY(dialog->rect().contains(QRect(problem->mapTo(dialog, QPoint()), problem->size())));
        keep(dialog, QStringLiteral("add-module-error"));
        dialog->reject();
    } else if (text == u"not answering") {
        // The widest address a module can have.
        emit f.form->operations().moduleNotAnswering(
            QHostAddress(QStringLiteral("188.188.188.188")));
        QStatusBar* bar = f.form->statusBar();
        const QString shown = bar->currentMessage();
        QVERIFY(
            shown.startsWith(QStringLiteral("No module answered at 188.188.188.188 within 1 s")));
        // QStatusBar leaves a few pixels at either end of its message.
        const int room = bar->width() - 24;
        QVERIFY2(bar->fontMetrics().horizontalAdvance(shown) <= room,
                 qPrintable(QStringLiteral("%1 pixels for %2 of room")
                                .arg(bar->fontMetrics().horizontalAdvance(shown))
                                .arg(room)));
        keep(f.form.get(), QStringLiteral("not-answering"));
    } else {
        ModuleIdentity widest;
        widest.address = QHostAddress(QStringLiteral("127.255.255.254"));
        // This entry fills every byte field with 255, the largest value a byte can hold.
        widest.announced = dg::DiscoveryReply{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 255, 255};
        // Twenty modules: more than the open list shows at once, so it scrolls.
        for (int i = 0; i < 19; ++i) {
            ModuleIdentity module;
            module.address = QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + i));
            module.announced = dg::DiscoveryReply{{2, 0xC4, 0x7E, 0, 0, quint8(i)}, 1, 4};
            emit f.form->operations().moduleFound(module);
        }
        emit f.form->operations().moduleFound(widest);
        QComboBox* list = f.form->moduleList();
        // The 19 entries plus the widest one make 20.
        QCOMPARE(list->count(), 20);
        list->showPopup();
        QAbstractItemView* view = list->view();
        QTRY_VERIFY(view->isVisible());
        for (int i = 0; i < list->count(); ++i) {
            const int needed = view->fontMetrics().horizontalAdvance(list->itemText(i));
            const QRect item = view->visualRect(list->model()->index(i, 0));
            // Each text plus a 4-pixel margin must fit both in its item and in the viewport. The
            // viewport excludes the scroll bar, so the bar cannot cover the end of a text.
            QVERIFY2(needed <= std::min(item.width(), view->viewport()->width()) - 4,
                     qPrintable(QStringLiteral("%1: %2 pixels in an item %3 wide, a view %4 wide")
                                    .arg(list->itemText(i))
                                    .arg(needed)
                                    .arg(item.width())
                                    .arg(view->viewport()->width())));
        }
        // The open list must be wider than the closed combo box.
        QVERIFY(view->window()->width() > list->width());
        keep(view->window(), QStringLiteral("module-list"));
        // Closes the popup before the form is destroyed.
        list->hidePopup();
    }
}

// QTEST_MAIN creates the QApplication that the widgets need.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
