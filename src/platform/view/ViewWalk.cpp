/*
 * Turns the content of a view into rows, which go either to a visitor callback or to a
 * ViewTextSink as text cells; the constructor records the captions and widths of the view's
 * columns. For a table view, a TableWalk walks the model tree in this order: header row, then
 * groups, records, details of expanded masters and group footers, then the footer. A second
 * TableWalk is switched between detail views and shares the visitor, sink, counter and TextMaker.
 * TextMaker builds each row's display texts as views into text it holds, and these stay valid only
 * until the next row starts. Large ungrouped tables are made on several threads into parts of the
 * sink, which are appended in row order. Chart and card views give a header row of captions and
 * then one row per record.
 */
#include "ViewWalk.h"

#include "DataSource.h"
#include "GridCardView.h"
#include "GridChartView.h"
#include "GridColumn.h"
#include "GridDataController.h"
#include "GridTableView.h"
#include "TableViewModel.h"

#include <QHash>
#include <QHeaderView>
#include <QLocale>
#include <QScopeGuard>
#include <QThread>
#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

Qt::Alignment alignmentOf(FieldType type)
{
    // Numeric fields are aligned right; every other type, including Unknown, is aligned left.
    return isNumericType(type) ? Qt::AlignRight : Qt::AlignLeft;
}

// The visible columns of a table view in visual order, as indexes into its columns.
QList<int> visibleColumns(const GridTableView *view)
{
    QList<int> out;
    const QHeaderView *h = view->header();
    const int n = view->columnCount();
    // The header gives the visual order only when it has one section per column. Otherwise the
    // columns' own order is used, filtered by their visible flag.
    if (h && h->count() == n) {
        for (int v = 0; v < n; ++v) {
            const int logical = h->logicalIndex(v);
            if (logical >= 0 && logical < n && !view->isColumnHidden(logical))
                out.append(logical);
        }
    } else {
        for (int i = 0; i < n; ++i)
            if (view->columns(i)->visible())
                out.append(i);
    }
    return out;
}

// The column's width (kept equal to its header section's as the user resizes it).
int widthOf(const GridTableView *view, int column)
{
    return view->columns(column)->width();
}

// Makes a row's display texts (TableViewModel::formatValue's texts) for a text sink: texts
// as they are held, whole numbers and plain decimals made in place, dates formatted once per
// distinct value; no temporary string per value.
class TextMaker
{
public:
    TextMaker()
    {
        // m_locale is the default locale at construction. m_latin1Point stays 0 unless the decimal
        // point is a single Latin-1 character, and in that case putDouble must build a QString.
        m_decimalPoint = m_locale.decimalPoint();
        if (m_decimalPoint.size() == 1 && m_decimalPoint.at(0).unicode() < 0x100)
            m_latin1Point = char(m_decimalPoint.at(0).unicode());
        m_dateTimeFormat = m_locale.dateTimeFormat(QLocale::ShortFormat);
        // The cache key holds only date and time of day, so date-times are cached only when the
        // format shows no time zone.
        m_wallClock = !m_dateTimeFormat.contains(u't');
    }

    // A row of `n` cells begins.
    void startRow(qsizetype n)
    {
        // Clearing m_held frees the previous row's texts. The sink must therefore be done with the
        // last row before this call.
        m_cells.resize(0);
        m_held.clear();
        // The digit buffer grows here, before any cell points into it, and never shrinks. A row
        // may take at most n cells, one slot each.
        if (std::size_t(n) * Slot > m_digits.size())
            m_digits.resize(std::size_t(n) * Slot);
        // dropped between rows only, while no cell points into them
        m_dateTimes.trim();
        m_dates.trim();
    }

    // Only a view is stored, so the text must stay alive until handTo has passed the row on.
    void putText(QStringView text) { m_cells.append(QAnyStringView(text)); }

