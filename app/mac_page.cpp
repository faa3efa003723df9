/*
 * Lays out the Programmable MAC page in twip positions inside one group box. The box holds a note
 * on when programming succeeds, six octet boxes filled from a fixed table, the Program MAC button
 * and a percent label. The table decides each box's starting text and whether it takes input. The
 * page only builds widgets and reads back an octet's text; the button and label are handed out for
 * others to drive.
 */
#include "app/mac_page.h"

#include "widgets/twips.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quorvel {

namespace {

// Starting text and enabled state of one octet box, one entry per octet in order.
struct OctetBox
{
    const char* initialText;
    bool editable;
};

// The first four octets are fixed; only the last two are the user's to choose.
constexpr std::array<OctetBox, MacPage::OctetCount> OctetBoxes{{
    {"02", false},
    {"C4", false},
    {"7E", false},
    {"02", false},
    {"02", true},
    {"00", true},
}};

} // namespace

MacPage::MacPage(QWidget* parent) : QWidget(parent)
{
    auto* frame = new QGroupBox(tr("Programmable MAC Address"), this);
    frame->setObjectName(QStringLiteral("MacFrame"));
    frame->setGeometry(twipsRect(240, 240, 9015, 3375));

    auto* noteTitle = new QLabel(tr("NOTE:"), frame);
    noteTitle->setObjectName(QStringLiteral("MacNoteTitle"));
    QFont larger = noteTitle->font();
    // The title is bold and one and a half times its inherited size, so an 8-point font becomes
    // 12.
    larger.setPointSizeF(larger.pointSizeF() * 1.5);
    larger.setBold(true);
    noteTitle->setFont(larger);
    noteTitle->setGeometry(twipsRect(240, 360, 1095, 420));

    auto* note = new QLabel(
        tr("When programming the MAC address, the only time that the MAC address can be "
           "programmed successfully, is when the MAC address of the unit is set to the default "
           "setting of 02:C4:7E:00:00:01. All other times an EEPROM error will appear, when "
           "trying to program the MAC address. "),
        frame);
    note->setObjectName(QStringLiteral("MacNote"));
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    note->setGeometry(twipsRect(1440, 420, 7335, 1215));

    // Boxes step 660 twips right from 1440, so the sixth spans 4740 to 5295, left of the button at
    // 5640.
    for (int k = 0; k < OctetCount; ++k) {
        const OctetBox& octet = OctetBoxes.at(static_cast<size_t>(k));
        auto* box = new QLineEdit(QLatin1String(octet.initialText), frame);
        box->setObjectName(QStringLiteral("MAC%1").arg(k));
        box->setAlignment(Qt::AlignCenter);
        box->setGeometry(twipsRect(1440 + 660 * k, 1920, 555, 375));
        // A disabled box still shows its text but takes no input; only the last two boxes are
        // enabled.
        box->setEnabled(octet.editable);
        m_octets.at(static_cast<size_t>(k)) = box;
    }
    // The first box is made read-only as well as disabled.
    m_octets[0]->setReadOnly(true);

    m_program = new QPushButton(tr("Program MAC"), frame);
    m_program->setObjectName(QStringLiteral("Command6"));
    m_program->setGeometry(twipsRect(5640, 1920, 1575, 375));

    auto* statusCaption = new QLabel(tr("Programming MAC Address Status"), frame);
    statusCaption->setObjectName(QStringLiteral("MacStatusCaption"));
    statusCaption->setGeometry(twipsRect(1440, 2760, 3255, 285));

    m_progress = new QLabel(tr("0 %"), frame);
    m_progress->setObjectName(QStringLiteral("Label9"));
    m_progress->setGeometry(twipsRect(4800, 2760, 975, 285));
}

QString MacPage::octetText(int k) const
{
    // octetBox uses std::array::at, so k outside 0 to 5 throws std::out_of_range rather than
    // reading past the array.
    return octetBox(k)->text();
}

} // namespace quorvel
