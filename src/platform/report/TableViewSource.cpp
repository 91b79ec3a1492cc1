/*
 * Adapts a GridTableView to the report's RowSource. The constructor fixes the visible columns
 * once, in visual order, with positions measured from the first visible column. It also seeds a
 * walk at the model's top level. kindAt extends that walk through advance, which goes depth-first
 * and descends only into rows expanded on screen, recording each row it reaches as an Entry. rowAt
 * then reads texts, alignments and backgrounds through the stored indexes, while the band header,
 * header and footer rows are built fresh from the view on each request.
 */
#include "TableViewSource.h"

#include "GridBandedTableView.h"
#include "GridControl.h"
#include "GridTableView.h"
#include "TableViewModel.h"

#include <QHeaderView>

#include <algorithm>

namespace report {

namespace {
QColor colorOf(const QVariant &v)
{
    // An invalid QColor means no background for the report.
    return v.canConvert<QColor>() ? v.value<QColor>() : QColor();
}

Qt::Alignment alignmentOf(const QVariant &v)
{
    // No value means left. Otherwise only the horizontal bits are kept, so AlignRight|AlignVCenter
    // becomes AlignRight.
    if (!v.isValid())
        return Qt::AlignLeft;
    return Qt::Alignment(v.toInt()) & Qt::AlignHorizontal_Mask;
}

RowKind kindOf(TableViewModel::RowKind kind)
{
    switch (kind) {
    case TableViewModel::RowKind::Group: return RowKind::Group;
    case TableViewModel::RowKind::GroupFooter: return RowKind::GroupFooter;
    case TableViewModel::RowKind::DetailHeader: return RowKind::DetailHeader;
    case TableViewModel::RowKind::Detail: return RowKind::Detail;
    // Every other model kind, ordinary records included, prints as Data.
    default: return RowKind::Data;
    }
}
} // namespace

TableViewSource::TableViewSource(GridTableView *view) : m_view(view)
{
    if (!view)
        return;
    const QHeaderView *header = view->header();
    // origin becomes the screen position of the first visible column, so x starts at 0: sections
    // at 40 and 140 with widths 100 and 80 become x 0 and 100.
    double origin = -1;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || header->isSectionHidden(logical) || header->sectionSize(logical) <= 0)
            continue;
        const double x = header->sectionPosition(logical);
        if (origin < 0)
            origin = x;
        m_columns.push_back({logical, x - origin, double(header->sectionSize(logical))});
    }
    if (!m_columns.empty())
        m_width = m_columns.back().x + m_columns.back().width;
    // The walk starts at the root with every top-level row pending; a view without a model has
    // nothing to walk.
    m_stack.push_back({QModelIndex(), 0, view->model() ? view->model()->rowCount() : 0});
}

QString TableViewSource::caption() const
{
    if (!m_view || !m_view->grid())
        return QString();
    const GridLevel *level = m_view->grid()->levelOfView(m_view);
    return level ? level->caption : QString();
}

QString TableViewSource::filterText() const
{
    return m_view && m_view->isFiltered() ? m_view->filterText() : QString();
}

std::vector<std::pair<double, double>> TableViewSource::columnExtents() const
{
    std::vector<std::pair<double, double>> out;
    out.reserve(m_columns.size());
    for (const Column &c : m_columns)
        out.emplace_back(c.x, c.x + c.width);
    return out;
}

bool TableViewSource::bandHeaderRow(Row &out) const
{
    auto *banded = qobject_cast<GridBandedTableView *>(m_view.data());
    if (!banded || !banded->bandHeaders || banded->bandCount() == 0)
        return false;
    out.kind = RowKind::BandHeader;
    out.level = 0;
    out.cells.clear();
    // Every band takes the background of the header of section 0.
    const QColor background = colorOf(banded->model()->headerData(0, Qt::Horizontal, Qt::BackgroundRole));
    for (int b = 0; b < banded->bandCount(); ++b) {
        const GridBand *band = banded->bands(b);
        if (!band || !band->visible)
            continue;
        // A band spans from the left edge of its leftmost visible column to the right edge of its
        // rightmost one; a band without visible columns gets no cell.
        double left = -1, right = -1;
        for (const Column &c : m_columns) {
            const GridColumn *column = banded->columns(c.logical);
            if (column && column->position().bandIndex == b) {
                left = left < 0 ? c.x : std::min(left, c.x);
                right = std::max(right, c.x + c.width);
            }
        }
        if (left >= 0)
            out.cells.push_back({band->caption, left, right - left, Qt::AlignHCenter, background});
    }
    // False when no band has a visible column, even if bands exist.
    return !out.cells.empty();
}