    // The next cell: a value's display text.
    void put(const QVariant &v, FieldType type, const GridColumn *column, bool picture)
    {
        // the variant's own record: no call out for the null test and the type of each value
        const QVariant::Private &p = v.data_ptr();
        // A null value gives an empty cell whatever its type.
        if (p.is_null) {
            putText(QStringView());
            return;
        }
        // A number picture is always applied through formatValue, never through the fast paths
        // below.
        if (picture) {
            putMade(TableViewModel::formatValue(v, type, column));
            return;
        }
        // the type told by its interface's address: no load from the interface per value
        const QtPrivate::QMetaTypeInterface *const held = p.typeInterface();
        if (held == QMetaType::fromType<QString>().iface()) {
            // The cell points into the variant's string, so the variant must outlive the row.
            putText(*static_cast<const QString *>(v.constData()));
            return;
        }
        if (held == QMetaType::fromType<int>().iface()) {
            putInteger(*static_cast<const int *>(v.constData()));
            return;
        }
        if (held == QMetaType::fromType<double>().iface()) {
            // A non-finite double falls through to formatValue at the end.
            if (putDouble(*static_cast<const double *>(v.constData())))
                return;
        } else if (held == QMetaType::fromType<qlonglong>().iface()) {
            putInteger(*static_cast<const qlonglong *>(v.constData()));
            return;
        } else if (held == QMetaType::fromType<QDateTime>().iface()) {
            const QDateTime &dt = *static_cast<const QDateTime *>(v.constData());
            // Only valid local-time values are cached. For example, day 10 at 12:00 gives key 10 ×
            // 86400000 + 43200000 = 907200000.
            if (m_wallClock && dt.isValid() && dt.timeSpec() == Qt::LocalTime) {
                const qint64 key = dt.date().toJulianDay() * 86400000 + dt.time().msecsSinceStartOfDay();
                putText(cached(m_dateTimes, key, v, type, column));
                return;
            }
        } else if (held == QMetaType::fromType<QDate>().iface()) {
            const QDate &d = *static_cast<const QDate *>(v.constData());
            if (d.isValid()) {
                // Dates have their own cache, because their day-number keys would clash with
                // date-time keys.
                putText(cached(m_dates, d.toJulianDay(), v, type, column));
                return;
            }
        }
        putMade(TableViewModel::formatValue(v, type, column));
    }

    void handTo(ViewTextSink &sink, ViewWalk::RowKind kind, int level)
    {
        // The array passed here is valid only until the next startRow.
        sink.textRow(kind, level, m_cells.constData(), m_cells.size());
    }

private:
    // 32 characters fit any 64-bit integer and any double written with 15 significant digits.
    static constexpr std::size_t Slot = 32; // characters of a number's text, per cell

    // The slot is indexed by the cell about to be appended, so each number cell writes into its
    // own slot.
    char *slot() { return m_digits.data() + std::size_t(m_cells.size()) * Slot; }

    // A text made for this row.
    void putMade(QString text)
    {
        m_held.append(std::move(text));
        // The view points at the string's characters, which stay in place when the list grows.
        putText(m_held.last());
    }

    template<typename Int>
    void putInteger(Int value)
    {
        char *const buf = slot();
        const auto end = std::to_chars(buf, buf + Slot, value);
        m_cells.append(QAnyStringView(QLatin1StringView(buf, end.ptr)));
    }

    // False for a value made otherwise (not finite).
    bool putDouble(double value)
    {
        if (!std::isfinite(value))
            return false;
        char *const buf = slot();
        // This uses the C locale's "." and 15 significant digits: 2.5 gives "2.5" and 1e20 gives
        // "1e+20". The point is then replaced by the locale's, so a "," locale shows "2,5".
        const auto end = std::to_chars(buf, buf + Slot, value, std::chars_format::general, 15);
        char *point = std::find(buf, end.ptr, '.');
        if (point != end.ptr) {
            if (!m_latin1Point) {
                putMade(QString::fromLatin1(buf, point - buf) + m_decimalPoint
                        + QString::fromLatin1(point + 1, end.ptr - point - 1));
                return true;
            }
            *point = m_latin1Point;
        }
        m_cells.append(QAnyStringView(QLatin1StringView(buf, end.ptr)));
        return true;
    }

