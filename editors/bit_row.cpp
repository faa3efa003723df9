/*
 * Shows one image byte three ways, as eight bit buttons, a hex box and a decimal box, and keeps
 * the three in step, writing the byte to the image on every edit. Which view is typed into is
 * picked up either on each text change or on each key release, as the setup's trigger says. A bit
 * click toggles that button's caption and recomputes the byte from all eight captions. Each
 * handler rewrites the other views before it stores the byte. addBitRowHeadings places its column
 * headings from the same constants, so the headings line up with any row.
 */
#include "editors/bit_row.h"

#include "editors/editor_widgets.h"
#include "image/config_image.h"
#include "util/text_forms.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace quorvel {
namespace {

// Column positions of a row, twips inside its frame.
constexpr int LabelX = 240;
// Bit 7 is the leftmost column and each lower bit lies BitStep further right: bit 0 starts at 4320
// and ends at 4695, before the hex box at 5040.
constexpr int Bit7X = 960;
constexpr int BitStep = 480;
constexpr int BitSize = 375;
constexpr int HexX = 5040;
constexpr int HexWidth = 495;
constexpr int DecimalX = 6000;
constexpr int DecimalWidth = 615;
constexpr int BoxHeight = 420;

} // namespace

void addBitRowHeadings(QWidget* frame, int y, qreal points)
{
    // Each heading is centred over its column; the height leaves room for larger type.
    const int height = points > type_size::Normal ? 330 : 255;
    for (int bit = 7; bit >= 0; --bit) {
        // For bit 7 the centre is 960 + 187 = 1147, so its 360-twip label starts at 967.
        const int centre = Bit7X + BitStep * (7 - bit) + BitSize / 2;
        makeLabel(frame, QString::number(bit), QRect(centre - 180, y, 360, height), Qt::AlignCenter,
                  points);
    }
    // The Hex heading extends 120 twips past each side of its box.
    makeLabel(frame, QStringLiteral("Hex"), QRect(HexX - 120, y, HexWidth + 240, height),
              Qt::AlignCenter, points);
    // The Decimal heading is 1080 twips wide, centred on the box's middle at 6307.
    makeLabel(frame, QStringLiteral("Decimal"),
              QRect(DecimalX + DecimalWidth / 2 - 540, y, 1080, height), Qt::AlignCenter, points);
}

BitRow::BitRow(ConfigImage& image, QWidget* frame, BitRowSetup setup, QObject* parent)
    : QObject(parent), m_image(image), m_setup(std::move(setup))
{
    const QString port(m_setup.port);
    makeLabel(frame, QStringLiteral("Port ") + port, QRect(LabelX, m_setup.y, 700, BitSize));
    for (int i = 7; i >= 0; --i) {
        auto* button = makeButton(frame, arrayName(m_setup.name + QStringLiteral("Bit") + port, i),
                                  m_setup.caption,
                                  QRect(Bit7X + BitStep * (7 - i), m_setup.y, BitSize, BitSize));
        // The bit index is captured by value, so each button toggles its own bit.
        connect(button, &QPushButton::clicked, this, [this, i] { PortBitToggle(i); });
        // m_bits is indexed by bit number, not by column, so slot 0 is the rightmost button.
        m_bits[static_cast<size_t>(i)] = button;
    }
    m_hex = makeBox(frame, m_setup.name + QStringLiteral("Hex") + port, m_setup.hexText,
                    QRect(HexX, m_setup.y, HexWidth, BoxHeight), Qt::AlignRight, m_setup.boxPoints);
    m_decimal = makeBox(frame, m_setup.name + QStringLiteral("Decimal") + port, m_setup.decimalText,
                        QRect(DecimalX, m_setup.y, DecimalWidth, BoxHeight), Qt::AlignRight,
                        m_setup.boxPoints);

    // Under KeyRelease the boxes act only on released keys, through eventFilter; otherwise they
    // act on every text change.
    if (m_setup.trigger == EntryTrigger::KeyRelease) {
        m_hex->installEventFilter(this);
        m_decimal->installEventFilter(this);
    } else {
        // Runs nested inside whatever set the text, sister boxes and refreshes included.
        connect(m_hex, &QLineEdit::textChanged, this, &BitRow::PortHexEntry);
        connect(m_decimal, &QLineEdit::textChanged, this, &BitRow::PortDecimalEntry);
    }
}

bool BitRow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyRelease)
        return false;
    // A held key repeats presses but counts as one release, at its end.
    if (static_cast<QKeyEvent*>(event)->isAutoRepeat())
        return false;
    if (watched == m_hex)
        PortHexEntry();
    else if (watched == m_decimal)
        PortDecimalEntry();
    // Returning false always lets the box still handle the key itself.
    return false;
}

void BitRow::PortHexEntry()
{
    // The caret is saved before the text is rewritten to two digits, and is put back afterwards.
    const int caret = m_hex->cursorPosition();
    const int value = hexEntryValue(m_hex->text());
    const QString hex = twoDigitHex(value);
    setBoxText(m_hex, hex);
    m_hex->setCursorPosition(caretAfterRewrite(caret, 0, hex.size()));
    setBoxText(m_decimal, blankDecimal(value));
    ShowPortBits(value);
    // The byte is written last, after all three views show it.
    m_image.setByte(m_setup.imageByte, static_cast<quint8>(value));
}

void BitRow::PortDecimalEntry()
{
    const int caret = m_decimal->cursorPosition();
    const double value = decimalEntryValue(m_decimal->text());
    const QString decimal = blankDecimal(value);
    setBoxText(m_decimal, decimal);
    // The rewrite adds a leading blank, so the caret moves one place on to stay put.
    m_decimal->setCursorPosition(caretAfterRewrite(caret, 1, decimal.size()));
    // The decimal value is turned into the byte that the hex box, the bits and the image receive.
    const int byte = decimalEntryByte(value);
    setBoxText(m_hex, twoDigitHex(byte));
    ShowPortBits(byte);
    m_image.setByte(m_setup.imageByte, static_cast<quint8>(byte));
}

void BitRow::PortBitToggle(int index)
{
    QPushButton* clicked = bitButton(index);
    // Only the clicked button is toggled; the byte is then read back from all eight captions.
    clicked->setText(toggledCaption(clicked->text(), m_setup.letters));
    std::array<QString, 8> captions;
    for (size_t i = 0; i < captions.size(); ++i)
        captions[i] = m_bits[i]->text();
    const int value = rowValue(captions, m_setup.letters);
    setBoxText(m_hex, twoDigitHex(value));
    setBoxText(m_decimal, blankDecimal(value));
    m_image.setByte(m_setup.imageByte, static_cast<quint8>(value));
}

void BitRow::ShowPortBits(int value)
{
    // Each button's caption is set from its own bit of the value.
    for (int i = 0; i < 8; ++i)
        bitButton(i)->setText(bitCaption(value, i, m_setup.letters));
}

} // namespace quorvel
