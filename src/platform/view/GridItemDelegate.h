#pragma once

#include <QStyledItemDelegate>

class GridTableView;

// Cells: fixed row height, or the height wrapped text needs (cell auto-height).
class GridItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit GridItemDelegate(GridTableView *view);
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    GridTableView *m_view;
};