    // The texts of date values, made once per distinct value: a table of them, and before it
    // the last text seen in each of a few thousand places chosen by the value (most values
    // are found there without a search of the table). Both are dropped between rows when
    // the table grows large.
    struct Texts
    {
        // 12 bits give 4096 places.
        static constexpr int Bits = 12;
        struct Recent
        {
            qint64 key = 0;
            QString text; // null: empty place
        };
        QHash<qint64, QString> table;
        std::vector<Recent> recent = std::vector<Recent>(std::size_t(1) << Bits);

        void trim()
        {
            // The table is cleared only once it has reached 65536 entries. The places are emptied
            // too, so their shared copies of the texts are released as well.
            if (table.size() < 65536)
                return;
            table.clear();
            for (Recent &r : recent)
                r.text = QString();
        }
    };

    const QString &cached(Texts &texts, qint64 key, const QVariant &v, FieldType type, const GridColumn *column)
    {
        // The key is multiplied by a constant and the top 12 bits of the product choose the place.
        Texts::Recent &r = texts.recent[std::size_t((quint64(key) * 0x9E3779B97F4A7C15ull) >> (64 - Texts::Bits))];
        // A null text marks an empty place, so key 0 cannot match a place that was never filled.
        if (r.key == key && !r.text.isNull())
            return r.text;
        auto it = texts.table.find(key);
        // On a miss in both the place and the table, the value is formatted once and kept in the
        // table.
        if (it == texts.table.end())
            it = texts.table.insert(key, TableViewModel::formatValue(v, type, column));
        r.key = key;
        r.text = it.value(); // still held by the table: no text a cell points at is freed
        return r.text;
    }

    QLocale m_locale;
    QString m_decimalPoint;
    char m_latin1Point = 0; // the decimal point when it is one Latin-1 character
    QString m_dateTimeFormat;
    bool m_wallClock = true;
    Texts m_dateTimes;
    Texts m_dates;
    // the row
    QVarLengthArray<QAnyStringView, 32> m_cells;
    std::vector<char> m_digits; // a slot per cell for a number's text
    QList<QString> m_held;      // texts made for the row
};

// The state for walking one table view. Its field lists are indexed by visible column and are
// rebuilt by init, which must run before any other call.
struct TableWalk
{
    const GridTableView *view;
    TableViewModel *model;
    GridDataController *controller;
    DataSet *ds;
    QList<int> cols;      // visible columns, visual order
    QList<int> fields;    // their fields in the data set (-1: none)
    ViewWalk::Row row;
    const std::function<void(const ViewWalk::Row &)> *visit;
    // When false and no sink is set, number and date cells carry their value but no text.
    bool typedTexts = true;
    QList<FieldType> types; // of the fields
    QList<bool> typed;      // number and date fields
    QList<bool> pictured;   // columns showing their value through a number picture
    QList<const GridColumn *> columns;
    ViewTextSink *texts = nullptr;
    TextMaker *maker = nullptr;
    int *handed = nullptr;  // rows handed on, counted

    void init(const GridTableView *v)
    {
        view = v;
        model = v->viewModel();
        controller = v->dataController();
        ds = controller ? controller->dataSet() : nullptr;
        cols = visibleColumns(v);
        fields.clear();
        types.clear();
        typed.clear();
        pictured.clear();
        columns.clear();
        for (int c : cols) {
            const GridColumn *column = v->columns(c);
            columns.append(column);
            // A column counts as pictured when a non-empty display format is assigned and it edits
            // through a mask or as currency.
            pictured.append(column->displayFormatAssigned() && !column->DisplayFormat().isEmpty()
                            && (column->properties() == GridColumn::PropertiesKind::MaskEdit
                                || column->properties() == GridColumn::PropertiesKind::Currency));
            fields.append(ds ? ds->fieldIndex(v->columns(c)->fieldName()) : -1);
            const FieldType t = typeOf(fields.last());
            types.append(t);
            typed.append(isNumericType(t) || t == FieldType::Date || t == FieldType::DateTime || t == FieldType::Time);
        }
    }

