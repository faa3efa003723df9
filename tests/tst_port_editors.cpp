/*
 * Drives the port setting editors of an EditorsHarness with real key, mouse and focus events and
 * checks the configuration image behind them. Each row pairs a hex box, a decimal box and eight
 * bit buttons over one image byte; a key release commits the typed text, rewrites both boxes in
 * normal form, stores the byte and redraws the captions, while text set by code or pasted changes
 * nothing. The power-up boxes all mirror one bit of byte 10. init builds a fresh harness per test
 * and cleanup checks that no message appeared, so every test starts from the same image.
 */
#include "support/editors_harness.h"
#include "support/key_input.h"
#include "util/text_forms.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace quorvel;

// Lets PortSetting serve as a column type in the QTest data tables below.
Q_DECLARE_METATYPE(quorvel::PortSetting)

class TestPortEditors : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void hexEntry_data();
    void hexEntry();
    void decimalEntry_data();
    void decimalEntry();
    void programSetTextRaisesNothing();
    void heldKeyCountsOnce();
    void bitToggle_data();
    void bitToggle();
    void bitToggleByKeyboard();
    void powerUpSwitch_data();
    void powerUpSwitch();
    void powerUpSwitchFollowsProgramChanges();

private:
    void checkEntry(bool intoHexBox);
    std::unique_ptr<EditorsHarness> m_h;
};

void TestPortEditors::init()
{
    m_h = std::make_unique<EditorsHarness>();
    // Focus and key tests need the window shown and active, or the boxes would not receive the
    // events.
    QVERIFY(m_h->showActive());
}

void TestPortEditors::cleanup()
{
    QVERIFY(shownMessages().isEmpty()); // port entries never complain
    m_h.reset();
}

void TestPortEditors::hexEntry_data()
{
    QTest::addColumn<PortSetting>("setting");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("start"); // put in without a key, as by a paste
    QTest::addColumn<int>("caret");     // -1: at the end
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caretAfter");
    QTest::addColumn<int>("byte");
    const auto d = PortSetting::Direction;
    // After a release the hex box keeps the last two hex digits: FF with 3 typed becomes FF3, then
    // F3, 243; a backspace leaves F, padded to 0F.
    QTest::newRow("FF then 3") << d << 0 << "FF" << -1 << "3"
                               << "F3" << 2 << 243;
    QTest::newRow("backspace on FF") << d << 0 << "FF" << -1 << "{Backspace}"
                                     << "0F" << 1 << 15;
    QTest::newRow("select all, delete") << d << 1 << "FF" << -1 << "{SelectAll}{Backspace}"
                                        << "00" << 0 << 0;
    // Typing 1 before FF gives 1FF, trimmed to FF, with the caret left where the key put it.
    QTest::newRow("1 before FF") << d << 2 << "FF" << 0 << "1"
                                 << "FF" << 1 << 255;
    // Text with no hex digit reads as 00; the caret stays after the G that replaced the selection.
    QTest::newRow("G") << d << 0 << "FF" << -1 << "{SelectAll}G"
                       << "00" << 1 << 0;
    QTest::newRow("lower case") << d << 0 << "0F" << -1 << "a"
                                << "FA" << 2 << 250;
    // A release of any key commits, even an arrow that changes no text: the box is rewritten and
    // the byte stored.
    QTest::newRow("arrow key rewrites") << d << 0 << "FF" << -1 << "{Left}"
                                        << "FF" << 1 << 255;
    QTest::newRow("value row arrow stores") << PortSetting::Value << 0 << "00" << -1 << "{Left}"
                                            << "00" << 1 << 0;
    QTest::newRow("pasted 1FF, End") << d << 0 << "1FF" << 0 << "{End}"
                                     << "FF" << 2 << 255;
    // Blanks and line breaks in pasted text are dropped before the last two digits are taken, so "
    // 1 2 " gives 12 and forty F digits followed by 3 give F3.
    QTest::newRow("pasted blanks") << PortSetting::Threshold << 1 << " 1 2 " << 0 << "{Right}"
                                   << "12" << 1 << 0x12;
    QTest::newRow("very long hex")
        << PortSetting::PullUp << 2 << QString(40, u'F') + u'3' << -1 << "{End}"
        << "F3" << 2 << 0xF3;
    QTest::newRow("pasted lines") << PortSetting::Value << 1 << "A\nB" << -1 << "{End}"
                                  << "AB" << 2 << 0xAB;
    // Full-width letters are not hex digits, so the byte becomes 0.
    QTest::newRow("full-width digits")
        << PortSetting::Schmitt << 2 << "\uFF26\uFF26" << -1 << "{End}"
        << "00" << 2 << 0;
    QTest::newRow("pull-up 00") << PortSetting::PullUp << 0 << "FF" << -1
                                << "{SelectAll}{Backspace}"
                                << "00" << 0 << 0;
}

