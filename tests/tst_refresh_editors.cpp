/*
 * Tests SettingsEditors::RefreshEditors, which fills every editor of a settings panel from the
 * ConfigImage held by an EditorsHarness. verifyEditorsShowImage holds the byte layout the editors
 * display and the text form each editor uses. refreshAndVerify runs a refresh, checks the editors
 * against the image, and then refreshes again to show that a repeat changes nothing.
 * ChangeRecorder logs change signals by object name, which the order test uses to fix the sequence
 * in which a refresh sets the editors. init shows a fresh harness before each test function, and
 * cleanup closes any message box that was left open.
 */
#include "support/editors_harness.h"
#include "util/text_forms.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>

using namespace quorvel;

namespace {

// The five per-port rows, checked for each of the three ports.
constexpr std::array<PortSetting, 5> AllSettings{PortSetting::Direction, PortSetting::Value,
                                                 PortSetting::Threshold, PortSetting::PullUp,
                                                 PortSetting::Schmitt};

int twoBytes(const ConfigImage& image, int low)
{
    // A 16-bit value stored low byte first, so bytes 232 and 3 give 232 + 256 * 3 = 1000.
    return image.byte(low) + 256 * image.byte(low + 1);
}

// Compares every refreshed editor with the image, by the display rules of each editor.
void verifyEditorsShowImage(EditorsHarness& h)
{
    const ConfigImage& im = h.image;
    SettingsEditors& e = h.editors();
    // Bytes 12 to 15 are the fixed IP, one box per byte, in decimal with blankDecimal's leading
    // blank, as in " 255".
    for (int i = 0; i < 4; ++i)
        QCOMPARE(e.fixedIp().addressBox(i)->text(), blankDecimal(im.byte(12 + i)));
    for (int port = 0; port < 3; ++port) {
        for (PortSetting setting : AllSettings) {
            const BitRow& row = e.ports().row(setting, port);
            // Each row reads its own byte through imageByte, so the position of the port bytes is
            // decided by the row, not here.
            const int value = im.byte(row.imageByte());
            QCOMPARE(row.hexBox()->text(), twoDigitHex(value));
            QCOMPARE(row.decimalBox()->text(), blankDecimal(value));
            QCOMPARE(captionsOf(row), expectedCaptions(row, value));
        }
        const BitRow& mask = e.autoScan().maskRow(port);
        // The auto-scan mask rows use bytes 32 to 34, one per port.
        const int value = im.byte(32 + port);
        QCOMPARE(mask.hexBox()->text(), twoDigitHex(value));
        QCOMPARE(mask.decimalBox()->text(), blankDecimal(value));
        QCOMPARE(captionsOf(mask), expectedCaptions(mask, value));
    }
    AutoScanEditors& scan = e.autoScan();
    QCOMPARE(scan.filterBox()->text(), blankDecimal(im.byte(35)));
    // The rate spans bytes 36-37 and the target port spans bytes 48-49, both low byte first; the
    // MAC bytes 38-43 are shown as two-digit hex, and the target IP bytes 44-47 in decimal.
    QCOMPARE(scan.rateBox()->text(), blankDecimal(twoBytes(im, 36)));
    for (int i = 0; i < 6; ++i)
        QCOMPARE(scan.targetMacBox(i)->text(), twoDigitHex(im.byte(38 + i)));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(scan.targetIpBox(i)->text(), blankDecimal(im.byte(44 + i)));
    QCOMPARE(scan.targetPortBox()->text(), blankDecimal(twoBytes(im, 48)));
    // Byte 10 holds flags of inverted sense, where a clear bit checks its box: bit 0 is the fixed
    // IP enable, bit 1 every power-up box, and bit 2 the auto-scan enable.
    const int flags = im.byte(10);
    QCOMPARE(e.fixedIp().enableBox()->isChecked(), (flags & 1) == 0);
    for (int i = 0; i < PortEditors::PowerUpBoxCount; ++i)
        QCOMPARE(e.ports().powerUpBox(i)->isChecked(), (flags & 2) == 0);
    QCOMPARE(scan.enableBox()->isChecked(), (flags & 4) == 0);
}

// Records, by object name, every change of a box's text and of a check box's state. The
// recorder is connected after the editors' own handlers, so a change raised inside a handler
// is recorded before the change that raised it.
class ChangeRecorder
{
public:
    // Only the boxes that exist when the recorder is built are watched.
    explicit ChangeRecorder(QWidget* root)
    {
        for (QLineEdit* box : root->findChildren<QLineEdit*>())
            QObject::connect(box, &QLineEdit::textChanged, &m_context,
                             [this, box] { names << box->objectName(); });
        for (QCheckBox* box : root->findChildren<QCheckBox*>())
            QObject::connect(box, &QCheckBox::toggled, &m_context,
                             [this, box] { names << box->objectName(); });
    }
    QStringList names;

private:
    // The context of every connection, so the connections end with the recorder and a later change
    // never writes into a destroyed recorder.
    QObject m_context;
};

// One "name=text" entry per push button in findChildren order, so two snapshots compare equal only
// if no button caption changed.
QStringList allCaptions(QWidget* root)
{
    QStringList captions;
    for (QPushButton* button : root->findChildren<QPushButton*>())
        captions << button->objectName() + u'=' + button->text();
    return captions;
}

} // namespace