    FieldType typeOf(int field) const
    {
        return ds && field >= 0 && field < ds->fieldCount() ? ds->fieldDefs().at(field).type : FieldType::Unknown;
    }

    // Hands the row on, as it is or as texts.
    void handOn()
    {
        // Every row is counted here. With a sink, the cells' texts are copied by view into the
        // maker and passed on as one text row.
        ++*handed;
        if (!texts) {
            (*visit)(row);
            return;
        }
        maker->startRow(row.cells.size());
        for (const ViewWalk::Cell &c : row.cells)
            maker->putText(c.text);
        maker->handTo(*texts, row.kind, row.level);
    }

    // A record as texts, handed straight from its values. Reads the view and its data only, so
    // that several threads may make records at once, each with its own maker and sink.
    void recordTexts(TextMaker &m, ViewTextSink &sink, ViewWalk::RowKind kind, int level, int visibleRow) const
    {
        const qsizetype n = cols.size();
        m.startRow(n);
        // When there is no data set or the row is out of range, every cell is empty.
        const bool valid = ds && visibleRow >= 0 && visibleRow < ds->recordCount();
        const RecordData *data = valid ? &ds->data() : nullptr;
        // The values are read from the address of the row's first value plus the field index, so a
        // record's values must lie side by side.
        const QVariant *values = data ? &data->at(ds->sourceRow(visibleRow), 0) : nullptr;
        for (qsizetype i = 0; i < n; ++i) {
            const int field = fields.at(i);
            if (field >= 0 && values)
                m.put(values[field], types.at(i), columns.at(i), pictured.at(i));
            else
                m.putText(QStringView());
        }
        m.handTo(sink, kind, level);
    }

    void recordTexts(ViewWalk::RowKind kind, int level, int visibleRow)
    {
        ++*handed;
        recordTexts(*maker, *texts, kind, level, visibleRow);
    }

    // The `n` records of an ungrouped view, when no master is expanded, as texts made on several
    // threads when the sink takes parts; false when it does not or the rows are few. The rows
    // go to the threads in chunks, taken in turn; each thread makes a chunk's rows into one of
    // its two parts of the sink while this thread appends the parts in row order, so that
    // making and writing overlap and at most two chunks per thread are held.
    bool recordsInParallel(int level, int n)
    {
        static constexpr int Chunk = 2048;
        // At most 8 threads are used, and at least 4096 rows (two chunks) are needed. A sink that
        // gives no part for any slot makes the whole call return false before any thread starts.
        int threads = std::min(QThread::idealThreadCount(), 8);
        if (!texts || threads < 2 || n < 2 * Chunk || !controller->expandedMasters().isEmpty())
            return false;
        struct Part
        {
            std::unique_ptr<ViewTextSink> sink;
            bool full = false;
            std::exception_ptr error;
        };
        // Each thread has two parts, so it can fill one while the other is being appended.
        std::vector<Part> parts(std::size_t(threads) * 2);
        for (Part &p : parts)
            if (!(p.sink = texts->part()))
                return false;
        const int chunks = (n + Chunk - 1) / Chunk;
        // the part that holds chunk k
        const auto partOf = [&](int k) -> Part & { return parts[std::size_t(k % threads) * 2 + std::size_t(k / threads) % 2]; };
        std::mutex lock;
        std::condition_variable changed;
        // go is set only after threads holds the final count, so no worker strides through chunks
        // by a stale count.
        bool go = false;   // every thread there is has started
        bool stop = false;
        const auto make = [&](int first) {
            {
                std::unique_lock l(lock);
                changed.wait(l, [&] { return go || stop; });
                if (stop)
                    return;
            }
            // Each thread has its own maker, created when its first chunk begins.
            std::unique_ptr<TextMaker> m;
            for (int k = first; k < chunks; k += threads) {
                Part &p = partOf(k);
                {
                    std::unique_lock l(lock);
                    // The thread waits until its part has been appended and emptied, or until the
                    // walk stops.
                    changed.wait(l, [&] { return stop || !p.full; });
                    if (stop)
                        return;
                }
                try {
                    if (!m)
                        m = std::make_unique<TextMaker>();
                    const int end = std::min(n, (k + 1) * Chunk);
                    for (int pos = k * Chunk; pos < end; ++pos)
                        recordTexts(*m, *p.sink, ViewWalk::RowKind::Data, level, controller->recordAt(pos));
                } catch (...) {
                    p.error = std::current_exception();
                }
                const bool failed = bool(p.error);
                {
                    std::lock_guard l(lock);
                    p.full = true;
                }
                changed.notify_all();
                if (failed)
                    return;
            }
        };
        std::vector<std::thread> workers;
        // the threads are stopped and joined however this ends
        const auto finish = qScopeGuard([&] {
            {
                std::lock_guard l(lock);
                stop = true;
            }
            changed.notify_all();
            for (std::thread &t : workers)
                t.join();
        });
        workers.reserve(std::size_t(threads));
        try {
            for (int t = 0; t < threads; ++t)
                workers.emplace_back(make, t);
        } catch (const std::system_error &) {
            // fewer threads than asked for: the chunks go to those there are
            if (workers.empty())
                return false;
        }
        {
            std::lock_guard l(lock);
            threads = int(workers.size());
            go = true;
        }
        changed.notify_all();
        // Parts are appended strictly in chunk order. Each is marked empty afterwards, so its
        // thread can reuse it for a later chunk.
        for (int k = 0; k < chunks; ++k) {
            Part &p = partOf(k);
            {
                std::unique_lock l(lock);
                changed.wait(l, [&] { return p.full; });
            }
            if (p.error)
                std::rethrow_exception(p.error);
            texts->append(*p.sink);
            {
                std::lock_guard l(lock);
                p.full = false;
            }
            changed.notify_all();
        }
        *handed += n;
        return true;
    }

