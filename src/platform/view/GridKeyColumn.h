#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <vector>

class DataSet;

// The values of one field taken out of the rows once, in the form that compares fastest,
// so that sorting and grouping a million rows compare machine numbers or texts instead of
// converting two stored values on every comparison.
//
// compare() gives exactly what compareValues() gives for the stored values and hash()
// exactly what valueHash() gives, for every pair of rows, so an algorithm run on the keys
// orders and groups the rows as it would on the values. The form follows the values:
// whole numbers as 64-bit integers; numbers with fractions (and whole numbers a double holds
// exactly) as doubles; dates and date-times as date-times; texts and other values compared
// as text as views of the trimmed text. Fields whose values mix kinds that the value
// comparison orders by converting one into the other keep the values themselves.
//
// Keys are indexed by the data set's visible row. Text keys point into the stored values:
// a key column is valid while the data set is unchanged.
class GridKeyColumn
{
public:
    enum class Kind { Integer, Real, Text, DateTime, Value };

    // Keys of `field` for the visible rows listed in `rows`.
    GridKeyColumn(const DataSet &ds, int field, const std::vector<int> &rows);

    Kind kind() const { return m_kind; }
    // True when compare() is a strict weak order (equal keys are interchangeable), so any
    // stable sort by it gives the one order a stable sort by the values gives.
    bool isStrictOrder() const;
    bool hasNulls() const { return m_hasNulls; }
    bool isNull(int row) const { return m_null[size_t(row)] != 0; }

    // <0, 0 or >0, as compareValues() of the two rows' values.
    int compare(int a, int b) const
    {
        if (m_hasNulls) {
            const bool na = m_null[size_t(a)] != 0;
            const bool nb = m_null[size_t(b)] != 0;
            if (na || nb)
                return na == nb ? 0 : (na ? -1 : 1);
        }
        switch (m_kind) {
        case Kind::Integer:
            return threeWay(m_integers[size_t(a)], m_integers[size_t(b)]);
        case Kind::Real:
            return threeWay(m_reals[size_t(a)], m_reals[size_t(b)]);
        case Kind::Text: {
            const int c = m_texts[size_t(a)].compare(m_texts[size_t(b)], Qt::CaseSensitive);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        case Kind::DateTime:
            return threeWay(m_dates[size_t(a)], m_dates[size_t(b)]);
        case Kind::Value:
            break;
        }
        return compareStored(a, b);
    }
    // As valueHash() of the row's value.
    std::size_t hash(int row) const;

    // The keys of the kind (indexed by visible row; null rows hold a default key).
    const std::vector<qint64> &integers() const { return m_integers; }
    const std::vector<double> &reals() const { return m_reals; }
    const std::vector<QStringView> &texts() const { return m_texts; }

private:
    template <class T>
    static int threeWay(const T &x, const T &y)
    {
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    GridKeyColumn() = default;
    bool takeUniform(const DataSet &ds, int field, const std::vector<int> &rows);
    void takeMixed(const DataSet &ds, int field, const std::vector<int> &rows);
    int compareStored(int a, int b) const;

    Kind m_kind = Kind::Integer;
    bool m_hasNulls = false;
    bool m_hasNaN = false;
    std::vector<std::uint8_t> m_null;
    std::vector<qint64> m_integers;
    std::vector<double> m_reals;
    std::vector<QStringView> m_texts;
    std::vector<QString> m_ownTexts; // texts of values that are not stored as text
    std::vector<QDateTime> m_dates;
    std::vector<const QVariant *> m_values;
};

// Orders `rows` (visible rows) stably by the keys, first key first; `descending` tells the
// direction of each. The result is the order std::stable_sort gives comparing the stored
// values with compareValues(), level after level.
void stableSortRows(std::vector<int> &rows, const std::vector<const GridKeyColumn *> &keys,
                    const std::vector<bool> &descending);
