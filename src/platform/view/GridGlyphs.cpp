/*
 * Draws a small filled triangle centred in a rectangle and leaves the caller's painter state as it
 * was.
 */
#include "GridGlyphs.h"

#include <QPainter>
#include <QPolygon>

void drawTriangle(QPainter *p, const QRect &r, bool down, const QColor &color)
{
    QPolygon tri;
    const int cx = r.center().x();
    const int cy = r.center().y();
    // A third of the shorter side, at least 2: a 30x18 rect gives 6, and a 4x4 rect gives 2.
    const int s = qMax(2, qMin(r.width(), r.height()) / 3);
    if (down)
        tri << QPoint(cx - s, cy - s / 2) << QPoint(cx + s, cy - s / 2) << QPoint(cx, cy + s);
    else
        tri << QPoint(cx - s, cy + s / 2) << QPoint(cx + s, cy + s / 2) << QPoint(cx, cy - s);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(color);
    p->drawPolygon(tri);
    p->restore();
}
