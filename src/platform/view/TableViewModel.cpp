/*
 * Presents a GridDataController's records as a Qt item tree. When grouped, groups sit at the top
 * and records sit under leaf groups, with an optional footer row per group; under a record sits a
 * block of detail rows from the view's detail view. Each index's internal id names its parent: 0
 * for the top level, 1..m_groups for group id-1, and higher values for detail block id-m_groups-1;
 * nodeOf decodes this into a Node. Detail blocks are built on demand by blockFor, through linkOf,
 * which hashes the detail records by key. They live in m_blocks, and m_blockOf maps each master's
 * place to its block. Controller signals drive resets and row inserts and removes, and endReset
 * clears all of these caches and rereads the columns.
 */
#include "TableViewModel.h"

#include "DataSet.h"
#include "GridColumn.h"
#include "GridDataController.h"
#include "GridStyle.h"
#include "GridTableView.h"
#include "NumberFormat.h"
#include "RecordData.h"
#include "ValueCompare.h"
#include "ValueHash.h"

#include <QDateTime>
#include <QLocale>

namespace {
enum StyleSlot { Content, ContentOdd, Footer, Group, Header };

std::size_t combine(std::size_t seed, std::size_t h)
{
    // Folds one hash into a running seed, so a key of several fields hashes differently when the
    // fields come in another order.
    return seed ^ (h + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

QVector<int> resolveFields(const DataSet *ds, const QString &names)
{
    QVector<int> out;
    if (!ds)
        return out;
    // Names are split on ';' and trimmed. A single unknown name yields an empty list, which linkOf
    // takes to mean there is no link.
    for (const QString &name : names.split(u';', Qt::SkipEmptyParts)) {
        const int f = ds->fieldIndex(name.trimmed());
        if (f < 0)
            return {};
        out << f;
    }
    return out;
}

const QVariant kNull;

const QVariant &valueOf(const DataSet *ds, int record, int field)
{
    // Anything out of range returns a reference to one shared null, so callers never hold a
    // reference to a temporary; the record is mapped to a data row through sourceRow.
    if (!ds || field < 0 || field >= ds->fieldCount() || record < 0 || record >= ds->recordCount())
        return kNull;
    return ds->data().at(ds->sourceRow(record), field);
}
} // namespace

TableViewModel::TableViewModel(GridTableView *view)
    : QAbstractItemModel(view), m_view(view), m_controller(view->dataController())
{
    connect(m_controller, &GridDataController::aboutToRebuild, this, &TableViewModel::beginReset);
    connect(m_controller, &GridDataController::rebuilt, this, &TableViewModel::endReset);
    connect(m_controller, &GridDataController::recordsAboutToBeInserted, this,
            [this](int first, int last) { beginInsertRows(QModelIndex(), first, last); });
    connect(m_controller, &GridDataController::recordsInserted, this, [this](int first, int last) {
        // Blocks whose masters sit at or after first move down by the number inserted, before Qt
        // is told the insert is done.
        shiftBlocks(first, last - first + 1);
        endInsertRows();
    });
    connect(m_controller, &GridDataController::recordsAboutToBeRemoved, this,
            [this](int first, int last) { beginRemoveRows(QModelIndex(), first, last); });
    connect(m_controller, &GridDataController::recordsRemoved, this, [this](int first, int last) {
        // Blocks whose master was removed are dropped first, then later ones move up: removing
        // 2..4 moves a master at 7 to 4.
        dropBlocks(first, last);
        shiftBlocks(last + 1, -(last - first + 1));
        endRemoveRows();
    });
    connect(m_controller, &GridDataController::recordChanged, this, &TableViewModel::recordChanged);
}

// Detail blocks are kept by their master's place: records inserted or deleted before a
// master move its block along, so that it stays with its master record.
void TableViewModel::shiftBlocks(int from, int by)
{
    QHash<quint64, int> moved;
    for (auto it = m_blockOf.constBegin(); it != m_blockOf.constEnd(); ++it) {
        Block &b = m_blocks[size_t(*it)];
        // Only blocks with parent id 0 move, because for them the master row is the controller
        // position these signals count in.
        if (b.masterParentId == 0 && b.masterRow >= from)
            b.masterRow += by;
        // The hash is rebuilt from scratch because each key contains the master row, as (parentId
        // << 32) | row.
        moved.insert((quint64(b.masterParentId) << 32) | quint32(b.masterRow), *it);
    }
    m_blockOf = moved;
}

void TableViewModel::dropBlocks(int first, int last)
{
    for (auto it = m_blockOf.begin(); it != m_blockOf.end();) {
        const Block &b = m_blocks[size_t(*it)];
        if (b.masterParentId == 0 && b.masterRow >= first && b.masterRow <= last) {
            // The entry in m_blocks is emptied rather than erased, because block ids are held in
            // internal ids and the other blocks' positions must stay put.
            m_blocks[size_t(*it)].view = nullptr;
            m_blocks[size_t(*it)].records.clear();
            it = m_blockOf.erase(it);
        } else {
            ++it;
        }
    }
}

// A record changed in place: its cells, and its detail rows when its key changed.
void TableViewModel::recordChanged(int pos)
{
    const int cols = columnCount();
    if (cols > 0)
        emit dataChanged(index(pos, 0), index(pos, cols - 1));
    // Only a block keyed with parent id 0 and this position as its row is found here.
    auto it = m_blockOf.constFind(quint64(pos) & 0xffffffffu);
    if (it == m_blockOf.constEnd())
        return;
    Block &b = m_blocks[size_t(*it)];
    GridTableView *view = nullptr;
    DataSet *ds = nullptr;
    int record = -1;
    Node n;
    n.kind = Node::Record;
    n.pos = pos;
    if (!masterOf(n, view, ds, record))
        return;
    // The detail records are recomputed from the master's current key; if the list is unchanged,
    // the view is not told anything.
    std::vector<int> now = detailRecords(view, ds, record);
    if (now == b.records)
        return;
    const QModelIndex master = index(pos, 0);
    const int block = *it;
    if (!b.records.empty()) {
        // A block has a header row plus one row per record, so rows 0 through size are removed,
        // and then the block is refilled with the new records and their header.
        beginRemoveRows(master, 0, int(m_blocks[size_t(block)].records.size()));
        m_blocks[size_t(block)].records.clear();
        endRemoveRows();
    }
    if (!now.empty()) {
        beginInsertRows(master, 0, int(now.size()));
        m_blocks[size_t(block)].records = std::move(now);
        endInsertRows();
    }
}

TableViewModel::~TableViewModel() = default;

GridDataController *TableViewModel::controller() const
{
    return m_controller;
}

DataSet *TableViewModel::dataSet() const
{
    return m_controller->dataSet();
}

void TableViewModel::beginReset()
{
    // Nested begin calls open only one model reset, so the master's and the detail controllers'
    // rebuild signals can overlap.
    if (m_resetDepth++ == 0)
        beginResetModel();
}

void TableViewModel::endReset()
{
    // Every end clears the caches, even a nested one, but endResetModel comes only with the
    // outermost end; an end with depth 0 rebuilds the caches without signalling.
    m_blocks.clear();
    m_blockOf.clear();
    m_links.clear();
    m_groups = m_controller->groupCount();
    m_fieldOfColumn.clear();
    m_columns.clear();
    const DataSet *ds = dataSet();
    m_hasDetail = m_view->detailView() != nullptr;
    for (GridColumn *c : m_view->columns()) {
        // The field is -1 when the column's field is missing or there is no data set, and
        // displayText then shows nothing.
        m_fieldOfColumn << (ds ? ds->fieldIndex(c->fieldName()) : -1);
        m_columns << c;
    }
    if (m_resetDepth > 0 && --m_resetDepth == 0)
        endResetModel();
}

void TableViewModel::resetWith(const std::function<void()> &change)
{
    beginReset();
    // Ending the reset before rethrowing keeps m_resetDepth balanced, so later resets still reach
    // endResetModel.
    try {
        change();
    } catch (...) {
        endReset();
        throw;
    }
    endReset();
}

void TableViewModel::detailRebuilt()
{
    beginReset();
    endReset();
}

void TableViewModel::insertColumnAt(int column, GridColumn *c)
{
    const DataSet *ds = dataSet();
    beginInsertColumns(QModelIndex(), column, column);
    m_columns.insert(column, c);
    m_fieldOfColumn.insert(column, ds ? ds->fieldIndex(c->fieldName()) : -1);
    endInsertColumns();
}

void TableViewModel::removeColumnAt(int column)
{
    if (column < 0 || column >= m_columns.size())
        return;
    beginRemoveColumns(QModelIndex(), column, column);
    m_columns.removeAt(column);
    m_fieldOfColumn.removeAt(column);
    endRemoveColumns();
}

void TableViewModel::moveColumn(int from, int to)
{
    if (from < 0 || from >= m_columns.size() || to < 0 || to >= m_columns.size() || from == to)
        return;
    // Qt names the place before which the column goes, counted before the move.
    beginMoveColumns(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
    m_columns.move(from, to);
    m_fieldOfColumn.move(from, to);
    endMoveColumns();
}

void TableViewModel::columnRebound(int column)
{
    if (column < 0 || column >= m_columns.size())
        return;
    const DataSet *ds = dataSet();
    m_fieldOfColumn[column] = ds && m_columns.at(column) ? ds->fieldIndex(m_columns.at(column)->fieldName()) : -1;
    columnCellsChanged(column);
    headerChanged(column); // without a caption the header shows the field's name
}

void TableViewModel::columnCellsChanged(int column)
{
    const int rows = rowCount();
    if (column < 0 || column >= m_columns.size() || rows == 0)
        return;
    emit dataChanged(index(0, column), index(rows - 1, column), {Qt::DisplayRole, Qt::TextAlignmentRole});
}

void TableViewModel::setColors(const Colors &colors)
{
    // Cells and header are each signalled only when their own colours changed.
    const bool cells = colors.content != m_colors.content || colors.contentOdd != m_colors.contentOdd
                    || colors.footer != m_colors.footer || colors.group != m_colors.group;
    const bool header = colors.header != m_colors.header;
    m_colors = colors;
    const int rows = rowCount();
    const int columns = columnCount();
    if (cells && rows > 0 && columns > 0)
        emit dataChanged(index(0, 0), index(rows - 1, columns - 1), {Qt::BackgroundRole});
    if (header && columns > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columns - 1);
}

int TableViewModel::footerRows() const
{
    return m_groupFooters ? 1 : 0;
}

void TableViewModel::setGroupFooters(bool shown)
{
    if (shown == m_groupFooters)
        return;
    // Turning footers on or off changes every group's row count, so a full reset is used.
    beginReset();
    m_groupFooters = shown;
    endReset();
}

// ---------------------------------------------------------------- structure

TableViewModel::Node TableViewModel::nodeOf(const QModelIndex &index) const
{
    Node n;
    if (!index.isValid() || index.model() != this)
        return n;
    const quintptr pid = index.internalId();
    const int r = index.row();
    // At the top level with grouping, row r is group r.
    if (pid == 0) {
        if (m_controller->isGrouped()) {
            n.kind = Node::Group;
            n.group = r;
        } else {
            n.kind = Node::Record;
            n.pos = r;
        }
        return n;
    }
    // With m_groups 3, a pid of 2 means a child of group 1, and a pid of 5 means a row of detail
    // block 1.
    if (pid <= quintptr(m_groups)) {
        const int g = int(pid) - 1;
        const GridDataController::Group &group = m_controller->group(g);
        // A leaf group (firstChild < 0) holds records begin..begin+size-1, while any other group
        // holds child groups firstChild+r. Rows past the children are the footer.
        const int children = group.firstChild < 0 ? group.size() : group.childCount;
        if (r >= children) {
            n.kind = Node::GroupFooter;
            n.group = g;
        } else if (group.firstChild < 0) {
            n.kind = Node::Record;
            n.pos = group.begin + r;
        } else {
            n.kind = Node::Group;
            n.group = group.firstChild + r;
        }
        return n;
    }
    const int b = int(pid - quintptr(m_groups) - 1);
    if (b < 0 || b >= int(m_blocks.size()))
        return n;
    n.block = b;
    // Row 0 of a block is its detail header, and row r > 0 shows records[r-1].
    if (r == 0) {
        n.kind = Node::DetailHeader;
    } else {
        n.kind = Node::Detail;
        n.row = r - 1;
    }
    return n;
}

bool TableViewModel::masterOf(const Node &node, GridTableView *&view, DataSet *&ds, int &record) const
{
    // Only records and detail rows can be masters; groups, footers and headers yield false.
    if (node.kind == Node::Record) {
        view = m_view;
        ds = dataSet();
        record = m_controller->recordAt(node.pos);
        return ds != nullptr;
    }
    if (node.kind == Node::Detail) {
        const Block &b = m_blocks[size_t(node.block)];
        if (node.row < 0 || node.row >= int(b.records.size()) || !b.view)
            return false;
        view = b.view;
        ds = b.view->dataController()->dataSet();
        record = b.records[size_t(node.row)];
        return ds != nullptr;
    }
    return false;
}

const TableViewModel::Link *TableViewModel::linkOf(GridTableView *master) const
{
    // Failed links are cached as invalid entries, so a master without a usable key isn't retried
    // until endReset clears m_links.
    auto it = m_links.find(master);
    if (it != m_links.end())
        return it->valid ? &*it : nullptr;
    Link &link = m_links[master];
    GridTableView *detail = master->detailView();
    if (!detail)
        return nullptr;
    GridDataController *dc = detail->dataController();
    DataSet *detailSet = dc->dataSet();
    DataSet *masterSet = master->dataController()->dataSet();
    if (!detailSet || !masterSet)
        return nullptr;
    // The master key names come from the detail controller's masterKeyFieldNames, falling back to
    // the master's KeyFieldNames. The detail names default to the master names.
    const QString masterNames = !dc->masterKeyFieldNames.isEmpty() ? dc->masterKeyFieldNames
                                                                   : master->dataController()->KeyFieldNames;
    const QString detailNames = !dc->detailKeyFieldNames.isEmpty() ? dc->detailKeyFieldNames : masterNames;
    link.masterFields = resolveFields(masterSet, masterNames);
    link.detailFields = resolveFields(detailSet, detailNames);
    // Both lists must have the same length, because master and detail fields are paired by
    // position.
    if (link.masterFields.isEmpty() || link.masterFields.size() != link.detailFields.size())
        return nullptr;
    link.detail = detail;
    // Detail records by key, in the detail view's own order (its filter and sorting).
    const int n = dc->recordCount();
    for (int pos = 0; pos < n; ++pos) {
        const int record = dc->recordAt(pos);
        std::size_t h = 0;
        for (int f : link.detailFields)
            h = combine(h, valueHash(valueOf(detailSet, record, f)));
        // Buckets are keyed only by the combined hash, so one bucket can hold records whose keys
        // differ.
        link.byKey[h].push_back(record);
    }
    link.valid = true;
    // Detail rows follow the detail data: when it changes, the tree is rebuilt.
    // (announced before the detail rows change, told after).
    connect(dc, &GridDataController::aboutToRebuild, this, &TableViewModel::beginReset, Qt::UniqueConnection);
    connect(dc, &GridDataController::rebuilt, this, &TableViewModel::endReset, Qt::UniqueConnection);
    connect(dc, &GridDataController::recordsAboutToBeInserted, this, &TableViewModel::beginReset, Qt::UniqueConnection);
    connect(dc, &GridDataController::recordsInserted, this, &TableViewModel::endReset, Qt::UniqueConnection);
    connect(dc, &GridDataController::recordsAboutToBeRemoved, this, &TableViewModel::beginReset, Qt::UniqueConnection);
    connect(dc, &GridDataController::recordsRemoved, this, &TableViewModel::endReset, Qt::UniqueConnection);
    connect(dc, &GridDataController::recordChanged, this, &TableViewModel::detailRebuilt, Qt::UniqueConnection);
    connect(detail, &QObject::destroyed, this, &TableViewModel::detailRebuilt, Qt::UniqueConnection);
    return &link;
}

std::vector<int> TableViewModel::detailRecords(GridTableView *master, DataSet *ds, int record) const
{
    std::vector<int> out;
    const Link *link = linkOf(master);
    if (!link)
        return out;
    DataSet *detailSet = link->detail->dataController()->dataSet();
    std::size_t h = 0;
    for (int f : link->masterFields)
        h = combine(h, valueHash(valueOf(ds, record, f)));
    auto it = link->byKey.find(h);
    if (it == link->byKey.end())
        return out;
    // Each candidate is compared field by field with compareValues, because equal hashes don't
    // prove equal keys.
    for (int candidate : it->second) {
        bool equal = true;
        for (int i = 0; i < link->masterFields.size() && equal; ++i)
            equal = compareValues(valueOf(ds, record, link->masterFields.at(i)),
                                  valueOf(detailSet, candidate, link->detailFields.at(i)))
                 == 0;
        if (equal)
            out.push_back(candidate);
    }
    return out;
}

int TableViewModel::blockFor(quintptr parentId, int row, const Node &node) const
{
    // A block is found by where its master sits: the master's parent id in the high 32 bits, its
    // row in the low ones.
    const quint64 key = (quint64(parentId) << 32) | quint32(row);
    auto it = m_blockOf.constFind(key);
    if (it != m_blockOf.constEnd())
        return *it;
    GridTableView *view = nullptr;
    DataSet *ds = nullptr;
    int record = -1;
    if (!masterOf(node, view, ds, record))
        return -1;
    const Link *link = linkOf(view);
    if (!link)
        return -1;
    Block b;
    b.masterParentId = parentId;
    b.masterRow = row;
    b.view = link->detail;
    b.records = detailRecords(view, ds, record);
    m_blocks.push_back(std::move(b));
    // A block id is its position in m_blocks; blocks are only appended, so ids stay valid until
    // endReset.
    const int id = int(m_blocks.size()) - 1;
    m_blockOf.insert(key, id);
    return id;
}

int TableViewModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return m_controller->isGrouped() ? m_controller->topGroupCount() : m_controller->recordCount();
    if (parent.column() != 0)
        return 0;
    const Node n = nodeOf(parent);
    switch (n.kind) {
    case Node::Group: {
        const GridDataController::Group &g = m_controller->group(n.group);
        // A group's rows are its records or child groups, plus its footer row if footers are on.
        return (g.firstChild < 0 ? g.size() : g.childCount) + footerRows();
    }
    case Node::Record:
    case Node::Detail: {
        // A record's rows are the header plus its detail records, or none at all, so a master
        // without detail records shows no header.
        const int b = blockFor(parent.internalId(), parent.row(), n);
        if (b < 0 || m_blocks[size_t(b)].records.empty())
            return 0;
        return 1 + int(m_blocks[size_t(b)].records.size());
    }
    default:
        return 0;
    }
}

bool TableViewModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return rowCount() > 0;
    if (parent.column() != 0)
        return false;
    const Node n = nodeOf(parent);
    switch (n.kind) {
    case Node::Group:
        return true;
    case Node::Record:
    case Node::Detail: {
        GridTableView *view = nullptr;
        DataSet *ds = nullptr;
        int record = -1;
        // This checks for detail records without building a block; groups always report children.
        if (!masterOf(n, view, ds, record) || !linkOf(view))
            return false;
        return !detailRecords(view, ds, record).empty();
    }
    default:
        return false;
    }
}

int TableViewModel::columnCount(const QModelIndex &) const
{
    return int(m_columns.size());
}

quintptr TableViewModel::idAsParent(const QModelIndex &parent, const Node &node) const
{
    if (node.kind == Node::Group)
        return quintptr(node.group) + 1;
    const int b = blockFor(parent.internalId(), parent.row(), node);
    // Block b is encoded as m_groups + 1 + b. When there is no block it returns 0, which index()
    // takes to mean there is no child.
    return b < 0 ? 0 : quintptr(m_groups) + 1 + quintptr(b);
}

QModelIndex TableViewModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= columnCount())
        return QModelIndex();
    if (!parent.isValid()) {
        if (row >= rowCount())
            return QModelIndex();
        return createIndex(row, column, quintptr(0));
    }
    // rowCount(parent) builds the block if it is missing, so idAsParent below finds it.
    if (parent.model() != this || parent.column() != 0 || row >= rowCount(parent))
        return QModelIndex();
    const quintptr id = idAsParent(parent, nodeOf(parent));
    if (id == 0)
        return QModelIndex();
    return createIndex(row, column, id);
}