// Types into the hex or the decimal box of a row and checks the box, its caret, the byte, the
// sister box, the captions, and that no other byte moved.
void TestPortEditors::checkEntry(bool intoHexBox)
{
    QFETCH(PortSetting, setting);
    QFETCH(int, port);
    QFETCH(QString, start);
    QFETCH(int, caret);
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(int, caretAfter);
    QFETCH(int, byte);

    BitRow& row = m_h->editors().ports().row(setting, port);
    // Both boxes of a row write the same byte, so one checker serves the hex table and the decimal
    // table.
    QLineEdit* box = intoHexBox ? row.hexBox() : row.decimalBox();
    showPageOf(box);
    box->setFocus();
    QVERIFY(box->hasFocus());
    const ConfigImage before = m_h->image;
    box->setText(start);
    QCOMPARE(m_h->image, before); // no key released yet
    placeCaret(box, caret);

    typeKeys(box, keys);

    QCOMPARE(box->text(), text); // a fraction stays in the decimal box
    QCOMPARE(box->cursorPosition(), caretAfter);
    QCOMPARE(int(m_h->image.byte(row.imageByte())), byte);
    // The sister box is rewritten from the stored byte, in the form the text helpers produce, not
    // copied from the typed text.
    if (intoHexBox)
        QCOMPARE(row.decimalBox()->text(), blankDecimal(byte));
    else
        QCOMPARE(row.hexBox()->text(), twoDigitHex(byte));
    QCOMPARE(captionsOf(row), expectedCaptions(row, byte));
    ConfigImage others = before;
    others.setByte(row.imageByte(), static_cast<quint8>(byte));
    QCOMPARE(m_h->image, others); // no other byte moved
}

void TestPortEditors::hexEntry()
{
    checkEntry(true);
}

void TestPortEditors::decimalEntry_data()
{
    QTest::addColumn<PortSetting>("setting");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caretAfter");
    QTest::addColumn<int>("byte");
    const auto d = PortSetting::Direction;
    // Out-of-range input is not clamped to 255: 256 comes back as 56, 300 as 0 and twenty nines as
    // 99, while negative, infinite and unreadable text gives 0.
    QTest::newRow("25 then 6") << d << 0 << " 25" << -1 << "6"
                               << " 56" << 3 << 56;
    QTest::newRow("typing 300") << d << 1 << "" << -1 << "300"
                                << " 0" << 2 << 0;
    QTest::newRow("pasted -5") << d << 2 << "-5" << -1 << "{End}"
                               << " 0" << 2 << 0;
    QTest::newRow("emptied") << d << 0 << " 7" << -1 << "{SelectAll}{Backspace}"
                             << " 0" << 1 << 0;
    // A point typed at the end is dropped, but one between digits stays in the box while the byte
    // takes the rounded value, so 1.2 stores 1.
    QTest::newRow("point at end goes") << d << 0 << " 12" << -1 << "."
                                       << " 12" << 3 << 12;
    QTest::newRow("point between stays") << d << 0 << " 12" << 2 << "."
                                         << " 1.2" << 4 << 1;
    // Fractions round half to even before storing, so 12.5 stores 12 and 13.5 stores 14.
    QTest::newRow("12.5 to even") << PortSetting::Value << 0 << " 125" << 3 << "."
                                  << " 12.5" << 5 << 12;
    QTest::newRow("13.5 to even") << PortSetting::Schmitt << 1 << " 135" << 3 << "."
                                  << " 13.5" << 5 << 14;
    QTest::newRow("left arrow keeps the end") << d << 0 << " 123" << -1 << "{Left}"
                                              << " 123" << 4 << 123;
    QTest::newRow("caret moves one right") << d << 0 << " 123" << 1 << "{Right}"
                                           << " 123" << 3 << 123;
    QTest::newRow("beyond a double") << d << 0 << "1e999" << -1 << "{End}"
                                     << " 0" << 2 << 0;
    QTest::newRow("below a double") << d << 1 << "-1e999" << -1 << "{End}"
                                    << " 0" << 2 << 0;
    QTest::newRow("pasted lines") << d << 2 << "2\n5\n5" << -1 << "{End}"
                                  << " 255" << 4 << 255;
    // Reading stops at the first non-ASCII character, and Arabic-Indic digits count as no digits
    // at all.
    QTest::newRow("non-ASCII ends the number") << d << 0 << "12\u00E9" << -1 << "{End}"
                                               << " 12" << 3 << 12;
    QTest::newRow("non-ASCII digits") << d << 0 << "\u0661\u0662" << -1 << "{End}"
                                      << " 0" << 2 << 0;
    QTest::newRow("twenty nines") << d << 0 << QString(20, u'9') << -1 << "{End}"
                                  << " 99" << 3 << 99;
    QTest::newRow("junk") << PortSetting::PullUp << 2 << "nan" << -1 << "{End}"
                          << " 0" << 2 << 0;
    QTest::newRow("value row 7") << PortSetting::Value << 1 << "0" << -1 << "7"
                                 << " 7" << 2 << 7;
}

