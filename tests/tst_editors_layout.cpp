/*
 * Tests the layout of the editors window built by EditorsHarness. A fresh harness is shown before
 * each test and destroyed after it. allControls() lists every named control the pages must hold,
 * with its exact class, starting text and the title of its innermost group box. From that list,
 * controls checks each widget one row at a time and rightAligned checks which line edits align
 * right. frames and legends check the group boxes of each tab page and the captions inside them.
 * positions and everythingFits compare geometry with rectangles given in twips and converted with
 * twipsRect(). everythingFits also checks that no text is clipped and no two visible controls of
 * one parent overlap. pageShots saves pictures of the pages only when an environment variable
 * names a folder.
 */
#include "support/editors_harness.h"
#include "support/key_input.h"
#include "widgets/twips.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QTest>

using namespace quorvel;

namespace {

// Walks up the parent chain and returns the nearest QGroupBox, so a control's frame is its
// innermost group box. Returns null when none encloses it.
QGroupBox* frameOf(QWidget* w)
{
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto* frame = qobject_cast<QGroupBox*>(p))
            return frame;
    }
    return nullptr;
}

// The room a line edit gives its text, inside its frame and margins.
QRect textRoom(QLineEdit* box)
{
    // Rebuilds the style option a line edit paints with, so the style computes the same contents
    // rectangle the edit itself uses.
    QStyleOptionFrame option;
    option.initFrom(box);
    option.rect = box->rect();
    // The contents rectangle depends on the frame width, so lineWidth is filled in before
    // subElementRect is asked.
    option.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
    const QRect contents = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
    const QMargins margins = box->textMargins();
    constexpr int LineEditInnerMargin = 2; // kept by the line edit on each side
    return contents.marginsRemoved(margins).adjusted(LineEditInnerMargin, 0, -LineEditInnerMargin,
                                                     0);
}

// kind is compared with the exact metaObject class name, so a subclass of the expected class would
// not match. frame is the group box title exactly as shown, leading and trailing spaces included.
struct Control
{
    QString name;
    const char* kind;
    QString text;
    QString frame;
};

QList<Control> allControls()
{
    QList<Control> controls;
    // One row per port setting. caption is the starting text of every bit button, and hex and
    // decimal are the starting texts of the two value boxes.
    const struct
    {
        const char* setting;
        const char* caption;
        const char* hex;
        const char* decimal;
        const char* frame;
    } ports[] = {{"Direction", "I", "FF", "255", "Port Direction"},
                 {"Value", "0", "00", "0", "Port Value"},
                 {"PullUp", "N", "FF", "255", "Port Pull-Up"},
                 {"Threshold", "T", "FF", "255", "Port Threshold "},
                 {"Schmitt", "N", "FF", "255", "Port Schmitt Trigger"}};
    // Five settings times three ports times ten controls gives 150 controls. Each port has eight
    // bit buttons, for example ProgramDirectionBitA_0 to ProgramDirectionBitA_7, plus a Hex and a
    // Decimal box.
    for (const auto& p : ports) {
        for (QChar port : {u'A', u'B', u'C'}) {
            const QString stem = QStringLiteral("Program") + QLatin1String(p.setting);
            for (int bit = 0; bit < 8; ++bit)
                controls.append({stem + "Bit" + port + "_" + QString::number(bit), "QPushButton",
                                 p.caption, p.frame});
            controls.append({stem + "Hex" + port, "QLineEdit", p.hex, p.frame});
            controls.append({stem + "Decimal" + port, "QLineEdit", p.decimal, p.frame});
        }
    }
    const QString masks = QStringLiteral(" Bit Test Enables ");
    // The AutoScan masks repeat the same pattern without a setting name: ten controls for each of
    // ports A, B and C.
    for (QChar port : {u'A', u'B', u'C'}) {
        for (int bit = 0; bit < 8; ++bit)
            controls.append({QStringLiteral("AutoScanMaskBit") + port + "_" + QString::number(bit),
                             "QPushButton", "0", masks});
        controls.append({QStringLiteral("AutoScanMaskHex") + port, "QLineEdit", "00", masks});
        controls.append({QStringLiteral("AutoScanMaskDecimal") + port, "QLineEdit", "0", masks});
    }
    // Check2_i is not in ports[] order. For example, Check2_1 belongs in the "Port Pull-Up" frame
    // (ports[2]) and Check2_3 in "Port Value" (ports[1]).
    const int check2Frames[] = {0, 2, 3, 1, 4}; // index of Check2_i's page in ports[]
    for (int i = 0; i < 5; ++i)
        controls.append({QStringLiteral("Check2_%1").arg(i), "QCheckBox",
                         "Enable Power Up Settings", ports[check2Frames[i]].frame});
    controls.append({"AutoScanEnable", "QCheckBox", "Enable AutoScan", masks});
    const QString rate = QStringLiteral(" Scan Rate and Filteing ");
    controls.append({"AutoScanRate", "QLineEdit", "5", rate});
    controls.append({"AutoScanFilter", "QLineEdit", "4", rate});
    const QString target = QStringLiteral(" Target Address and Port ");
    for (int i = 1; i <= 4; ++i)
        controls.append({QStringLiteral("AutoScanTargetIP%1").arg(i), "QLineEdit", "255", target});
    for (int i = 1; i <= 6; ++i)
        controls.append({QStringLiteral("AutoScanTargetMAC%1").arg(i), "QLineEdit", "FF", target});
    controls.append({"AutoScanTargetPort", "QLineEdit", "65535", target});
    controls.append({"AutoScanTargetMe", "QPushButton", "Target Me", target});
    const QString fixed = QStringLiteral("Programmable Fixed IP Address");
    controls.append({"ProgramEnableFixedIP", "QCheckBox", "Enable Fixed IP", fixed});
    for (int i = 1; i <= 4; ++i)
        controls.append(
            {QStringLiteral("ProgramFixedIP%1").arg(i), "QLineEdit", "255", " Fixed IP Address "});
    controls.append({"Command3", "QPushButton", "Use Modules Current Addess", fixed});
    // Counting every append above gives 206 controls in all.
    return controls;
}