QModelIndex TableViewModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.model() != this)
        return QModelIndex();
    const quintptr pid = child.internalId();
    if (pid == 0)
        return QModelIndex();
    if (pid <= quintptr(m_groups)) {
        const GridDataController::Group &g = m_controller->group(int(pid) - 1);
        // A group's parent index is that group's row among its siblings, under its own parent's
        // id, or under the top level for a top group.
        return createIndex(g.rowInParent, 0, g.parent < 0 ? quintptr(0) : quintptr(g.parent) + 1);
    }
    const Block &b = m_blocks[size_t(pid - quintptr(m_groups) - 1)];
    // A block's parent is its master row, under the master's own parent id.
    return createIndex(b.masterRow, 0, b.masterParentId);
}

Qt::ItemFlags TableViewModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const Node n = nodeOf(index);
    switch (n.kind) {
    case Node::Group:
        break;
    case Node::Record:
        // Without a detail view a record is marked as never having children, so views need not
        // ask.
        if (!m_hasDetail)
            f |= Qt::ItemNeverHasChildren;
        break;
    case Node::Detail:
        if (!m_blocks[size_t(n.block)].view || !m_blocks[size_t(n.block)].view->detailView())
            f |= Qt::ItemNeverHasChildren;
        break;
    default:
        f |= Qt::ItemNeverHasChildren;
        break;
    }
    return f;
}

