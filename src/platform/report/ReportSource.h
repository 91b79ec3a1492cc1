#pragma once

#include <QColor>
#include <QString>

#include <vector>

// What a report prints of a laid-out view, fed by a walk of that view.
namespace report {

enum class RowKind { BandHeader, Header, Group, Data, DetailHeader, Detail, GroupFooter, Footer };

// One cell as the screen shows it: display text, horizontal place and extent in the
// view's units (pixels, 0 at the left edge of the first column), alignment and the
// background of its style (invalid: none).
struct Cell
{
    QString text;
    double x = 0;
    double width = 0;
    Qt::Alignment alignment = Qt::AlignLeft;
    QColor background;
};

struct Row
{
    RowKind kind = RowKind::Data;
    int level = 0; // nesting depth (0: top level)
    std::vector<Cell> cells;
};

// The rows of a laid-out view in screen order. The body rows (group rows, data rows,
// detail rows, group footers) are asked for by their number, growing from 0; a source
// may produce them lazily, so that the first page of a long report does not wait for
// the last row.
class RowSource
{
public:
    virtual ~RowSource() = default;

    virtual QString caption() const = 0;
    // The filter as text; empty when the view is not filtered.
    virtual QString filterText() const = 0;
    // The left and right edges of the visible columns, left to right (view units).
    virtual std::vector<std::pair<double, double>> columnExtents() const = 0;
    // Fixed rows; false when the view has none of that kind.
    virtual bool bandHeaderRow(Row &out) const = 0;
    virtual bool headerRow(Row &out) const = 0;
    virtual bool footerRow(Row &out) const = 0;
    // Kind and level of body row `i`; false past the last row. Cheap: no text is made.
    virtual bool kindAt(int i, RowKind &kind, int &level) = 0;
    // Body row `i`, with its texts (i below the count kindAt has reached). Cells that lie
    // wholly outside [left, right) may be left out.
    virtual void rowAt(int i, Row &out, double left, double right) = 0;
};

} // namespace report