bool TableViewSource::headerRow(Row &out) const
{
    if (!m_view || !m_view->OptionsView.Header || m_columns.empty())
        return false;
    out.kind = RowKind::Header;
    out.level = 0;
    out.cells.clear();
    const QAbstractItemModel *model = m_view->model();
    for (const Column &c : m_columns)
        out.cells.push_back({model->headerData(c.logical, Qt::Horizontal).toString(), c.x, c.width, Qt::AlignLeft,
                             colorOf(model->headerData(c.logical, Qt::Horizontal, Qt::BackgroundRole))});
    return true;
}

bool TableViewSource::footerRow(Row &out) const
{
    if (!m_view || !m_view->OptionsView.Footer || m_columns.empty())
        return false;
    out.kind = RowKind::Footer;
    out.level = 0;
    out.cells.clear();
    const QColor background = m_view->styleColor(GridTableView::StyleSlot::Footer);
    for (const Column &c : m_columns)
        out.cells.push_back({m_view->viewModel()->summaryText(-1, c.logical), c.x, c.width, Qt::AlignRight, background});
    return true;
}

// One more row of the walk in screen order: a row's children follow it when it is
// expanded on screen.
bool TableViewSource::advance()
{
    const TableViewModel *model = m_view ? m_view->viewModel() : nullptr;
    // Pre-order walk: an exhausted frame is popped and the walk resumes in its parent. If A is
    // expanded with children A1 and A2 and is followed by B, the entries come out as A(0), A1(1),
    // A2(1), B(0).
    while (model && !m_stack.empty()) {
        Frame &top = m_stack.back();
        if (top.next >= top.count) {
            m_stack.pop_back();
            continue;
        }
        const QModelIndex index = model->index(top.next++, 0, top.parent);
        // The level is the stack depth before any child frame is pushed, so a row's children sit
        // one level deeper than the row.
        const int level = int(m_stack.size()) - 1;
        m_entries.push_back({index, kindOf(model->rowKind(index)), level});
        if (model->hasChildren(index) && m_view->isExpanded(index))
            m_stack.push_back({index, 0, model->rowCount(index)});
        return true;
    }
    return false;
}

bool TableViewSource::kindAt(int i, RowKind &kind, int &level)
{
    // Walks only as far as row i, so row 10 of a huge view costs 11 steps; the entries are kept,
    // so later calls are plain lookups.
    while (int(m_entries.size()) <= i)
        if (!advance())
            return false;
    kind = m_entries[size_t(i)].kind;
    level = m_entries[size_t(i)].level;
    return true;
}

void TableViewSource::rowAt(int i, Row &out, double left, double right)
{
    out.cells.clear();
    RowKind kind;
    int level;
    // Past the last row, out keeps its old kind and level and ends with no cells.
    if (!kindAt(i, kind, level))
        return;
    const Entry &e = m_entries[size_t(i)];
    out.kind = e.kind;
    out.level = e.level;
    const QAbstractItemModel *model = e.index.model();
    const double indent = m_view->indentation() * e.level;
    switch (e.kind) {
    case RowKind::Group:
        // A group row is a single cell running from its indent to the right edge of the last
        // column.
        out.cells.push_back({e.index.data().toString(), indent, std::max(0.0, m_width - indent), Qt::AlignLeft,
                             colorOf(e.index.data(Qt::BackgroundRole))});
        return;
    case RowKind::DetailHeader:
    case RowKind::Detail: {
        const GridTableView *detail = m_view->viewModel()->detailViewOf(e.index);
        if (!detail)
            return;
        // Detail cells are placed by the detail view's own column widths, starting at the row's
        // indent: indent 20 with widths 50 and 30 gives x 20 and 70. Hidden columns take no space.
        double x = indent;
        for (int j = 0; j < detail->columnCount(); ++j) {
            const GridColumn *c = detail->columns(j);
            if (!c->visible())
                continue;
            // A cell wholly outside [left, right) is skipped, but x still advances, so the cells
            // after it keep their places.
            if (x + c->width() <= left || x >= right) {
                x += c->width();
                continue;
            }
            const QModelIndex cell = model->index(e.index.row(), j, e.index.parent());
            out.cells.push_back({cell.data().toString(), x, double(c->width()), alignmentOf(cell.data(Qt::TextAlignmentRole)),
                                 colorOf(cell.data(Qt::BackgroundRole))});
            x += c->width();
        }
        return;
    }
    default:
        for (const Column &c : m_columns) {
            // Body cells keep the positions the constructor fixed, so they line up under the
            // header row.
            if (c.x + c.width <= left || c.x >= right)
                continue;
            const QModelIndex cell = model->index(e.index.row(), c.logical, e.index.parent());
            out.cells.push_back({cell.data().toString(), c.x, c.width,
                                 e.kind == RowKind::GroupFooter ? Qt::AlignRight
                                                                : alignmentOf(cell.data(Qt::TextAlignmentRole)),
                                 colorOf(cell.data(Qt::BackgroundRole))});
        }
        return;
    }
}

} // namespace report
