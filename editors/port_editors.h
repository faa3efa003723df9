#pragma once

#include "editors/bit_row.h"
#include "image/config_image.h"

#include <QObject>

#include <array>
#include <memory>

class QCheckBox;
class QGroupBox;
class QTabWidget;

namespace quorvel {

// The five pages of power-up port settings (direction, value, pull-up, threshold, Schmitt):
// on each a frame with one bit row per port, a legend and one "Enable Power Up Settings" box.
class PortEditors : public QObject
{
    Q_OBJECT
public:
    // `pages` holds the five empty pages in tab order: Direction, Value, Pull-Up, Threshold,
    // Schmitt.
    PortEditors(ConfigImage& image, QTabWidget* pages, QObject* parent = nullptr);
    ~PortEditors() override;

    // Every "Enable Power Up Settings" box takes the state of box `index`; bit 1 of the option
    // flags follows (a clear bit means enabled).
    void PowerUpSwitch(int index);

    BitRow& row(PortSetting setting, int port) const;
    QCheckBox* powerUpBox(int index) const { return m_check2.at(static_cast<size_t>(index)); }
    QGroupBox* frame(PortSetting setting) const
    {
        return m_frames.at(static_cast<size_t>(setting));
    }

    static constexpr int PowerUpBoxCount = 5;

private:
    ConfigImage& m_image;
    std::array<std::unique_ptr<BitRow>, 15> m_rows;     // by image byte order
    std::array<QGroupBox*, 5> m_frames{};               // by setting
    std::array<QCheckBox*, PowerUpBoxCount> m_check2{}; // by array index
};

} // namespace quorvel
