/*
 * Turns a data set's records into the order and the groups a grid presents. When no filter, sort
 * or group applies, build keeps an identity mapping with no stored order. Otherwise it filters
 * record indexes into m_order, stable-sorts them by key columns, and groups them level by level.
 * The groups live in one flat vector, each covering a contiguous range of positions with its
 * children stored contiguously. Group expansion is remembered by a text key built from the group's
 * value path, so it survives rebuilds; expanded master records are kept by source row. Data set
 * signals become precise insert and remove signals while the mapping is identity, and a reset
 * otherwise.
 */
#include "GridDataController.h"

#include "DataSet.h"
#include "GridKeyColumn.h"
#include "ValueCompare.h"
#include "ValueHash.h"

#include <QDateTime>

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
#include <unordered_map>

namespace {

// A shared null value, returned by reference for fields out of range.
const QVariant kNull;

// Values of a filter, looked up by hash when there are many.
class FilterMatcher
{
public:
    // Null filter values allow blank cells; all other values must match.
    FilterMatcher(int field, const QVariantList &values) : m_field(field)
    {
        for (const QVariant &v : values) {
            if (v.isNull())
                m_blanks = true;
            else
                m_values.push_back(v);
        }
        // With more than 8 values, a hash index from value hash to position replaces the linear
        // scan.
        if (m_values.size() > 8)
            for (size_t i = 0; i < m_values.size(); ++i)
                m_byHash.emplace(valueHash(m_values[i]), int(i));
    }
    int field() const { return m_field; }
    bool matches(const QVariant &v) const
    {
        // A null cell passes only when the filter lists a null.
        if (v.isNull())
            return m_blanks;
        if (m_byHash.empty()) {
            for (const QVariant &w : m_values)
                if (compareValues(v, w) == 0)
                    return true;
            return false;
        }
        auto [first, last] = m_byHash.equal_range(valueHash(v));
        for (auto it = first; it != last; ++it)
            if (compareValues(v, m_values[size_t(it->second)]) == 0)
                return true;
        // Mixed kinds may hash apart: fall back to comparing them all.
        for (const QVariant &w : m_values)
            if (w.typeId() != v.typeId() && compareValues(v, w) == 0)
                return true;
        return false;
    }

private:
    int m_field;
    bool m_blanks = false;
    std::vector<QVariant> m_values;
    std::unordered_multimap<std::size_t, int> m_byHash;
};

// A value as a piece of a group key: equal values give equal text.
QString keyText(const QVariant &v)
{
    // The null marker carries none of the letter prefixes the other kinds get, so it cannot equal
    // their text.
    if (v.isNull())
        return QStringLiteral("\x01");
    // All number types share one prefix, so numbers of different types key alike whenever their
    // text is equal.
    if (isNumberValue(v))
        return QLatin1String("n:") + v.toString();
    switch (v.typeId()) {
    case QMetaType::QString:
        // Trailing blanks are dropped, so "ab" and "ab  " give the same key.
        return QLatin1String("s:") + withoutTrailingBlanks(*static_cast<const QString *>(v.constData()));
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        // Dates and date-times both become ISO date-time text with milliseconds, so a date keys
        // like a date-time at the same moment.
        return QLatin1String("d:") + v.toDateTime().toString(Qt::ISODateWithMs);
    default:
        return QLatin1String("o:") + withoutTrailingBlanks(v.toString());
    }
}

quint64 summaryKey(int group, int field, GridSummaryKind kind)
{
    // Packs group+1 into the upper 32 bits, so the footer's group -1 becomes 0. The field is
    // shifted by 4 bits and the kind fills the low bits. For example, group 2, field 5 and kind 3
    // give (3<<32) | 83.
    return (quint64(quint32(group + 1)) << 32) | (quint64(quint32(field)) << 4) | quint64(kind);
}

// Groups positions [begin, end) of `order` by their keys, for keys whose comparison may
// not be a strict order (date-times, NaN, values of mixed kinds): one pass to put every
// row into a bucket of equal values, the distinct values ordered, then the rows scattered
// bucket by bucket (keeping their order inside each bucket). Fills the groups' starts
// (relative to `begin`, one more than the groups) and their values.
template <class ValueAt>
void bucketByHash(std::vector<int> &order, int begin, int end, bool descending, const GridKeyColumn &keys,
                  ValueAt valueAt, std::vector<int> &start, std::vector<QVariant> &values, std::vector<int> &scratch)
{
    // The keys are indexed by row; positions map to rows through `order` (unchanged here
    // until the rows are scattered at the end).
    auto compareAt = [&](int a, int b) { return keys.compare(order[size_t(a)], order[size_t(b)]); };

    const int n = end - begin;
    std::vector<int> bucketOfRow(static_cast<size_t>(n));
    std::vector<int> representative; // a position holding the bucket's value
    std::vector<int> nextSameHash;
    std::unordered_map<std::size_t, int> head;
    for (int k = 0; k < n; ++k) {
        const int pos = begin + k;
        // Rows with equal hashes are chained from head through nextSameHash. Each chain is
        // searched for a bucket whose representative compares equal to this row.
        auto [it, inserted] = head.try_emplace(keys.hash(order[size_t(pos)]), -1);
        int found = -1;
        for (int c = it->second; c >= 0; c = nextSameHash[size_t(c)])
            if (compareAt(representative[size_t(c)], pos) == 0) {
                found = c;
                break;
            }
        // A new bucket is represented by its first row and becomes the new head of its hash chain.
        if (found < 0) {
            found = int(representative.size());
            representative.push_back(pos);
            nextSameHash.push_back(it->second);
            it->second = found;
        }
        bucketOfRow[size_t(k)] = found;
    }

    const int buckets = int(representative.size());
    std::vector<int> byValue(static_cast<size_t>(buckets));
    std::iota(byValue.begin(), byValue.end(), 0);
    // Buckets are ordered by their representatives' values. The sort is stable, so buckets that
    // compare equal keep the order in which they were first seen.
    std::stable_sort(byValue.begin(), byValue.end(), [&](int a, int b) {
        const int c = compareAt(representative[size_t(a)], representative[size_t(b)]);
        return descending ? c > 0 : c < 0;
    });
    // Buckets whose values compare equal (mixed kinds) form one group.
    std::vector<int> groupOfBucket(static_cast<size_t>(buckets));
    std::vector<int> groupRepresentative;
    for (int i = 0; i < buckets; ++i) {
        const int b = byValue[size_t(i)];
        // After sorting, buckets that compare equal are adjacent, so comparing with the last
        // group's representative is enough to merge them.
        if (i > 0 && compareAt(representative[size_t(b)], groupRepresentative.back()) == 0) {
            groupOfBucket[size_t(b)] = int(groupRepresentative.size()) - 1;
        } else {
            groupOfBucket[size_t(b)] = int(groupRepresentative.size());
            groupRepresentative.push_back(representative[size_t(b)]);
        }
    }
    const int groups = int(groupRepresentative.size());
    // A counting sort: each group's size is counted at start[g+1], then prefix sums turn sizes
    // into starts. Group sizes 2, 3 and 1 give 0, 2, 5, 6.
    start.assign(size_t(groups) + 1, 0);
    for (int k = 0; k < n; ++k)
        ++start[size_t(groupOfBucket[size_t(bucketOfRow[size_t(k)])]) + 1];
    for (int g = 0; g < groups; ++g)
        start[size_t(g) + 1] += start[size_t(g)];

    values.reserve(size_t(groups));
    for (int g = 0; g < groups; ++g)
        values.push_back(valueAt(groupRepresentative[size_t(g)]));

    scratch.resize(size_t(n));
    // fill holds each group's next free slot. Rows are placed in scan order, so each group keeps
    // its rows' earlier order.
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (int k = 0; k < n; ++k)
        scratch[size_t(fill[size_t(groupOfBucket[size_t(bucketOfRow[size_t(k)])])]++)] = order[size_t(begin + k)];
    std::copy(scratch.begin(), scratch.begin() + n, order.begin() + begin);
}

} // namespace

