#include "GridKeyColumn.h"

#include "DataSet.h"
#include "ValueCompare.h"
#include "ValueHash.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>

namespace {

// What the value comparison does with a value: nulls first, numbers among themselves
// (integers exactly, others as doubles), dates as date-times, everything else as text.
enum class ValueClass : std::uint8_t { Null, Integer, Real, Date, String, OtherText };

ValueClass classOf(const QVariant &v)
{
    if (v.isNull())
        return ValueClass::Null;
    if (isNumberValue(v))
        return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float ? ValueClass::Real
                                                                                 : ValueClass::Integer;
    switch (v.typeId()) {
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return ValueClass::Date;
    case QMetaType::QString:
        return ValueClass::String;
    default:
        return ValueClass::OtherText;
    }
}

// Integers up to 2^53 are doubles exactly: compared as doubles they order as they do as
// integers.
constexpr qint64 kExactInDouble = qint64(1) << 53;

} // namespace

GridKeyColumn::GridKeyColumn(const DataSet &ds, int field, const std::vector<int> &rows)
{
    const RecordData &rd = ds.data();
    const size_t n = size_t(ds.recordCount());
    auto valueOf = [&](int row) -> const QVariant & { return rd.at(ds.sourceRow(row), field); };

    bool seen[6] = {};
    m_null.assign(n, 0);
    for (int row : rows) {
        const ValueClass c = classOf(valueOf(row));
        seen[int(c)] = true;
        if (c == ValueClass::Null)
            m_null[size_t(row)] = 1;
    }
    m_hasNulls = seen[int(ValueClass::Null)];
    const bool numbers = seen[int(ValueClass::Integer)] || seen[int(ValueClass::Real)];
    const bool texts = seen[int(ValueClass::String)] || seen[int(ValueClass::OtherText)];
    const bool dates = seen[int(ValueClass::Date)];
    if (dates)
        m_kind = numbers || texts ? Kind::Value : Kind::DateTime;
    else if (numbers)
        m_kind = texts ? Kind::Value : (seen[int(ValueClass::Real)] ? Kind::Real : Kind::Integer);
    else
        m_kind = texts ? Kind::Text : Kind::Integer;

    switch (m_kind) {
    case Kind::Integer:
        m_integers.assign(n, 0);
        for (int row : rows)
            if (!m_null[size_t(row)])
                m_integers[size_t(row)] = valueOf(row).toLongLong();
        return;
    case Kind::Real:
        m_reals.assign(n, 0.0);
        for (int row : rows) {
            if (m_null[size_t(row)])
                continue;
            const QVariant &v = valueOf(row);
            const double d = v.toDouble();
            if (std::isnan(d))
                m_hasNaN = true;
            if (classOf(v) == ValueClass::Integer) {
                // Compared with another integer, an integer compares exactly: it must be
                // a double exactly for the double to order as it does.
                const qint64 i = v.toLongLong();
                if (i > kExactInDouble || i < -kExactInDouble || double(i) != d) {
                    m_kind = Kind::Value;
                    m_reals.clear();
                    m_reals.shrink_to_fit();
                    break;
                }
            }
            m_reals[size_t(row)] = d;
        }
        if (m_kind == Kind::Real)
            return;
        break;
    case Kind::Text:
        m_texts.assign(n, QStringView());
        for (int row : rows) {
            if (m_null[size_t(row)])
                continue;
            const QVariant &v = valueOf(row);
            if (v.typeId() == QMetaType::QString) {
                m_texts[size_t(row)] = withoutTrailingBlanks(QStringView(*static_cast<const QString *>(v.constData())));
            } else {
                // Views stay valid as the vector grows: a QString keeps its characters
                // where they are when it moves.
                m_ownTexts.push_back(withoutTrailingBlanks(v.toString()));
                m_texts[size_t(row)] = QStringView(m_ownTexts.back());
            }
        }
        return;
    case Kind::DateTime:
        m_dates.assign(n, QDateTime());
        for (int row : rows)
            if (!m_null[size_t(row)])
                m_dates[size_t(row)] = valueOf(row).toDateTime();
        return;
    case Kind::Value:
        break;
    }
    // The values themselves, nulls included: the value comparison orders them.
    m_null.clear();
    m_null.shrink_to_fit();
    m_hasNulls = false;
    m_values.assign(n, nullptr);
    for (int row : rows)
        m_values[size_t(row)] = &valueOf(row);
}

bool GridKeyColumn::isStrictOrder() const
{
    switch (m_kind) {
    case Kind::Integer:
    case Kind::Text:
        return true;
    case Kind::Real:
        return !m_hasNaN; // NaN compares equal to every number
    default:
        return false;
    }
}

int GridKeyColumn::compareStored(int a, int b) const
{
    return compareValues(*m_values[size_t(a)], *m_values[size_t(b)]);
}

