/*
 * Drives the fixed IP page through a harness window with real focus and key events, and checks
 * when the four address boxes write bytes 12 to 15 of the configuration image and when the enable
 * box writes byte 10. init fills the image with 0x77 so any stored byte shows. A box stores only
 * when focus leaves it for a reason other than a window change or a popup, holding out-of-range
 * values at 0 or 255 with an "Input Error" message. The Command3 button fills the boxes from the
 * current module address without storing anything itself.
 */
#include "support/editors_harness.h"
#include "support/key_input.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace quorvel;

class TestFixedIpEditors : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void leavingTheBox_data();
    void leavingTheBox();
    void typingStoresNothingUntilFocusLeaves();
    void everyFocusLossStoresWhatIsShown();
    void focusKeptByWindowChangesAndPopups_data();
    void focusKeptByWindowChangesAndPopups();
    void otherWindowActivatedKeepsFocus();
    void useCurrentAddress();
    void useCurrentAddressBeforeSelection();
    void useCurrentAddressAfterANewSearch();
    void enableSwitch();

private:
    // Box index 0 to 3 maps to image byte 12 + index.
    QLineEdit* ipBox(int index) const { return m_h->editors().fixedIp().addressBox(index); }
    std::unique_ptr<EditorsHarness> m_h;
};

void TestFixedIpEditors::init()
{
    m_h = std::make_unique<EditorsHarness>();
    QVERIFY(m_h->showActive());
    showPageOf(ipBox(0));
    // 0x77 is the background value: a byte still 0x77 after a step has not been stored.
    m_h->image.fill(0x77);
}

void TestFixedIpEditors::cleanup()
{
    // Message boxes are closed before the harness is dropped so none stays open into the next
    // test.
    closeAllMessageBoxes();
    m_h.reset();
}

void TestFixedIpEditors::leavingTheBox_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("message");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("byte");
    // Out-of-range rows expect one message and the box rewritten to the held value, 255 above and
    // 0 below; 255.3 is judged before rounding. In-range rows keep the text as typed and store the
    // rounded byte, 12.5 as 12 and 13.5 as 14.
    QTest::newRow("300") << 0 << "300" << true << "255" << 255;
    QTest::newRow("255.3 before rounding") << 1 << "255.3" << true << "255" << 255;
    QTest::newRow("-1") << 2 << "-1" << true << "0" << 0;
    QTest::newRow("12.5") << 3 << "12.5" << false << "12.5" << 12;
    QTest::newRow("13.5") << 0 << "13.5" << false << "13.5" << 14;
    QTest::newRow("empty") << 1 << "" << false << "" << 0;
    QTest::newRow("junk") << 2 << "abc" << false << "abc" << 0;
    // Blanks and pasted line breaks are skipped between digits, so " 1 9 " stores 19 and "1\n2"
    // stores 12, while junk, empty text and NaN store 0.
    QTest::newRow("blanks ignored") << 3 << " 1 9 " << false << " 1 9 " << 19;
    QTest::newRow("beyond a double") << 0 << "1e999" << true << "255" << 255;
    QTest::newRow("below a double") << 1 << "{Paste:-1e999}" << true << "0" << 0;
    QTest::newRow("NaN reads 0") << 2 << "NaN" << false << "NaN" << 0;
    QTest::newRow("pasted lines") << 3 << "{Paste:1\n2}" << false << "1\n2" << 12;
    QTest::newRow("largest") << 1 << "255" << false << "255" << 255;
}

