#include "GridKeyColumn.h"

#include "DataSet.h"
#include "ValueCompare.h"
#include "ValueHash.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>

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

// The stored number, read without a conversion for the common types; the same as
// QVariant::toLongLong() and QVariant::toDouble().
qint64 integerOf(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
        return *static_cast<const int *>(v.constData());
    case QMetaType::LongLong:
        return *static_cast<const qlonglong *>(v.constData());
    default:
        return v.toLongLong();
    }
}

double realOf(const QVariant &v)
{
    return v.typeId() == QMetaType::Double ? *static_cast<const double *>(v.constData()) : v.toDouble();
}

QStringView textOf(const QVariant &v)
{
    return withoutTrailingBlanks(QStringView(*static_cast<const QString *>(v.constData())));
}

} // namespace

GridKeyColumn::GridKeyColumn(const DataSet &ds, int field, const std::vector<int> &rows)
{
    if (!takeUniform(ds, field, rows))
        takeMixed(ds, field, rows);
}

// The common case, in one pass over the rows: every value but the nulls of the first
// value's class (whole numbers, other numbers, or texts stored as QString). False, with
// the column left empty, at the first value that is not; takeMixed() then looks at all.
bool GridKeyColumn::takeUniform(const DataSet &ds, int field, const std::vector<int> &rows)
{
    const RecordData &rd = ds.data();
    const size_t n = size_t(ds.recordCount());
    m_null.assign(n, 0);
    ValueClass first = ValueClass::Null;
    for (int row : rows) {
        const QVariant &v = rd.at(ds.sourceRow(row), field);
        const ValueClass c = classOf(v);
        if (c == ValueClass::Null) {
            m_null[size_t(row)] = 1;
            m_hasNulls = true;
            continue;
        }
        if (first == ValueClass::Null) {
            first = c;
            switch (c) {
            case ValueClass::Integer:
                m_kind = Kind::Integer;
                m_integers.assign(n, 0);
                break;
            case ValueClass::Real:
                m_kind = Kind::Real;
                m_reals.assign(n, 0.0);
                break;
            case ValueClass::String:
                m_kind = Kind::Text;
                m_texts.assign(n, QStringView());
                break;
            default:
                *this = GridKeyColumn();
                return false;
            }
        }
        if (c != first) {
            *this = GridKeyColumn();
            return false;
        }
        switch (c) {
        case ValueClass::Integer:
            m_integers[size_t(row)] = integerOf(v);
            break;
        case ValueClass::Real: {
            const double d = realOf(v);
            if (std::isnan(d))
                m_hasNaN = true;
            m_reals[size_t(row)] = d;
            break;
        }
        default:
            m_texts[size_t(row)] = textOf(v);
            break;
        }
    }
    return true;
}

void GridKeyColumn::takeMixed(const DataSet &ds, int field, const std::vector<int> &rows)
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
                m_integers[size_t(row)] = integerOf(valueOf(row));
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
                m_texts[size_t(row)] = textOf(v);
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

struct Entry
{
    std::uint64_t key;
    int row;
};

// Sorts by key, stably: one counting pass per byte of the keys (least significant first)
// that tells the entries apart.
void radixSort(std::vector<Entry> &entries, std::uint64_t maxKey)
{
    const size_t n = entries.size();
    int bytes = 0;
    while (bytes < 8 && (maxKey >> (8 * bytes)) != 0)
        ++bytes;
    if (bytes == 0 || n < 2)
        return;
    std::vector<std::array<size_t, 256>> counts(static_cast<size_t>(bytes));
    for (auto &c : counts)
        c.fill(0);
    for (const Entry &e : entries)
        for (int b = 0; b < bytes; ++b)
            ++counts[size_t(b)][(e.key >> (8 * b)) & 0xff];
    std::vector<Entry> other(n);
    Entry *from = entries.data();
    Entry *to = other.data();
    for (int b = 0; b < bytes; ++b) {
        std::array<size_t, 256> &c = counts[size_t(b)];
        if (c[(from[0].key >> (8 * b)) & 0xff] == n)
            continue; // one value of this byte: nothing moves
        size_t sum = 0;
        for (size_t &x : c) {
            const size_t count = x;
            x = sum;
            sum += count;
        }
        for (size_t i = 0; i < n; ++i)
            to[c[(from[i].key >> (8 * b)) & 0xff]++] = from[i];
        std::swap(from, to);
    }
    if (from != entries.data())
        entries.swap(other);
}

// Orders `rows` stably by unsigned keys (`keyOf(i, rows[i])`, rows without a null), nulls
// first (last when descending). False, with nothing changed, when the keys leave no room
// for nulls.
template <class KeyOf>
bool sortByUnsigned(std::vector<int> &rows, const GridKeyColumn &column, bool descending, KeyOf keyOf)
{
    std::uint64_t low = ~std::uint64_t(0);
    std::uint64_t high = 0;
    bool nulls = false;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int r = rows[i];
        if (column.hasNulls() && column.isNull(r)) {
            nulls = true;
            continue;
        }
        const std::uint64_t k = keyOf(i, r);
        low = std::min(low, k);
        high = std::max(high, k);
    }
    if (low > high) // nothing but nulls: all equal
        return true;
    const std::uint64_t span = high - low;
    if (nulls && span == ~std::uint64_t(0))
        return false;
    // Nulls below the smallest key ascending, above the largest descending.
    const std::uint64_t nullKey = descending ? span + 1 : 0;
    const std::uint64_t shift = descending ? 0 : (nulls ? 1 : 0);
    std::vector<Entry> entries;
    entries.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const int r = rows[i];
        std::uint64_t k;
        if (nulls && column.isNull(r))
            k = nullKey;
        else
            k = descending ? high - keyOf(i, r) : keyOf(i, r) - low + shift;
        entries.push_back({k, r});
    }
    radixSort(entries, nulls ? span + 1 : span);
    for (size_t i = 0; i < entries.size(); ++i)
        rows[i] = entries[i].row;
    return true;
}

