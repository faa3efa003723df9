/*
 * Drives the auto-scan editor widgets of an EditorsHarness with real key presses and mouse clicks,
 * then checks what each edit leaves behind: the box's text and caret, its sister box and
 * bit-button captions, the byte stored in the harness's ConfigImage, and whether any message box
 * came up. A fresh harness is built and shown before every test and every data row and dropped
 * afterwards, so no test sees another's edits. Mask rows 0, 1 and 2 store into image bytes 32, 33
 * and 34. The value boxes are found by name, and their stored bytes are checked against a copy of
 * the whole image. The target-me button is checked against a UDP client that receives what it
 * sends.
 */
#include "support/editors_harness.h"
#include "support/key_input.h"
#include "support/udp_test_client.h"
#include "util/text_forms.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace quorvel;

using ByteList = QList<std::pair<int, int>>; // image index, value

namespace {

// Expected bit-button captions for value, bit 7 first: 12 (binary 1100) gives "00001100". It is
// compared with captionsOf(row), whose order the bit-button tests pin down, since a click on
// button 0 yields "00000001".
QString maskCaptions(int value)
{
    QString shown;
    for (int bit = 7; bit >= 0; --bit)
        shown += (value >> bit) & 1 ? u'1' : u'0';
    return shown;
}

} // namespace

// QtTest runs each private slot as a test; init and cleanup wrap every test function and every
// data row of a data-driven one.
class TestAutoScanEditors : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void maskDecimalTyping();
    void maskHexEntry_data();
    void maskHexEntry();
    void maskDecimalEntry_data();
    void maskDecimalEntry();
    void maskHexCaretStaysWhenOnlyTheValueChanges();
    void maskArrowKeysRunNothing();
    void maskBitButton();
    void maskEditRewritesAllCaptions();
    void valueBox_data();
    void valueBox();
    void enableSwitch_data();
    void enableSwitch();
    void targetMeSends();
    void targetMeRefusedStillClearsLog();

private:
    // Owned for one test at a time; targetMeSends replaces it with a harness aimed at its own UDP
    // client.
    std::unique_ptr<EditorsHarness> m_h;
};

void TestAutoScanEditors::init()
{
    // A new harness per test or row, so each starts from the harness's own image and widgets; the
    // QVERIFY below fails the test if the window could not be shown active, as the tests set focus
    // and type into widgets.
    m_h = std::make_unique<EditorsHarness>();
    QVERIFY(m_h->showActive());
}

void TestAutoScanEditors::cleanup()
{
    // Any message box a test left open is closed before the harness goes, so it cannot linger into
    // the next test's shownMessages() check.
    closeAllMessageBoxes();
    m_h.reset();
}

void TestAutoScanEditors::maskDecimalTyping()
{
    // Mask row 0 stores into image byte 32.
    BitRow& row = m_h->editors().autoScan().maskRow(0);
    QLineEdit* box = row.decimalBox();
    showPageOf(box);
    box->setFocus();
    placeCaret(box, -1);
    // Each step types one digit after the previous text. The box keeps a leading blank and at most
    // three digits, so the fourth key turns " 123" into " 234", which is 0xEA, and every view
    // follows.
    const struct
    {
        char key;
        const char* text;
        const char* hex;
        int byte;
    } steps[] = {{'1', " 1", "01", 1},
                 {'2', " 12", "0C", 12},
                 {'3', " 123", "7B", 123},
                 {'4', " 234", "EA", 234}};
    for (const auto& step : steps) {
        QTest::keyClick(box, step.key);
        QCOMPARE(box->text(), QString::fromLatin1(step.text));
        QCOMPARE(box->cursorPosition(), int(box->text().size()));
        QCOMPARE(row.hexBox()->text(), QString::fromLatin1(step.hex));
        QCOMPARE(int(m_h->image.byte(32)), step.byte);
        QCOMPARE(captionsOf(row), maskCaptions(step.byte));
    }
    // No step may raise the input-error box: every value typed here stays within a byte.
    QVERIFY(shownMessages().isEmpty());
}