void TestPortEditors::decimalEntry()
{
    checkEntry(false);
}

void TestPortEditors::programSetTextRaisesNothing()
{
    BitRow& row = m_h->editors().ports().row(PortSetting::Direction, 0);
    const ConfigImage before = m_h->image;
    row.hexBox()->setText(QStringLiteral("12"));
    row.decimalBox()->setText(QStringLiteral("77"));
    row.hexBox()->insert(QStringLiteral("3")); // a paste: text changes, no key
    QCOMPARE(m_h->image, before);
    QCOMPARE(row.hexBox()->text(), QStringLiteral("123"));
    QCOMPARE(row.decimalBox()->text(), QStringLiteral("77"));
    // Captions stay at the direction default, eight I, because nothing reached the image.
    QCOMPARE(captionsOf(row), QStringLiteral("IIIIIIII"));
}

void TestPortEditors::heldKeyCountsOnce()
{
    // A held key repeats presses; only the final release is the key's release.
    BitRow& row = m_h->editors().ports().row(PortSetting::Direction, 0);
    QLineEdit* box = row.decimalBox();
    box->setFocus();
    box->setText(QString());
    for (int i = 0; i < 3; ++i) {
        QTest::sendKeyEvent(QTest::Press, box, Qt::Key_1, '1', Qt::NoModifier);
        // The last argument marks the release as auto-repeated; the editor leaves such releases
        // alone, so the text keeps growing to 111.
        QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"), true);
        QCoreApplication::sendEvent(box, &repeat);
    }
    QCOMPARE(box->text(), QStringLiteral("111")); // untouched while the key is held
    QTest::sendKeyEvent(QTest::Release, box, Qt::Key_1, '1', Qt::NoModifier);
    QCOMPARE(box->text(), QStringLiteral(" 111"));
    // Byte 16 is the image byte of the direction row of port 0.
    QCOMPARE(int(m_h->image.byte(16)), 111);
}

void TestPortEditors::bitToggle_data()
{
    QTest::addColumn<PortSetting>("setting");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("startHex"); // entered by a key release first; empty: defaults
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QString>("captions");
    QTest::addColumn<int>("byte");
    // Captions run from bit 7 on the left to bit 0; direction defaults to FF, shown as I, so
    // clearing bit 7 gives 127 with an O first.
    QTest::newRow("direction bit 7")
        << PortSetting::Direction << 0 << "" << QList<int>{7} << "OIIIIIII" << 127;
    // Each row has its own letters: for Schmitt a 0 bit shows S and a 1 bit N, so 0F gives
    // SSSSNNNN; a second click on bit 7 undoes the first.
    QTest::newRow("schmitt 0F") << PortSetting::Schmitt << 0 << "0F" << QList<int>{} << "SSSSNNNN"
                                << 15;
    QTest::newRow("schmitt bit 7")
        << PortSetting::Schmitt << 0 << "0F" << QList<int>{7} << "NSSSNNNN" << 143;
    QTest::newRow("schmitt bit 7 twice")
        << PortSetting::Schmitt << 0 << "0F" << QList<int>{7, 7} << "SSSSNNNN" << 15;
    QTest::newRow("pull-up 00") << PortSetting::PullUp << 1 << "00" << QList<int>{} << "YYYYYYYY"
                                << 0;
    QTest::newRow("value bit 0 from defaults")
        << PortSetting::Value << 1 << "" << QList<int>{0} << "00000001" << 1;
    // Threshold starts at FF, all T; clearing bits 0 and 5 gives FF minus 0x21, which is 0xDE,
    // with C on the cleared bits.
    QTest::newRow("threshold two bits")
        << PortSetting::Threshold << 2 << "" << QList<int>{0, 5} << "TTCTTTTC" << 0xDE;
}

