/*
 * Draws each toolbar picture with a painter on a 20 by 20 grid and turns it into an icon. toolIcon
 * renders the chosen glyph at six pixel sizes through renderGlyph, which scales the grid onto the
 * pixmap, and drawGlyph hands each enum value to its own drawing function. The drawing functions
 * share the outline pen and drawArrow, and they set pen and brush themselves before each shape,
 * because a glyph may leave the painter in any state.
 */
#include "app/toolbar_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace quorvel {

namespace {

// Every glyph is drawn on a 20 x 20 grid and rendered at several sizes.
constexpr qreal Grid = 20.0;

// One dark grey for the outlines of every glyph that uses outlinePen.
const QColor Outline(40, 40, 40);

QPen outlinePen(qreal width = 1.0)
{
    return QPen(Outline, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void drawArrow(QPainter& p, QPointF from, QPointF to, const QColor& color)
{
    p.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::FlatCap));
    // Unit vector along the arrow, so that the head's sizes below are in grid units whatever the
    // arrow's length.
    const QPointF dir = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
    const QPointF normal(-dir.y(), dir.x());
    // The shaft stops 3 units short of the tip, so its end stays under the head's base, 4.5 units
    // back, and does not show past the point.
    p.drawLine(from, to - dir * 3.0);
    QPolygonF head;
    // A triangle with its tip at the target point and a base 4.5 units back, reaching 3.5 units to
    // each side: 7 units wide.
    head << to << to - dir * 4.5 + normal * 3.5 << to - dir * 4.5 - normal * 3.5;
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(head);
}

void drawFolder(QPainter& p)
{
    p.setPen(outlinePen());
    p.setBrush(QColor(214, 170, 50));
    QPolygonF back;
    // The back panel, with the tab rising to 3.5 between x 7 and 15.
    back << QPointF(2, 5) << QPointF(7, 5) << QPointF(8.5, 3.5) << QPointF(15, 3.5)
         << QPointF(15, 16) << QPointF(2, 16);
    p.drawPolygon(back);
    p.setBrush(QColor(246, 210, 90));
    QPolygonF front;
    // The lighter front is slanted, with its top edge wider than its bottom, which gives the
    // open-folder look.
    front << QPointF(4.5, 8.5) << QPointF(18.5, 8.5) << QPointF(15.5, 16) << QPointF(1.5, 16);
    p.drawPolygon(front);
}

void drawDisk(QPainter& p)
{
    p.setPen(outlinePen());
    p.setBrush(QColor(50, 80, 160));
    QPolygonF body;
    body << QPointF(2.5, 2.5) << QPointF(15.5, 2.5) << QPointF(17.5, 4.5) << QPointF(17.5, 17.5)
         << QPointF(2.5, 17.5);
    p.drawPolygon(body);
    p.setBrush(QColor(235, 235, 235));
    // The shutter, then a blue slot inside it without an outline, then the white label on the
    // lower body.
    p.drawRect(QRectF(5, 2.5, 9, 6));
    p.setBrush(QColor(50, 80, 160));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(11, 3.5, 2, 4));
    p.setPen(outlinePen(0.8));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5, 11, 10, 6.5));
}

void drawMagnifier(QPainter& p)
{
    p.setPen(QPen(Outline, 3.0, Qt::SolidLine, Qt::RoundCap));
    // The handle is drawn before the lens, so the filled lens covers the handle's inner end.
    p.drawLine(QPointF(12.5, 12.5), QPointF(17.5, 17.5));
    p.setPen(outlinePen(1.6));
    p.setBrush(QColor(190, 225, 250));
    p.drawEllipse(QPointF(8.5, 8.5), 5.5, 5.5);
    p.setPen(QPen(Qt::white, 1.2, Qt::SolidLine, Qt::RoundCap));
    // Arc angles are in sixteenths of a degree: the highlight starts at 100 degrees and sweeps 70
    // degrees counter-clockwise over the lens's upper left.
    p.drawArc(QRectF(5.5, 5.5, 6, 6), 100 * 16, 70 * 16);
}

// An EEPROM chip in the lower half of the picture.
void drawChip(QPainter& p)
{
    p.setPen(outlinePen(1.0));
    for (int i = 0; i < 4; ++i) {
        // Four legs at x 5.5, 8.5, 11.5 and 14.5, each from 10.5 to the bottom edge. The body
        // drawn afterwards hides their middle, so stubs show above and below it.
        const qreal x = 5.5 + 3.0 * i;
        p.drawLine(QPointF(x, 10.5), QPointF(x, 19));
    }
    p.setBrush(QColor(60, 60, 60));
    p.drawRect(QRectF(3, 12, 14, 5.5));
    p.setBrush(QColor(200, 200, 200));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(5, 14.75), 0.9, 0.9);
}

