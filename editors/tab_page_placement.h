#pragma once

#include <QRect>

class QWidget;

namespace quorvel {

// Places `child` (a frame on a tab page) at a rectangle given in twips from the outer corner
// of the tab control that holds the page, tab strip included, as the pages were laid out. The
// child follows when the tab control lays its pages out again. A page outside any tab control
// takes the rectangle as its own coordinates.
void placeOnTabPage(QWidget* child, const QRect& twipsRect);

} // namespace quorvel