GridDataController::GridDataController(QObject *parent) : QObject(parent) {}

GridDataController::~GridDataController() = default;

void GridDataController::setDataSet(DataSet *dataSet)
{
    // The old data set's connections are dropped. Expanded masters refer to its rows, so they are
    // cleared too.
    for (const auto &c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_dataSet = dataSet;
    m_expandedMasters.clear();
    if (dataSet) {
        m_connections << connect(dataSet, &DataSet::aboutToReset, this, &GridDataController::onAboutToReset);
        m_connections << connect(dataSet, &DataSet::dataReset, this, &GridDataController::onDataReset);
        m_connections << connect(dataSet, &DataSet::rowsAboutToBeInserted, this,
                                 &GridDataController::onRowsAboutToBeInserted);
        m_connections << connect(dataSet, &DataSet::rowsInserted, this, &GridDataController::onRowsInserted);
        m_connections << connect(dataSet, &DataSet::rowsAboutToBeRemoved, this,
                                 &GridDataController::onRowsAboutToBeRemoved);
        m_connections << connect(dataSet, &DataSet::rowsRemoved, this, &GridDataController::onRowsRemoved);
        // Data sets that edit rows in place tell which row changed.
        if (dataSet->metaObject()->indexOfSignal("rowChanged(int)") >= 0)
            m_connections << connect(dataSet, SIGNAL(rowChanged(int)), this, SLOT(onRowChangedSlot(int)));
        // When the data set is destroyed, the order and groups are rebuilt.
        m_connections << connect(dataSet, &QObject::destroyed, this, [this] { rebuild(); });
    }
    rebuild();
}

void GridDataController::setSettings(const Settings &settings)
{
    // Equal settings keep the current order and groups without a rebuild.
    if (settings == m_settings)
        return;
    m_settings = settings;
    rebuild();
}

void GridDataController::rebuild()
{
    emit aboutToRebuild();
    build();
    emit rebuilt();
}

const QVariant &GridDataController::value(int pos, int field) const
{
    if (!m_dataSet || field < 0 || field >= m_dataSet->fieldCount())
        return kNull;
    // recordAt maps a position to a record, and sourceRow maps that record to the row of the
    // stored data.
    return m_dataSet->data().at(m_dataSet->sourceRow(recordAt(pos)), field);
}

void GridDataController::invalidateSummaries()
{
    m_summaryCache.clear();
}

void GridDataController::build()
{
    m_order.clear();
    // Releases the memory of a previous order, since the identity mapping needs none.
    m_order.shrink_to_fit();
    m_groups.clear();
    m_keys.clear();
    m_levels.clear();
    m_levelSource.clear();
    m_topGroups = 0;
    // -1 marks the presented count as unknown until presentedCount computes it again.
    m_presentedCount = -1;
    invalidateSummaries();
    DataSet *ds = m_dataSet;
    // With no active data set, the mapping is identity over zero records.
    if (!ds || !ds->active()) {
        m_identity = true;
        m_identityCount = 0;
        return;
    }
    const int n = ds->recordCount();
    const int fields = ds->fieldCount();
    auto valid = [fields](int f) { return f >= 0 && f < fields; };
    QVector<Filter> filters;
    // Filters, sorts and group levels on fields out of range are dropped. m_levelSource keeps each
    // kept level's index in the settings.
    for (const Filter &f : m_settings.filters)
        if (valid(f.field))
            filters << f;
    QVector<Level> sorting;
    for (const Level &l : m_settings.sorting)
        if (valid(l.field))
            sorting << l;
    for (int i = 0; i < m_settings.groups.size(); ++i)
        if (valid(m_settings.groups.at(i).field)) {
            m_levels << m_settings.groups.at(i);
            m_levelSource << i;
        }
    // Positions equal records here, so no order is stored and the count is that of the data set.
    if (filters.isEmpty() && sorting.isEmpty() && m_levels.isEmpty()) {
        m_identity = true;
        m_identityCount = n;
        return;
    }
    m_identity = false;
    const RecordData &rd = ds->data();
    if (filters.isEmpty()) {
        m_order.resize(size_t(n));
        std::iota(m_order.begin(), m_order.end(), 0);
    } else {
        std::vector<FilterMatcher> matchers;
        for (const Filter &f : filters)
            matchers.emplace_back(f.field, f.values);
        m_order.reserve(size_t(n));
        // A record is kept only if every matcher accepts its value, and kept records stay in
        // record order.
        for (int r = 0; r < n; ++r) {
            const int source = ds->sourceRow(r);
            bool ok = true;
            for (const FilterMatcher &m : matchers)
                if (!m.matches(rd.at(source, m.field()))) {
                    ok = false;
                    break;
                }
            if (ok)
                m_order.push_back(r);
        }
    }
    // The keys of every field that orders or groups, taken out of the rows once.
    std::map<int, std::unique_ptr<GridKeyColumn>> keyColumns;
    // Each field's key column is built once, against the filtered order, and shared by sorting and
    // grouping.
    auto keysOf = [&](int field) -> const GridKeyColumn * {
        std::unique_ptr<GridKeyColumn> &k = keyColumns[field];
        if (!k)
            k = std::make_unique<GridKeyColumn>(*ds, field, m_order);
        return k.get();
    };
    if (!sorting.isEmpty()) {
        std::vector<const GridKeyColumn *> keys;
        std::vector<bool> descending;
        for (const Level &l : sorting) {
            keys.push_back(keysOf(l.field));
            descending.push_back(l.descending);
        }
        // Sort keys are applied in settings order, each with its own direction.
        stableSortRows(m_order, keys, descending);
    }
    if (!m_levels.isEmpty()) {
        std::vector<const GridKeyColumn *> keys;
        for (const Level &l : m_levels)
            keys.push_back(keysOf(l.field));
        buildGroups(keys);
    }
}

void GridDataController::buildGroups(const std::vector<const GridKeyColumn *> &keys)
{
    std::vector<int> scratch;
    // The top level groups the whole order with parent -1. Each later level splits every group of
    // the level above, appending its groups, so each group's children are contiguous and a level
    // follows the one above it.
    bucketRange(0, int(m_order.size()), 0, -1, *keys[0], scratch);
    m_topGroups = int(m_groups.size());
    int levelBegin = 0;
    int levelEnd = m_topGroups;
    for (int level = 1; level < m_levels.size(); ++level) {
        for (int g = levelBegin; g < levelEnd; ++g) {
            const int first = int(m_groups.size());
            bucketRange(m_groups[size_t(g)].begin, m_groups[size_t(g)].end, level, g, *keys[size_t(level)], scratch);
            // first is taken before bucketing, so the child range is exactly the groups appended
            // by this call.
            m_groups[size_t(g)].firstChild = first;
            m_groups[size_t(g)].childCount = int(m_groups.size()) - first;
        }
        levelBegin = levelEnd;
        levelEnd = int(m_groups.size());
    }
}

// Groups the positions [begin, end) by the value of the level's field, keeping the order
// of the rows inside each group.
void GridDataController::bucketRange(int begin, int end, int level, int parent, const GridKeyColumn &keys,
                                     std::vector<int> &scratch)
{
    const Level wanted = m_levels.at(level);
    const RecordData &rd = m_dataSet->data();
    DataSet *ds = m_dataSet;
    auto valueAt = [&](int pos) -> const QVariant & { return rd.at(ds->sourceRow(m_order[size_t(pos)]), wanted.field); };

    const int n = end - begin;
    std::vector<int> start;     // of each group, relative to begin; one more than the groups
    std::vector<QVariant> values; // of each group
    if (keys.isStrictOrder()) {
        // Equal keys are interchangeable: the rows sorted stably by their keys, each run
        // of equal keys a group named by its first row's value.
        std::vector<int> rows(m_order.begin() + begin, m_order.begin() + end);
        // Sorting only this range keeps the positions of the other groups unchanged.
        stableSortRows(rows, {&keys}, {wanted.descending});
        std::copy(rows.begin(), rows.end(), m_order.begin() + begin);
        for (int k = 0; k < n; ++k)
            if (k == 0 || keys.compare(rows[size_t(k) - 1], rows[size_t(k)]) != 0) {
                start.push_back(k);
                values.push_back(valueAt(begin + k));
            }
        start.push_back(n);
    } else {
        bucketByHash(m_order, begin, end, wanted.descending, keys, valueAt, start, values, scratch);
    }
    const int groups = int(values.size());

    // The key chains the parent's key, a separator and this value's text, so equal values under
    // different parents get different keys.
    const QString parentKey = parent >= 0 ? m_keys[size_t(parent)] : QString();
    for (int g = 0; g < groups; ++g) {
        Group group;
        group.level = level;
        group.parent = parent;
        group.rowInParent = g;
        group.begin = begin + start[size_t(g)];
        group.end = begin + start[size_t(g) + 1];
        group.value = values[size_t(g)];
        QString key = parentKey + QChar(0x1e) + keyText(group.value);
        // Expansion is restored from the keys saved before the rebuild.
        group.expanded = m_expandedKeys.contains(key);
        m_groups.push_back(std::move(group));
        m_keys.push_back(std::move(key));
    }
}

int GridDataController::groupOfPosition(int pos) const
{
    if (m_groups.empty() || pos < 0 || pos >= recordCount())
        return -1;
    // Descend from the top level: children are contiguous and ordered by position.
    int first = 0;
    int count = m_topGroups;
    for (;;) {
        // upper_bound finds the first group that starts after pos; the group before it holds pos.
        // With groups starting at 0, 4 and 9, pos 5 falls in the group starting at 4.
        auto it = std::upper_bound(m_groups.begin() + first, m_groups.begin() + first + count, pos,
                                   [](int p, const Group &g) { return p < g.begin; });
        const int g = int(it - m_groups.begin()) - 1;
        // The search goes one level deeper until it reaches a group without children.
        if (g < first)
            return -1;
        if (m_groups[size_t(g)].firstChild < 0)
            return g;
        first = m_groups[size_t(g)].firstChild;
        count = m_groups[size_t(g)].childCount;
    }
}

void GridDataController::setGroupExpanded(int g, bool expanded)
{
    if (g < 0 || g >= groupCount() || m_groups[size_t(g)].expanded == expanded)
        return;
    m_groups[size_t(g)].expanded = expanded;
    // The key set is updated so the state survives the next rebuild.
    if (expanded)
        m_expandedKeys.insert(m_keys[size_t(g)]);
    else
        m_expandedKeys.remove(m_keys[size_t(g)]);
    // The presented count is computed again on its next use.
    m_presentedCount = -1;
    emit groupExpansionChanged(g);
}

void GridDataController::fullExpand()
{
    for (size_t g = 0; g < m_groups.size(); ++g) {
        m_groups[g].expanded = true;
        m_expandedKeys.insert(m_keys[g]);
    }
    m_presentedCount = -1;
    emit allGroupsExpansionChanged();
}

void GridDataController::fullCollapse()
{
    for (Group &g : m_groups)
        g.expanded = false;
    // Clearing all keys also forgets the expansion of groups that are not present now.
    m_expandedKeys.clear();
    m_presentedCount = -1;
    emit allGroupsExpansionChanged();
}

bool GridDataController::masterExpanded(int pos) const
{
    if (!m_dataSet || pos < 0 || pos >= recordCount())
        return false;
    // Keyed by source row, so the state follows the record when it is sorted or regrouped.
    return m_expandedMasters.contains(m_dataSet->sourceRow(recordAt(pos)));
}

void GridDataController::setMasterExpanded(int pos, bool expanded)
{
    if (!m_dataSet || pos < 0 || pos >= recordCount() || masterExpanded(pos) == expanded)
        return;
    const int source = m_dataSet->sourceRow(recordAt(pos));
    if (expanded)
        m_expandedMasters.insert(source);
    else
        m_expandedMasters.remove(source);
    emit masterExpansionChanged(pos);
}

QVector<int> GridDataController::expandedMasters() const
{
    QVector<int> out;
    if (!m_dataSet || m_expandedMasters.isEmpty())
        return out;
    const int n = recordCount();
    // Scans every position, so the result lists positions in presented order.
    for (int pos = 0; pos < n; ++pos)
        if (m_expandedMasters.contains(m_dataSet->sourceRow(recordAt(pos))))
            out << pos;
    return out;
}

int GridDataController::presentedCount() const
{
    if (!isGrouped())
        return recordCount();
    if (m_presentedCount >= 0)
        return m_presentedCount;
    // Innermost first: a group presents itself plus, when expanded, what its children present.
    std::vector<int> presents(m_groups.size(), 1);
    // Children are stored after their parents, so walking backwards has each child's count ready.
    // An expanded leaf with 3 records presents 4 rows; an expanded parent of two such leaves
    // presents 1+4+4 = 9.
    for (int g = groupCount() - 1; g >= 0; --g) {
        const Group &group = m_groups[size_t(g)];
        if (!group.expanded)
            continue;
        if (group.firstChild < 0) {
            presents[size_t(g)] += group.size();
        } else {
            for (int c = group.firstChild; c < group.firstChild + group.childCount; ++c)
                presents[size_t(g)] += presents[size_t(c)];
        }
    }
    int total = 0;
    for (int g = 0; g < m_topGroups; ++g)
        total += presents[size_t(g)];
    m_presentedCount = total;
    return total;
}

GridDataController::PresentedRow GridDataController::presentedRow(int index) const
{
    PresentedRow row;
    if (index < 0)
        return row;
    if (!isGrouped()) {
        if (index < recordCount())
            row.pos = index;
        return row;
    }
    // The same counts as in presentedCount, computed again here rather than taken from the cache.
    std::vector<int> presents(m_groups.size(), 1);
    for (int g = groupCount() - 1; g >= 0; --g) {
        const Group &group = m_groups[size_t(g)];
        if (!group.expanded)
            continue;
        if (group.firstChild < 0)
            presents[size_t(g)] += group.size();
        else
            for (int c = group.firstChild; c < group.firstChild + group.childCount; ++c)
                presents[size_t(g)] += presents[size_t(c)];
    }
    int first = 0;
    int count = m_topGroups;
    for (;;) {
        int g = first;
        // Skips whole groups whose presented rows all lie before the index.
        for (; g < first + count; ++g) {
            if (index < presents[size_t(g)])
                break;
            index -= presents[size_t(g)];
        }
        if (g >= first + count)
            return row; // past the end
        // Offset 0 inside a group is the group's own header row.
        if (index == 0) {
            row.group = g;
            return row;
        }
        // A collapsed group presents only its header, so a group reached here is expanded.
        --index;
        const Group &group = m_groups[size_t(g)];
        if (group.firstChild < 0) {
            // In a leaf, the remaining offset indexes its records. For top groups presenting 4 and
            // 3 rows, index 5 skips the first (leaving 1), passes the second group's header
            // (leaving 0), and lands on that group's first record.
            row.pos = group.begin + index;
            return row;
        }
        first = group.firstChild;
        count = group.childCount;
    }
}

QVariant GridDataController::summary(GridSummaryKind kind, int field, int begin, int end) const
{
    if (kind == GridSummaryKind::None || !m_dataSet || field < 0 || field >= m_dataSet->fieldCount())
        return QVariant();
    // Nulls are skipped for every kind, so Count counts non-null values and Average divides by
    // that count.
    int count = 0;
    double sum = 0;
    const QVariant *best = nullptr;
    for (int pos = begin; pos < end; ++pos) {
        const QVariant &v = value(pos, field);
        if (v.isNull())
            continue;
        ++count;
        switch (kind) {
        case GridSummaryKind::Sum:
        case GridSummaryKind::Average:
            sum += v.toDouble();
            break;
        case GridSummaryKind::Min:
            // best points at a stored value through value's reference and is copied only when it
            // is returned.
            if (!best || compareValues(v, *best) < 0)
                best = &v;
            break;
        case GridSummaryKind::Max:
            if (!best || compareValues(v, *best) > 0)
                best = &v;
            break;
        default:
            break;
        }
    }
    switch (kind) {
    case GridSummaryKind::Count:
        return count;
    case GridSummaryKind::Sum:
        // A sum or average over no non-null values is null, not 0.
        return count ? QVariant(sum) : QVariant();
    case GridSummaryKind::Average:
        return count ? QVariant(sum / count) : QVariant();
    case GridSummaryKind::Min:
    case GridSummaryKind::Max:
        return best ? *best : QVariant();
    default:
        return QVariant();
    }
}

QVariant GridDataController::footerSummary(GridSummaryKind kind, int field) const
{
    // The footer summary is cached under group -1 and covers all records.
    const quint64 key = summaryKey(-1, field, kind);
    auto it = m_summaryCache.constFind(key);
    if (it != m_summaryCache.constEnd())
        return *it;
    const QVariant v = summary(kind, field, 0, recordCount());
    m_summaryCache.insert(key, v);
    return v;
}

QVariant GridDataController::groupSummary(int g, GridSummaryKind kind, int field) const
{
    if (g < 0 || g >= groupCount())
        return QVariant();
    const quint64 key = summaryKey(g, field, kind);
    auto it = m_summaryCache.constFind(key);
    if (it != m_summaryCache.constEnd())
        return *it;
    const Group &group = m_groups[size_t(g)];
    const QVariant v = summary(kind, field, group.begin, group.end);
    m_summaryCache.insert(key, v);
    return v;
}

// Changes of the data set are announced before they happen, and so are the changes of
// the rows presented here: a view over them always sees the rows before or after.
void GridDataController::onAboutToReset()
{
    // A reset that was already announced is not announced twice.
    if (m_resetPending)
        return;
    m_resetPending = true;
    emit aboutToRebuild();
}

void GridDataController::onDataReset()
{
    m_expandedMasters.clear();
    // An unannounced reset gets a full rebuild with both signals; an announced one finishes with
    // build and rebuilt.
    if (!m_resetPending) {
        rebuild();
        return;
    }
    m_resetPending = false;
    build();
    emit rebuilt();
}

void GridDataController::onRowsAboutToBeInserted(int first, int last)
{
    // A precise insert is used only while the mapping is identity and its count still matches the
    // data set; otherwise the insert is handled as a reset.
    if (m_identity && m_dataSet && m_dataSet->recordCount() == m_identityCount) {
        m_insertPending = true;
        emit recordsAboutToBeInserted(first, last);
        return;
    }
    onAboutToReset();
}

void GridDataController::onRowsInserted(int first, int last)
{
    if (m_insertPending) {
        m_insertPending = false;
        // The identity count follows the data set, so later inserts can stay precise.
        m_identityCount = m_dataSet->recordCount();
        invalidateSummaries();
        m_presentedCount = -1;
        emit recordsInserted(first, last);
        return;
    }
    if (m_resetPending) {
        onDataReset();
        return;
    }
    rebuild(); // a data set that did not announce the rows
}

void GridDataController::onRowsAboutToBeRemoved(int first, int last)
{
    // The source rows of the records about to go are noted first, for moving the expanded masters
    // afterwards.
    m_removedSources.clear();
    for (int r = first; r <= last; ++r)
        m_removedSources.push_back(m_dataSet->sourceRow(r));
    if (m_identity && m_dataSet->recordCount() == m_identityCount) {
        m_removePending = true;
        emit recordsAboutToBeRemoved(first, last);
        return;
    }
    onAboutToReset();
}

void GridDataController::onRowsRemoved(int first, int last)
{
    // Expanded masters are kept by source row: the rows after the deleted ones move up.
    std::sort(m_removedSources.begin(), m_removedSources.end());
    QSet<int> kept;
    for (int source : std::as_const(m_expandedMasters)) {
        auto it = std::lower_bound(m_removedSources.begin(), m_removedSources.end(), source);
        if (it != m_removedSources.end() && *it == source)
            continue;
        // Each kept source row moves up by the number of removed rows below it, found with
        // lower_bound in the sorted list. Removing 2 and 5 moves 7 to 5 and leaves 1 as it is.
        kept.insert(source - int(it - m_removedSources.begin()));
    }
    m_expandedMasters = kept;
    if (m_removePending) {
        m_removePending = false;
        m_identityCount = m_dataSet->recordCount();
        invalidateSummaries();
        m_presentedCount = -1;
        emit recordsRemoved(first, last);
        return;
    }
    // Saved and restored around the rebuild, so the moved set is what remains afterwards.
    const QSet<int> masters = m_expandedMasters;
    if (m_resetPending) {
        m_resetPending = false;
        build();
        emit rebuilt();
    } else {
        rebuild();
    }
    m_expandedMasters = masters;
}

void GridDataController::onRowChangedSlot(int visibleRow)
{
    // Under the identity mapping a changed row keeps its position, so only the summaries are
    // dropped and one record is reported.
    if (m_identity && visibleRow >= 0 && visibleRow < m_identityCount) {
        invalidateSummaries();
        emit recordChanged(visibleRow);
        return;
    }
    // The row may move or change its group: order and groups again.
    rebuild();
}