void TestAutoScanEditors::maskHexEntry_data()
{
    QTest::addColumn<QString>("start"); // set by the program: runs the handler too
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caretAfter");
    QTest::addColumn<int>("byte");
    // Typed at the end of "0A", B makes three digits and the box keeps the last two, "AB"; the
    // long paste further down shows the same rule, keeping "F3" from forty Fs and a 3.
    QTest::newRow("0A then B") << "0A" << -1 << "B"
                               << "AB" << 2 << 0xAB;
    QTest::newRow("no hex digit removed") << "0A" << -1 << "Z"
                                          << "0A" << 2 << 0x0A;
    // With the caret between 0 and A, Backspace leaves "A", which the box pads back to "0A"; the
    // caret is then at 0 and the byte is unchanged.
    QTest::newRow("delete the 0 of 0A") << "0A" << 1 << "{Backspace}"
                                        << "0A" << 0 << 0x0A;
    // "FF" loses its last F and is padded to "0F", with the caret after the padding zero.
    QTest::newRow("backspace on FF") << "FF" << -1 << "{Backspace}"
                                     << "0F" << 1 << 0x0F;
    // The decimal box changes and its run rewrites this box with the same text: the caret
    // stays where the entry put it.
    QTest::newRow("delete the A of AB") << "AB" << 1 << "{Backspace}"
                                        << "0B" << 0 << 0x0B;
    // "1" typed at the front makes "1AB", of which the last two digits stay, so the value is
    // unchanged while the caret moves one place right.
    QTest::newRow("1 before AB") << "AB" << 0 << "1"
                                 << "AB" << 1 << 0xAB;
    // An emptied box counts as zero and shows "00".
    QTest::newRow("emptied") << "5A" << -1 << "{SelectAll}{Backspace}"
                             << "00" << 0 << 0;
    // Pastes of more than two digits end as their last two: FFFF and 1FF both end as FF.
    QTest::newRow("pasted FFFF") << "00" << -1 << "{SelectAll}{Paste:FFFF}"
                                 << "FF" << 2 << 255;
    QTest::newRow("pasted 1FF") << "00" << -1 << "{SelectAll}{Paste:1FF}"
                                << "FF" << 2 << 255;
    QTest::newRow("pasted very long")
        << "00" << -1 << "{SelectAll}{Paste:" + QString(40, u'F') + "3}"
        << "F3" << 2 << 0xF3;
}

void TestAutoScanEditors::maskHexEntry()
{
    QFETCH(QString, start);
    QFETCH(int, caret);
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(int, caretAfter);
    QFETCH(int, byte);
    // Mask row 1 stores into image byte 33.
    BitRow& row = m_h->editors().autoScan().maskRow(1);
    QLineEdit* box = row.hexBox();
    showPageOf(box);
    box->setFocus();
    box->setText(start);
    placeCaret(box, caret);

    typeKeys(box, keys);

    QCOMPARE(box->text(), text);
    QCOMPARE(box->cursorPosition(), caretAfter);
    QCOMPARE(int(m_h->image.byte(33)), byte);
    // The decimal box shows the same value in the form blankDecimal gives, with the leading blank
    // that maskDecimalTyping sees.
    QCOMPARE(row.decimalBox()->text(), blankDecimal(byte));
    QCOMPARE(captionsOf(row), maskCaptions(byte));
    QVERIFY(shownMessages().isEmpty());
}

void TestAutoScanEditors::maskDecimalEntry_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caretAfter");
    QTest::addColumn<int>("byte");
    // Each row starts with the decimal box selected, so its first paste replaces the text. Typing
    // 6 after 25 would make 256, beyond a byte, and the box ends at " 56".
    QTest::newRow("25 then 6") << "{Paste: 25}6"
                               << " 56" << 3 << 56;
    // 300 does not fit a byte and ends as 0 with no message, as does -5 below.
    QTest::newRow("300") << "{Paste:300}"
                         << " 0" << 2 << 0;
    QTest::newRow("-5") << "{Paste:-5}"
                        << " 0" << 2 << 0;
    // Emptied, the box shows " 0" with the caret after the blank.
    QTest::newRow("emptied") << "{Paste:7}{SelectAll}{Backspace}"
                             << " 0" << 1 << 0;
    // Fractions round to the nearest whole number, halves to the even one: 12.7 gives 13, 12.5
    // gives 12 and 13.5 gives 14.
    QTest::newRow("fraction ends rounded") << "{Paste: 12.7}"
                                           << " 13" << 3 << 13;
    QTest::newRow("12.5 to even") << "{Paste:12.5}"
                                  << " 12" << 3 << 12;
    QTest::newRow("13.5 to even") << "{Paste:13.5}"
                                  << " 14" << 3 << 14;
    // A trailing point is dropped from the text.
    QTest::newRow("point at end goes") << "{Paste:12}."
                                       << " 12" << 3 << 12;
    // The caret starts after the 3; two Lefts put it after the 1, and Backspace removes that
    // digit, leaving 23.
    QTest::newRow("first digit deleted") << "{Paste:123}{Left}{Left}{Backspace}"
                                         << " 23" << 2 << 23;
    // Home puts the caret before the blank of " 1"; the typed 2 ends up after the blank, as " 21",
    // with the caret after it.
    QTest::newRow("digit typed before the blank") << "{Paste:1}{Home}2"
                                                  << " 21" << 2 << 21;
    // 1e999 does not fit a double and counts as 0.
    QTest::newRow("beyond a double") << "{Paste:1e999}"
                                     << " 0" << 2 << 0;
}

