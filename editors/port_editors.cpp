/*
 * Builds the five power-up port pages from one table. Each tab gets a frame, column headings, a
 * bit row for each of ports A, B and C, a legend and one "Enable Power Up Settings" box. Each
 * row's byte comes from portSettingByte, and row() repeats that call to find the row again from a
 * setting and a port. PowerUpSwitch keeps the five boxes in one state and writes that state,
 * inverted, into the option flags byte.
 */
#include "editors/port_editors.h"

#include "editors/editor_widgets.h"
#include "editors/tab_page_placement.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QTabWidget>

namespace quorvel {
namespace {

// One tab's fixed texts and sizes; its setting decides which image bytes the rows edit and where
// the frame is filed.
struct PortPage
{
    PortSetting setting;
    const char* name; // middle of the control names
    const char* frameTitle;
    const char* legend;
    // Across the table these are 0, 3, 1, 2 and 4, each used once, so every slot of the box array
    // is filled and the names Check2_0 to Check2_4 all occur.
    int check2Index;
    // The first letter marks a set bit, so a set bit shows "I" on the direction page and "N" on
    // the pull-up page.
    BitLetters letters;
    const char* caption; // start-up caption and texts
    const char* hexText;
    const char* decimalText;
    // 7215 for the value page and 7095 for the others.
    int frameWidth; // twips
};

// The pages in tab order, which is not the order of the bytes in the image.
const std::array<PortPage, 5>& portPages()
{
    static const std::array<PortPage, 5> pages{{
        {PortSetting::Direction,
         "Direction",
         "Port Direction",
         "I = Input              O = Output",
         0,
         {QStringLiteral("I"), QStringLiteral("O")},
         "I",
         "FF",
         "255",
         7095},
        {PortSetting::Value,
         "Value",
         "Port Value",
         "0 = 0V Low                 1 = 5V High",
         3,
         {QStringLiteral("1"), QStringLiteral("0")},
         "0",
         "00",
         "0",
         7215},
        {PortSetting::PullUp,
         "PullUp",
         "Port Pull-Up",
         "N = No, Pull-Up Off          Y = Yes, Pull-Up On",
         1,
         {QStringLiteral("N"), QStringLiteral("Y")},
         "N",
         "FF",
         "255",
         7095},
        {PortSetting::Threshold,
         "Threshold",
         "Port Threshold ",
         "T = TTL Threshold          C = CMOS Threshold",
         2,
         {QStringLiteral("T"), QStringLiteral("C")},
         "T",
         "FF",
         "255",
         7095},
        {PortSetting::Schmitt,
         "Schmitt",
         "Port Schmitt Trigger",
         "N = Normal Input            S = Schmitt Trigger Input",
         4,
         {QStringLiteral("N"), QStringLiteral("S")},
         "N",
         "FF",
         "255",
         7095},
    }};
    return pages;
}

// Row tops for ports A, B and C in twips, 480 apart, below the headings placed at 480.
constexpr std::array<int, 3> RowY{840, 1320, 1800};

} // namespace

PortEditors::PortEditors(ConfigImage& image, QTabWidget* pages, QObject* parent)
    : QObject(parent), m_image(image)
{
    // The check runs only in debug builds; every tab from 0 to 4 must exist, because
    // pages->widget(tab) supplies the widget that the frame is built on.
    Q_ASSERT(pages && pages->count() >= static_cast<int>(portPages().size()));
    for (int tab = 0; tab < static_cast<int>(portPages().size()); ++tab) {
        const PortPage& page = portPages()[static_cast<size_t>(tab)];
        QWidget* pageWidget = pages->widget(tab);
        auto* frame = makeFrame(pageWidget, QString::fromLatin1(page.frameTitle),
                                QRect(240, 480, page.frameWidth, 3255));
        placeOnTabPage(frame, QRect(240, 480, page.frameWidth, 3255));
        // Frames are filed by the setting's value, not by tab position, so frame() needs no table
        // lookup.
        m_frames[static_cast<size_t>(page.setting)] = frame;

        addBitRowHeadings(frame, 480, type_size::Normal);
        for (int port = 0; port < 3; ++port) {
            BitRowSetup setup;
            setup.name = QStringLiteral("Program") + QLatin1String(page.name);
            // Ports 0, 1 and 2 give 'A', 'B' and 'C', the letter used in the row's label and
            // control names.
            setup.port = QChar(u'A' + port);
            setup.letters = page.letters;
            setup.imageByte = portSettingByte(port, page.setting);
            setup.trigger = EntryTrigger::KeyRelease;
            setup.y = RowY[static_cast<size_t>(port)];
            setup.caption = QString::fromLatin1(page.caption);
            setup.hexText = QString::fromLatin1(page.hexText);
            setup.decimalText = QString::fromLatin1(page.decimalText);
            // Rows are filed by their byte's offset in the port settings region, the same offset
            // that row() computes through portSettingByte.
            m_rows[static_cast<size_t>(setup.imageByte - regions::PortSettings.first)] =
                std::make_unique<BitRow>(image, frame, std::move(setup));
        }
        makeLabel(frame, QString::fromLatin1(page.legend), QRect(960, 2400, 5880, 255));

        const int index = page.check2Index;
        auto* box =
            makeCheckBox(frame, arrayName(QStringLiteral("Check2"), index),
                         QStringLiteral("Enable Power Up Settings"), QRect(1920, 2760, 2895, 300));
        // toggled, not clicked: a change of state by the program counts as a click too.
        connect(box, &QCheckBox::toggled, this, [this, index] { PowerUpSwitch(index); });
        // Filed by check2Index, not by tab: the box on the Value tab goes into slot 3.
        m_check2[static_cast<size_t>(index)] = box;
    }
}

PortEditors::~PortEditors() = default;

BitRow& PortEditors::row(PortSetting setting, int port) const
{
    // at() throws for an offset outside the fifteen slots instead of reading past the array.
    return *m_rows.at(
        static_cast<size_t>(portSettingByte(port, setting) - regions::PortSettings.first));
}

void PortEditors::PowerUpSwitch(int index)
{
    // The clicked box decides for all of them; checking box 3, for example, also checks boxes 0,
    // 1, 2 and 4.
    const bool enabled = powerUpBox(index)->isChecked();
    // Each box set to a new state runs this again, nested; those runs agree with this one.
    for (QCheckBox* box : m_check2)
        box->setChecked(enabled);
    // Enabling clears the PowerUpSettingsOff bit and disabling sets it; the byte's other bits are
    // kept.
    const int flags = m_image.byte(regions::OptionFlags.first);
    m_image.setByte(regions::OptionFlags.first,
                    static_cast<quint8>(enabled ? flags & ~option_bits::PowerUpSettingsOff
                                                : flags | option_bits::PowerUpSettingsOff));
}

} // namespace quorvel
