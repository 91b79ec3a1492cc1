// Sorting and grouping through typed keys must give the very order the value comparison
// gives: nulls, ties, texts with case, accents and trailing blanks, negative numbers,
// integers beside doubles, dates beside date-times, values of mixed kinds, several keys
// in both directions, records reached through the data set's own index and filter.
#include "ClientDataSet.h"
#include "GridDataController.h"
#include "ValueCompare.h"

#include <QDateTime>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

namespace {

using Level = GridDataController::Level;

constexpr qint64 kTwo53 = qint64(1) << 53;

// Values drawn (with many repeats) for each field; the draw is fixed.
struct Pools
{
    QVariantList integers{QVariant(), 0, -1, 1, -2147483647 - 1, 2147483647, qint64(-5000000000), qint64(5000000000),
                          QVariant(true), QVariant(false), QVariant(uint(7)), QVariant(short(-3)), 1, 0, -1,
                          std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
    QVariantList reals{QVariant(), 0.0, -0.0, 2, 2.0, 2.5, -2.5, -1, 1e300, -1e300, 0.1 + 0.2, 0.3,
                       QVariant(float(0.5f)), 3, qint64(kTwo53), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()};
    // Integers past 2^53 beside doubles: compared with each other exactly, with a double
    // as doubles.
    QVariantList bigReals{QVariant(), qint64(kTwo53 + 1), qint64(kTwo53), double(kTwo53), 1.5, qint64(kTwo53 + 2),
                          QVariant(quint64(std::numeric_limits<quint64>::max())), -1.5};
    QVariantList withNaN{QVariant(), 1.0, std::nan(""), -1.0, 2, 0.0, std::nan(""), 1};
    QVariantList texts{QVariant(), QString(), QStringLiteral("abc"), QStringLiteral("ABC"), QStringLiteral("abc  "),
                       QStringLiteral("Abc"), QStringLiteral("ábc"), QStringLiteral("àbc"), QStringLiteral("abç"),
                       QStringLiteral("é"), QStringLiteral("e"), QStringLiteral("E"), QStringLiteral(" abc"),
                       QStringLiteral("z"), QStringLiteral("Z"), QStringLiteral("10"), QStringLiteral("9"),
                       QStringLiteral("a\u00A0"), QStringLiteral("    "), QStringLiteral("ß"), QStringLiteral("ss")};
    QVariantList dates{QVariant(), QDate(2024, 1, 1), QDateTime(QDate(2024, 1, 1), QTime(0, 0)),
                       QDateTime(QDate(2024, 1, 1), QTime(13, 30)), QDate(1999, 12, 31),
                       QDateTime(QDate(1969, 7, 20), QTime(20, 17, 40, 123)), QDate(2024, 2, 29),
                       QDateTime(QDate(2024, 1, 1), QTime(13, 30), Qt::UTC)};
    QVariantList times{QVariant(), QTime(9, 0), QTime(23, 59, 59), QTime(9, 0, 0, 1), QTime(0, 0)};
    // Kinds the comparison orders by converting one into the other.
    QVariantList mixed{QVariant(), 10, QStringLiteral("9"), QStringLiteral("abc"), 2.5, QStringLiteral("2.5"),
                       QDate(2024, 1, 1), QStringLiteral("2024-01-01"), QByteArray("abc"), true,
                       QStringLiteral("10 ")};
    // Mixed kinds the comparison still orders strictly (as their texts).
    QVariantList textLike{QVariant(), 1, 2, 3, QStringLiteral("1"), QStringLiteral("2 "), QStringLiteral("abc"),
                          QByteArray("abc"), QByteArray("b  "), QStringLiteral("b"), QTime(9, 0)};
    QVariantList few{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c"), QVariant()};
};

const char *const kFields[] = {"I", "R", "B", "N", "T", "D", "H", "M", "W", "F", "U", "K"};
const FieldType kTypes[] = {FieldType::LargeInt, FieldType::Float,     FieldType::Float,  FieldType::Float,
                            FieldType::String,   FieldType::DateTime,  FieldType::Time,   FieldType::String,
                            FieldType::String,   FieldType::FixedChar, FieldType::String, FieldType::Integer};

int field(const char *name)
{
    for (int i = 0; i < int(std::size(kFields)); ++i)
        if (qstrcmp(kFields[i], name) == 0)
            return i;
    return -1;
}

// Texts that are nearly all different.
QString many(std::mt19937 &random)
{
    static const char16_t *const prefixes[] = {u"ab", u"Ab", u"áb", u"AB", u""};
    return QString::fromUtf16(prefixes[random() % 5]) + QString::number(random() % 100000)
         + QString(int(random() % 3), u' ');
}

RecordData table(int rows)
{
    const Pools p;
    RecordData d;
    for (int i = 0; i < int(std::size(kFields)); ++i)
        d.fields << FieldDef{QString::fromLatin1(kFields[i]), kTypes[i], 0};
    std::mt19937 random(2024);
    auto draw = [&](const QVariantList &pool) { return pool.at(int(random() % quint32(pool.size()))); };
    std::vector<int> keys(static_cast<size_t>(rows));
    std::iota(keys.begin(), keys.end(), 0);
    std::shuffle(keys.begin(), keys.end(), random);
    for (int r = 0; r < rows; ++r)
        d.cells << draw(p.integers) << draw(p.reals) << draw(p.bigReals) << draw(p.withNaN) << draw(p.texts)
                << draw(p.dates) << draw(p.times) << draw(p.mixed) << draw(p.textLike)
                << draw(p.few) << (r % 50 == 7 ? QVariant() : QVariant(many(random))) << keys[size_t(r)];
    return d;
}

// The rows as a stable sort comparing the stored values orders them, level after level.
std::vector<int> expectedOrder(const DataSet &ds, const std::vector<int> &rows, const QVector<Level> &levels)
{
    std::vector<int> order = rows;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (const Level &l : levels) {
            const int c = compareValues(ds.value(a, l.field), ds.value(b, l.field));
            if (c != 0)
                return l.descending ? c > 0 : c < 0;
        }
        return false;
    });
    return order;
}

QVector<Level> levels(std::initializer_list<std::pair<const char *, bool>> list)
{
    QVector<Level> out;
    for (const auto &[name, descending] : list)
        out << Level{field(name), descending};
    return out;
}

QString describe(const DataSet &ds, int row)
{
    QStringList parts;
    for (int f = 0; f < ds.fieldCount(); ++f)
        parts << ds.value(row, f).toString();
    return QStringLiteral("row %1 [%2]").arg(row).arg(parts.join(QLatin1Char('|')));
}

// The first position at which the controller's rows are not `expected`, described; empty
// when there is none.
QString firstDifference(const DataSet &ds, const GridDataController &dc, const std::vector<int> &expected)
{
    for (int pos = 0; pos < dc.recordCount(); ++pos)
        if (dc.recordAt(pos) != expected[size_t(pos)])
            return QStringLiteral("position %1: %2, expected %3")
                .arg(pos)
                .arg(describe(ds, dc.recordAt(pos)), describe(ds, expected[size_t(pos)]));
    return QString();
}

} // namespace