void TestAutoScanEditors::maskDecimalEntry()
{
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(int, caretAfter);
    QFETCH(int, byte);
    // Mask row 2 stores into image byte 34.
    BitRow& row = m_h->editors().autoScan().maskRow(2);
    QLineEdit* box = row.decimalBox();
    showPageOf(box);
    box->setFocus();
    // Everything is selected so the row's first keys replace the box's text.
    box->selectAll();

    typeKeys(box, keys);

    QCOMPARE(box->text(), text);
    QCOMPARE(box->cursorPosition(), caretAfter);
    QCOMPARE(int(m_h->image.byte(34)), byte);
    QCOMPARE(row.hexBox()->text(), twoDigitHex(byte));
    QCOMPARE(captionsOf(row), maskCaptions(byte));
    QVERIFY(shownMessages().isEmpty());
}

void TestAutoScanEditors::maskHexCaretStaysWhenOnlyTheValueChanges()
{
    // The typed text is already two digits, so only the sister box changes; its run writes
    // the same digits back here, which must leave the caret alone.
    BitRow& row = m_h->editors().autoScan().maskRow(0);
    QLineEdit* box = row.hexBox();
    showPageOf(box);
    box->setFocus();
    box->setText(QStringLiteral("AB"));
    // Selecting just the A makes C replace it, giving 0xCB, which the decimal box shows as 203.
    box->setSelection(0, 1);
    QTest::keyClick(box, 'C');
    QCOMPARE(box->text(), QStringLiteral("CB"));
    // The caret stays after the first digit, where the typed C put it.
    QCOMPARE(box->cursorPosition(), 1);
    QCOMPARE(row.decimalBox()->text(), QStringLiteral(" 203"));
    QCOMPARE(int(m_h->image.byte(32)), 0xCB);
}

void TestAutoScanEditors::maskArrowKeysRunNothing()
{
    // The mask boxes start at "00" while the image holds 255; only a change of text stores.
    BitRow& row = m_h->editors().autoScan().maskRow(0);
    showPageOf(row.hexBox());
    row.hexBox()->setFocus();
    // Arrow, Home and End keys move the caret without changing any text, so no handler stores and
    // byte 32 keeps 255.
    typeKeys(row.hexBox(), QStringLiteral("{Left}{Right}{Home}"));
    typeKeys(row.decimalBox(), QStringLiteral("{Left}{End}"));
    QCOMPARE(int(m_h->image.byte(32)), 255);
    QCOMPARE(row.hexBox()->text(), QStringLiteral("00"));
    // The decimal box's starting text "0" has no blank, unlike the " 0" it shows after a
    // bit-button edit in maskBitButton.
    QCOMPARE(row.decimalBox()->text(), QStringLiteral("0"));
}

void TestAutoScanEditors::maskBitButton()
{
    BitRow& row = m_h->editors().autoScan().maskRow(1);
    showPageOf(row.hexBox());
    // Button 7 is bit 7: one click sets it, which is 0x80 or 128 in every view and in byte 33; a
    // second click clears it back to 0.
    QTest::mouseClick(row.bitButton(7), Qt::LeftButton);
    QCOMPARE(row.bitButton(7)->text(), QStringLiteral("1"));
    QCOMPARE(row.hexBox()->text(), QStringLiteral("80"));
    QCOMPARE(row.decimalBox()->text(), QStringLiteral(" 128"));
    QCOMPARE(int(m_h->image.byte(33)), 128);
    QTest::mouseClick(row.bitButton(7), Qt::LeftButton);
    QCOMPARE(captionsOf(row), QStringLiteral("00000000"));
    QCOMPARE(row.hexBox()->text(), QStringLiteral("00"));
    QCOMPARE(row.decimalBox()->text(), QStringLiteral(" 0"));
    QCOMPARE(int(m_h->image.byte(33)), 0);
}