// Returns the visible text of the widget types the tests look at, or an empty string for any other
// widget.
QString textOf(QWidget* w)
{
    if (auto* box = qobject_cast<QLineEdit*>(w))
        return box->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    return {};
}

} // namespace

class TestEditorsLayout : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void controls_data();
    void controls();
    void frames_data();
    void frames();
    void legends_data();
    void legends();
    void rightAligned();
    void positions_data();
    void positions();
    void everythingFits_data();
    void everythingFits();
    void pageShots();

private:
    // Recreated by init() before each test, so tab indices or texts changed by one test do not
    // carry into the next.
    std::unique_ptr<EditorsHarness> m_h;
};

void TestEditorsLayout::init()
{
    m_h = std::make_unique<EditorsHarness>();
    // The harness must be shown and active before any test reads geometry, fonts or texts.
    QVERIFY(m_h->showActive());
}

void TestEditorsLayout::cleanup()
{
    m_h.reset();
}

void TestEditorsLayout::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("frame");
    // One row per control, named after the control, so a failure message names the widget at
    // fault.
    for (const Control& c : allControls())
        QTest::newRow(qPrintable(c.name))
            << c.name << QString::fromLatin1(c.kind) << c.text << c.frame;
}

void TestEditorsLayout::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, frame);
    // The search is recursive over the whole window, and requiring exactly one match also checks
    // that the name is unique.
    const QList<QWidget*> found = m_h->findChildren<QWidget*>(name);
    QCOMPARE(found.size(), 1);
    QWidget* w = found[0];
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), kind);
    QCOMPARE(textOf(w), text);
    QVERIFY(frameOf(w));
    QCOMPARE(frameOf(w)->title(), frame);
    // Every check box must start unchecked.
    if (auto* check = qobject_cast<QCheckBox*>(w))
        QVERIFY(!check->isChecked());
}