std::size_t GridKeyColumn::hash(int row) const
{
    if (m_kind == Kind::Value)
        return valueHash(*m_values[size_t(row)]);
    if (m_null[size_t(row)])
        return valueHash(QVariant());
    switch (m_kind) {
    case Kind::Integer:
        return qHash(m_integers[size_t(row)]);
    case Kind::Real: {
        const double d = m_reals[size_t(row)];
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e18)
            return qHash(qlonglong(d));
        return qHash(d);
    }
    case Kind::Text:
        return qHash(m_texts[size_t(row)]);
    case Kind::DateTime:
        return qHash(m_dates[size_t(row)].toMSecsSinceEpoch());
    case Kind::Value:
        break;
    }
    return 0;
}

namespace {

// Compares rows by the keys from level `from` on, as the value comparison would.
struct Cascade
{
    const std::vector<const GridKeyColumn *> &keys;
    const std::vector<bool> &descending;
    size_t from;

    bool empty() const { return from >= keys.size(); }
    bool less(int a, int b) const
    {
        for (size_t l = from; l < keys.size(); ++l) {
            const int c = keys[l]->compare(a, b);
            if (c != 0)
                return descending[l] ? c > 0 : c < 0;
        }
        return false;
    }
};

// Sorts rows without a null key by their typed keys, the levels after it breaking ties.
// The keys travel with the rows, so comparing reads no other memory.
template <class K, class Compare>
void sortByKey(std::vector<int> &rows, const std::vector<K> &keyOf, bool descending, Compare compare,
               const Cascade &rest)
{
    struct Entry
    {
        K key;
        int row;
    };
    std::vector<Entry> entries;
    entries.reserve(rows.size());
    for (int r : rows)
        entries.push_back({keyOf[size_t(r)], r});
    if (rest.empty()) {
        if (descending)
            std::stable_sort(entries.begin(), entries.end(),
                             [&](const Entry &a, const Entry &b) { return compare(a.key, b.key) > 0; });
        else
            std::stable_sort(entries.begin(), entries.end(),
                             [&](const Entry &a, const Entry &b) { return compare(a.key, b.key) < 0; });
    } else {
        std::stable_sort(entries.begin(), entries.end(), [&](const Entry &a, const Entry &b) {
            const int c = compare(a.key, b.key);
            if (c != 0)
                return descending ? c > 0 : c < 0;
            return rest.less(a.row, b.row);
        });
    }
    for (size_t i = 0; i < entries.size(); ++i)
        rows[i] = entries[i].row;
}

void sortLevels(std::vector<int> &rows, const std::vector<const GridKeyColumn *> &keys,
                const std::vector<bool> &descending, size_t from)
{
    if (from >= keys.size() || rows.size() < 2)
        return;
    const Cascade all{keys, descending, from};
    const bool strict = std::all_of(keys.begin() + qsizetype(from), keys.end(),
                                    [](const GridKeyColumn *k) { return k->isStrictOrder(); });
    if (!strict) {
        // Comparisons that need not be a strict order: the very sort the values would get,
        // with the same answers to the same questions, gives the very same order.
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return all.less(a, b); });
        return;
    }
    // A strict order: the stable order is unique, so the rows may be sorted in parts.
    // Null keys come first (last when descending), equal among themselves.
    const GridKeyColumn &key = *keys[from];
    const bool down = descending[from];
    std::vector<int> nulls;
    if (key.hasNulls()) {
        std::vector<int> values;
        values.reserve(rows.size());
        for (int r : rows)
            (key.isNull(r) ? nulls : values).push_back(r);
        rows.swap(values);
    }
    const Cascade rest{keys, descending, from + 1};
    switch (key.kind()) {
    case GridKeyColumn::Kind::Integer:
        sortByKey(rows, key.integers(), down, [](qint64 x, qint64 y) { return x < y ? -1 : (x > y ? 1 : 0); },
                  rest);
        break;
    case GridKeyColumn::Kind::Real:
        sortByKey(rows, key.reals(), down, [](double x, double y) { return x < y ? -1 : (x > y ? 1 : 0); },
                  rest);
        break;
    case GridKeyColumn::Kind::Text:
        sortByKey(rows, key.texts(), down,
                  [](QStringView x, QStringView y) { return x.compare(y, Qt::CaseSensitive); }, rest);
        break;
    default:
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return all.less(a, b); });
        break;
    }
    if (!nulls.empty()) {
        sortLevels(nulls, keys, descending, from + 1);
        rows.insert(down ? rows.end() : rows.begin(), nulls.begin(), nulls.end());
    }
}

} // namespace

void stableSortRows(std::vector<int> &rows, const std::vector<const GridKeyColumn *> &keys,
                    const std::vector<bool> &descending)
{
    sortLevels(rows, keys, descending, 0);
}