void TestAutoScanEditors::maskEditRewritesAllCaptions()
{
    BitRow& row = m_h->editors().autoScan().maskRow(0);
    showPageOf(row.hexBox());
    // Caption 3 is changed directly, so no handler runs.
    row.bitButton(3)->setText(QStringLiteral("x"));
    // The click toggles bit 0 of the row's shown 00, so the byte becomes 1, not the 254 that
    // toggling the image's 255 would give; every caption is rewritten from the value, so the "x"
    // goes back to "0".
    QTest::mouseClick(row.bitButton(0), Qt::LeftButton);
    QCOMPARE(captionsOf(row), QStringLiteral("00000001"));
    QCOMPARE(int(m_h->image.byte(32)), 1);
}

void TestAutoScanEditors::valueBox_data()
{
    // Each row types into one named box, one key string at a time. messageAt lists the indexes of
    // the keys after which exactly one input-error box must be up. text is the box's final text,
    // and bytes lists the only image bytes that may change, as index and value.
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("keys"); // typed one by one over the selected text
    QTest::addColumn<QList<int>>("messageAt");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    QTest::addColumn<ByteList>("bytes");
    // The range message for each kind of box: decimal bytes, hex bytes and 16-bit words.
    const QString ip = QStringLiteral("Value must be between 0 and 255");
    const QString hex = QStringLiteral("Value must be between 00 and FF");
    const QString word = QStringLiteral("Value must be between 0 and 65535");
    // Only the third key makes 300, past 255, so the message comes after key 2 and the box falls
    // back to 255.
    QTest::newRow("ip 300") << "AutoScanTargetIP1" << QStringList{"3", "0", "0"} << QList<int>{2}
                            << ip << "255" << ByteList{{44, 255}};
    // "-5" is out of range at its second key and ends as 0; "-" alone, in the next row, raises
    // nothing and stores 0.
    QTest::newRow("filter -5") << "AutoScanFilter" << QStringList{"-", "5"} << QList<int>{1} << ip
                               << "0" << ByteList{{35, 0}};
    QTest::newRow("filter minus only")
        << "AutoScanFilter" << QStringList{"-"} << QList<int>{} << ip << "-" << ByteList{{35, 0}};
    // "255." is still in range; the 3 makes 255.3, over 255, so the message comes at key 4 and the
    // box is set back to 255.
    QTest::newRow("ip 255.3") << "AutoScanTargetIP2" << QStringList{"2", "5", "5", ".", "3"}
                              << QList<int>{4} << ip << "255" << ByteList{{45, 255}};
    // 12.5 stays shown as typed and is stored rounded to even, 12; 13.5 in the next row stores 14.
    QTest::newRow("ip 12.5") << "AutoScanTargetIP3" << QStringList{"1", "2", ".", "5"}
                             << QList<int>{} << ip << "12.5" << ByteList{{46, 12}};
    QTest::newRow("ip 13.5") << "AutoScanTargetIP4" << QStringList{"1", "3", ".", "5"}
                             << QList<int>{} << ip << "13.5" << ByteList{{47, 14}};
    // Letters in a decimal box store 0 with no message and stay shown.
    QTest::newRow("ip junk") << "AutoScanTargetIP1" << QStringList{"a", "b"} << QList<int>{} << ip
                             << "ab" << ByteList{{44, 0}};
    // Leading zeros stay in the text, and the value is read as 7.
    QTest::newRow("filter leading zeros stay") << "AutoScanFilter" << QStringList{"0", "0", "7"}
                                               << QList<int>{} << ip << "007" << ByteList{{35, 7}};
    // Backspace over the selected text empties it, which stores 0 without a message.
    QTest::newRow("filter emptied") << "AutoScanFilter" << QStringList{"{Backspace}"}
                                    << QList<int>{} << ip << "" << ByteList{{35, 0}};
    // MAC boxes take hex: 1FF is over FF, so the message comes at the third key and the box shows
    // FF.
    QTest::newRow("mac 1FF") << "AutoScanTargetMAC1" << QStringList{"1", "F", "F"} << QList<int>{2}
                             << hex << "FF" << ByteList{{38, 255}};
    // Pasted FFFF ends as "0", unlike the typed 1FF above, which ends as FF; nine pasted Fs below
    // also end as 0, while nine decimal digits end as FF.
    QTest::newRow("mac pasted FFFF") << "AutoScanTargetMAC1" << QStringList{"{Paste:FFFF}"}
                                     << QList<int>{0} << hex << "0" << ByteList{{38, 0}};
    // Lower-case hex is accepted: a is stored as 10 and stays shown in lower case.
    QTest::newRow("mac lower a") << "AutoScanTargetMAC2" << QStringList{"a"} << QList<int>{} << hex
                                 << "a" << ByteList{{39, 10}};
    QTest::newRow("mac nine digits") << "AutoScanTargetMAC4" << QStringList{"{Paste:123456789}"}
                                     << QList<int>{0} << hex << "FF" << ByteList{{41, 255}};
    QTest::newRow("mac nine Fs") << "AutoScanTargetMAC5" << QStringList{"{Paste:FFFFFFFFF}"}
                                 << QList<int>{0} << hex << "0" << ByteList{{42, 0}};
    // A paste spread over lines is still out of range here, so it gives the message and ends as
    // 255.
    QTest::newRow("ip pasted lines") << "AutoScanTargetIP3" << QStringList{"{Paste:2\n5\n6}"}
                                     << QList<int>{0} << ip << "255" << ByteList{{46, 255}};
    // A non-ASCII digit is not read as a number: it stores 0 silently and stays shown.
    QTest::newRow("filter non-ASCII digit") << "AutoScanFilter" << QStringList{"{Paste:\u0663}"}
                                            << QList<int>{} << ip << "\u0663" << ByteList{{35, 0}};
    // Rate and port hold 16 bits in two bytes, low byte first. Typing 65536 goes over 65535 at the
    // fifth key, so both bytes become 255.
    QTest::newRow("rate 65536") << "AutoScanRate" << QStringList{"6", "5", "5", "3", "6"}
                                << QList<int>{4} << word << "65535"
                                << ByteList{{36, 255}, {37, 255}};
    // 258 = 1 × 256 + 2, so byte 36 gets 2 and byte 37 gets 1.
    QTest::newRow("rate 258") << "AutoScanRate" << QStringList{"2", "5", "8"} << QList<int>{}
                              << word << "258" << ByteList{{36, 2}, {37, 1}};
    // 300.5 rounds to even, giving 300 = 1 × 256 + 44.
    QTest::newRow("rate 300.5") << "AutoScanRate" << QStringList{"{Paste:300.5}"} << QList<int>{}
                                << word << "300.5" << ByteList{{36, 44}, {37, 1}};
    // 2472 = 9 × 256 + 168, split as low byte 168 and high byte 9.
    QTest::newRow("port 2472") << "AutoScanTargetPort" << QStringList{"2", "4", "7", "2"}
                               << QList<int>{} << word << "2472" << ByteList{{48, 168}, {49, 9}};
    // 1e999, beyond a double, gives the message and clamps to 65535; -1e999 in the next row clamps
    // to 0.
    QTest::newRow("port beyond a double")
        << "AutoScanTargetPort" << QStringList{"{Paste:1e999}"} << QList<int>{0} << word << "65535"
        << ByteList{{48, 255}, {49, 255}};
    QTest::newRow("port below a double")
        << "AutoScanTargetPort" << QStringList{"{Paste:-1e999}"} << QList<int>{0} << word << "0"
        << ByteList{{48, 0}, {49, 0}};
}

