/*
 * Runs a table view of the grid on top of a tree view: each column object maps to one model column
 * and one header section, and the columns' grouping, sorting and filter settings are gathered into
 * data controller settings inside a model reset. While an update is in progress, column edits only
 * set dirty flags, and updateEnded turns them into a single applyAll or applyHeader; outside an
 * update each edit applies itself at once. Expansion state is kept both in the controller and in
 * the tree, and signals in both directions keep the two in step. After each reset, syncExpansion
 * replays the controller's state into the tree. The view lives inside a GridSite frame whose parts
 * are refreshed after scrolls, resizes and paints, and group, footer and detail rows are drawn by
 * hand.
 */
#include "GridTableView.h"

#include "ColumnMoveLayout.h"
#include "DataSet.h"
#include "DataSource.h"
#include "GridControl.h"
#include "GridDataController.h"
#include "GridHeaderView.h"
#include "GridItemDelegate.h"
#include "GridSite.h"
#include "TableViewModel.h"
#include "ValueCompare.h"
#include "ValueHash.h"

#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <unordered_map>

GridTableView::GridTableView(QWidget *parent) : QTreeView(nullptr), m_controller(new GridDataController(this))
{
    // The site takes the caller's parent and the view becomes the site's child, so the site is the
    // widget that outer layouts hold. m_site must be set before the options call at the end, which
    // relayouts it.
    m_site = new GridSite(this, parent);
    setParent(m_site);
    // The header is installed before the model, so setModel passes the model on to it.
    setHeader(new GridHeaderView(this));
    m_model = new TableViewModel(this);
    setModel(m_model);
    // A moved column moves no row: the view repaints (moveColumn) instead of laying out
    // every row again, which is all the item view's own reaction to a column move does.
    dropColumnMoveLayout(this);
    setItemDelegate(new GridItemDelegate(this));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSortingEnabled(false);
    setExpandsOnDoubleClick(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(true);

    // The cast holds because the header set just above is a GridHeaderView.
    auto *gridHeader = static_cast<GridHeaderView *>(header());
    connect(gridHeader, &QHeaderView::sectionMoved, this, &GridTableView::onSectionMoved);
    connect(gridHeader, &QHeaderView::sectionResized, this, &GridTableView::onSectionResized);
    connect(gridHeader, &QHeaderView::sectionClicked, this, &GridTableView::onSectionClicked);
    connect(gridHeader, &GridHeaderView::filterButtonClicked, this, &GridTableView::showFilterMenu);

    // Expansion flows both ways. Tree clicks tell the controller here, and the controller's
    // signals below set the tree. setTreeExpanded returns when the tree already matches, which
    // ends the round trip.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex &i) { onTreeExpansion(i, true); });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex &i) { onTreeExpansion(i, false); });
    // A reset makes the tree forget which rows were open, so the controller's state is replayed
    // after each reset.
    connect(m_model, &QAbstractItemModel::modelReset, this, &GridTableView::syncExpansion);
    connect(m_controller, &GridDataController::groupExpansionChanged, this, [this](int g) {
        setTreeExpanded(m_model->groupIndex(g), m_controller->groupExpanded(g));
    });
    connect(m_controller, &GridDataController::masterExpansionChanged, this, [this](int pos) {
        setTreeExpanded(m_model->recordIndex(pos), m_controller->masterExpanded(pos));
    });
    // With a delayed layout pending, each setExpanded only records the state. All groups are then
    // laid out once by executeDelayedItemsLayout instead of once per group.
    connect(m_controller, &GridDataController::allGroupsExpansionChanged, this, [this] {
        scheduleDelayedItemsLayout();
        for (int g = 0; g < m_controller->groupCount(); ++g)
            setTreeExpanded(m_model->groupIndex(g), m_controller->groupExpanded(g));
        executeDelayedItemsLayout();
        m_site->refreshParts();
    });
    // A rebuild can add or remove grouping, which decides whether rows show expand arrows.
    connect(m_controller, &GridDataController::rebuilt, this, [this] { updateRootDecoration(); });

    // The site's scroll bar stands for the view's own, which stays hidden so that the
    // footer sits between the rows and the scroll bar.
    QScrollBar *inner = horizontalScrollBar();
    QScrollBar *outer = m_site->horizontalBar();
    // The relayout is queued, so it runs after the range change has been delivered rather than
    // inside the signal. The site then decides whether its bar is needed.
    connect(inner, &QAbstractSlider::rangeChanged, m_site, [this] {
        QMetaObject::invokeMethod(m_site, &GridSite::relayout, Qt::QueuedConnection);
    });
    // The two bars mirror each other's value. QAbstractSlider::setValue emits valueChanged only on
    // a real change, so the pair settles after one step instead of looping.
    connect(inner, &QAbstractSlider::valueChanged, outer, &QAbstractSlider::setValue);
    connect(outer, &QAbstractSlider::valueChanged, inner, &QAbstractSlider::setValue);

    // Applies the initial options to the tree settings and the site.
    optionsChanged();
}

GridTableView::~GridTableView()
{
    leaveGrid();
    // m_site is cleared and the site detached first, so any path through the site's teardown finds
    // no view. The view is unparented before the delete, so deleting the site does not also delete
    // this view, which is already being destroyed.
    if (m_site) {
        GridSite *site = m_site;
        m_site = nullptr;
        site->detachView();
        setParent(nullptr);
        delete site;
    }
}

// Returns the frame widget that holds the view and its parts, not the view itself.
QWidget *GridTableView::site()
{
    return m_site;
}

// ---------------------------------------------------------------- data

DataSource *GridTableView::dataSource() const
{
    return m_source;
}

void GridTableView::setDataSource(DataSource *source)
{
    // Drops every connection from the previous source to this view, including its dataSetChanged
    // hookup.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    // Replaces the controller's data set and reapplies the columns inside a single model reset.
    // The header is applied after the reset, once the model has its columns again.
    auto attach = [this] {
        m_model->resetWith([this] {
            m_controller->setDataSet(m_source ? m_source->dataSet() : nullptr);
            applyColumns();
        });
        applyHeader();
    };
    // A source that later swaps its data set repeats the same attach steps.
    if (source)
        connect(source, &DataSource::dataSetChanged, this, attach);
    // Runs once right away; with a null source, the controller gets a null data set.
    attach();
}

// ---------------------------------------------------------------- columns

GridColumn *GridTableView::columnByFieldName(const QString &fieldName) const
{
    // Field names match without regard to case, and the first matching column in list order wins.
    for (GridColumn *c : m_columns)
        if (c->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

GridColumn *GridTableView::columnByName(const QString &name) const
{
    // Unlike columnByFieldName, the object name must match exactly.
    for (GridColumn *c : m_columns)
        if (c->objectName() == name)
            return c;
    return nullptr;
}

// New columns always go at the end. While updating, only a flag is set, and the model gets the
// column in the reset that applyAll does in updateEnded.
GridColumn *GridTableView::createColumn()
{
    auto *column = new GridColumn(this);
    m_columns.append(column);
    if (isUpdating()) {
        m_columnsDirty = true;
        return column;
    }
    // The new column's index is the last one, so the model column and header section are created
    // at that index.
    const int i = int(m_columns.size()) - 1;
    m_model->insertColumnAt(i, column);
    applyColumnHeader(i);
    if (m_site) {
        m_site->relayout();
        m_site->refreshParts();
    }
    return column;
}

void GridTableView::removeColumn(int index)
{
    // Out-of-range indices, including the -1 that an unknown column gives, do nothing.
    if (index < 0 || index >= m_columns.size())
        return;
    // The column leaves the list before the model drops its column, so the column indices stay
    // aligned with the model.
    GridColumn *column = m_columns.takeAt(index);
    // A column that groups, sorts or filters the rows takes that with it.
    const bool rows = column->m_groupIndex >= 0 || column->m_sortOrder != GridSortOrder::None || column->m_filtered;
    column->setParent(nullptr);
    // While updating, the column is still deleted at once and only the model work waits for
    // updateEnded.
    if (isUpdating()) {
        m_columnsDirty = true;
    } else if (rows) {
        m_model->removeColumnAt(index);
        applyRows();
    } else {
        m_model->removeColumnAt(index);
        applyHeader();
    }
    delete column;
}

void GridTableView::removeColumn(GridColumn *column)
{
    // A column that is not in this view gives -1, which removeColumn ignores.
    removeColumn(int(m_columns.indexOf(column)));
}

void GridTableView::moveColumn(int from, int to)
{
    // Ignores out-of-range positions and a move onto itself.
    if (from < 0 || from >= m_columns.size() || to < 0 || to >= m_columns.size() || from == to)
        return;
    m_columns.move(from, to);
    // The list is already moved, so a full apply rebuilds the model from the new order. Banded
    // views may reorder the columns again while doing this.
    if (isUpdating() || arrangesColumns()) {
        // Banded views keep their columns in band order: arranging may undo the move.
        applyAll();
        return;
    }
    // m_applying stops the header signals raised below from writing back into the columns. The
    // previous value is restored, so a caller already applying stays applying.
    const bool wasApplying = m_applying;
    m_applying = true;
    m_model->moveColumn(from, to);
    // The header shows the columns in position order, each section with its column's
    // size and visibility.
    QHeaderView *h = header();
    // Puts the header sections inside the moved range back into position order, so that visual
    // index equals logical index. For example, a move from 1 to 3 checks positions 1 to 3 only.
    for (int v = qMin(from, to); v <= qMax(from, to) && v < h->count(); ++v)
        if (h->logicalIndex(v) != v)
            h->moveSection(h->visualIndex(v), v);
    // Each section in the range now belongs to a different column, so it takes on that column's
    // width and visibility.
    for (int i = qMin(from, to); i <= qMax(from, to) && i < h->count(); ++i)
        applyColumnHeader(i);
    m_applying = wasApplying;
    // The tree keeps what is open by the rows' first cells: a move of the first column
    // takes them along, so the controller tells again.
    if (qMin(from, to) == 0)
        syncExpansion();
    viewport()->update();
    applyHeader();
}

// Reacts to one column's change with the least work that kind of change needs.
void GridTableView::columnChanged(GridColumn *column, GridColumn::Change what)
{
    using Change = GridColumn::Change;
    // Changes reported by columns that are not in this view are ignored.
    const int i = int(m_columns.indexOf(column));
    if (i < 0)
        return;
    // Width, visibility, caption and options changes only touch the header. All other kinds need
    // the columns applied again. Captions are remembered separately so that updateEnded can
    // announce new header texts.
    if (isUpdating()) {
        if (what == Change::Width || what == Change::Visibility || what == Change::Caption || what == Change::Options)
            m_headerDirty = true;
        else
            m_columnsDirty = true;
        m_captionsDirty = m_captionsDirty || what == Change::Caption;
        return;
    }
    const bool rows = column->m_groupIndex >= 0 || column->m_sortOrder != GridSortOrder::None || column->m_filtered;
    switch (what) {
    case Change::Width:
    case Change::Visibility:
        applyColumnHeader(i);
        break;
    case Change::Caption:
        m_model->headerChanged(i);
        break;
    // Rebinding a column that groups, sorts or filters changes which rows exist, so it needs a
    // full rebuild. Otherwise only that column's cells are refreshed.
    case Change::Binding:
        if (rows) {
            applyRows();
            return;
        }
        m_model->columnRebound(i);
        break;
    case Change::Format:
        m_model->columnCellsChanged(i);
        break;
    case Change::Grouping:
    case Change::Sorting:
    case Change::Filter:
        applyRows();
        return;
    case Change::Band:
        applyAll();
        return;
    case Change::Summary:
        viewport()->update();
        break;
    // Returns without the site refresh below, since only the header's drawing changes.
    case Change::Options:
        header()->viewport()->update(); // the filter button comes or goes
        return;
    }
    // The shared tail for every change that keeps the rows as they are.
    if (m_site) {
        m_site->relayout();
        m_site->refreshParts();
    }
    repaintMasterRows();
}

// While updating, only a flag is set. Otherwise the columns are applied inside a reset and the
// header after it, in the same order setDataSource uses.
void GridTableView::applyAll()
{
    if (isUpdating()) {
        m_columnsDirty = true;
        return;
    }
    m_model->resetWith([this] { applyColumns(); });
    applyHeader();
}

void GridTableView::applyRows()
{
    // Rows are rebuilt the same way as everything else: through a full reset.
    applyAll();
}

int GridTableView::groupedColumnCount() const
{
    return int(std::count_if(m_columns.begin(), m_columns.end(), [](GridColumn *c) { return c->groupIndex() >= 0; }));
}

GridColumn *GridTableView::groupedColumns(int index) const
{
    // Builds the grouped list fresh on each call. The stable sort keeps column order for equal
    // group indices, and an index out of range gives null.
    QList<GridColumn *> grouped;
    for (GridColumn *c : m_columns)
        if (c->groupIndex() >= 0)
            grouped << c;
    std::stable_sort(grouped.begin(), grouped.end(),
                     [](GridColumn *a, GridColumn *b) { return a->groupIndex() < b->groupIndex(); });
    return index >= 0 && index < grouped.size() ? grouped.at(index) : nullptr;
}

void GridTableView::groupBy(GridColumn *column, int level)
{
    // Columns that belong to another view are rejected.
    if (!column || column->gridView() != this)
        return;
    // Collects the current grouping order without this column, so grouping an already grouped
    // column moves it to the new level.
    QList<GridColumn *> grouped;
    for (int i = 0; i < groupedColumnCount(); ++i)
        if (groupedColumns(i) != column)
            grouped << groupedColumns(i);
    // An out-of-range level appends. For example, with A and B grouped, groupBy(C, 5) gives A, B,
    // C, and groupBy(B, 0) gives B, A.
    if (level < 0 || level > grouped.size())
        level = int(grouped.size());
    grouped.insert(level, column);
    // Renumbers the levels densely from 0.
    for (int i = 0; i < grouped.size(); ++i)
        grouped.at(i)->m_groupIndex = i;
    // A grouped column sorts its groups ascending unless it already had a direction.
    if (column->m_sortOrder == GridSortOrder::None)
        column->m_sortOrder = GridSortOrder::Ascending;
    applyRows();
}

void GridTableView::ungroup(GridColumn *column)
{
    if (!column || column->groupIndex() < 0)
        return;
    // The sort is cleared too, so the ungrouped column does not turn into a plain sort key.
    column->m_groupIndex = -1;
    column->m_sortOrder = GridSortOrder::None;
    column->m_sortIndex = -1;
    applyRows();
}

// Settings of the data controller and header from the columns. Runs inside a model reset.
void GridTableView::applyColumns()
{
    // Set for the whole pass, so header signals raised meanwhile are not written back to the
    // columns.
    m_applying = true;
    arrangeColumns();
    DataSet *ds = m_controller->dataSet();
    // Yields -1 when there is no data set or the field name is unknown; such levels still go into
    // the settings with -1.
    auto fieldOf = [ds](const GridColumn *c) { return ds ? ds->fieldIndex(c->fieldName()) : -1; };

    // Grouping levels 0..n-1, in groupIndex order.
    QList<GridColumn *> grouped;
    for (GridColumn *c : m_columns)
        if (c->groupIndex() >= 0)
            grouped << c;
    std::stable_sort(grouped.begin(), grouped.end(),
                     [](GridColumn *a, GridColumn *b) { return a->groupIndex() < b->groupIndex(); });
    GridDataController::Settings settings;
    for (int i = 0; i < grouped.size(); ++i) {
        // Group indices are renumbered densely, so gaps such as 0 and 5 become 0 and 1.
        grouped.at(i)->m_groupIndex = i;
        settings.groups << GridDataController::Level{fieldOf(grouped.at(i)),
                                                     grouped.at(i)->sortOrder() == GridSortOrder::Descending};
    }
    // Sort keys: sortIndex order, then column order.
    QList<GridColumn *> sorted;
    // Grouped columns are left out of the sort keys, because the group levels already order by
    // them.
    for (GridColumn *c : m_columns)
        if (c->sortOrder() != GridSortOrder::None && c->groupIndex() < 0)
            sorted << c;
    std::stable_sort(sorted.begin(), sorted.end(), [](GridColumn *a, GridColumn *b) {
        // Columns without a sort index go last. With sort indices 2, -1 and 0, the key order is
        // the columns with 0, then 2, then -1, which are renumbered 0, 1 and 2.
        const int x = a->sortIndex() < 0 ? INT_MAX : a->sortIndex();
        const int y = b->sortIndex() < 0 ? INT_MAX : b->sortIndex();
        return x < y;
    });
    for (int i = 0; i < sorted.size(); ++i) {
        sorted.at(i)->m_sortIndex = i;
        settings.sorting << GridDataController::Level{fieldOf(sorted.at(i)),
                                                      sorted.at(i)->sortOrder() == GridSortOrder::Descending};
    }
    // Filters are passed in column order, one per filtered column.
    for (GridColumn *c : m_columns)
        if (c->filtered())
            settings.filters << GridDataController::Filter{fieldOf(c), c->filterValues()};
    m_controller->setSettings(settings);
    m_applying = false;
}

// The header from the columns: sizes, hidden sections, the sort indicator. Runs after the
// model has its columns, so that columns made in the same step get their own settings.
void GridTableView::applyHeader()
{
    m_applying = true;
    QHeaderView *h = header();
    // Bounded by the header's count as well, because columns that the model has not taken in yet
    // have no section.
    for (int i = 0; i < m_columns.size() && i < h->count(); ++i)
        applyColumnHeader(i);
    // The sort indicator shows the first sort key: the non-grouped sorting column with the lowest
    // sort index. The strict comparison lets the earlier column win a tie.
    GridColumn *first = nullptr;
    for (GridColumn *c : m_columns)
        if (c->sortOrder() != GridSortOrder::None && c->groupIndex() < 0 && (!first || c->sortIndex() < first->sortIndex()))
            first = c;
    if (first) {
        h->setSortIndicatorShown(true);
        h->setSortIndicator(first->index(), first->sortOrder() == GridSortOrder::Descending ? Qt::DescendingOrder
                                                                                         : Qt::AscendingOrder);
    } else {
        h->setSortIndicatorShown(false);
    }
    updateRootDecoration();
    // Cleared before the site is refreshed, so later resizes are user resizes again.
    m_applying = false;
    if (m_site) {
        m_site->relayout();
        m_site->refreshParts();
    }
    repaintMasterRows();
}

void GridTableView::applyColumnHeader(int i)
{
    const GridColumn *c = m_columns.at(i);
    const bool wasApplying = m_applying;
    m_applying = true;
    // Hidden sections are always resized, because a hidden section reports size 0 and not the
    // column's width.
    if (header()->sectionSize(i) != c->width() || header()->isSectionHidden(i))
        header()->resizeSection(i, c->width());
    // A grouped column is hidden unless the view option asks for grouped columns to stay visible.
    setColumnHidden(i, !c->visible() || (c->groupIndex() >= 0 && !OptionsView.showGroupedColumns));
    m_applying = wasApplying;
    repaintMasterRows();
}

void GridTableView::repaintMasterRows()
{
    // Repaints the master view only when it is a table view and this view is its current detail
    // view, because then the master draws this view's records.
    GridControl *grid = this->grid();
    GridLevel *level = grid ? grid->levelOfView(this) : nullptr;
    GridLevel *masterLevel = level ? level->parentLevel() : nullptr;
    auto *master = masterLevel ? dynamic_cast<GridTableView *>(masterLevel->gridView()) : nullptr;
    if (master && master != this && master->m_detail == this)
        master->viewport()->update();
}

void GridTableView::updateRootDecoration()
{
    // Arrows are shown when the rows can open: groups, or records with a detail view.
    setRootIsDecorated(m_controller->isGrouped() || detailView() != nullptr);
}

void GridTableView::onSectionResized(int logical, int, int newSize)
{
    // Programmatic resizes made while applying are ignored, so only user drags write a width back.
    // Logical section numbers equal column indices.
    if (m_applying || logical < 0 || logical >= m_columns.size())
        return;
    m_columns.at(logical)->m_width = newSize;
    if (m_site)
        m_site->refreshParts();
    repaintMasterRows();
}

void GridTableView::onSectionMoved(int logical, int oldVisual, int newVisual)
{
    Q_UNUSED(logical)
    if (m_moving || m_applying)
        return;
    // The header shows columns in position order: undo its own move, then move the column.
    QMetaObject::invokeMethod(this, [this, oldVisual, newVisual] {
        m_moving = true;
        header()->moveSection(newVisual, oldVisual);
        m_moving = false;
        // QList::value gives null for a position out of range.
        if (m_columns.value(oldVisual) && m_columns.at(oldVisual)->Options().moving)
            moveColumn(oldVisual, newVisual);
    }, Qt::QueuedConnection);
}

void GridTableView::onSectionClicked(int logical)
{
    // Clicks do nothing when column sorting is off for the view or for that column.
    if (logical < 0 || logical >= m_columns.size() || !OptionsCustomize.columnSorting
        || !m_columns.at(logical)->Options().sorting)
        return;
    const Qt::KeyboardModifiers mods = QGuiApplication::keyboardModifiers();
    // Shift adds this column as a further sort key, and Control removes it.
    headerClicked(m_columns.at(logical), mods & Qt::ShiftModifier, mods & Qt::ControlModifier);
}

void GridTableView::headerClicked(GridColumn *column, bool add, bool remove)
{
    if (!column || column->gridView() != this)
        return;
    // Removing clears the key. The remaining keys keep their indices until applyColumns renumbers
    // them.
    if (remove) {
        column->m_sortOrder = GridSortOrder::None;
        column->m_sortIndex = -1;
    } else {
        // Toggles between directions: ascending becomes descending, and descending or none becomes
        // ascending.
        const GridSortOrder next = column->sortOrder() == GridSortOrder::Ascending ? GridSortOrder::Descending
                                                                                : GridSortOrder::Ascending;
        // A grouped column only flips its direction; its place comes from the grouping order, not
        // from a sort index.
        if (column->groupIndex() < 0) {
            // A plain click drops every other non-grouped sort key and makes this column key 0.
            if (!add) {
                for (GridColumn *c : m_columns)
                    if (c != column && c->groupIndex() < 0) {
                        c->m_sortOrder = GridSortOrder::None;
                        c->m_sortIndex = -1;
                    }
                column->m_sortIndex = 0;
            } else if (column->sortOrder() == GridSortOrder::None) {
                int last = -1;
                for (GridColumn *c : m_columns)
                    if (c->groupIndex() < 0 && c->sortOrder() != GridSortOrder::None)
                        last = qMax(last, c->sortIndex());
                column->m_sortIndex = last + 1;
            }
        }
        column->m_sortOrder = next;
    }
    applyRows();
}

// ---------------------------------------------------------------- filtering

QVariantList GridTableView::filterValuesFor(GridColumn *column) const
{
    // Lists the distinct values of the column among the records that pass every other column's
    // filter. The column's own filter is left out, so the menu still offers the values it
    // currently hides.
    QVariantList out;
    DataSet *ds = m_controller->dataSet();
    if (!column || !ds)
        return out;
    const int field = ds->fieldIndex(column->fieldName());
    if (field < 0)
        return out;
    // A separate controller carries only filters, with no groups or sorting, and never touches
    // this view's rows.
    GridDataController others;
    GridDataController::Settings settings;
    for (GridColumn *c : m_columns)
        if (c->filtered() && c != column)
            settings.filters << GridDataController::Filter{ds->fieldIndex(c->fieldName()), c->filterValues()};
    others.setSettings(settings);
    others.setDataSet(ds);
    // Hash buckets hold the first position of each distinct value. Values with the same hash are
    // told apart with compareValues, so only equal values merge.
    std::unordered_multimap<std::size_t, int> seen;
    std::vector<int> distinct;
    bool blanks = false;
    for (int pos = 0; pos < others.recordCount(); ++pos) {
        const QVariant &v = others.value(pos, field);
        // Every null value collapses into a single blank entry.
        if (v.isNull()) {
            blanks = true;
            continue;
        }
        const std::size_t h = valueHash(v);
        bool found = false;
        auto [first, last] = seen.equal_range(h);
        for (auto it = first; it != last && !found; ++it)
            found = compareValues(others.value(it->second, field), v) == 0;
        if (!found) {
            seen.emplace(h, pos);
            distinct.push_back(pos);
        }
    }
    // The distinct values are ordered by compareValues, the same comparison that decided equality.
    std::sort(distinct.begin(), distinct.end(),
              [&](int a, int b) { return compareValues(others.value(a, field), others.value(b, field)) < 0; });
    // The blank entry always comes first; showFilterMenu relies on this when it offers the blank
    // choice.
    if (blanks)
        out << QVariant();
    for (int pos : distinct)
        out << others.value(pos, field);
    return out;
}

bool GridTableView::isFiltered() const
{
    return std::any_of(m_columns.begin(), m_columns.end(), [](GridColumn *c) { return c->filtered(); });
}

// Builds a readable filter description. Within a column, alternatives are joined with " ou " and
// wrapped in parentheses when there is more than one. Columns are joined with " e ". For example,
// numeric values 1 and 2 under header X give "(X = 1 ou X = 2)".
QString GridTableView::filterText() const
{
    DataSet *ds = m_controller->dataSet();
    QStringList parts;
    for (GridColumn *c : m_columns) {
        if (!c->filtered())
            continue;
        const int field = ds ? ds->fieldIndex(c->fieldName()) : -1;
        const FieldType type = field >= 0 ? ds->fieldDefs().at(field).type : FieldType::Unknown;
        QStringList alternatives;
        for (const QVariant &v : c->filterValues()) {
            // A null filter value reads as the header followed by " é vazio".
            if (v.isNull())
                alternatives << c->headerText() + QStringLiteral(" é vazio");
            else if (isNumericType(type))
                alternatives << c->headerText() + QStringLiteral(" = ") + TableViewModel::formatValue(v, type, c);
            else
                alternatives << c->headerText() + QStringLiteral(" = '") + TableViewModel::formatValue(v, type, c)
                                    + QLatin1Char('\'');
        }
        // A column marked filtered but without any values still appears in the text, as the header
        // followed by " sem valores".
        if (alternatives.isEmpty())
            parts << c->headerText() + QStringLiteral(" sem valores");
        else if (alternatives.size() == 1)
            parts << alternatives.first();
        else
            parts << QLatin1Char('(') + alternatives.join(QStringLiteral(" ou ")) + QLatin1Char(')');
    }
    return parts.join(QStringLiteral(" e "));
}

void GridTableView::clearFilter()
{
    // Skips the rebuild when nothing is filtered.
    if (!isFiltered())
        return;
    for (GridColumn *c : m_columns) {
        c->m_filtered = false;
        c->m_filterValues.clear();
    }
    applyRows();
}

void GridTableView::showFilterMenu(int logical, const QPoint &globalPos)
{
    if (logical < 0 || logical >= m_columns.size())
        return;
    GridColumn *column = m_columns.at(logical);
    DataSet *ds = m_controller->dataSet();
    const int field = ds ? ds->fieldIndex(column->fieldName()) : -1;
    const FieldType type = field >= 0 ? ds->fieldDefs().at(field).type : FieldType::Unknown;
    QMenu menu(this);
    // The first entry removes this column's filter altogether.
    menu.addAction(QStringLiteral("(Todos)"), this, [column] { column->clearFilter(); });
    const QVariantList values = filterValuesFor(column);
    // The blank choice appears only when filterValuesFor found null values, which it puts first.
    if (!values.isEmpty() && values.first().isNull())
        menu.addAction(QStringLiteral("(Vazios)"), this, [column] { column->setFilterValues({QVariant()}); });
    menu.addSeparator();
    int shown = 0;
    for (const QVariant &v : values) {
        if (v.isNull())
            continue;
        // Lists at most 1000 non-null values; the 1001st stops the loop.
        if (++shown > 1000)
            break;
        QAction *a = menu.addAction(TableViewModel::formatValue(v, type, column), this,
                                    [column, v] { column->setFilterValues({v}); });
        a->setCheckable(true);
        // An item is checked only when the filter is exactly that single value.
        a->setChecked(column->filtered() && column->filterValues().size() == 1
                      && compareValues(column->filterValues().first(), v) == 0);
    }
    menu.exec(globalPos);
}

// ---------------------------------------------------------------- options and styles

void GridTableView::optionsChanged()
{
    // Maps the view options onto the tree's editing, selection and header settings.
    setEditTriggers(OptionsData.editing ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                        : QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(OptionsSelection.cellSelect ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
    setSelectionMode(OptionsSelection.multiSelect ? QAbstractItemView::ExtendedSelection
                                                  : QAbstractItemView::SingleSelection);
    header()->setVisible(OptionsView.Header);
    header()->setSectionsMovable(OptionsCustomize.columnMoving);
    setWordWrap(OptionsView.cellAutoHeight);
    // Rows can keep a uniform height only without auto-height cells and without always-visible
    // group footers, because a collapsed group row is then taller.
    setUniformRowHeights(!OptionsView.cellAutoHeight && OptionsView.GroupFooters != gfAlwaysVisible);
    // Group footers are rows of the model: a change of their mode rebuilds it.
    if ((OptionsView.GroupFooters != gfInvisible) != m_model->groupFooters())
        m_model->setGroupFooters(OptionsView.GroupFooters != gfInvisible);
    else
        scheduleDelayedItemsLayout();
    if (m_site)
        m_site->relayout();
    viewport()->update();
}

void GridTableView::watchStyle(QPointer<GridStyle> &slot, GridStyle *style)
{
    // Returns when the slot already holds this style.
    if (slot == style)
        return; // the same style again: nothing on screen changes
    // Only the old style's connections to this view are dropped, so a style shared between slots
    // loses its other hookups as well.
    if (slot)
        disconnect(slot, nullptr, this, nullptr);
    slot = style;
    if (style)
        connect(style, &GridStyle::changed, this, &GridTableView::styleChanged);
    // Applies the new style at once, including when it is cleared.
    styleChanged();
}

QColor GridTableView::styleColor(StyleSlot slot) const
{
    const GridStyle *style = nullptr;
    switch (slot) {
    case StyleSlot::Content: style = m_styles.Content.data(); break;
    // When no odd-row style is set, odd rows use the content style.
    case StyleSlot::ContentOdd: style = m_styles.ContentOdd ? m_styles.ContentOdd.data() : m_styles.Content.data(); break;
    case StyleSlot::Footer: style = m_styles.Footer.data(); break;
    case StyleSlot::Group: style = m_styles.Group.data(); break;
    case StyleSlot::Header: style = m_styles.Header.data(); break;
    }
    // An invalid color means no style color, which lets callers fall back to the palette.
    if (!style || VclColor::isDefault(style->Color()))
        return QColor();
    return VclColor::toQColor(style->Color());
}

void GridTableView::contentStylesChanged()
{
    viewport()->update();
    // The master view draws this view's records in its detail rows.
    repaintMasterRows();
}

QColor GridTableView::footerBackground() const
{
    const QColor color = styleColor(StyleSlot::Footer);
    // Falls back to the palette's button color when the footer style gives no color.
    return color.isValid() ? color : palette().color(QPalette::Button);
}

void GridTableView::styleChanged()
{
    // Colors that are not set become null variants, so the model reports no background for those
    // rows.
    auto colorOf = [this](StyleSlot slot) {
        const QColor c = styleColor(slot);
        return c.isValid() ? QVariant(c) : QVariant();
    };
    TableViewModel::Colors colors{colorOf(StyleSlot::Content), colorOf(StyleSlot::ContentOdd),
                                  colorOf(StyleSlot::Footer), colorOf(StyleSlot::Group), colorOf(StyleSlot::Header)};
    if (m_model)
        m_model->setColors(colors);
    viewport()->update();
    header()->viewport()->update();
    if (m_site)
        m_site->refreshParts();
}

void GridTableView::setContentStyle(GridStyle *style) { watchStyle(m_styles.Content, style); }
void GridTableView::setContentOddStyle(GridStyle *style) { watchStyle(m_styles.ContentOdd, style); }
void GridTableView::setFooterStyle(GridStyle *style) { watchStyle(m_styles.Footer, style); }
void GridTableView::setGroupStyle(GridStyle *style) { watchStyle(m_styles.Group, style); }
void GridTableView::setHeaderStyle(GridStyle *style) { watchStyle(m_styles.Header, style); }

void GridTableView::updateEnded()
{
    // A columns flag takes precedence and clears the header flag, because applyAll applies the
    // header as well.
    if (m_columnsDirty) {
        m_columnsDirty = false;
        m_headerDirty = false;
        applyAll();
    } else if (m_headerDirty) {
        m_headerDirty = false;
        // Announces new header texts for the whole column range in a single signal.
        if (m_captionsDirty && !m_columns.isEmpty())
            m_model->headerChanged(0, int(m_columns.size()) - 1);
        applyHeader();
    }
    m_captionsDirty = false;
    // Runs the layout that doItemsLayout held back during the update.
    if (m_itemsLayoutHeld) {
        m_itemsLayoutHeld = false;
        doItemsLayout();
    }
}

void GridTableView::doItemsLayout()
{
    // A layout requested during an update is only held and scheduled; updateEnded runs it once the
    // update ends.
    if (isUpdating()) {
        // Kept pending: while a layout is pending the tree only records what is expanded.
        m_itemsLayoutHeld = true;
        scheduleDelayedItemsLayout();
        return;
    }
    QTreeView::doItemsLayout();
}

void GridTableView::timerEvent(QTimerEvent *event)
{
    // While the bracket holds the layout back, the tree's own timers (the pending layout
    // among them) wait for its end instead of laying out, and scheduling again, each time
    // the window's events run.
    if (m_itemsLayoutHeld && isUpdating())
        return;
    QTreeView::timerEvent(event);
}

// ---------------------------------------------------------------- rows and expansion

int GridTableView::rowCountShown() const
{
    // Counts the rows the controller presents: groups and records in presentation order, which is
    // not the tree's row count.
    return m_controller->presentedCount();
}

QModelIndex GridTableView::rowIndex(int row) const
{
    // A presented row is either a group or a record position, and the model has an index for each.
    const GridDataController::PresentedRow r = m_controller->presentedRow(row);
    if (r.group >= 0)
        return m_model->groupIndex(r.group);
    return m_model->recordIndex(r.pos);
}

bool GridTableView::rowIsGroup(int row) const
{
    return m_controller->presentedRow(row).group >= 0;
}

int GridTableView::rowRecord(int row) const
{
    const GridDataController::PresentedRow r = m_controller->presentedRow(row);
    // Maps the presented position to the data set's record through the controller; group rows give
    // -1.
    return r.pos >= 0 ? m_controller->recordAt(r.pos) : -1;
}

int GridTableView::rowLevel(int row) const
{
    const GridDataController::PresentedRow r = m_controller->presentedRow(row);
    if (r.group >= 0)
        return m_controller->group(r.group).level;
    // Records sit one level below the deepest group, so with two grouping levels a record reports
    // level 2.
    return m_controller->groupLevelCount();
}

bool GridTableView::rowExpandable(int row) const
{
    const QModelIndex index = rowIndex(row);
    return index.isValid() && m_model->hasChildren(index);
}

bool GridTableView::rowExpanded(int row) const
{
    // Group state is read from the controller, and record state from the tree.
    const GridDataController::PresentedRow r = m_controller->presentedRow(row);
    if (r.group >= 0)
        return m_controller->groupExpanded(r.group);
    const QModelIndex index = rowIndex(row);
    return index.isValid() && isExpanded(index);
}

void GridTableView::expandRow(int row, bool recursive)
{
    const QModelIndex index = rowIndex(row);
    // Rows without children do nothing.
    if (!index.isValid() || !m_model->hasChildren(index))
        return;
    // Recursive expansion goes through the tree, whose expanded signal tells the controller. A
    // single row goes through the controller, whose signal opens the tree.
    if (recursive)
        expandDescendants(index);
    else
        setRowExpanded(row, true);
    if (m_site)
        m_site->refreshParts();
}

void GridTableView::collapseRow(int row, bool recursive)
{
    const QModelIndex index = rowIndex(row);
    // Unlike expandRow, there is no child check, because collapsing a leaf changes nothing.
    if (!index.isValid())
        return;
    if (recursive)
        collapseDescendants(index);
    else
        setRowExpanded(row, false);
    if (m_site)
        m_site->refreshParts();
}

void GridTableView::setRowExpanded(int row, bool expanded)
{
    const GridDataController::PresentedRow r = m_controller->presentedRow(row);
    // Groups are addressed by group number and records by presented position.
    if (r.group >= 0)
        m_controller->setGroupExpanded(r.group, expanded);
    else
        m_controller->setMasterExpanded(r.pos, expanded);
}

// As QTreeView::expandRecursively, but only rows that have children are marked expanded:
// the tree keeps one stored index per open group or master, none for detail rows.
void GridTableView::expandDescendants(const QModelIndex &index)
{
    scheduleDelayedItemsLayout(); // the tree only records what opens; one layout later
    // Walks the subtree depth-first with a stack, so deep chains do not recurse.
    std::vector<QModelIndex> stack{index};
    while (!stack.empty()) {
        const QModelIndex p = stack.back();
        stack.pop_back();
        // Each expand emits expanded, which onTreeExpansion passes on to the controller.
        if (!isExpanded(p))
            expand(p);
        const int n = m_model->rowCount(p);
        for (int i = 0; i < n; ++i) {
            const QModelIndex c = m_model->index(i, 0, p);
            if (m_model->hasChildren(c))
                stack.push_back(c);
        }
    }
}

void GridTableView::collapseDescendants(const QModelIndex &index)
{
    scheduleDelayedItemsLayout();
    // The walk finishes before any collapse, so each isExpanded check still reads the state from
    // before this call.
    std::vector<QModelIndex> stack{index};
    std::vector<QModelIndex> expandedOnes;
    while (!stack.empty()) {
        const QModelIndex p = stack.back();
        stack.pop_back();
        expandedOnes.push_back(p);
        const int n = m_model->rowCount(p);
        for (int i = 0; i < n; ++i) {
            const QModelIndex c = m_model->index(i, 0, p);
            if (isExpanded(c))
                stack.push_back(c);
        }
    }
    // Collapses the starting index and every open index below it.
    for (const QModelIndex &i : expandedOnes)
        collapse(i);
    // Lays out once for all the collapses.
    executeDelayedItemsLayout();
}

void GridTableView::setTreeExpanded(const QModelIndex &index, bool expanded)
{
    // Returns when the tree already matches, which stops the loop between the tree's signals and
    // the controller's signals.
    if (!index.isValid() || isExpanded(index) == expanded)
        return;
    // The tree is never asked to open an index that has no children.
    if (expanded && !m_model->hasChildren(index))
        return;
    setExpanded(index, expanded);
}

void GridTableView::onTreeExpansion(const QModelIndex &index, bool expanded)
{
    // Passes a tree expansion back to the controller. Group rows carry their group number in
    // GroupRole, data rows give their position, and other row kinds are ignored.
    switch (m_model->rowKind(index)) {
    case TableViewModel::RowKind::Group:
        m_controller->setGroupExpanded(index.data(TableViewModel::GroupRole).toInt(), expanded);
        break;
    case TableViewModel::RowKind::Data: {
        const int pos = m_model->positionOf(index);
        if (pos >= 0)
            m_controller->setMasterExpanded(pos, expanded);
        break;
    }
    default:
        break;
    }
    if (OptionsView.GroupFooters == gfAlwaysVisible)
        scheduleDelayedItemsLayout(); // a collapsed group row is taller
    if (m_site)
        m_site->refreshParts();
}

// After a reset the tree has forgotten what was expanded: the controller tells again.
void GridTableView::syncExpansion()
{
    const QVector<int> masters = m_controller->expandedMasters();
    // Looks for anything that should be open: an expanded master, or an expanded group.
    bool any = !masters.isEmpty();
    for (int g = 0; g < m_controller->groupCount() && !any; ++g)
        any = m_controller->groupExpanded(g);
    updateRootDecoration();
    // With nothing open, the delayed layout below is skipped. The arrows are still updated first.
    if (!any)
        return;
    // Reopens groups first, then masters, with a single layout at the end.
    scheduleDelayedItemsLayout();
    for (int g = 0; g < m_controller->groupCount(); ++g)
        if (m_controller->groupExpanded(g))
            setTreeExpanded(m_model->groupIndex(g), true);
    for (int pos : masters)
        setTreeExpanded(m_model->recordIndex(pos), true);
    executeDelayedItemsLayout();
}

GridTableView *GridTableView::detailView() const
{
    GridControl *grid = this->grid();
    if (!grid)
        return nullptr;
    GridLevel *level = grid->levelOfView(this);
    if (!level)
        return nullptr;
    // The first child level whose view is another table view with a data source becomes the detail
    // view.
    for (GridLevel *child : level->levels()) {
        auto *detail = dynamic_cast<GridTableView *>(child->gridView());
        if (detail && detail != this && detail->dataSource())
            return detail;
    }
    return nullptr;
}

void GridTableView::detailLevelsChanged()
{
    GridTableView *detail = detailView();
    // The model is reset only when the detail view actually changes.
    if (detail == m_detail)
        return;
    m_detail = detail;
    detailsChanged();
}

void GridTableView::detailsChanged()
{
    // An empty reset makes the model build its rows again, detail rows included, with the settings
    // unchanged.
    m_model->resetWith([] {});
}

// ---------------------------------------------------------------- painting

void GridTableView::paintEvent(QPaintEvent *event)
{
    QTreeView::paintEvent(event);
    // The row indicator follows the rows, so it is repainted whenever the rows are painted.
    if (m_site && m_site->indicator())
        m_site->indicator()->update();
    notifyPainted();
}

void GridTableView::scrollContentsBy(int dx, int dy)
{
    QTreeView::scrollContentsBy(dx, dy);
    // Footer, indicator and other parts follow the scroll position.
    if (m_site)
        m_site->refreshParts();
}

void GridTableView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTreeView::currentChanged(current, previous);
    if (m_site && m_site->indicator())
        m_site->indicator()->update();
}

void GridTableView::resizeEvent(QResizeEvent *event)
{
    QTreeView::resizeEvent(event);
    if (m_site)
        m_site->refreshParts();
}

int GridTableView::firstVisibleColumn() const
{
    // Walks in visual order and returns the logical index; returns -1 when every section is
    // hidden.
    for (int v = 0; v < header()->count(); ++v) {
        const int logical = header()->logicalIndex(v);
        if (!header()->isSectionHidden(logical))
            return logical;
    }
    return -1;
}

int GridTableView::indentOf(const QModelIndex &index) const
{
    int depth = 0;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        ++depth;
    // The indent is the depth in parents, plus one level when arrows are shown. For example, with
    // indentation 20, a record under two groups with arrows is indented 60.
    return indentation() * (depth + (rootIsDecorated() ? 1 : 0));
}

void GridTableView::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Group, footer and detail rows are drawn by hand, and plain records use the tree's own
    // drawing.
    switch (m_model->rowKind(index)) {
    case TableViewModel::RowKind::Group:
        drawGroupRow(painter, option, index);
        break;
    case TableViewModel::RowKind::GroupFooter:
        drawFooterRow(painter, option, index);
        break;
    case TableViewModel::RowKind::DetailHeader:
    case TableViewModel::RowKind::Detail:
        drawDetailRow(painter, option, index);
        break;
    default:
        QTreeView::drawRow(painter, option, index);
        break;
    }
}

namespace {
bool rowSelected(const QTreeView *view, const QModelIndex &index)
{
    const QItemSelectionModel *s = view->selectionModel();
    // Counts as selected when the index itself is selected or its whole row is selected.
    return s && (s->isSelected(index) || s->isRowSelected(index.row(), index.parent()));
}
} // namespace

void GridTableView::drawGroupRow(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int first = firstVisibleColumn();
    // Group rows start at the first visible column and span to the viewport's width or the
    // header's length, whichever is greater.
    const int x0 = first >= 0 ? columnViewportPosition(first) : 0;
    // With always-visible group footers, a collapsed group row holds two lines: the group caption
    // on top and its footer underneath. A 40-pixel row gives 20 for each.
    const bool tall = OptionsView.GroupFooters == gfAlwaysVisible && !isExpanded(index);
    const int lineH = tall ? option.rect.height() / 2 : option.rect.height();
    const QRect row(x0, option.rect.y(), qMax(viewport()->width(), header()->length()) - x0, lineH);
    const bool selected = rowSelected(this, index);
    const QVariant color = index.data(Qt::BackgroundRole);
    // Selection wins. Otherwise the model's background, which comes from the group style, is used,
    // and then the palette's button color.
    const QColor back = selected ? option.palette.color(QPalette::Highlight)
                                 : (color.isValid() ? color.value<QColor>() : option.palette.color(QPalette::Button));
    p->fillRect(row, back);
    const int indent = indentOf(index);
    drawBranches(p, QRect(x0, row.y(), indent, lineH), index);
    p->setPen(selected ? option.palette.color(QPalette::HighlightedText) : option.palette.color(QPalette::ButtonText));
    QFont f = option.font;
    f.setBold(true);
    p->save();
    p->setFont(f);
    p->drawText(row.adjusted(indent + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                m_model->groupText(index.data(TableViewModel::GroupRole).toInt()));
    p->restore();
    p->setPen(option.palette.color(QPalette::Mid));
    p->drawLine(row.left(), row.bottom(), row.right(), row.bottom());
    if (tall) {
        QStyleOptionViewItem footer = option;
        footer.rect = QRect(option.rect.x(), option.rect.y() + lineH, option.rect.width(), option.rect.height() - lineH);
        // The footer half reuses the footer drawing with the lower part of the rectangle.
        drawFooterRow(p, footer, index);
    }
}

void GridTableView::drawFooterRow(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int group = index.data(TableViewModel::GroupRole).toInt();
    const QColor back = footerBackground();
    const int first = firstVisibleColumn();
    // Footers start after the indent, so they line up under the group's records.
    const int x0 = (first >= 0 ? columnViewportPosition(first) : 0) + indentOf(index);
    const QRect row(x0, option.rect.y(), qMax(viewport()->width(), header()->length()) - x0, option.rect.height());
    p->fillRect(row, back);
    for (int i = 0; i < m_columns.size(); ++i) {
        if (isColumnHidden(i))
            continue;
        const GridColumn *c = m_columns.at(i);
        if (c->summary().groupFooterKind == GridSummaryKind::None)
            continue;
        int x = columnViewportPosition(i);
        int w = columnWidth(i);
        // Cells are clipped at the footer's left edge. For example, a column at 10 with width 100
        // and an edge at 30 becomes 30 with width 80.
        if (x < x0) {
            w -= x0 - x;
            x = x0;
        }
        // Cells 4 pixels wide or narrower are skipped, since the box and margins would leave no
        // room for text.
        if (w <= 4)
            continue;
        const QRect cell(x + 1, row.y() + 2, w - 2, row.height() - 4);
        p->setPen(option.palette.color(QPalette::Mid));
        p->drawRect(cell.adjusted(0, 0, -1, -1));
        p->setPen(option.palette.color(QPalette::WindowText));
        // Min and Max summaries are left-aligned, and all other kinds are right-aligned like
        // numbers.
        const bool numeric = c->summary().groupFooterKind != GridSummaryKind::Min
                          && c->summary().groupFooterKind != GridSummaryKind::Max;
        p->drawText(cell.adjusted(3, 0, -3, 0), (numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                    m_model->summaryText(group, i));
    }
}

void GridTableView::drawDetailRow(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Draws another view's row: the detail view's columns, data set, styles and record, inside
    // this view's row.
    GridTableView *detail = m_model->detailViewOf(index);
    if (!detail)
        return;
    const bool header = m_model->rowKind(index) == TableViewModel::RowKind::DetailHeader;
    const bool selected = !header && rowSelected(this, index);
    const DataSet *ds = detail->dataController()->dataSet();
    const int record = index.data(TableViewModel::RecordRole).toInt();
    auto colorOf = [](const GridStyle *style, const QColor &fallback) {
        return style ? VclColor::toQColor(style->Color(), fallback) : fallback;
    };
    const Styles &styles = detail->styles();
    // The odd-row style falls back to the content style, and then to the palette's base color.
    const QColor rowColor = index.row() % 2 == 0 && styles.ContentOdd // detail rows start at child row 1
                                ? colorOf(styles.ContentOdd, colorOf(styles.Content, option.palette.color(QPalette::Base)))
                                : colorOf(styles.Content, option.palette.color(QPalette::Base));
    const int first = firstVisibleColumn();
    const int x0 = first >= 0 ? columnViewportPosition(first) : 0;
    int x = x0 + indentOf(index);
    const int y = option.rect.y();
    const int h = option.rect.height();
    // The indent strip on the left is filled with the base color rather than the row color.
    p->fillRect(QRect(0, y, x, h), option.palette.color(QPalette::Base));
    // A detail row with rows under it (a chain that goes on) shows the arrow that opens it.
    if (!header)
        drawBranches(p, QRect(x0, y, x - x0, h), index);
    // Walks the detail view's columns in list order with their own widths, not through this view's
    // header.
    for (int j = 0; j < detail->columnCount(); ++j) {
        const GridColumn *c = detail->columns(j);
        if (!c->visible())
            continue;
        const QRect cell(x, y, c->width(), h);
        if (header) {
            p->fillRect(cell, colorOf(styles.Header, option.palette.color(QPalette::Button)));
            p->setPen(option.palette.color(QPalette::Mid));
            p->drawRect(cell.adjusted(0, 0, -1, -1));
            p->setPen(option.palette.color(QPalette::ButtonText));
            p->drawText(cell.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, c->headerText());
        } else {
            const int field = ds ? ds->fieldIndex(c->fieldName()) : -1;
            QString text;
            int align = Qt::AlignLeft | Qt::AlignVCenter;
            // A missing field or a record out of range leaves the cell empty, but it is still
            // filled and drawn.
            if (field >= 0 && record >= 0 && record < ds->recordCount()) {
                const FieldType type = ds->fieldDefs().at(field).type;
                text = TableViewModel::formatValue(ds->value(record, field), type, c);
                if (isNumericType(type))
                    align = Qt::AlignRight | Qt::AlignVCenter;
            }
            p->fillRect(cell, selected ? option.palette.color(QPalette::Highlight) : rowColor);
            p->setPen(option.palette.color(QPalette::Midlight));
            p->drawLine(cell.bottomLeft(), cell.bottomRight());
            p->setPen(selected ? option.palette.color(QPalette::HighlightedText) : option.palette.color(QPalette::Text));
            p->drawText(cell.adjusted(4, 0, -4, 0), align, text);
        }
        x += c->width();
    }
    // Fills the rest of the row; qMax keeps the width at zero when the columns run past the
    // viewport.
    p->fillRect(QRect(x, y, qMax(0, viewport()->width() - x), h), option.palette.color(QPalette::Base));
}
