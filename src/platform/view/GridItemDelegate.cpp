/*
 * Sizes cells and sets their style for a GridTableView. sizeHint takes the row kind from the view
 * model and the options from the view to choose a height at the column's current width.
 * initStyleOption turns on wrapping under cell auto-height, so the painted text wraps as it was
 * measured.
 */
#include "GridItemDelegate.h"

#include "GridTableView.h"
#include "TableViewModel.h"

GridItemDelegate::GridItemDelegate(GridTableView *view) : QStyledItemDelegate(view), m_view(view) {}

QSize GridItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int line = option.fontMetrics.height() + 6;
    const int width = m_view->columnWidth(index.column());
    const TableViewModel *model = m_view->viewModel();
    const auto kind = model->rowKind(index);
    if (kind == TableViewModel::RowKind::Group) {
        // A collapsed group gets two lines when group footers are always visible. With a 14-px
        // font, 20 px becomes 40.
        const bool tall = m_view->OptionsView.GroupFooters == gfAlwaysVisible && !m_view->isExpanded(index.siblingAtColumn(0));
        return QSize(width, tall ? 2 * line : line);
    }
    if (kind == TableViewModel::RowKind::Data && m_view->OptionsView.cellAutoHeight) {
        const QString text = index.data(Qt::DisplayRole).toString();
        // The text wraps at the column width less 8 px, at least 1, with room for any height. The
        // row is never shorter than one line.
        const QRect r = option.fontMetrics.boundingRect(QRect(0, 0, qMax(1, width - 8), 1 << 20),
                                                        Qt::TextWordWrap | Qt::AlignLeft, text);
        return QSize(width, qMax(line, r.height() + 6));
    }
    return QSize(width, line);
}

void GridItemDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (m_view->OptionsView.cellAutoHeight)
        option->features |= QStyleOptionViewItem::WrapText;
}