void TestAutoScanEditors::valueBox()
{
    QFETCH(QString, box);
    QFETCH(QStringList, keys);
    QFETCH(QList<int>, messageAt);
    QFETCH(QString, message);
    QFETCH(QString, text);
    QFETCH(ByteList, bytes);
    m_h->image.fill(0x77); // every stored byte shows
    // The copy taken after the fill is the baseline: only the row's listed bytes may differ from
    // it at the end, so a write to any other byte fails the final compare.
    const ConfigImage before = m_h->image;
    QLineEdit* edit = m_h->box(box);
    // A name with no box stops the row here.
    QVERIFY(edit);
    showPageOf(edit);
    edit->setFocus();
    edit->selectAll();

    // The shown boxes are checked after every key, so a message raised at the wrong key, or twice,
    // fails at once.
    for (int i = 0; i < keys.size(); ++i) {
        typeKeys(edit, keys[i]);
        const QList<ShownMessage> shown = shownMessages();
        if (messageAt.contains(i)) {
            QCOMPARE(shown.size(), 1); // once per offending edit
            QCOMPARE(shown[0].title, QStringLiteral("Input Error"));
            QCOMPARE(shown[0].text, message);
            QCOMPARE(shown[0].icon, QMessageBox::Information);
            // Closed here so the check after the next key starts from none.
            closeAllMessageBoxes();
        } else {
            QVERIFY2(shown.isEmpty(), qPrintable(QStringLiteral("after key %1").arg(i)));
        }
    }

    QCOMPARE(edit->text(), text);
    // The expected image is the baseline with only the row's bytes set.
    ConfigImage expected = before;
    for (const auto& [index, value] : bytes)
        expected.setByte(index, static_cast<quint8>(value));
    QCOMPARE(m_h->image, expected);
}

