/*
 * Adds two things to a GridTableView's horizontal header: a filter triangle for each column, and a
 * drag that starts column grouping. paintSection draws the triangle inside filterButtonRect, and
 * mousePressEvent hit-tests that same rect to emit filterButtonClicked. Any other left press
 * stores its section and point in m_pressed and m_pressPos. mouseMoveEvent reads these to turn a
 * drag above the header into a QDrag of the encoded column, and a release clears them. A double
 * click inside a section is replayed as a second press.
 */
#include "GridHeaderView.h"

#include "GridColumn.h"
#include "GridColumnDrag.h"
#include "GridGlyphs.h"
#include "GridTableView.h"

#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

GridHeaderView::GridHeaderView(GridTableView *view) : QHeaderView(Qt::Horizontal, view), m_view(view)
{
    setSectionsClickable(true);
    setSectionsMovable(true);
    setFirstSectionMovable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// Returns an empty rect when filtering is off in the view or the column, when the index is out of
// range, or when the section is hidden or under 28 px wide. For a section at x=100 that is 80
// wide, in a 24-px header, the result is (165, 6, 12, 12).
QRect GridHeaderView::filterButtonRect(int logical) const
{
    if (!m_view->OptionsCustomize.ColumnFiltering || logical < 0 || logical >= m_view->columnCount()
        || !m_view->columns(logical)->Options().filtering || isSectionHidden(logical))
        return QRect();
    const int x = sectionViewportPosition(logical);
    const int w = sectionSize(logical);
    if (w < 28)
        return QRect();
    const int s = 12;
    return QRect(x + w - s - 3, (height() - s) / 2, s, s);
}

void GridHeaderView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    QHeaderView::paintSection(painter, rect, logicalIndex);
    const QRect button = filterButtonRect(logicalIndex);
    if (button.isEmpty())
        return;
    const bool filtered = m_view->columns(logicalIndex)->filtered();
    drawTriangle(painter, button, true, filtered ? palette().color(QPalette::Highlight) : palette().color(QPalette::Mid));
}

void GridHeaderView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const int logical = logicalIndexAt(event->position().toPoint());
        // A press on the button is consumed and never reaches QHeaderView, so no section click or
        // move begins.
        if (logical >= 0 && filterButtonRect(logical).contains(event->position().toPoint())) {
            emit filterButtonClicked(logical, mapToGlobal(filterButtonRect(logical).bottomLeft()));
            event->accept();
            return;
        }
        m_pressed = logical;
        m_pressPos = event->position().toPoint();
    }
    QHeaderView::mousePressEvent(event);
}

void GridHeaderView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // The drag starts only when a press on a section is dragged more than 4 px above the header.
    // Grouping must also be allowed by both the view and the column, and the group-by box must be
    // shown.
    if (m_pressed >= 0 && (event->buttons() & Qt::LeftButton) && pos.y() < -4
        && m_view->OptionsCustomize.columnGrouping && m_view->OptionsView.GroupByBox
        && m_view->columns(m_pressed)->Options().grouping) {
        // Leave the header's own section dragging where it began, then drag the column.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(m_pressPos), mapToGlobal(QPointF(m_pressPos)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QHeaderView::mouseReleaseEvent(&release);
        const int column = m_pressed;
        // This is cleared before the drag runs, so moves during or after it cannot start a second
        // drag.
        m_pressed = -1;
        auto *mime = new QMimeData;
        mime->setData(QString::fromLatin1(kColumnMimeType), encodeColumn(m_view, column));
        auto *drag = new QDrag(this);
        drag->setMimeData(mime);
        drag->exec(Qt::MoveAction);
        return;
    }
    QHeaderView::mouseMoveEvent(event);
}

void GridHeaderView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Two quick clicks on a header sort twice (ascending, then descending); a double click
    // on the edge between sections still fits the column to its contents.
    const QPoint pos = event->position().toPoint();
    const int logical = logicalIndexAt(pos);
    const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
    const int x = logical >= 0 ? pos.x() - sectionViewportPosition(logical) : -1;
    // With a 4-px grip margin and a 100-px section, a local x from 5 to 95 replays a press.
    // Anything nearer an edge goes to QHeaderView.
    if (event->button() != Qt::LeftButton || logical < 0 || x <= grip || x >= sectionSize(logical) - grip) {
        QHeaderView::mouseDoubleClickEvent(event);
        return;
    }
    QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->globalPosition(), event->button(),
                      event->buttons(), event->modifiers());
    mousePressEvent(&press);
}

void GridHeaderView::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressed = -1;
    QHeaderView::mouseReleaseEvent(event);
}
