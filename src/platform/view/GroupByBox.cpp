/*
 * Shows the view's grouped columns as a row of buttons and lets the user change grouping with the
 * mouse. buttonRects lays the buttons out from the view's grouped columns, and painting,
 * hit-testing and drop placement all use that same layout. A left press arms a button in
 * m_pressed. A move past the drag distance turns it into a column drag; a release on the same
 * button flips that column's sort order instead. A drop decodes the column from the mime data and
 * calls groupBy at the level found from the drop position.
 */
#include "GroupByBox.h"

#include "GridColumn.h"
#include "GridColumnDrag.h"
#include "GridGlyphs.h"
#include "GridTableView.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

GroupByBox::GroupByBox(GridTableView *view, QWidget *parent) : QWidget(parent), m_view(view)
{
    setAcceptDrops(true);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::Dark));
    setPalette(p);
}

QString GroupByBox::emptyText()
{
    return QStringLiteral("Arraste o cabeçalho de uma coluna aqui para agrupar por essa coluna");
}

QSize GroupByBox::sizeHint() const
{
    // The height leaves room for a button of font height plus 8 placed at y 6, with about 6 pixels
    // below it.
    return QSize(200, fontMetrics().height() + 20);
}

QList<QRect> GroupByBox::buttonRects() const
{
    QList<QRect> out;
    const QFontMetrics fm = fontMetrics();
    int x = 8;
    for (int i = 0; i < m_view->groupedColumnCount(); ++i) {
        // Each button is its text width plus 28, and buttons are spaced 8 apart: a 60-pixel text
        // gives a button at x 8 that is 88 wide, and the next one starts at 104.
        const int w = fm.horizontalAdvance(m_view->groupedColumns(i)->headerText()) + 28;
        out << QRect(x, 6, w, fm.height() + 8);
        x += w + 8;
    }
    return out;
}

int GroupByBox::buttonAt(const QPoint &pos) const
{
    const QList<QRect> rects = buttonRects();
    for (int i = 0; i < rects.size(); ++i)
        if (rects.at(i).contains(pos))
            return i;
    return -1;
}

void GroupByBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QList<QRect> rects = buttonRects();
    if (rects.isEmpty()) {
        p.setPen(palette().color(QPalette::Light));
        p.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, emptyText());
        return;
    }
    for (int i = 0; i < rects.size(); ++i) {
        const GridColumn *c = m_view->groupedColumns(i);
        const QRect r = rects.at(i);
        p.fillRect(r, palette().color(QPalette::Button));
        p.setPen(palette().color(QPalette::Shadow));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(palette().color(QPalette::ButtonText));
        // The text keeps 6 pixels on the left and 18 on the right, which keeps it clear of the
        // 14-pixel order triangle placed 16 pixels from the right edge.
        p.drawText(r.adjusted(6, 0, -18, 0), Qt::AlignLeft | Qt::AlignVCenter, c->headerText());
        drawTriangle(&p, QRect(r.right() - 16, r.top(), 14, r.height()), c->sortOrder() == GridSortOrder::Descending,
                     palette().color(QPalette::ButtonText));
    }
}

void GroupByBox::mousePressEvent(QMouseEvent *event)
{
    // Only a left press that lands on a button arms a drag or click; any other press sets -1.
    m_pressed = event->button() == Qt::LeftButton ? buttonAt(event->position().toPoint()) : -1;
    m_pressPos = event->position().toPoint();
}

void GroupByBox::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressed < 0 || !(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    GridColumn *column = m_view->groupedColumns(m_pressed);
    // Clearing the press before the drag runs stops the release that ends it from also flipping
    // the order.
    m_pressed = -1;
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(kColumnMimeType), encodeColumn(m_view, column->index()));
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    // Dropped anywhere but on the box: the column is no longer grouped.
    if (drag->exec(Qt::MoveAction) == Qt::IgnoreAction)
        m_view->ungroup(column);
}

void GroupByBox::mouseReleaseEvent(QMouseEvent *event)
{
    const int pressed = m_pressed;
    m_pressed = -1;
    // The order flips only when the release falls on the same button that was pressed.
    if (pressed >= 0 && buttonAt(event->position().toPoint()) == pressed) {
        // A click on a group button turns its order around.
        GridColumn *c = m_view->groupedColumns(pressed);
        c->setSortOrder(c->sortOrder() == GridSortOrder::Descending ? GridSortOrder::Ascending
                                                                  : GridSortOrder::Descending);
    }
}

void GroupByBox::dragEnterEvent(QDragEnterEvent *event)
{
    if (decodeColumn(event->mimeData(), m_view) >= 0)
        event->acceptProposedAction();
}

void GroupByBox::dragMoveEvent(QDragMoveEvent *event)
{
    if (decodeColumn(event->mimeData(), m_view) >= 0)
        event->acceptProposedAction();
}

void GroupByBox::dropEvent(QDropEvent *event)
{
    const int column = decodeColumn(event->mimeData(), m_view);
    if (column < 0)
        return;
    const QList<QRect> rects = buttonRects();
    int level = 0;
    // The level is the number of buttons whose centre lies left of the drop point: with centres at
    // 50, 150 and 250, a drop at x 200 gives level 2.
    for (const QRect &r : rects)
        if (r.center().x() < event->position().toPoint().x())
            ++level;
    GridColumn *c = m_view->columns(column);
    // A column already grouped ahead of that point is taken out before being put back, so it lands
    // one place earlier: dragging the outermost column (index 0) to level 2 makes it 1.
    if (c->groupIndex() >= 0 && c->groupIndex() < level)
        --level; // the column leaves its old place first
    m_view->groupBy(c, level);
    event->acceptProposedAction();
}