    ViewWalk::Cell &cellAt(int i)
    {
        // Cells are appended empty until index i exists.
        while (row.cells.size() <= i)
            row.cells.append(ViewWalk::Cell());
        return row.cells[i];
    }

    void start(ViewWalk::RowKind kind, int level, int cells)
    {
        row.kind = kind;
        row.level = level;
        // Every cell is reset, so a cell that is not filled in afterwards passes on empty and
        // left-aligned.
        row.cells.resize(cells);
        for (ViewWalk::Cell &c : row.cells) {
            c.text.clear();
            c.value.clear();
            c.type = FieldType::Unknown;
            c.displayFormat.clear();
            c.alignment = Qt::AlignLeft;
            c.style = nullptr;
        }
    }

    void header(ViewWalk::RowKind kind, int level)
    {
        start(kind, level, int(cols.size()));
        for (int i = 0; i < cols.size(); ++i) {
            ViewWalk::Cell &c = row.cells[i];
            c.text = view->columns(cols.at(i))->headerText();
            c.style = view->styles().Header.data();
        }
        handOn();
    }

    // A record of this view's data set (a visible row of it).
    void record(ViewWalk::RowKind kind, int level, int visibleRow, bool odd)
    {
        // With a sink, text cells are made straight from the values, and no Cell objects are
        // filled.
        if (texts) {
            recordTexts(kind, level, visibleRow);
            return;
        }
        row.kind = kind;
        row.level = level;
        row.cells.resize(cols.size());
        const GridTableView::Styles &st = view->styles();
        // Odd rows use the odd-row style only when one is set.
        const GridStyle *style = odd && st.ContentOdd ? st.ContentOdd.data() : st.Content.data();
        const bool valid = ds && visibleRow >= 0 && visibleRow < ds->recordCount();
        const RecordData *data = valid ? &ds->data() : nullptr;
        const int source = valid ? ds->sourceRow(visibleRow) : -1;
        for (int i = 0; i < cols.size(); ++i) {
            ViewWalk::Cell &c = row.cells[i];
            const GridColumn *column = view->columns(cols.at(i));
            const int field = fields.at(i);
            c.style = style;
            c.type = types.at(i);
            c.alignment = alignmentOf(c.type);
            if (column->displayFormatAssigned())
                c.displayFormat = column->DisplayFormat();
            else
                c.displayFormat.clear();
            if (field < 0 || !data) {
                c.value.clear();
                c.text.clear();
                continue;
            }
            c.value = data->at(source, field);
            // Number and date texts are formatted only when typed texts are wanted; other fields
            // always get text.
            if (typedTexts || !typed.at(i))
                c.text = TableViewModel::formatValue(c.value, c.type, column);
            else
                c.text.clear();
        }
        handOn();
    }

