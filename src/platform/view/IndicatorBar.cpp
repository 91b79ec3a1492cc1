/*
 * Paints the strip to the left of the rows: a separator line under each visible row and a triangle
 * on the current one, lined up with the rows through the view's own row geometry.
 */
#include "IndicatorBar.h"

#include "GridGlyphs.h"
#include "GridTableView.h"

#include <QPainter>

IndicatorBar::IndicatorBar(GridTableView *view, QWidget *parent) : QWidget(parent), m_view(view) {}

void IndicatorBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor face = palette().color(QPalette::Button);
    p.fillRect(rect(), face);
    QWidget *vp = m_view->viewport();
    // The viewport's y is where the first row starts inside the bar, so each row rectangle from
    // visualRect is moved down by it.
    const int top = vp->y();
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(width() - 1, 0, width() - 1, height());
    if (top > 0)
        p.drawLine(0, top - 1, width(), top - 1);
    const QModelIndex current = m_view->currentIndex().siblingAtColumn(0);
    QModelIndex index = m_view->indexAt(QPoint(1, 0));
    int guard = 0;
    // Rows are walked down from the top visible one with indexBelow; the walk stops once a row
    // starts below the viewport, or after 1000 rows.
    while (index.isValid() && guard++ < 1000) {
        const QRect r = m_view->visualRect(index);
        if (r.top() > vp->height())
            break;
        const int y = top + r.top();
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(0, y + r.height() - 1, width() - 1, y + r.height() - 1);
        if (current.isValid() && index == current)
            drawTriangle(&p, QRect(0, y, width() - 1, qMin(r.height(), 16)), false, palette().color(QPalette::ButtonText));
        index = m_view->indexBelow(index);
    }
}