// ---------------------------------------------------------------- texts

QString TableViewModel::formatValue(const QVariant &v, FieldType type, const GridColumn *c)
{
    if (v.isNull())
        return QString();
    if (c && c->displayFormatAssigned() && !c->DisplayFormat().isEmpty()
        && (c->properties() == GridColumn::PropertiesKind::MaskEdit
            || c->properties() == GridColumn::PropertiesKind::Currency)) {
        bool ok = false;
        // A numeric field converts directly, while any other is parsed from its trimmed text. If
        // no number results, the plain formatting below is used.
        const double d = isNumericType(type) ? v.toDouble(&ok) : v.toString().trimmed().toDouble(&ok);
        if (ok)
            return formatFloat(c->DisplayFormat(), d);
    }
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return formatFloat(QString(), v.toDouble());
    case QMetaType::QDateTime: {
        const QLocale locale;
        const QDateTime dt = v.toDateTime();
        const QString format = locale.dateTimeFormat(QLocale::ShortFormat);
        // The UTC copy is used only when the short format has no time-zone part ('t'); otherwise
        // the real zone is needed for the text.
        if (dt.timeSpec() == Qt::LocalTime && !format.contains(u't'))
            // the same wall clock as a UTC time: the same text without a time-zone lookup per value
            return locale.toString(QDateTime(dt.date(), dt.time(), Qt::UTC), format);
        return locale.toString(dt, QLocale::ShortFormat);
    }
    case QMetaType::QDate:
        return QLocale().toString(v.toDate(), QLocale::ShortFormat);
    default:
        return v.toString();
    }
}