Q_DECLARE_METATYPE(QVector<Level>)

class TestGridSortKeys : public QObject
{
    Q_OBJECT
private:
    // The data set in one of four ways: many rows as stored, few and many rows through
    // an index on a shuffled key, few rows through the index and a filter. Few rows hold
    // many ties; among many rows, the texts of U are nearly all different.
    void open(ClientDataSet &ds, int way)
    {
        ds.setData(table(way % 2 ? 600 : 5000));
        if (way >= 1)
            ds.setIndexFieldNames(QStringLiteral("K"));
        if (way >= 3) {
            ds.setFilter(QStringLiteral("K > 150"));
            ds.setFiltered(true);
        }
    }

    // The data set in one of the four ways, and the controller over it grouped and sorted.
    void arrange(ClientDataSet &ds, GridDataController &dc, int way, const QVector<Level> &groups,
                 const QVector<Level> &sorting)
    {
        open(ds, way);
        dc.setDataSet(&ds);
        GridDataController::Settings settings;
        settings.groups = groups;
        settings.sorting = sorting;
        dc.setSettings(settings);
    }

private slots:
    void sortingMatchesTheValueComparison_data()
    {
        QTest::addColumn<QVector<Level>>("sorting");
        auto both = [](const char *name) {
            QTest::addRow("%s ascending", name) << levels({{name, false}});
            QTest::addRow("%s descending", name) << levels({{name, true}});
        };
        for (const char *name : {"I", "R", "B", "N", "T", "D", "H", "M", "W", "F", "U"})
            both(name);
        QTest::addRow("F asc, I desc") << levels({{"F", false}, {"I", true}});
        QTest::addRow("F desc, T asc, R desc") << levels({{"F", true}, {"T", false}, {"R", true}});
        QTest::addRow("T desc, D asc") << levels({{"T", true}, {"D", false}});
        QTest::addRow("F asc, M desc") << levels({{"F", false}, {"M", true}});
        QTest::addRow("M asc, F desc") << levels({{"M", false}, {"F", true}});
        QTest::addRow("F asc, N asc, I asc") << levels({{"F", false}, {"N", false}, {"I", false}});
        QTest::addRow("D desc, H asc, B asc") << levels({{"D", true}, {"H", false}, {"B", false}});
        QTest::addRow("I asc, R asc, T desc") << levels({{"I", false}, {"R", false}, {"T", true}});
        QTest::addRow("F asc, U desc") << levels({{"F", false}, {"U", true}});
    }
    void sortingMatchesTheValueComparison()
    {
        QFETCH(QVector<Level>, sorting);
        for (int way = 0; way < 4; ++way) {
            ClientDataSet ds;
            GridDataController dc;
            arrange(ds, dc, way, {}, sorting);

            std::vector<int> rows(size_t(ds.recordCount()));
            std::iota(rows.begin(), rows.end(), 0);
            const std::vector<int> expected = expectedOrder(ds, rows, sorting);
            QCOMPARE(dc.recordCount(), int(expected.size()));
            const QString difference = firstDifference(ds, dc, expected);
            QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("way %1, %2").arg(way).arg(difference)));
        }
    }

    // Grouped fields whose values the comparison orders strictly: the rows are those of a
    // stable sort by the group levels, then the sort keys; each group is a run of equal
    // values, named by its first row's value.
    void groupingMatchesTheValueComparison_data()
    {
        QTest::addColumn<QVector<Level>>("groups");
        QTest::addColumn<QVector<Level>>("sorting");
        QTest::addRow("T") << levels({{"T", false}}) << QVector<Level>();
        QTest::addRow("T desc") << levels({{"T", true}}) << QVector<Level>();
        QTest::addRow("F, sorted by U") << levels({{"F", false}}) << levels({{"U", false}});
        QTest::addRow("U desc") << levels({{"U", true}}) << QVector<Level>();
        QTest::addRow("I, sorted by R desc") << levels({{"I", false}}) << levels({{"R", true}});
        QTest::addRow("R desc, sorted by T") << levels({{"R", true}}) << levels({{"T", false}});
        QTest::addRow("D, sorted by I") << levels({{"D", false}}) << levels({{"I", false}});
        QTest::addRow("H desc") << levels({{"H", true}}) << QVector<Level>();
        QTest::addRow("F, T desc, sorted by I, R")
            << levels({{"F", false}, {"T", true}}) << levels({{"I", false}, {"R", false}});
        QTest::addRow("W desc, sorted by I") << levels({{"W", true}}) << levels({{"I", false}});
        QTest::addRow("F, W, sorted by T desc") << levels({{"F", false}, {"W", false}}) << levels({{"T", true}});
        QTest::addRow("F desc, I, D, sorted by M")
            << levels({{"F", true}, {"I", false}, {"D", false}}) << levels({{"M", false}});
    }
    void groupingMatchesTheValueComparison()
    {
        QFETCH(QVector<Level>, groups);
        QFETCH(QVector<Level>, sorting);
        for (int way = 0; way < 4; ++way) {
            ClientDataSet ds;
            GridDataController dc;
            arrange(ds, dc, way, groups, sorting);

            std::vector<int> rows(size_t(ds.recordCount()));
            std::iota(rows.begin(), rows.end(), 0);
            const std::vector<int> sorted = expectedOrder(ds, rows, sorting);
            const std::vector<int> expected = expectedOrder(ds, sorted, groups);
            std::vector<int> rank(rows.size()); // of each row in the sorted order
            for (size_t i = 0; i < sorted.size(); ++i)
                rank[size_t(sorted[i])] = int(i);
            QCOMPARE(dc.recordCount(), int(expected.size()));
            const QString difference = firstDifference(ds, dc, expected);
            QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("way %1, %2").arg(way).arg(difference)));

            // Every group of every level: a run of rows equal on the levels down to its
            // own, different from the rows beside it, holding the value of the row that
            // comes first by the sort keys.
            QCOMPARE(dc.groupLevelCount(), int(groups.size()));
            int groupsSeen[8] = {};
            for (int g = 0; g < dc.groupCount(); ++g) {
                const GridDataController::Group &group = dc.group(g);
                ++groupsSeen[group.level];
                QVERIFY(group.size() > 0);
                auto sameUpTo = [&](int a, int b) {
                    for (int l = 0; l <= group.level; ++l)
                        if (compareValues(ds.value(a, groups[l].field), ds.value(b, groups[l].field)) != 0)
                            return false;
                    return true;
                };
                int first = expected[size_t(group.begin)];
                for (int pos = group.begin; pos < group.end; ++pos) {
                    QVERIFY(sameUpTo(first, expected[size_t(pos)]));
                    if (rank[size_t(expected[size_t(pos)])] < rank[size_t(first)])
                        first = expected[size_t(pos)];
                }
                if (group.begin > 0)
                    QVERIFY(!sameUpTo(first, expected[size_t(group.begin - 1)]));
                if (group.end < dc.recordCount())
                    QVERIFY(!sameUpTo(first, expected[size_t(group.end)]));
                const QVariant firstValue = ds.value(first, groups[group.level].field);
                QCOMPARE(group.value.typeId(), firstValue.typeId());
                QCOMPARE(group.value, firstValue);
            }
            // Each level partitions all rows.
            for (int l = 0; l < groups.size(); ++l) {
                int runs = 0;
                for (int pos = 0; pos < int(expected.size()); ++pos) {
                    bool boundary = pos == 0;
                    for (int k = 0; k <= l && !boundary; ++k)
                        boundary = compareValues(ds.value(expected[size_t(pos)], groups[k].field),
                                                 ds.value(expected[size_t(pos - 1)], groups[k].field))
                                   != 0;
                    runs += boundary;
                }
                QCOMPARE(groupsSeen[l], runs);
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestGridSortKeys)
#include "tst_gridsortkeys.moc"