void TestFixedIpEditors::leavingTheBox()
{
    QFETCH(int, index);
    QFETCH(QString, typed);
    QFETCH(bool, message);
    QFETCH(QString, text);
    QFETCH(int, byte);
    QLineEdit* box = ipBox(index);
    box->setFocus();
    QVERIFY(box->hasFocus());
    box->selectAll();
    // An empty row cannot be typed, so Backspace clears the selected text instead.
    typeKeys(box, typed.isEmpty() ? QStringLiteral("{Backspace}") : typed);
    // No message while typing: the range check runs only when focus leaves.
    QVERIFY(shownMessages().isEmpty());

    // Tab moves the focus on, as the user would.
    QTest::keyClick(box, Qt::Key_Tab);
    QVERIFY(!box->hasFocus());

    const QList<ShownMessage> shown = shownMessages();
    QCOMPARE(shown.size(), message ? 1 : 0);
    if (message) {
        QCOMPARE(shown[0].title, QStringLiteral("Input Error"));
        QCOMPARE(shown[0].text, QStringLiteral("Value must be between 0 and 255"));
        QCOMPARE(shown[0].icon, QMessageBox::Information);
    }
    QCOMPARE(box->text(), text);
    ConfigImage expected;
    expected.fill(0x77);
    expected.setByte(12 + index, static_cast<quint8>(byte));
    // Only the byte of the box that was left changes; all others stay 0x77.
    QCOMPARE(m_h->image, expected);
}

void TestFixedIpEditors::typingStoresNothingUntilFocusLeaves()
{
    QLineEdit* box = ipBox(0);
    box->setFocus();
    box->selectAll();
    typeKeys(box, QStringLiteral("300"));
    // The out-of-range text has raised nothing and stored nothing while the box keeps focus.
    QCOMPARE(int(m_h->image.byte(12)), 0x77);
    QVERIFY(shownMessages().isEmpty());
    box->setText(QStringLiteral("5")); // the program's text raises nothing either
    QCOMPARE(int(m_h->image.byte(12)), 0x77);

    m_h->editors().autoScan().filterBox()->setFocus(); // any other control of the window
    QCOMPARE(int(m_h->image.byte(12)), 5);
}

void TestFixedIpEditors::everyFocusLossStoresWhatIsShown()
{
    // Untouched boxes still store the number they show each time they are left.
    for (int i = 0; i < 4; ++i) {
        ipBox(i)->setFocus();
        QVERIFY(ipBox(i)->hasFocus());
    }
    m_h->check(QStringLiteral("ProgramEnableFixedIP"))->setFocus();
    // Each box stores 255 on being left although nothing was typed, and no message appears.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(int(m_h->image.byte(12 + i)), 255);
    QVERIFY(shownMessages().isEmpty());
}

void TestFixedIpEditors::focusKeptByWindowChangesAndPopups_data()
{
    QTest::addColumn<int>("reason");
    QTest::newRow("window deactivated") << int(Qt::ActiveWindowFocusReason);
    QTest::newRow("menu opened") << int(Qt::PopupFocusReason);
    QTest::newRow("menu bar") << int(Qt::MenuBarFocusReason);
}