    void summaries(ViewWalk::RowKind kind, int level, int group)
    {
        start(kind, level, int(cols.size()));
        for (int i = 0; i < cols.size(); ++i) {
            ViewWalk::Cell &c = row.cells[i];
            const GridColumn *column = view->columns(cols.at(i));
            c.style = view->styles().Footer.data();
            // A negative group stands for the view's footer; otherwise the group footer's kind and
            // format apply.
            const GridSummaryKind sk = group < 0 ? column->summary().footerKind : column->summary().groupFooterKind;
            const int field = fields.at(i);
            // No summary or no field leaves the cell as start reset it.
            if (sk == GridSummaryKind::None || field < 0)
                continue;
            c.text = model->summaryText(group, cols.at(i));
            c.value = group < 0 ? controller->footerSummary(sk, field) : controller->groupSummary(group, sk, field);
            // Count is an integer, Min and Max keep the field's type, and any other summary is
            // Float.
            c.type = sk == GridSummaryKind::Count ? FieldType::Integer
                     : (sk == GridSummaryKind::Min || sk == GridSummaryKind::Max) ? typeOf(field)
                                                                                  : FieldType::Float;
            const QString format = group < 0 ? column->summary().footerFormat : column->summary().groupFooterFormat;
            // The summary's own format comes first, then the column's display format (except for
            // Count), and otherwise none.
            c.displayFormat = !format.isEmpty() ? format
                              : (sk != GridSummaryKind::Count && column->displayFormatAssigned()) ? column->DisplayFormat()
                                                                                                 : QString();
            c.alignment = alignmentOf(c.type);
        }
        handOn();
    }

    void children(const QModelIndex &parent, int level, TableWalk *detail)
    {
        // At the top of an ungrouped view, rows are taken by position from the controller, striped
        // by position, and the parallel path is tried first.
        if (!parent.isValid() && !controller->isGrouped()) {
            // the records in the controller's order, as the model's top rows are then
            const int n = model->rowCount(parent);
            if (recordsInParallel(level, n))
                return;
            for (int pos = 0; pos < n; ++pos) {
                record(ViewWalk::RowKind::Data, level, controller->recordAt(pos), pos % 2 == 1);
                if (controller->masterExpanded(pos)) {
                    const QModelIndex idx = model->index(pos, 0, parent);
                    if (model->hasChildren(idx))
                        details(idx, level + 1, detail);
                }
            }
            return;
        }
        // Grouped or nested levels follow the model row by row, by row kind.
        const int n = model->rowCount(parent);
        for (int r = 0; r < n; ++r) {
            const QModelIndex idx = model->index(r, 0, parent);
            switch (model->rowKind(idx)) {
            case TableViewModel::RowKind::Group: {
                const int g = idx.data(TableViewModel::GroupRole).toInt();
                start(ViewWalk::RowKind::Group, level, 1);
                row.cells[0].text = model->groupText(g);
                row.cells[0].style = view->styles().Group.data();
                handOn();
                // A collapsed group shows only its footers, and only when group footers are set to
                // always visible.
                if (controller->groupExpanded(g))
                    children(idx, level + 1, detail);
                else if (view->OptionsView.GroupFooters == gfAlwaysVisible)
                    footersOnly(idx, level + 1);
                break;
            }
            case TableViewModel::RowKind::GroupFooter:
                summaries(ViewWalk::RowKind::GroupFooter, level, idx.data(TableViewModel::GroupRole).toInt());
                break;
            case TableViewModel::RowKind::Data: {
                const int pos = model->positionOf(idx);
                record(ViewWalk::RowKind::Data, level, controller->recordAt(pos), pos % 2 == 1);
                if (pos >= 0 && controller->masterExpanded(pos) && model->hasChildren(idx))
                    details(idx, level + 1, detail);
                break;
            }
            default:
                break;
            }
        }
    }