QString TableViewModel::displayText(int pos, int column) const
{
    const DataSet *ds = dataSet();
    if (!ds || column < 0 || column >= m_fieldOfColumn.size() || pos < 0 || pos >= m_controller->recordCount())
        return QString();
    const int field = m_fieldOfColumn.at(column);
    if (field < 0 || field >= ds->fieldCount() || !m_columns.at(column))
        return QString();
    return formatValue(m_controller->value(pos, field), ds->fieldDefs().at(field).type, m_columns.at(column).data());
}

QString TableViewModel::groupText(int g) const
{
    if (g < 0 || g >= m_controller->groupCount())
        return QString();
    const GridDataController::Group &group = m_controller->group(g);
    // The column that groups this level: levels whose field is missing are not levels of
    // the controller, so its level number is not the column's grouping place.
    const int place = m_controller->settingsLevel(group.level);
    const GridColumn *c = nullptr;
    for (const QPointer<GridColumn> &column : m_columns)
        if (column && column->groupIndex() == place)
            c = column;
    const DataSet *ds = dataSet();
    const int field = m_controller->settings().groups.value(place).field;
    const FieldType type = ds && field >= 0 && field < ds->fieldCount() ? ds->fieldDefs().at(field).type
                                                                         : FieldType::Unknown;
    const QString caption = c ? c->headerText() : QString();
    // The text is the column's caption, " : ", and the value formatted like that column's cells;
    // with no column it starts with " : ".
    return caption + QStringLiteral(" : ") + formatValue(group.value, type, c);
}