class TestRefreshEditors : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void fromAllFF();
    void fromFlags248();
    void particularBytes();
    void randomImages_data();
    void randomImages();
    void afterEdits();
    void order();

private:
    // Refreshes and checks what every refresh promises: the image is unchanged, no message,
    // every editor shows the image; a second refresh raises nothing and changes nothing.
    void refreshAndVerify();
    // Rebuilt by init for every test function and data row, so no test sees another test's edits.
    std::unique_ptr<EditorsHarness> m_h;
};

void TestRefreshEditors::init()
{
    m_h = std::make_unique<EditorsHarness>();
    QVERIFY(m_h->showActive());
}

void TestRefreshEditors::cleanup()
{
    closeAllMessageBoxes();
    m_h.reset();
}

void TestRefreshEditors::refreshAndVerify()
{
    const ConfigImage before = m_h->image;
    // The refresh must only read the image, so its bytes are compared with the copy taken before.
    m_h->editors().RefreshEditors();
    QCOMPARE(m_h->image, before);
    QVERIFY(shownMessages().isEmpty());
    verifyEditorsShowImage(*m_h);
    // A failed QCOMPARE inside verifyEditorsShowImage only returns from that function, so this
    // check stops the second pass from adding further failures.
    if (QTest::currentTestFailed())
        return;

    // Carets put at the start stay there: the same text again is no change at all.
    const QList<QLineEdit*> boxes = m_h->findChildren<QLineEdit*>();
    // Setting a box's text moves its caret, so a caret still at 0 afterwards shows that the second
    // refresh did not set the text again.
    for (QLineEdit* box : boxes)
        box->setCursorPosition(0);
    ChangeRecorder recorder(m_h.get());
    const QStringList captions = allCaptions(m_h.get());
    m_h->editors().RefreshEditors();
    QCOMPARE(recorder.names, QStringList());
    for (QLineEdit* box : boxes)
        QVERIFY2(box->cursorPosition() == 0, qPrintable(box->objectName()));
    QCOMPARE(allCaptions(m_h.get()), captions);
    QCOMPARE(m_h->image, before);
    QVERIFY(shownMessages().isEmpty());
}