void TestPortEditors::bitToggle()
{
    QFETCH(PortSetting, setting);
    QFETCH(int, port);
    QFETCH(QString, startHex);
    QFETCH(QList<int>, clicks);
    QFETCH(QString, captions);
    QFETCH(int, byte);

    BitRow& row = m_h->editors().ports().row(setting, port);
    showPageOf(row.hexBox());
    if (!startHex.isEmpty()) {
        row.hexBox()->setFocus();
        row.hexBox()->setText(startHex);
        // The End key's release commits the start text, since setText alone would not.
        typeKeys(row.hexBox(), QStringLiteral("{End}"));
    }
    for (int bit : clicks)
        QTest::mouseClick(row.bitButton(bit), Qt::LeftButton);

    QCOMPARE(captionsOf(row), captions);
    QCOMPARE(row.hexBox()->text(), twoDigitHex(byte));
    QCOMPARE(row.decimalBox()->text(), blankDecimal(byte));
    QCOMPARE(int(m_h->image.byte(row.imageByte())), byte);
}

void TestPortEditors::bitToggleByKeyboard()
{
    BitRow& row = m_h->editors().ports().row(PortSetting::Threshold, 0);
    showPageOf(row.hexBox());
    // A caption that is no letter of the row counts as 0 and stays as it is.
    row.bitButton(3)->setText(QStringLiteral("x"));
    // Bit 3's x reads as 0, so the otherwise all-T row stands for F7 before the space toggles bit
    // 0, giving F6 in byte 18.
    row.bitButton(0)->setFocus();
    QTest::keyClick(row.bitButton(0), Qt::Key_Space);
    QCOMPARE(captionsOf(row), QStringLiteral("TTTTxTTC"));
    QCOMPARE(int(m_h->image.byte(18)), 0xF6);
    QCOMPARE(row.hexBox()->text(), QStringLiteral("F6"));
}

void TestPortEditors::powerUpSwitch_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("clicked");
    QTest::addColumn<int>("afterOne");
    QTest::addColumn<int>("clickedAgain");
    // One click clears bit 1 (value 2) of byte 10 and keeps the other bits, so 255 becomes 253 and
    // AA becomes A8, and every box shows checked; the second click sets the bit again, whichever
    // box it hits.
    QTest::newRow("threshold page box") << 255 << 2 << 253 << 4;
    QTest::newRow("other bits kept") << 0xAA << 0 << 0xA8 << 3;
    QTest::newRow("already clear bit") << 0x55 << 1 << 0x55 << 1;
}

void TestPortEditors::powerUpSwitch()
{
    QFETCH(int, flags);
    QFETCH(int, clicked);
    QFETCH(int, afterOne);
    QFETCH(int, clickedAgain);
    m_h->image.setByte(10, static_cast<quint8>(flags));
    PortEditors& ports = m_h->editors().ports();

    showPageOf(ports.powerUpBox(clicked));
    QTest::mouseClick(ports.powerUpBox(clicked), Qt::LeftButton);
    for (int i = 0; i < PortEditors::PowerUpBoxCount; ++i)
        QVERIFY(ports.powerUpBox(i)->isChecked());
    QCOMPARE(int(m_h->image.byte(10)), afterOne);

    showPageOf(ports.powerUpBox(clickedAgain));
    QTest::mouseClick(ports.powerUpBox(clickedAgain), Qt::LeftButton);
    for (int i = 0; i < PortEditors::PowerUpBoxCount; ++i)
        QVERIFY(!ports.powerUpBox(i)->isChecked());
    QCOMPARE(int(m_h->image.byte(10)), afterOne | 2);
}

void TestPortEditors::powerUpSwitchFollowsProgramChanges()
{
    PortEditors& ports = m_h->editors().ports();
    // Checking Check2_3 from code also reaches the power-up boxes and clears bit 1 of byte 10;
    // unchecking a box from code sets the bit again, so 253 goes back to 255.
    m_h->check(QStringLiteral("Check2_3"))->setChecked(true);
    for (int i = 0; i < PortEditors::PowerUpBoxCount; ++i)
        QVERIFY(ports.powerUpBox(i)->isChecked());
    QCOMPARE(int(m_h->image.byte(10)), 253);
    ports.powerUpBox(1)->setChecked(false);
    for (int i = 0; i < PortEditors::PowerUpBoxCount; ++i)
        QVERIFY(!ports.powerUpBox(i)->isChecked());
    QCOMPARE(int(m_h->image.byte(10)), 255);
}

QTEST_MAIN(TestPortEditors)
#include "tst_port_editors.moc"
