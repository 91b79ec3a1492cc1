/*
 * Holds one column's settings: field binding, caption, width, visibility, format, grouping,
 * sorting, options, summaries, band and filter. Most setters ignore a value equal to the current
 * one; setFilterValues always applies. A setter that applies reports a Change kind to the table
 * view that is the column's QObject parent, which reacts to it. A column without such a parent
 * only stores values. Its position is its index in the view's column list and is changed through
 * the view.
 */
#include "GridColumn.h"

#include "GridTableView.h"

GridColumn::GridColumn(QObject *parent) : QObject(parent) {}

GridTableView *GridColumn::gridView() const
{
    return qobject_cast<GridTableView *>(parent());
}

int GridColumn::index() const
{
    GridTableView *view = gridView();
    // Gives -1 when the parent is not a table view. The const_cast only matches the element type
    // that indexOf expects.
    return view ? int(view->columns().indexOf(const_cast<GridColumn *>(this))) : -1;
}

void GridColumn::setIndex(int index)
{
    if (GridTableView *view = gridView())
        view->moveColumn(this->index(), index);
}

void GridColumn::changed(Change what)
{
    if (GridTableView *view = gridView())
        view->columnChanged(this, what);
}

void GridColumn::setFieldName(const QString &name)
{
    if (name == m_fieldName)
        return;
    m_fieldName = name;
    changed(Change::Binding);
}

void GridColumn::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    changed(Change::Caption);
}

void GridColumn::setWidth(int width)
{
    if (width == m_width)
        return;
    m_width = width;
    changed(Change::Width);
}

void GridColumn::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    changed(Change::Visibility);
}

void GridColumn::setProperties(PropertiesKind kind)
{
    if (kind == m_properties)
        return;
    m_properties = kind;
    changed(Change::Format);
}

void GridColumn::setDisplayFormat(const QString &format)
{
    // An equal format still counts as a change while it is not marked as assigned. So assigning
    // the current format once sets the flag and notifies.
    if (format == m_displayFormat && m_displayFormatAssigned)
        return;
    m_displayFormat = format;
    m_displayFormatAssigned = true;
    changed(Change::Format);
}

void GridColumn::setDisplayFormatAssigned(bool assigned)
{
    if (assigned == m_displayFormatAssigned)
        return;
    m_displayFormatAssigned = assigned;
    changed(Change::Format);
}

void GridColumn::setGroupIndex(int index)
{
    // Negative indexes become -1, so -5 and -1 are the same ungrouped value and do not notify
    // twice.
    index = index < 0 ? -1 : index;
    if (index == m_groupIndex)
        return;
    m_groupIndex = index;
    changed(Change::Grouping);
}

void GridColumn::setSortOrder(GridSortOrder order)
{
    if (order == m_sortOrder)
        return;
    m_sortOrder = order;
    // Setting no order also clears the sort index, and only one notification is sent.
    if (order == GridSortOrder::None)
        m_sortIndex = -1;
    changed(Change::Sorting);
}

void GridColumn::setSortIndex(int index)
{
    index = index < 0 ? -1 : index;
    if (index == m_sortIndex)
        return;
    m_sortIndex = index;
    changed(Change::Sorting);
}

void GridColumn::setOptions(const ColumnOptions &options)
{
    if (options == m_options)
        return;
    m_options = options;
    changed(Change::Options);
}

void GridColumn::setSummary(const ColumnSummary &summary)
{
    if (summary == m_summary)
        return;
    m_summary = summary;
    changed(Change::Summary);
}

void GridColumn::setFooterSummary(GridSummaryKind kind, const QString &format)
{
    // Works on a copy and goes through setSummary. Unchanged values notify nothing, and the
    // group-footer fields are kept.
    ColumnSummary s = m_summary;
    s.footerKind = kind;
    s.footerFormat = format;
    setSummary(s);
}

void GridColumn::setGroupFooterSummary(GridSummaryKind kind, const QString &format)
{
    ColumnSummary s = m_summary;
    s.groupFooterKind = kind;
    s.groupFooterFormat = format;
    setSummary(s);
}

void GridColumn::setBandIndex(int band)
{
    if (band == m_position.bandIndex)
        return;
    m_position.bandIndex = band;
    changed(Change::Band);
}

void GridColumn::setFilterValues(const QVariantList &values)
{
    // Always notifies, even for the same values. An empty list still leaves the column marked as
    // filtered.
    m_filtered = true;
    m_filterValues = values;
    changed(Change::Filter);
}

void GridColumn::clearFilter()
{
    // Nothing happens when the column is not filtered and holds no values.
    if (!m_filtered && m_filterValues.isEmpty())
        return;
    m_filtered = false;
    m_filterValues.clear();
    changed(Change::Filter);
}