void drawReadModule(QPainter& p)
{
    drawChip(p);
    // Read points up, out of the chip, in green; write points down, into it, in red.
    drawArrow(p, QPointF(10, 11), QPointF(10, 1), QColor(20, 140, 40));
}

void drawWriteModule(QPainter& p)
{
    drawChip(p);
    drawArrow(p, QPointF(10, 1), QPointF(10, 11.5), QColor(200, 40, 30));
}

void drawReset(QPainter& p)
{
    const QColor color(20, 110, 190);
    p.setPen(QPen(color, 2.4, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    const QRectF circle(3.5, 3.5, 13, 13);
    // Starts at 110 degrees and sweeps 290 degrees counter-clockwise to 400, that is 40 degrees.
    // This leaves a 70 degree gap at the top right.
    p.drawArc(circle, 110 * 16, 290 * 16);
    // Arrow head at the start of the arc, pointing along the turn.
    QPolygonF head;
    head << QPointF(9.2, 0.6) << QPointF(9.2, 7.6) << QPointF(13.2, 4.1);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The head is shifted 1.8 units left to sit on the arc's start. The reverse translate puts the
    // painter back as it was.
    p.translate(-1.8, 0);
    p.drawPolygon(head);
    p.translate(1.8, 0);
}

void drawPrinter(QPainter& p)
{
    p.setPen(outlinePen());
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5.5, 1.5, 9, 6));
    p.setBrush(QColor(150, 150, 150));
    p.drawRoundedRect(QRectF(2, 7, 16, 7.5), 1.5, 1.5);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5.5, 12, 9, 6.5));
    p.setPen(outlinePen(0.7));
    p.drawLine(QPointF(7, 14.5), QPointF(13, 14.5));
    p.drawLine(QPointF(7, 16.5), QPointF(12, 16.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 180, 60));
    p.drawEllipse(QPointF(15.5, 9.5), 0.9, 0.9);
}

void drawInfo(QPainter& p)
{
    p.setPen(QPen(QColor(10, 60, 140), 1.0));
    p.setBrush(QColor(30, 100, 200));
    p.drawEllipse(QPointF(10, 10), 8.5, 8.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(10, 5.5), 1.5, 1.5);
    p.drawRoundedRect(QRectF(8.6, 8.2, 2.8, 7.8), 0.8, 0.8);
}

void drawExit(QPainter& p)
{
    // An open door with an arrow leaving through it.
    p.setPen(outlinePen());
    p.setBrush(QColor(230, 230, 230));
    p.drawRect(QRectF(2.5, 1.5, 9, 17));
    p.setBrush(QColor(150, 95, 45));
    QPolygonF door;
    // The door panel hangs from the frame's left edge; its right side is lower at the top than the
    // frame, so it looks swung open.
    door << QPointF(2.5, 1.5) << QPointF(7.5, 3.5) << QPointF(7.5, 19) << QPointF(2.5, 18.5);
    p.drawPolygon(door);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(240, 200, 60));
    p.drawEllipse(QPointF(6.3, 11), 0.8, 0.8);
    // The arrow starts inside the frame and runs past its right edge to the grid's edge at x 19.
    drawArrow(p, QPointF(9.5, 10), QPointF(19, 10), QColor(200, 40, 30));
}

void drawGlyph(QPainter& p, ToolIcon which)
{
    switch (which) {
    case ToolIcon::OpenFile:
        return drawFolder(p);
    case ToolIcon::SaveFile:
        return drawDisk(p);
    case ToolIcon::Search:
        return drawMagnifier(p);
    case ToolIcon::ReadModule:
        return drawReadModule(p);
    case ToolIcon::WriteModule:
        return drawWriteModule(p);
    case ToolIcon::ResetModule:
        return drawReset(p);
    case ToolIcon::Print:
        return drawPrinter(p);
    case ToolIcon::About:
        return drawInfo(p);
    case ToolIcon::Exit:
        return drawExit(p);
    }
}

// The pixmap starts transparent so that antialiased edges blend over the button. A size of 32
// gives a scale of 1.6, so a grid point at 10 lands on pixel 16.
QPixmap renderGlyph(ToolIcon which, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / Grid, size / Grid);
    drawGlyph(p, which);
    return pixmap;
}

} // namespace

QIcon toolIcon(ToolIcon which)
{
    QIcon icon;
    // QIcon picks the pixmap that best fits the size it is asked for, so each button size gets a
    // glyph drawn for it rather than a scaled bitmap.
    for (const int size : {16, 18, 20, 24, 32, 40})
        icon.addPixmap(renderGlyph(which, size));
    return icon;
}

} // namespace quorvel