void TestFixedIpEditors::focusKeptByWindowChangesAndPopups()
{
    QFETCH(int, reason);
    QLineEdit* box = ipBox(2);
    box->setFocus();
    typeKeys(box, QStringLiteral("{SelectAll}9"));
    // A focus-out with one of these reasons leaves the byte at 0x77; the same text is stored as 9
    // only once a Tab focus-out follows.
    QFocusEvent out(QEvent::FocusOut, Qt::FocusReason(reason));
    QCoreApplication::sendEvent(box, &out);
    QCOMPARE(int(m_h->image.byte(14)), 0x77);
    QFocusEvent tabbed(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(box, &tabbed);
    QCOMPARE(int(m_h->image.byte(14)), 9);
}

void TestFixedIpEditors::otherWindowActivatedKeepsFocus()
{
    QLineEdit* box = ipBox(1);
    box->setFocus();
    typeKeys(box, QStringLiteral("{SelectAll}42"));
    {
        QWidget other;
        other.show();
        // Activating another window takes focus from the box without storing; when the harness is
        // active again the box gets focus back, still unstored, and only the Tab stores 42.
        QApplication::setActiveWindow(&other);
        QVERIFY(!box->hasFocus());
        QCOMPARE(int(m_h->image.byte(13)), 0x77);
    }
    QApplication::setActiveWindow(m_h.get());
    QTRY_VERIFY(box->hasFocus());
    QCOMPARE(int(m_h->image.byte(13)), 0x77);
    QTest::keyClick(box, Qt::Key_Tab);
    QCOMPARE(int(m_h->image.byte(13)), 42);
}

void TestFixedIpEditors::useCurrentAddress()
{
    m_h->operations.chooseModule(QHostAddress(QStringLiteral("127.168.1.20")));
    // Command3 copies the parts of the chosen module address into the boxes; the fourth text comes
    // out as "20 " with a trailing blank.
    QTest::mouseClick(m_h->button(QStringLiteral("Command3")), Qt::LeftButton);
    QCOMPARE(ipBox(0)->text(), QStringLiteral("127"));
    QCOMPARE(ipBox(1)->text(), QStringLiteral("168"));
    QCOMPARE(ipBox(2)->text(), QStringLiteral("1"));
    QCOMPARE(ipBox(3)->text(), QStringLiteral("20 "));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(int(m_h->image.byte(12 + i)), 0x77); // only the texts change

    for (int i = 0; i < 4; ++i)
        ipBox(i)->setFocus();
    m_h->button(QStringLiteral("Command3"))->setFocus();
    // Entering and leaving each box stores its text; the blank in "20 " is skipped, so byte 15
    // gets 20.
    QCOMPARE(int(m_h->image.byte(12)), 127);
    QCOMPARE(int(m_h->image.byte(13)), 168);
    QCOMPARE(int(m_h->image.byte(14)), 1);
    QCOMPARE(int(m_h->image.byte(15)), 20);
    QVERIFY(shownMessages().isEmpty());
}

void TestFixedIpEditors::useCurrentAddressBeforeSelection()
{
    // Before a selection commands would go to the discovery address; nothing is sent here.
    m_h = std::make_unique<EditorsHarness>(9, QHostAddress(QHostAddress::Broadcast));
    QVERIFY(m_h->showActive());
    showPageOf(ipBox(0));
    for (int i = 0; i < 4; ++i)
        ipBox(i)->setText(QStringLiteral("1"));
    // With the broadcast address current, each box is filled with 255, replacing the "1" set
    // above.
    QTest::mouseClick(m_h->button(QStringLiteral("Command3")), Qt::LeftButton);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(ipBox(i)->text(), QStringLiteral("255"));
}

void TestFixedIpEditors::useCurrentAddressAfterANewSearch()
{
    // A search makes the discovery address (here 127.0.0.1) the current one again.
    QVERIFY(m_h->transport.open());
    m_h->operations.chooseModule(QHostAddress(QStringLiteral("127.168.1.20")));
    m_h->operations.discover();
    QTest::mouseClick(m_h->button(QStringLiteral("Command3")), Qt::LeftButton);
    const QStringList expected{"127", "0", "0", "1"};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(ipBox(i)->text(), expected.at(i));
    QVERIFY(shownMessages().isEmpty());
}

void TestFixedIpEditors::enableSwitch()
{
    m_h->image.setByte(10, 255);
    QCheckBox* box = m_h->check(QStringLiteral("ProgramEnableFixedIP"));
    // Checking the box clears bit 0 of byte 10 and unchecking sets it, other bits untouched: 255
    // goes to 254 and back.
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(int(m_h->image.byte(10)), 254);
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(int(m_h->image.byte(10)), 255);
    m_h->image.setByte(10, 0xF0);
    box->setChecked(true); // the program's change counts as a click
    // 0xF0 already has bit 0 clear, so checking keeps it and unchecking gives 0xF1.
    QCOMPARE(int(m_h->image.byte(10)), 0xF0);
    box->setChecked(false);
    QCOMPARE(int(m_h->image.byte(10)), 0xF1);
}

// QTEST_MAIN is used here because the widgets need a QApplication.
QTEST_MAIN(TestFixedIpEditors)
#include "tst_fixed_ip_editors.moc"
