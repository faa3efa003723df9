/*
 * Builds the "Autoscan Setup" page from frames placed on the tab page and ties every control to
 * the configuration image so that each edit lands in it at once. The three scan-mask rows are
 * BitRow objects writing one byte per port. Each ValueBox slot holds a number in one byte, or in
 * two bytes low first; every change of its text is checked against the slot's largest value, and
 * the box is clamped with an error shown before the bytes are written. The slots are members whose
 * addresses the text-change handlers keep, so they must stay put for the object's lifetime. The
 * checkbox flips one bit of the option flags byte, and "Target Me" is handed to ModuleOperations.
 */
#include "editors/autoscan_editors.h"

#include "editors/editor_widgets.h"
#include "editors/entry_rules.h"
#include "editors/input_error.h"
#include "editors/tab_page_placement.h"
#include "image/config_image.h"
#include "operations/module_operations.h"
#include "util/number_parse.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

namespace quorvel {
namespace {

// Hex boxes get a fixed 00 to FF message whatever `largest` is; every hex box on this page is made
// with 255.
QString rangeMessage(bool hex, int largest)
{
    if (hex)
        return QStringLiteral("Value must be between 00 and FF");
    return QStringLiteral("Value must be between 0 and %1").arg(largest);
}

} // namespace

AutoScanEditors::AutoScanEditors(ConfigImage& image, ModuleOperations& operations, QWidget* page,
                                 QObject* parent)
    : QObject(parent), m_image(image), m_operations(operations)
{
    // Bit test enables: one mask row per port, headings, legend and the AutoScan switch.
    const QRect maskRect(360, 480, 7095, 2415);
    auto* masks = makeFrame(page, QStringLiteral(" Bit Test Enables "), maskRect);
    placeOnTabPage(masks, maskRect);
    addBitRowHeadings(masks, 240, type_size::Large);
    // The mask rows sit 480 twips apart inside their frame, below the headings at y 240.
    constexpr std::array<int, 3> rowY{600, 1080, 1560};
    for (int port = 0; port < 3; ++port) {
        BitRowSetup setup;
        setup.name = QStringLiteral("AutoScanMask");
        // Ports are lettered A, B and C from index 0, 1 and 2.
        setup.port = QChar(u'A' + port);
        // The caption letters match the legend line below the rows.
        setup.letters = {QStringLiteral("1"), QStringLiteral("0")};
        // One mask byte per port, in order: port C writes ScanMask.first + 2.
        setup.imageByte = regions::ScanMask.first + port;
        // TextChange makes the hex and decimal boxes react to every change of their text,
        // including changes the program makes.
        setup.trigger = EntryTrigger::TextChange;
        setup.y = rowY[static_cast<size_t>(port)];
        // The starting texts all show zero, so they agree with one another before the image is
        // read.
        setup.caption = QStringLiteral("0");
        setup.hexText = QStringLiteral("00");
        setup.decimalText = QStringLiteral("0");
        setup.boxPoints = type_size::Large;
        m_maskRows[static_cast<size_t>(port)] =
            std::make_unique<BitRow>(image, masks, std::move(setup));
    }
    makeLabel(masks, QStringLiteral("0 = Disabled                 1 = Enabled"),
              QRect(1440, 2040, 3480, 255));
    m_enable = makeCheckBox(masks, QStringLiteral("AutoScanEnable"),
                            QStringLiteral("Enable AutoScan"), QRect(5040, 2040, 1935, 255));
    // toggled, not clicked: a change of state by the program counts as a click too.
    connect(m_enable, &QCheckBox::toggled, this, &AutoScanEditors::AutoScanEnableClick);

    // Scan period and filter count.
    const QRect rateRect(360, 3000, 2295, 1335);
    auto* rate = makeFrame(page, QStringLiteral(" Scan Rate and Filteing "), rateRect);
    placeOnTabPage(rate, rateRect);
    makeLabel(rate, QStringLiteral("Scan Period"), QRect(120, 360, 1140, 240), Qt::AlignLeft,
              type_size::Small);
    // The scan period takes two bytes, low at ScanPeriod.first and high at the byte after, so it
    // reaches 65535.
    addValueBox(m_rate, rate, QStringLiteral("AutoScanRate"), QStringLiteral("5"),
                QRect(240, 600, 615, 375), false, 65535, regions::ScanPeriod.first,
                regions::ScanPeriod.first + 1, Qt::AlignRight);
    makeLabel(rate, QStringLiteral("mS"), QRect(900, 600, 360, 375));
    makeLabel(rate, QStringLiteral("Filter Count"), QRect(1320, 360, 900, 240), Qt::AlignLeft,
              type_size::Small);
    // The filter count has a single byte, so its high byte is -1 and values stop at 255.
    addValueBox(m_filter, rate, QStringLiteral("AutoScanFilter"), QStringLiteral("4"),
                QRect(1320, 600, 375, 375), false, 255, regions::ScanFilter.first, -1,
                Qt::AlignRight, type_size::Small);
    makeLabel(rate, QStringLiteral("Scans"), QRect(1740, 600, 540, 375));

    // Target IP address and port on the first row, MAC address and "Target Me" on the second.
    const QRect targetRect(2760, 3000, 4695, 1335);
    auto* target = makeFrame(page, QStringLiteral(" Target Address and Port "), targetRect);
    placeOnTabPage(target, targetRect);
    makeLabel(target, QStringLiteral("IP Address"), QRect(120, 360, 1035, 285),
              Qt::AlignLeft | Qt::AlignVCenter, type_size::Small);
    for (int i = 0; i < 4; ++i) {
        // Each octet box is 375 twips wide on a 480-twip step, which leaves 105 twips for the dot
        // between boxes.
        const int x = 1200 + 480 * i;
        addValueBox(m_targetIp[static_cast<size_t>(i)], target,
                    QStringLiteral("AutoScanTargetIP%1").arg(i + 1), QStringLiteral("255"),
                    QRect(x, 360, 375, 285), false, 255, regions::TargetIp.first + i, -1,
                    Qt::AlignCenter, type_size::Small);
        if (i < 3)
            makeLabel(target, QStringLiteral("."), QRect(x + 375, 360, 105, 285),
                      Qt::AlignHCenter | Qt::AlignBottom, type_size::Large);
    }
    makeLabel(target, QStringLiteral("Port"), QRect(3105, 360, 570, 285),
              Qt::AlignRight | Qt::AlignVCenter);
    addValueBox(m_targetPort, target, QStringLiteral("AutoScanTargetPort"), QStringLiteral("65535"),
                QRect(3720, 360, 615, 285), false, 65535, regions::TargetPort.first,
                regions::TargetPort.first + 1);
    makeLabel(target, QStringLiteral("MAC Address"), QRect(120, 885, 1035, 285),
              Qt::AlignLeft | Qt::AlignVCenter, type_size::Small);
    // The MAC boxes are hex, 300 twips wide on a 360-twip step, with a 60-twip colon between them.
    for (int i = 0; i < 6; ++i) {
        const int x = 1200 + 360 * i;
        addValueBox(m_targetMac[static_cast<size_t>(i)], target,
                    QStringLiteral("AutoScanTargetMAC%1").arg(i + 1), QStringLiteral("FF"),
                    QRect(x, 885, 300, 285), true, 255, regions::TargetMac.first + i, -1,
                    Qt::AlignCenter, type_size::Small);
        if (i < 5)
            makeLabel(target, QStringLiteral(":"), QRect(x + 300, 885, 60, 285), Qt::AlignCenter);
    }
    m_targetMe = makeButton(target, QStringLiteral("AutoScanTargetMe"), QStringLiteral("Target Me"),
                            QRect(3480, 840, 1095, 375));
    connect(m_targetMe, &QPushButton::clicked, this, &AutoScanEditors::AutoScanTargetMe);
}

AutoScanEditors::~AutoScanEditors() = default;

void AutoScanEditors::addValueBox(ValueBox& slot, QWidget* frame, const QString& name,
                                  const QString& text, const QRect& twipsRect, bool hex,
                                  int largest, int lowByte, int highByte, Qt::Alignment alignment,
                                  qreal points)
{
    // The settings are stored before the handler is connected, so the first text change already
    // finds them.
    slot.box = makeBox(frame, name, text, twipsRect, alignment, points);
    slot.hex = hex;
    slot.largest = largest;
    slot.lowByte = lowByte;
    slot.highByte = highByte;
    // Runs for every change of the text, nested inside whatever set it.
    connect(slot.box, &QLineEdit::textChanged, this, [this, &slot] { valueChanged(slot); });
}

// Parses the text by the slot's base, clamps an out-of-range value, then writes the clamped value.
void AutoScanEditors::valueChanged(const ValueBox& slot)
{
    const QString text = slot.box->text();
    double value = slot.hex ? parseHexNumber(text) : parseNumber(text);
    // With a decimal box whose largest is 255, "300" is TooLarge: the message says 0 to 255, the
    // text becomes "255", the nested call stores 255, and this call stores 255 again.
    switch (checkRange(value, slot.largest)) {
    case RangeVerdict::TooLarge:
        showInputError(slot.box, rangeMessage(slot.hex, slot.largest));
        value = slot.largest;
        // The new text runs this handler again, nested; it is in range and stores the same.
        slot.box->setText(slot.hex ? QStringLiteral("FF") : QString::number(slot.largest));
        break;
    case RangeVerdict::TooSmall:
        showInputError(slot.box, rangeMessage(slot.hex, slot.largest));
        value = 0;
        // A value that is too small is reset to "0" in hex and decimal boxes alike.
        slot.box->setText(QStringLiteral("0"));
        break;
    case RangeVerdict::InRange:
        break;
    }
    const int stored = storedValue(value, slot.largest);
    // The low byte is the remainder by 256 and the high byte is the quotient: a scan period of
    // 1000 stores 232 and then 3.
    m_image.setByte(slot.lowByte, static_cast<quint8>(stored % 256));
    if (slot.highByte >= 0)
        m_image.setByte(slot.highByte, static_cast<quint8>(stored / 256));
}

void AutoScanEditors::AutoScanEnableClick()
{
    // The flags byte is read first so that only the AutoScanOff bit changes.
    const int flags = m_image.byte(regions::OptionFlags.first);
    // Ticked clears AutoScanOff and unticked sets it, so the bit is set while AutoScan is off.
    m_image.setByte(regions::OptionFlags.first,
                    static_cast<quint8>(m_enable->isChecked() ? flags & ~option_bits::AutoScanOff
                                                              : flags | option_bits::AutoScanOff));
}

void AutoScanEditors::AutoScanTargetMe()
{
    // Arms the flag and clears the log before sending; a failed send changes neither.
    m_operations.targetMe();
}

} // namespace quorvel
