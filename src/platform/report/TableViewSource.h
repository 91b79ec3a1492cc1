#pragma once

#include "ReportSource.h"

#include <QModelIndex>
#include <QPointer>

#include <vector>

class GridTableView;

namespace report {

// The rows of a table view (or banded table view) as the screen lays them out: visible
// columns in screen order at their widths, group rows, records, detail rows and group
// footers as expanded now. Rows are walked on demand, in screen order.
class TableViewSource : public RowSource
{
public:
    explicit TableViewSource(GridTableView *view);

    QString caption() const override;
    QString filterText() const override;
    std::vector<std::pair<double, double>> columnExtents() const override;
    bool bandHeaderRow(Row &out) const override;
    bool headerRow(Row &out) const override;
    bool footerRow(Row &out) const override;
    bool kindAt(int i, RowKind &kind, int &level) override;
    void rowAt(int i, Row &out, double left, double right) override;

private:
    struct Column
    {
        int logical;
        double x;
        double width;
    };
    struct Entry
    {
        QModelIndex index;
        RowKind kind;
        int level;
    };
    struct Frame
    {
        QModelIndex parent;
        int next;
        int count;
    };
    bool advance();

    QPointer<GridTableView> m_view;
    std::vector<Column> m_columns;
    double m_width = 0;
    std::vector<Entry> m_entries;
    std::vector<Frame> m_stack;
};

} // namespace report