    void footersOnly(const QModelIndex &group, int level)
    {
        const int n = model->rowCount(group);
        for (int r = 0; r < n; ++r) {
            const QModelIndex idx = model->index(r, 0, group);
            if (model->rowKind(idx) == TableViewModel::RowKind::GroupFooter)
                summaries(ViewWalk::RowKind::GroupFooter, level, idx.data(TableViewModel::GroupRole).toInt());
        }
    }

    void details(const QModelIndex &master, int level, TableWalk *detail)
    {
        const int n = model->rowCount(master);
        int k = 0;
        for (int r = 0; r < n; ++r) {
            const QModelIndex idx = model->index(r, 0, master);
            const TableViewModel::RowKind kind = model->rowKind(idx);
            // Only detail header and detail rows are passed on. k counts detail rows alone, for
            // odd/even striping.
            if (kind != TableViewModel::RowKind::DetailHeader && kind != TableViewModel::RowKind::Detail)
                continue;
            GridTableView *dv = model->detailViewOf(idx);
            if (!dv)
                continue;
            // The detail walker is rebuilt only when the detail view changes. It shares the
            // visitor, sink, maker, counter and text setting of this walk.
            if (detail->view != dv) {
                detail->init(dv);
                detail->visit = visit;
                detail->texts = texts;
                detail->handed = handed;
                detail->maker = maker;
                detail->typedTexts = typedTexts;
            }
            if (kind == TableViewModel::RowKind::DetailHeader)
                detail->header(ViewWalk::RowKind::DetailHeader, level);
            else
                detail->record(ViewWalk::RowKind::Detail, level, idx.data(TableViewModel::RecordRole).toInt(), (k++) % 2 == 1);
        }
    }
};

} // namespace

ViewWalk::ViewWalk(GridView *view) : m_view(view)
{
    if (!view)
        return;
    // For a table, the visible columns are taken in visual order, with their header texts and
    // widths.
    if (auto *table = qobject_cast<GridTableView *>(view->widget())) {
        for (int c : visibleColumns(table))
            m_columns.append({table->columns(c)->headerText(), widthOf(table, c), table->columns(c)});
    } else if (auto *chart = qobject_cast<GridChartView *>(view->widget())) {
        // A chart has one category column of width 120, captioned by its display text or else its
        // field name, and one column of width 90 for each visible series.
        m_columns.append({chart->categories.displayText.isEmpty() ? chart->categories.dataBinding.fieldName
                                                                  : chart->categories.displayText,
                          120, nullptr});
        for (int i = 0; i < chart->seriesCount(); ++i) {
            const GridChartSeries *s = chart->series(i);
            if (s->visible)
                m_columns.append({s->displayText.isEmpty() ? s->Name() : s->displayText, 90, nullptr});
        }
    } else if (auto *cards = qobject_cast<GridCardView *>(view->widget())) {
        // A card view contributes its visible rows. Any other widget leaves the column list empty.
        for (int i = 0; i < cards->rowCount(); ++i)
            if (cards->rows(i)->visible())
                m_columns.append({cards->rows(i)->headerText(), cards->rows(i)->width(), cards->rows(i)});
    }
}

void ViewWalk::walk(const std::function<void(const Row &)> &visit) const
{
    walk(&visit, nullptr);
}

int ViewWalk::walkTexts(ViewTextSink &sink) const
{
    return walk(nullptr, &sink);
}