void TestRefreshEditors::fromAllFF()
{
    // Starts from the harness's initial image, which these expectations show to be all 0xFF.
    refreshAndVerify();
    if (QTest::currentTestFailed())
        return;
    SettingsEditors& e = m_h->editors();
    // The captions for a byte of 0xFF; PullUp and Schmitt both show N for a set bit.
    const std::map<PortSetting, QString> letters{{PortSetting::Direction, "IIIIIIII"},
                                                 {PortSetting::Value, "11111111"},
                                                 {PortSetting::Threshold, "TTTTTTTT"},
                                                 {PortSetting::PullUp, "NNNNNNNN"},
                                                 {PortSetting::Schmitt, "NNNNNNNN"}};
    for (int port = 0; port < 3; ++port) {
        for (PortSetting setting : AllSettings) {
            const BitRow& row = e.ports().row(setting, port);
            QCOMPARE(row.hexBox()->text(), QStringLiteral("FF"));
            QCOMPARE(row.decimalBox()->text(), QStringLiteral(" 255"));
            QCOMPARE(captionsOf(row), letters.at(setting));
        }
        const BitRow& mask = e.autoScan().maskRow(port);
        QCOMPARE(mask.hexBox()->text(), QStringLiteral("FF"));
        QCOMPARE(mask.decimalBox()->text(), QStringLiteral(" 255"));
        QCOMPARE(captionsOf(mask), QStringLiteral("11111111"));
    }
    QCOMPARE(m_h->box("AutoScanFilter")->text(), QStringLiteral(" 255"));
    QCOMPARE(m_h->box("AutoScanRate")->text(), QStringLiteral(" 65535"));
    QCOMPARE(m_h->box("AutoScanTargetPort")->text(), QStringLiteral(" 65535"));
    for (int i = 1; i <= 6; ++i)
        QCOMPARE(m_h->box(QStringLiteral("AutoScanTargetMAC%1").arg(i))->text(),
                 QStringLiteral("FF"));
    for (int i = 1; i <= 4; ++i) {
        QCOMPARE(m_h->box(QStringLiteral("AutoScanTargetIP%1").arg(i))->text(),
                 QStringLiteral(" 255"));
        QCOMPARE(m_h->box(QStringLiteral("ProgramFixedIP%1").arg(i))->text(),
                 QStringLiteral(" 255"));
    }
    const QList<QCheckBox*> checks = m_h->findChildren<QCheckBox*>();
    // Seven check boxes: the fixed IP enable, the power-up boxes and the auto-scan enable; flags
    // of 0xFF set bits 0-2, so all of them are unchecked.
    QCOMPARE(checks.size(), 7);
    for (QCheckBox* box : checks)
        QVERIFY2(!box->isChecked(), qPrintable(box->objectName()));
}

void TestRefreshEditors::fromFlags248()
{
    // 248 is 0xF8: bits 0-2 are clear, so all seven boxes come up checked, and the refresh must
    // leave the byte as it is.
    m_h->image.setByte(10, 248);
    refreshAndVerify();
    const QList<QCheckBox*> checks = m_h->findChildren<QCheckBox*>();
    QCOMPARE(checks.size(), 7);
    for (QCheckBox* box : checks)
        QVERIFY2(box->isChecked(), qPrintable(box->objectName()));
    QCOMPARE(int(m_h->image.byte(10)), 248);
}

void TestRefreshEditors::particularBytes()
{
    // 15 is 0x0F, and captions run from the high bit down, as mask 5 gives "00000101"; so the four
    // clear high bits show S and the four set low bits show N.
    m_h->image.setByte(portSettingByte(0, PortSetting::Schmitt), 15);
    m_h->image.setByte(36, 232);
    m_h->image.setByte(37, 3);
    // 168 + 256 * 9 = 2472 for the target port.
    m_h->image.setByte(48, 168);
    m_h->image.setByte(49, 9);
    m_h->image.setByte(32, 5);
    refreshAndVerify();
    SettingsEditors& e = m_h->editors();
    QCOMPARE(captionsOf(e.ports().row(PortSetting::Schmitt, 0)), QStringLiteral("SSSSNNNN"));
    QCOMPARE(m_h->box("AutoScanRate")->text(), QStringLiteral(" 1000"));
    QCOMPARE(m_h->box("AutoScanTargetPort")->text(), QStringLiteral(" 2472"));
    QCOMPARE(captionsOf(e.autoScan().maskRow(0)), QStringLiteral("00000101"));
    QCOMPARE(m_h->box("AutoScanMaskHexA")->text(), QStringLiteral("05"));
    QCOMPARE(m_h->box("AutoScanMaskDecimalA")->text(), QStringLiteral(" 5"));
    QCOMPARE(int(m_h->image.byte(32)), 5);
}