void TestEditorsLayout::frames_data()
{
    QTest::addColumn<int>("outer");
    QTest::addColumn<int>("inner"); // page of SSTab2, or -1
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("autoscan") << 0 << -1
                              << QStringList{" Bit Test Enables ", " Scan Rate and Filteing ",
                                             " Target Address and Port "};
    QTest::newRow("direction") << 1 << 0 << QStringList{"Port Direction"};
    QTest::newRow("value") << 1 << 1 << QStringList{"Port Value"};
    QTest::newRow("pull-up") << 1 << 2 << QStringList{"Port Pull-Up"};
    QTest::newRow("threshold") << 1 << 3 << QStringList{"Port Threshold "};
    QTest::newRow("schmitt") << 1 << 4 << QStringList{"Port Schmitt Trigger"};
    QTest::newRow("fixed ip") << 2 << -1
                              << QStringList{"Programmable Fixed IP Address", " Fixed IP Address "};
    QTest::newRow("mac page untouched") << 3 << -1 << QStringList{};
}

void TestEditorsLayout::frames()
{
    QFETCH(int, outer);
    QFETCH(int, inner);
    QFETCH(QStringList, titles);
    // A non-negative inner selects a page of the port tab control (SSTab2) instead of a page of
    // the outer tabs.
    QWidget* page = inner < 0 ? m_h->outerTabs()->widget(outer) : m_h->portTabs()->widget(inner);
    QStringList found;
    // The search is recursive and the comparison keeps order. The MAC page must hold no group box
    // at all.
    for (QGroupBox* frame : page->findChildren<QGroupBox*>())
        found << frame->title();
    QCOMPARE(found, titles);
}

void TestEditorsLayout::legends_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("legend");
    QTest::newRow("direction") << "Port Direction"
                               << "I = Input              O = Output";
    QTest::newRow("value") << "Port Value"
                           << "0 = 0V Low                 1 = 5V High";
    QTest::newRow("pull-up") << "Port Pull-Up"
                             << "N = No, Pull-Up Off          Y = Yes, Pull-Up On";
    QTest::newRow("threshold") << "Port Threshold "
                               << "T = TTL Threshold          C = CMOS Threshold";
    QTest::newRow("schmitt") << "Port Schmitt Trigger"
                             << "N = Normal Input            S = Schmitt Trigger Input";
    QTest::newRow("masks") << " Bit Test Enables "
                           << "0 = Disabled                 1 = Enabled";
    QTest::newRow("period") << " Scan Rate and Filteing "
                            << "Scan Period";
    QTest::newRow("ms") << " Scan Rate and Filteing "
                        << "mS";
    QTest::newRow("filter") << " Scan Rate and Filteing "
                            << "Filter Count";
    QTest::newRow("scans") << " Scan Rate and Filteing "
                           << "Scans";
    QTest::newRow("ip") << " Target Address and Port "
                        << "IP Address";
    QTest::newRow("mac") << " Target Address and Port "
                         << "MAC Address";
    QTest::newRow("port") << " Target Address and Port "
                          << "Port";
}

