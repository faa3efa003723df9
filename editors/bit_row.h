#pragma once

#include "editors/editor_widgets.h"
#include "editors/entry_rules.h"

#include <QObject>
#include <QString>

#include <array>

class QLineEdit;
class QPushButton;
class QWidget;

namespace quorvel {

class ConfigImage;

// Headings "7" ... "0", "Hex" and "Decimal" over the columns of the rows of a frame, with
// their top at `y` twips, in `points` type.
void addBitRowHeadings(QWidget* frame, int y, qreal points);

// What makes a row's boxes take their text into the image.
enum class EntryTrigger {
    KeyRelease, // port rows: the release of any key in the box, nothing else
    TextChange  // scan-mask rows: every change of the text, by the user or the program
};

struct BitRowSetup
{
    QString name;       // e.g. "ProgramDirection" or "AutoScanMask"
    QChar port;         // 'A', 'B' or 'C'
    BitLetters letters; // captions for a set and a clear bit
    int imageByte = 0;  // the byte the row edits
    EntryTrigger trigger = EntryTrigger::KeyRelease;
    int y = 0;       // top of the row inside its frame, twips
    QString caption; // start-up caption of every button
    QString hexText; // start-up texts of the two boxes
    QString decimalText;
    qreal boxPoints = type_size::Normal; // type size of the two boxes
};

// One row of three linked editors for one image byte: eight bit buttons (bit 7 leftmost), a
// hex box and a decimal box. The same row serves the fifteen port settings and the three
// scan masks; they differ only in the letters, the byte and the trigger. Every entry stores
// the byte at once and brings the row's other editors into line.
class BitRow : public QObject
{
    Q_OBJECT
public:
    // Creates the row's controls inside `frame`: the buttons NAMEBitP_0..7, NAMEHexP,
    // NAMEDecimalP and the label "Port P".
    BitRow(ConfigImage& image, QWidget* frame, BitRowSetup setup, QObject* parent = nullptr);

    // The hex box's text becomes the byte: the low eight bits of its hex number.
    void PortHexEntry();
    // The decimal box's text becomes the byte, dropping leading characters while above 255.
    void PortDecimalEntry();
    // Button `index` flips between the two letters and the row is read from the captions.
    void PortBitToggle(int index);
    // Captions of the eight buttons for a value.
    void ShowPortBits(int value);

    QPushButton* bitButton(int index) const { return m_bits.at(static_cast<size_t>(index)); }
    QLineEdit* hexBox() const { return m_hex; }
    QLineEdit* decimalBox() const { return m_decimal; }
    const BitLetters& letters() const { return m_setup.letters; }
    int imageByte() const { return m_setup.imageByte; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ConfigImage& m_image;
    BitRowSetup m_setup;
    std::array<QPushButton*, 8> m_bits{};
    QLineEdit* m_hex = nullptr;
    QLineEdit* m_decimal = nullptr;
};

} // namespace quorvel