void TestRefreshEditors::randomImages_data()
{
    QTest::addColumn<quint32>("seed");
    // Fixed seeds make each row's random image the same on every run.
    for (quint32 seed : {1u, 42u, 2024u, 77777u})
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

void TestRefreshEditors::randomImages()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    // Every byte gets a random value, the flags byte included.
    for (int i = 0; i < ConfigImage::ByteCount; ++i)
        m_h->image.setByte(i, static_cast<quint8>(random.bounded(256)));
    refreshAndVerify();
}

void TestRefreshEditors::afterEdits()
{
    // Editors left in odd states by the user are all brought back to the image.
    m_h->box("ProgramDirectionHexA")->setText(QStringLiteral("zz"));
    m_h->box("AutoScanTargetIP1")->setText(QStringLiteral("007"));
    m_h->box("ProgramFixedIP2")->setText(QStringLiteral("300"));
    m_h->findChild<QPushButton*>("ProgramValueBitB_3")->setText(QStringLiteral("x"));
    m_h->check("Check2_1")->setChecked(true);
    m_h->image.fill(0x3C);
    // 0xFD clears only bit 1, so only the power-up boxes end up checked; Check2_1 was checked by
    // hand, and the others must stay unchecked.
    m_h->image.setByte(10, 0xFD);
    refreshAndVerify();
}

void TestRefreshEditors::order()
{
    // From the start-up texts every text and state changes, so every step shows.
    m_h->image.fill(0x5A);
    // 0xF8 clears bits 0-2, so every check box flips from its unchecked start-up state.
    m_h->image.setByte(10, 0xF8);
    ChangeRecorder recorder(m_h.get());
    m_h->editors().RefreshEditors();

    QStringList expected;
    for (int i = 1; i <= 4; ++i)
        expected << QStringLiteral("ProgramFixedIP%1").arg(i);
    // For each port, all hex boxes come before all decimal boxes, in this order with Value ahead
    // of Direction.
    const QStringList byShowOrder{"Value", "Direction", "Threshold", "PullUp", "Schmitt"};
    for (QChar port : {u'A', u'B', u'C'}) {
        for (const QString& s : byShowOrder)
            expected << QStringLiteral("Program") + s + QStringLiteral("Hex") + port;
        for (const QString& s : byShowOrder)
            expected << QStringLiteral("Program") + s + QStringLiteral("Decimal") + port;
    }
    // A mask hex box's handler sets its decimal sister, which is recorded first.
    for (QChar port : {u'A', u'B', u'C'})
        expected << QStringLiteral("AutoScanMaskDecimal") + port
                 << QStringLiteral("AutoScanMaskHex") + port;
    expected << "AutoScanFilter"
             << "AutoScanRate";
    for (int i = 1; i <= 6; ++i)
        expected << QStringLiteral("AutoScanTargetMAC%1").arg(i);
    for (int i = 1; i <= 4; ++i)
        expected << QStringLiteral("AutoScanTargetIP%1").arg(i);
    expected << "AutoScanTargetPort"
             << "ProgramEnableFixedIP";
    // Check2_0 runs the switch, which sets the other four, each nested in the one before.
    expected << "Check2_4"
             << "Check2_3"
             << "Check2_2"
             << "Check2_1"
             << "Check2_0";
    expected << "AutoScanEnable";
    QCOMPARE(recorder.names, expected);
}

QTEST_MAIN(TestRefreshEditors)
#include "tst_refresh_editors.moc"