void TestEditorsLayout::legends()
{
    QFETCH(QString, frame);
    QFETCH(QString, legend);
    QGroupBox* box = nullptr;
    // Searches the whole window by title, and a later frame with the same title replaces an
    // earlier one.
    for (QGroupBox* f : m_h->findChildren<QGroupBox*>()) {
        if (f->title() == frame)
            box = f;
    }
    QVERIFY(box);
    int count = 0;
    // Only the frame's direct children are counted, so a caption inside a nested box does not
    // count. Each legend must appear exactly once.
    for (QLabel* label : box->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        count += label->text() == legend;
    QCOMPARE(count, 1);
}

void TestEditorsLayout::rightAligned()
{
    for (const Control& c : allControls()) {
        // Edits that must align right are: every box on the port pages (their frame titles start
        // with "Port"), the mask boxes, and the scan rate and filter boxes.
        const bool right = c.frame.startsWith(QLatin1String("Port")) ||
                           c.name.startsWith(QLatin1String("AutoScanMask")) ||
                           c.name == QLatin1String("AutoScanRate") ||
                           c.name == QLatin1String("AutoScanFilter");
        auto* box = m_h->findChild<QLineEdit*>(c.name);
        // findChild returns null for buttons and check boxes, so only line edits are checked.
        // Edits outside the right-aligned set are not checked either way.
        if (box && right)
            QVERIFY2(box->alignment() & Qt::AlignRight, qPrintable(c.name));
    }
}

void TestEditorsLayout::positions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips"); // inside the frame holding it
    QTest::newRow("bit 7") << "ProgramDirectionBitA_7" << QRect(960, 840, 375, 375);
    QTest::newRow("bit 0") << "ProgramSchmittBitC_0" << QRect(4320, 1800, 375, 375);
    QTest::newRow("port hex") << "ProgramPullUpHexB" << QRect(5040, 1320, 495, 420);
    QTest::newRow("port decimal") << "ProgramValueDecimalC" << QRect(6000, 1800, 615, 420);
    QTest::newRow("mask bit") << "AutoScanMaskBitB_0" << QRect(4320, 1080, 375, 375);
    QTest::newRow("mask hex") << "AutoScanMaskHexC" << QRect(5040, 1560, 495, 420);
    QTest::newRow("mask decimal") << "AutoScanMaskDecimalA" << QRect(6000, 600, 615, 420);
    QTest::newRow("rate") << "AutoScanRate" << QRect(240, 600, 615, 375);
    QTest::newRow("filter") << "AutoScanFilter" << QRect(1320, 600, 375, 375);
    QTest::newRow("target ip 3") << "AutoScanTargetIP3" << QRect(2160, 360, 375, 285);
    QTest::newRow("target port") << "AutoScanTargetPort" << QRect(3720, 360, 615, 285);
    QTest::newRow("target mac 6") << "AutoScanTargetMAC6" << QRect(3000, 885, 300, 285);
    QTest::newRow("target me") << "AutoScanTargetMe" << QRect(3480, 840, 1095, 375);
    QTest::newRow("enable autoscan") << "AutoScanEnable" << QRect(5040, 2040, 1935, 255);
    QTest::newRow("power-up box") << "Check2_2" << QRect(1920, 2760, 2895, 300);
    QTest::newRow("enable fixed ip") << "ProgramEnableFixedIP" << QRect(1920, 480, 2535, 735);
    QTest::newRow("fixed ip 4") << "ProgramFixedIP4" << QRect(3720, 480, 735, 525);
    QTest::newRow("command3") << "Command3" << QRect(840, 2880, 4935, 375);
}

