#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace quorvel {

// Layouts are given in twips (1/1440 inch); the window is drawn at 15 twips per pixel.
inline constexpr int TwipsPerPixel = 15;

constexpr int twips(int value)
{
    return (value >= 0 ? value + TwipsPerPixel / 2 : value - TwipsPerPixel / 2) / TwipsPerPixel;
}

inline QPoint twipsPoint(int x, int y)
{
    return {twips(x), twips(y)};
}

inline QSize twipsSize(int w, int h)
{
    return {twips(w), twips(h)};
}

inline QRect twipsRect(int x, int y, int w, int h)
{
    return {twipsPoint(x, y), twipsSize(w, h)};
}

} // namespace quorvel
