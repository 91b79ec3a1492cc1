// Feeds arbitrary text to the filter expressions a data set (and a stored layout) carries:
// the text is parsed against a fixed set of fields and, when it parses, evaluated on rows
// that hold every kind of value (nulls, texts with blanks, numbers at their limits, NaN,
// dates and times). Every input must either parse or fail with KvoError; a crash, a
// sanitizer report or another exception is a finding. A filter that parses must give the
// opposite answer under NOT on every row.
#include "Error.h"
#include "FilterExpression.h"

#include <QDateTime>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

const RecordData &rows()
{
    static const RecordData data = [] {
        RecordData d;
        d.fields = {{QStringLiteral("NOME"), FieldType::String, 30},
                    {QStringLiteral("N"), FieldType::Integer, 0},
                    {QStringLiteral("BIG"), FieldType::LargeInt, 0},
                    {QStringLiteral("V"), FieldType::Float, 0},
                    {QStringLiteral("B"), FieldType::Boolean, 0},
                    {QStringLiteral("D"), FieldType::Date, 0},
                    {QStringLiteral("T"), FieldType::Time, 0},
                    {QStringLiteral("DT"), FieldType::DateTime, 0},
                    {QStringLiteral("X"), FieldType::Blob, 0},
                    {QStringLiteral("Blk By"), FieldType::FixedChar, 5}};
        const QVariant null;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        const QList<QVariantList> table = {
            {null, null, null, null, null, null, null, null, null, null},
            {QStringLiteral("ação  "), 0, qlonglong(0), 0.0, false, QDate(2024, 2, 29), QTime(0, 0),
             QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 123)), QByteArray("\0\1", 2), QStringLiteral("  .  ")},
            {QStringLiteral(" 12 "), std::numeric_limits<int>::min(), std::numeric_limits<qlonglong>::min(), -0.0,
             true, QDate(1, 1, 1), QTime(23, 59, 59, 999), QDateTime(QDate(1970, 1, 1), QTime(0, 0)),
             QByteArray(), QStringLiteral("12   ")},
            {QStringLiteral("1e308"), std::numeric_limits<int>::max(), std::numeric_limits<qlonglong>::max(), nan,
             true, QDate(9999, 12, 31), QTime(12, 0), QDateTime(), QByteArray("x"), QString()},
            {QString(), -1, qlonglong(1) << 53, inf, false, QDate(), QTime(), null, null, QStringLiteral("'")},
            {QStringLiteral("'quote''"), 7, -(qlonglong(1) << 53) - 1, -inf, null, null, null, null, null,
             QStringLiteral("-5")},
            {QStringLiteral("9223372036854775808"), 42, qlonglong(9007199254740993LL), 1e-320, true, null, null,
             null, null, QStringLiteral("0.1")},
        };
        for (const QVariantList &row : table)
            for (const QVariant &cell : row)
                d.cells.append(cell);
        return d;
    }();
    return data;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const RecordData &d = rows();
    FilterExpression filter;
    try {
        filter = FilterExpression::parse(text, d.fields);
    } catch (const KvoError &) {
        return 0;
    }
    for (int r = -1; r <= d.rowCount(); ++r)
        (void)filter.matches(d, r);

    if (filter.isEmpty())
        return 0;
    FilterExpression negated;
    try {
        negated = FilterExpression::parse(QStringLiteral("NOT (") + text + QStringLiteral(")"), d.fields);
    } catch (const KvoError &) {
        return 0; // nested too deep once wrapped
    }
    for (int r = 0; r < d.rowCount(); ++r)
        if (negated.matches(d, r) == filter.matches(d, r))
            std::abort();
    return 0;
}