int ViewWalk::walk(const std::function<void(const Row &)> *rows, ViewTextSink *texts) const
{
    int handed = 0;
    if (!m_view)
        return handed;
    if (auto *table = qobject_cast<GridTableView *>(m_view->widget())) {
        TextMaker maker;
        TableWalk t;
        t.init(table);
        t.visit = rows;
        t.texts = texts;
        t.handed = &handed;
        t.maker = &maker;
        // A text sink always gets number and date texts.
        t.typedTexts = m_typedTexts || texts;
        TableWalk detail;
        // A null view makes the first detail row initialise the detail walker.
        detail.view = nullptr;
        if (table->OptionsView.Header)
            t.header(RowKind::Header, 0);
        if (t.model)
            t.children(QModelIndex(), 0, &detail);
        if (table->OptionsView.Footer)
            t.summaries(RowKind::Footer, 0, -1);
        return handed;
    }
    TextMaker maker;
    // Chart and card rows are counted here and go either to the visitor or, as texts, to the sink.
    const std::function<void(const Row &)> visit = [&](const Row &row) {
        ++handed;
        if (rows) {
            (*rows)(row);
            return;
        }
        maker.startRow(row.cells.size());
        for (const Cell &c : row.cells)
            maker.putText(c.text);
        maker.handTo(*texts, row.kind, row.level);
    };
    Row row;
    if (auto *chart = qobject_cast<GridChartView *>(m_view->widget())) {
        row.kind = RowKind::Header;
        for (const Column &c : m_columns)
            row.cells.append(Cell{c.caption, {}, FieldType::Unknown, {}, Qt::AlignLeft, nullptr});
        visit(row);
        DataSet *ds = chart->dataSource() ? chart->dataSource()->dataSet() : nullptr;
        // A missing or inactive data set gives no data rows, but the header row is still passed
        // on.
        const int rows = ds && ds->active() ? ds->recordCount() : 0;
        const int catField = ds ? ds->fieldIndex(chart->categories.dataBinding.fieldName) : -1;
        QList<int> seriesFields;
        for (int i = 0; i < chart->seriesCount(); ++i)
            if (chart->series(i)->visible)
                seriesFields.append(ds ? ds->fieldIndex(chart->series(i)->dataBinding.fieldName) : -1);
        row.kind = RowKind::Data;
        for (int r = 0; r < rows; ++r) {
            row.cells.resize(0);
            Cell cat;
            if (catField >= 0) {
                cat.value = ds->value(r, catField);
                cat.type = ds->fieldDefs().at(catField).type;
                cat.text = TableViewModel::formatValue(cat.value, cat.type, nullptr);
            } else {
                // Without a category field, the category is the 1-based row number.
                cat.text = QString::number(r + 1);
            }
            row.cells.append(cat);
            for (int f : seriesFields) {
                Cell c;
                c.type = FieldType::Float;
                // A missing series field gives 0.
                c.value = f >= 0 ? ds->value(r, f).toDouble() : 0.0; // as the chart plots it
                c.text = TableViewModel::formatValue(c.value, FieldType::Float, nullptr);
                c.alignment = Qt::AlignRight;
                row.cells.append(c);
            }
            visit(row);
        }
        return handed;
    }
    if (auto *cards = qobject_cast<GridCardView *>(m_view->widget())) {
        DataSet *ds = cards->dataSet();
        QList<int> rowsShown;
        for (int i = 0; i < cards->rowCount(); ++i)
            if (cards->rows(i)->visible())
                rowsShown.append(i);
        row.kind = RowKind::Header;
        for (const Column &c : m_columns)
            row.cells.append(Cell{c.caption, {}, FieldType::Unknown, {}, Qt::AlignLeft, nullptr});
        visit(row);
        row.kind = RowKind::Data;
        const int records = ds && ds->active() ? ds->recordCount() : 0;
        for (int r = 0; r < records; ++r) {
            row.cells.resize(0);
            // The field is looked up per cell. A card row with no field keeps type Unknown and
            // left alignment, and its text still comes from cardText.
            for (int i : rowsShown) {
                Cell c;
                const int f = ds->fieldIndex(cards->rows(i)->fieldName());
                if (f >= 0) {
                    c.value = ds->value(r, f);
                    c.type = ds->fieldDefs().at(f).type;
                }
                c.text = cards->cardText(r, i);
                c.alignment = alignmentOf(c.type);
                row.cells.append(c);
            }
            visit(row);
        }
    }
    return handed;
}