void TestAutoScanEditors::enableSwitch_data()
{
    // Ticking the switch clears bit 2 (value 4) of byte 10 and leaves the other bits: 255 becomes
    // 251 and 0x0E becomes 0x0A. Unticking sets the bit again.
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("ticked");
    QTest::newRow("all off") << 255 << 251;
    QTest::newRow("other bits kept") << 0x0E << 0x0A;
}

void TestAutoScanEditors::enableSwitch()
{
    QFETCH(int, flags);
    QFETCH(int, ticked);
    // The flags are put in the image before any click.
    m_h->image.setByte(10, static_cast<quint8>(flags));
    QCheckBox* box = m_h->check(QStringLiteral("AutoScanEnable"));
    showPageOf(box);
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(int(m_h->image.byte(10)), ticked);
    QTest::mouseClick(box, Qt::LeftButton);
    // Unticking gives back flags | 4, which equals flags in both rows because bit 2 was set in
    // each.
    QCOMPARE(int(m_h->image.byte(10)), flags | 4);
    box->setChecked(true); // the program's change counts as a click
    QCOMPARE(int(m_h->image.byte(10)), ticked);
}

void TestAutoScanEditors::targetMeSends()
{
    // A UDP client bound to a local port; it receives what the program sends to that port.
    UdpTestClient module;
    QVERIFY(module.isBound());
    // The harness from init is replaced by one sending to the client's port.
    m_h = std::make_unique<EditorsHarness>(module.port());
    QVERIFY(m_h->showActive());
    QVERIFY(m_h->transport.open());
    // Counts emissions of targetMeRequested, which the button must emit exactly once.
    QSignalSpy logCleared(&m_h->operations, &ModuleOperations::targetMeRequested);
    const ConfigImage before = m_h->image;

    QPushButton* button = m_h->button(QStringLiteral("AutoScanTargetMe"));
    showPageOf(button);
    QTest::mouseClick(button, Qt::LeftButton);

    QVERIFY(m_h->operations.targetMeArmed());
    QCOMPARE(logCleared.size(), 1);
    // Waits for one datagram at the client, whose payload must be "%".
    QVERIFY(module.waitFor(1));
    QCOMPARE(module.received().at(0).data(), QByteArray("%"));
    // The button sends and arms, but leaves the configuration image untouched.
    QCOMPARE(m_h->image, before);
}

void TestAutoScanEditors::targetMeRefusedStillClearsLog()
{
    // The socket was never opened: nothing can be sent, and that is ignored.
    QSignalSpy logCleared(&m_h->operations, &ModuleOperations::targetMeRequested);
    QPushButton* button = m_h->button(QStringLiteral("AutoScanTargetMe"));
    showPageOf(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(m_h->operations.targetMeArmed());
    QCOMPARE(logCleared.size(), 1);
    // Gives any deferred handling time to raise a message before checking that none appeared.
    QTest::qWait(20);
    QVERIFY(shownMessages().isEmpty());
}

// QTEST_MAIN creates the application object the widgets need and runs every slot in order.
QTEST_MAIN(TestAutoScanEditors)
#include "tst_autoscan_editors.moc"