QString TableViewModel::summaryText(int g, int column) const
{
    const DataSet *ds = dataSet();
    if (!ds || column < 0 || column >= m_fieldOfColumn.size())
        return QString();
    const GridColumn *c = m_columns.at(column).data();
    if (!c)
        return QString();
    // A g below 0 means the whole view's footer, and any other g means group g's footer.
    const GridSummaryKind kind = g < 0 ? c->summary().footerKind : c->summary().groupFooterKind;
    const int field = m_fieldOfColumn.at(column);
    if (kind == GridSummaryKind::None || field < 0)
        return QString();
    const QVariant v = g < 0 ? m_controller->footerSummary(kind, field) : m_controller->groupSummary(g, kind, field);
    if (v.isNull())
        return QString();
    const QString format = g < 0 ? c->summary().footerFormat : c->summary().groupFooterFormat;
    if (kind == GridSummaryKind::Count)
        return format.isEmpty() ? v.toString() : formatFloat(format, v.toDouble());
    if (kind == GridSummaryKind::Min || kind == GridSummaryKind::Max) {
        if (!format.isEmpty() && isNumericType(ds->fieldDefs().at(field).type))
            return formatFloat(format, v.toDouble());
        return formatValue(v, ds->fieldDefs().at(field).type, c);
    }
    // Sums and other kinds use the summary format first, then the column's display format, then
    // the default number format.
    if (!format.isEmpty())
        return formatFloat(format, v.toDouble());
    if (c->displayFormatAssigned() && !c->DisplayFormat().isEmpty())
        return formatFloat(c->DisplayFormat(), v.toDouble());
    return formatFloat(QString(), v.toDouble());
}