void TestEditorsLayout::positions()
{
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    QWidget* w = m_h->findChild<QWidget*>(name);
    QVERIFY(w);
    // geometry() is relative to the parent, which is the enclosing frame for these controls. That
    // matches twips given from the frame's corner.
    QCOMPARE(w->geometry(), twipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
}

void TestEditorsLayout::everythingFits_data()
{
    QTest::addColumn<int>("outer");
    QTest::addColumn<int>("inner");
    QTest::addColumn<QList<QRect>>("frames"); // twips from the tab control's corner
    QTest::newRow("autoscan") << 0 << -1
                              << QList<QRect>{{360, 480, 7095, 2415},
                                              {360, 3000, 2295, 1335},
                                              {2760, 3000, 4695, 1335}};
    for (int i = 0; i < 5; ++i)
        QTest::newRow(qPrintable(QStringLiteral("port page %1").arg(i)))
            << 1 << i << QList<QRect>{{240, 480, i == 1 ? 7215 : 7095, 3255}};
    QTest::newRow("fixed ip") << 2 << -1 << QList<QRect>{{840, 780, 6255, 3615}};
}

void TestEditorsLayout::everythingFits()
{
    QFETCH(int, outer);
    QFETCH(int, inner);
    QFETCH(QList<QRect>, frames);
    m_h->editors().RefreshEditors(); // all 255: the widest texts the boxes get
    m_h->outerTabs()->setCurrentIndex(outer);
    QTabWidget* tabs = m_h->outerTabs();
    if (inner >= 0) {
        m_h->portTabs()->setCurrentIndex(inner);
        tabs = m_h->portTabs();
    }
    // The page is taken from whichever tab control was switched last: the port tabs for port
    // pages, otherwise the outer tabs.
    QWidget* page = tabs->currentWidget();

    // Only frames placed directly on the page are counted, compared in order with the expected
    // rectangles.
    const QList<QGroupBox*> found = page->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(found.size(), frames.size());
    for (int i = 0; i < frames.size(); ++i) {
        const QRect& t = frames[i];
        // Mapping the frame's origin to the tab control gives its position from the tab control's
        // corner, the origin the twips in the table use.
        QCOMPARE(QRect(found[i]->mapTo(tabs, QPoint()), found[i]->size()),
                 twipsRect(t.x(), t.y(), t.width(), t.height()));
        QVERIFY(page->rect().contains(found[i]->geometry()));
    }

    // Every widget on the page is checked, at any depth.
    for (QWidget* w : page->findChildren<QWidget*>()) {
        // Failure messages use the object name, or the widget's text when it has no name.
        const QString what = w->objectName().isEmpty() ? textOf(w) : w->objectName();
        QWidget* parent = w->parentWidget();
        // Widgets placed directly on the page are not checked here, because the frames were
        // already checked against the page rectangle above.
        if (parent != page)
            QVERIFY2(parent->rect().contains(w->geometry()), qPrintable(what + " sticks out"));
        const QFontMetrics fm = w->fontMetrics();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            const QString text = label->text();
            QVERIFY2(fm.horizontalAdvance(text) <= label->width(), qPrintable(text + " clipped"));
            // A label may be up to 2 pixels shorter than the font's line height.
            QVERIFY2(fm.height() <= label->height() + 2, qPrintable(text + " clipped"));
        } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
            QVERIFY2(check->sizeHint().width() <= check->width(), qPrintable(what + " clipped"));
            QVERIFY2(fm.height() <= check->height(), qPrintable(what + " clipped"));
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            // The 8 pixels leave room for the button's own frame around the text.
            QVERIFY2(fm.horizontalAdvance(button->text()) + 8 <= button->width(),
                     qPrintable(what + " clipped"));
        } else if (auto* box = qobject_cast<QLineEdit*>(w)) {
            const QRect room = textRoom(box);
            // Surrounding spaces do not count, and the text must fit in the room left after the
            // frame, the margins and the 2 inner pixels per side.
            QVERIFY2(fm.horizontalAdvance(box->text().trimmed()) <= room.width(),
                     qPrintable(what + " clipped"));
            QVERIFY2(fm.height() <= room.height() + 2, qPrintable(what + " clipped"));
        } else if (auto* frame = qobject_cast<QGroupBox*>(w)) {
            // The 16 pixels leave room beside the frame's title.
            QVERIFY2(fm.horizontalAdvance(frame->title()) + 16 <= frame->width(),
                     qPrintable(frame->title() + " clipped"));
        }
        // Controls of one frame never overlap each other.
        for (QWidget* sibling : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Every pair of siblings is tested from both sides, but only when both are visible on
            // this page. Widgets hidden on the page are skipped.
            if (sibling != w && sibling->isWidgetType() && w->isVisibleTo(page) &&
                sibling->isVisibleTo(page))
                QVERIFY2(!sibling->geometry().intersects(w->geometry()),
                         qPrintable(what + " overlaps " + sibling->objectName() + " " +
                                    textOf(sibling)));
        }
    }
}

void TestEditorsLayout::pageShots()
{
    // Pictures of the pages for a look by eye; written only when a folder is named.
    const QString folder = qEnvironmentVariable("QUORVEL_PAGE_SHOTS");
    // Without a named folder the test is skipped rather than failed.
    if (folder.isEmpty())
        QSKIP("QUORVEL_PAGE_SHOTS names no folder");
    QVERIFY(QDir().mkpath(folder));
    m_h->editors().RefreshEditors(); // all 255: the widest texts the boxes get
    const struct
    {
        int outer;
        int inner;
        const char* file;
    } shots[] = {{0, 0, "page-autoscan.png"},       {1, 0, "page-port-direction.png"},
                 {1, 1, "page-port-value.png"},     {1, 2, "page-port-pull-up.png"},
                 {1, 3, "page-port-threshold.png"}, {1, 4, "page-port-schmitt.png"},
                 {2, 0, "page-fixed-ip.png"}};
    // Both tab indices are set for every shot. The inner index only affects the port page.
    for (const auto& shot : shots) {
        m_h->outerTabs()->setCurrentIndex(shot.outer);
        m_h->portTabs()->setCurrentIndex(shot.inner);
        // grab() pictures the whole harness window, and the test fails if the file cannot be
        // saved.
        QVERIFY(m_h->grab().save(QDir(folder).filePath(QString::fromLatin1(shot.file))));
    }
}

QTEST_MAIN(TestEditorsLayout)
#include "tst_editors_layout.moc"
