#pragma once

#include <QWidget>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvel {

// The "Programmable MAC" page: the note about when programming can succeed, one box per MAC
// octet, the button that starts the programming and its progress in percent.
class MacPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int OctetCount = 6;

    explicit MacPage(QWidget* parent = nullptr);

    // MAC0 .. MAC5, first octet first.
    QLineEdit* octetBox(int k) const { return m_octets.at(static_cast<size_t>(k)); }
    QString octetText(int k) const;
    QPushButton* programButton() const { return m_program; } // Command6
    QLabel* progressLabel() const { return m_progress; }     // Label9

private:
    std::array<QLineEdit*, OctetCount> m_octets{};
    QPushButton* m_program = nullptr;
    QLabel* m_progress = nullptr;
};

} // namespace quorvel