// ---------------------------------------------------------------- data

TableViewModel::RowKind TableViewModel::rowKind(const QModelIndex &index) const
{
    switch (nodeOf(index).kind) {
    case Node::Group: return RowKind::Group;
    case Node::GroupFooter: return RowKind::GroupFooter;
    case Node::DetailHeader: return RowKind::DetailHeader;
    case Node::Detail: return RowKind::Detail;
    default: return RowKind::Data;
    }
}

// Detail rows show the colours of their own view's styles.
QVariant TableViewModel::detailColor(int slot, GridTableView *detail) const
{
    const QColor color = detail->styleColor(GridTableView::StyleSlot(slot));
    return color.isValid() ? QVariant(color) : QVariant();
}

// The colour a view's content style event gives a record's cell, or none.
QVariant TableViewModel::eventColor(const GridTableView *view, int record, const GridColumn *column) const
{
    if (!view || !view->onGetContentStyle || record < 0)
        return QVariant();
    const GridStyle *style = view->onGetContentStyle(*view, record, column);
    if (!style || VclColor::isDefault(style->Color()))
        return QVariant();
    return QVariant(VclColor::toQColor(style->Color()));
}

QVariant TableViewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this)
        return QVariant();
    const Node n = nodeOf(index);
    const int column = index.column();
    switch (role) {
    case RowKindRole:
        return int(rowKind(index));
    case RecordRole:
        if (n.kind == Node::Record)
            return m_controller->recordAt(n.pos);
        if (n.kind == Node::Detail)
            return m_blocks[size_t(n.block)].records[size_t(n.row)];
        return -1;
    case PositionRole:
        return n.kind == Node::Record ? n.pos : -1;
    case GroupRole:
        return n.kind == Node::Group || n.kind == Node::GroupFooter ? n.group : -1;
    case LevelRole: {
        int level = 0;
        // The level is the number of ancestors: 0 at the top, 1 inside a top group or under a
        // top-level master, and so on.
        for (QModelIndex p = parent(index); p.isValid(); p = parent(p))
            ++level;
        return level;
    }
    default:
        break;
    }

    switch (n.kind) {
    case Node::Record:
        switch (role) {
        case Qt::DisplayRole:
            return displayText(n.pos, column);
        case Qt::BackgroundRole:
            if (const QVariant c = eventColor(m_view, m_controller->recordAt(n.pos), m_columns.value(column)); c.isValid())
                return c;
            // Alternation uses the row within the parent, so it starts over in each group.
            return index.row() % 2 == 1 ? m_colors.contentOdd : m_colors.content;
        case Qt::TextAlignmentRole: {
            const DataSet *ds = dataSet();
            const int field = m_fieldOfColumn.value(column, -1);
            if (ds && field >= 0 && field < ds->fieldCount() && isNumericType(ds->fieldDefs().at(field).type))
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            return QVariant();
        }
        default:
            return QVariant();
        }
    case Node::Group:
        if (role == Qt::DisplayRole)
            return column == 0 ? QVariant(groupText(n.group)) : QVariant(QString());
        if (role == Qt::BackgroundRole)
            return m_colors.group;
        return QVariant();
    case Node::GroupFooter:
        if (role == Qt::DisplayRole)
            return summaryText(n.group, column);
        if (role == Qt::BackgroundRole)
            return m_colors.footer;
        return QVariant();
    case Node::DetailHeader:
    case Node::Detail: {
        GridTableView *detail = m_blocks[size_t(n.block)].view;
        // Detail rows use the detail view's column with the same number, and past its last column
        // they show empty text.
        if (!detail || column >= detail->columnCount())
            return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
        const GridColumn *c = detail->columns(column);
        if (n.kind == Node::DetailHeader) {
            if (role == Qt::DisplayRole)
                return c->headerText();
            if (role == Qt::BackgroundRole)
                return detailColor(Header, detail);
            return QVariant();
        }
        const DataSet *ds = detail->dataController()->dataSet();
        const int field = ds ? ds->fieldIndex(c->fieldName()) : -1;
        const int record = m_blocks[size_t(n.block)].records[size_t(n.row)];
        if (role == Qt::DisplayRole)
            return field < 0 ? QString() : formatValue(valueOf(ds, record, field), ds->fieldDefs().at(field).type, c);
        if (role == Qt::BackgroundRole) {
            if (const QVariant e = eventColor(detail, record, c); e.isValid())
                return e;
            // n.row counts from the first detail record, so the first record uses the Content
            // colour.
            return detailColor(n.row % 2 == 1 ? ContentOdd : Content, detail);
        }
        if (role == Qt::TextAlignmentRole && field >= 0 && isNumericType(ds->fieldDefs().at(field).type))
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    }
    default:
        return QVariant();
    }
}