// A double as an unsigned integer that orders as the double does (-0 as 0; no NaN).
std::uint64_t orderedBits(double d)
{
    if (d == 0.0)
        d = 0.0;
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    const std::uint64_t sign = std::uint64_t(1) << 63;
    return (bits & sign) ? ~bits : (bits | sign);
}

// Texts of few distinct values: each text's place among the distinct texts, in `rank`
// (indexed as `rows`). False when the texts are too many different ones for that to pay.
bool rankTexts(const std::vector<int> &rows, const GridKeyColumn &column, std::vector<std::uint32_t> &rank)
{
    const std::vector<QStringView> &texts = column.texts();
    QHash<QStringView, std::uint32_t> ids;
    std::vector<QStringView> distinct;
    rank.assign(rows.size(), 0);
    size_t seen = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int r = rows[i];
        if (column.hasNulls() && column.isNull(r))
            continue;
        auto it = ids.constFind(texts[size_t(r)]);
        if (it == ids.constEnd()) {
            it = ids.insert(texts[size_t(r)], std::uint32_t(distinct.size()));
            distinct.push_back(texts[size_t(r)]);
        }
        rank[i] = *it;
        if ((++seen & 4095) == 0 && distinct.size() * 4 > seen)
            return false;
    }
    std::vector<std::uint32_t> byText(distinct.size());
    std::iota(byText.begin(), byText.end(), 0u);
    std::sort(byText.begin(), byText.end(), [&](std::uint32_t a, std::uint32_t b) {
        return distinct[a].compare(distinct[b], Qt::CaseSensitive) < 0;
    });
    std::vector<std::uint32_t> place(distinct.size());
    for (size_t i = 0; i < byText.size(); ++i)
        place[byText[i]] = std::uint32_t(i);
    for (size_t i = 0; i < rows.size(); ++i)
        if (!(column.hasNulls() && column.isNull(rows[i])))
            rank[i] = place[rank[i]];
    return true;
}

// Orders `rows` stably by one key whose comparison is a strict order.
void sortByLevel(std::vector<int> &rows, const GridKeyColumn &key, bool descending)
{
    // Few rows (the groups inside groups, often): compared.
    const GridKeyColumn::Kind kind = rows.size() < 256 ? GridKeyColumn::Kind::Value : key.kind();
    switch (kind) {
    case GridKeyColumn::Kind::Integer: {
        const std::vector<qint64> &k = key.integers();
        const std::uint64_t sign = std::uint64_t(1) << 63;
        if (sortByUnsigned(rows, key, descending, [&](size_t, int r) { return std::uint64_t(k[size_t(r)]) ^ sign; }))
            return;
        break;
    }
    case GridKeyColumn::Kind::Real: {
        const std::vector<double> &k = key.reals();
        if (sortByUnsigned(rows, key, descending, [&](size_t, int r) { return orderedBits(k[size_t(r)]); }))
            return;
        break;
    }
    case GridKeyColumn::Kind::Text: {
        std::vector<std::uint32_t> rank;
        if (rankTexts(rows, key, rank)) {
            sortByUnsigned(rows, key, descending, [&](size_t i, int) { return std::uint64_t(rank[i]); });
            return;
        }
        // Many different texts: compared, each carried with its row.
        struct TextEntry
        {
            QStringView text;
            int row;
        };
        const std::vector<QStringView> &texts = key.texts();
        std::vector<TextEntry> entries;
        std::vector<int> nulls;
        entries.reserve(rows.size());
        for (int r : rows) {
            if (key.hasNulls() && key.isNull(r))
                nulls.push_back(r);
            else
                entries.push_back({texts[size_t(r)], r});
        }
        auto less = [descending](const TextEntry &a, const TextEntry &b) {
            const int c = a.text.compare(b.text, Qt::CaseSensitive);
            return descending ? c > 0 : c < 0;
        };
        std::stable_sort(entries.begin(), entries.end(), less);
        auto out = rows.begin();
        if (!descending)
            out = std::copy(nulls.begin(), nulls.end(), out);
        for (const TextEntry &e : entries)
            *out++ = e.row;
        if (descending)
            std::copy(nulls.begin(), nulls.end(), out);
        return;
    }
    default:
        break;
    }
    const std::vector<const GridKeyColumn *> keys{&key};
    const std::vector<bool> directions{descending};
    const Cascade one{keys, directions, 0};
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return one.less(a, b); });
}

} // namespace

void stableSortRows(std::vector<int> &rows, const std::vector<const GridKeyColumn *> &keys,
                    const std::vector<bool> &descending)
{
    if (keys.empty() || rows.size() < 2)
        return;
    if (!std::all_of(keys.begin(), keys.end(), [](const GridKeyColumn *k) { return k->isStrictOrder(); })) {
        // Comparisons that need not be a strict order: the very sort the values would get,
        // with the same answers to the same questions, gives the very same order.
        const Cascade all{keys, descending, 0};
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return all.less(a, b); });
        return;
    }
    // A strict order has one stable order, which stable sorts by each key, the last key
    // first, also give.
    for (size_t l = keys.size(); l-- > 0;)
        sortByLevel(rows, *keys[l], descending[l]);
}
