/*
 * Paints a GridTableView's footer summaries as one boxed cell for each visible column whose
 * summary has a footer kind. Each cell sits at the column's viewport position and width in the
 * view. Its text comes from the view model's summaryText with row -1.
 */
#include "FooterBar.h"

#include "GridColumn.h"
#include "GridTableView.h"
#include "TableViewModel.h"

#include <QPainter>

FooterBar::FooterBar(GridTableView *view, QWidget *parent) : QWidget(parent), m_view(view) {}

QSize FooterBar::sizeHint() const
{
    return QSize(100, fontMetrics().height() + 10);
}

void FooterBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor back = m_view->footerBackground();
    p.fillRect(rect(), back);
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(0, 0, width(), 0);
    const TableViewModel *model = m_view->viewModel();
    for (int i = 0; i < m_view->columnCount(); ++i) {
        if (m_view->isColumnHidden(i))
            continue;
        const GridColumn *c = m_view->columns(i);
        // Columns without a footer summary leave their space empty.
        if (c->summary().footerKind == GridSummaryKind::None)
            continue;
        // Each cell is inset 2 px from its column's edges and 3 px from the bar's top and bottom.
        const QRect cell(m_view->columnViewportPosition(i) + 2, 3, m_view->columnWidth(i) - 4, height() - 6);
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(cell.adjusted(0, 0, -1, -1));
        p.setPen(palette().color(QPalette::ButtonText));
        // Min and Max summaries are aligned left; every other kind is aligned right.
        const bool numeric = c->summary().footerKind != GridSummaryKind::Min && c->summary().footerKind != GridSummaryKind::Max;
        p.drawText(cell.adjusted(3, 0, -3, 0), (numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                   model->summaryText(-1, i));
    }
}