QVariant TableViewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QVariant();
    if (role == Qt::DisplayRole)
        return m_columns.at(section) ? m_columns.at(section)->headerText() : QString();
    if (role == Qt::BackgroundRole)
        return m_colors.header;
    return QVariant();
}

// ---------------------------------------------------------------- lookups

QModelIndex TableViewModel::groupIndex(int g) const
{
    if (g < 0 || g >= m_controller->groupCount())
        return QModelIndex();
    const GridDataController::Group &group = m_controller->group(g);
    // This uses the same parent encoding as parent(): the group's row under its parent group's id
    // plus one, or under 0.
    return createIndex(group.rowInParent, 0, group.parent < 0 ? quintptr(0) : quintptr(group.parent) + 1);
}

QModelIndex TableViewModel::recordIndex(int pos) const
{
    if (pos < 0 || pos >= m_controller->recordCount() || columnCount() == 0)
        return QModelIndex();
    if (!m_controller->isGrouped())
        return createIndex(pos, 0, quintptr(0));
    const int g = m_controller->groupOfPosition(pos);
    if (g < 0)
        return QModelIndex();
    // In a grouped view a record's row is its offset within its group, under parent id g+1.
    return createIndex(pos - m_controller->group(g).begin, 0, quintptr(g) + 1);
}

GridTableView *TableViewModel::detailViewOf(const QModelIndex &index) const
{
    const Node n = nodeOf(index);
    if (n.kind == Node::DetailHeader || n.kind == Node::Detail)
        return m_blocks[size_t(n.block)].view;
    return nullptr;
}

int TableViewModel::positionOf(const QModelIndex &index) const
{
    const Node n = nodeOf(index);
    return n.kind == Node::Record ? n.pos : -1;
}
