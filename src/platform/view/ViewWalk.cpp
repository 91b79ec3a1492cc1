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

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

Qt::Alignment alignmentOf(FieldType type)
{
    return isNumericType(type) ? Qt::AlignRight : Qt::AlignLeft;
}

// The visible columns of a table view in visual order, as indexes into its columns.
QList<int> visibleColumns(const GridTableView *view)
{
    QList<int> out;
    const QHeaderView *h = view->header();
    const int n = view->ColumnCount();
    if (h && h->count() == n) {
        for (int v = 0; v < n; ++v) {
            const int logical = h->logicalIndex(v);
            if (logical >= 0 && logical < n && !view->isColumnHidden(logical))
                out.append(logical);
        }
    } else {
        for (int i = 0; i < n; ++i)
            if (view->Columns(i)->Visible())
                out.append(i);
    }
    return out;
}

// The column's width (kept equal to its header section's as the user resizes it).
int widthOf(const GridTableView *view, int column)
{
    return view->Columns(column)->Width();
}

// Appends a value's display text (TableViewModel::formatValue's text) to a buffer: texts,
// whole numbers, plain decimals and dates without a temporary string per value, dates
// formatted once per distinct value.
class TextMaker
{
public:
    TextMaker()
    {
        m_decimalPoint = m_locale.decimalPoint();
        m_dateTimeFormat = m_locale.dateTimeFormat(QLocale::ShortFormat);
        m_wallClock = !m_dateTimeFormat.contains(u't');
    }

    void append(QString &out, const QVariant &v, FieldType type, const GridColumn *column, bool picture)
    {
        // the variant's own record: no call out for the null test and the type of each value
        const QVariant::Private &p = v.data_ptr();
        if (p.is_null)
            return;
        if (picture) {
            out += TableViewModel::formatValue(v, type, column);
            return;
        }
        switch (p.type().id()) {
        case QMetaType::QString: out += *static_cast<const QString *>(v.constData()); return;
        case QMetaType::Int: appendInteger(out, *static_cast<const int *>(v.constData())); return;
        case QMetaType::LongLong: appendInteger(out, *static_cast<const qlonglong *>(v.constData())); return;
        case QMetaType::Double: appendDouble(out, *static_cast<const double *>(v.constData())); return;
        case QMetaType::QDateTime: {
            const QDateTime &dt = *static_cast<const QDateTime *>(v.constData());
            if (m_wallClock && dt.isValid() && dt.timeSpec() == Qt::LocalTime) {
                const qint64 key = dt.date().toJulianDay() * 86400000 + dt.time().msecsSinceStartOfDay();
                out += cached(m_dateTimes, key, v, type, column);
                return;
            }
            break;
        }
        case QMetaType::QDate: {
            const QDate &d = *static_cast<const QDate *>(v.constData());
            if (d.isValid()) {
                out += cached(m_dates, d.toJulianDay(), v, type, column);
                return;
            }
            break;
        }
        default: break;
        }
        out += TableViewModel::formatValue(v, type, column);
    }

private:
    template<typename Int>
    static void appendInteger(QString &out, Int value)
    {
        char buf[24];
        const auto end = std::to_chars(buf, buf + sizeof buf, value);
        appendLatin1(out, buf, end.ptr);
    }

    static void appendLatin1(QString &out, const char *from, const char *to)
    {
        const qsizetype at = out.size();
        out.resize(at + (to - from));
        QChar *d = out.data() + at;
        while (from != to)
            *d++ = QLatin1Char(*from++);
    }

    void appendDouble(QString &out, double value)
    {
        if (!std::isfinite(value)) {
            out += QString::number(value);
            return;
        }
        char buf[64];
        const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
        const char *point = std::find(buf, end.ptr, '.');
        appendLatin1(out, buf, point);
        if (point != end.ptr) {
            out += m_decimalPoint;
            appendLatin1(out, point + 1, end.ptr);
        }
    }

    // The text of a date value, made once per distinct value (the table is dropped when it
    // grows large).
    const QString &cached(QHash<qint64, QString> &table, qint64 key, const QVariant &v, FieldType type,
                          const GridColumn *column)
    {
        auto it = table.find(key);
        if (it == table.end()) {
            if (table.size() >= 65536)
                table.clear();
            it = table.insert(key, TableViewModel::formatValue(v, type, column));
        }
        return it.value();
    }

    QLocale m_locale;
    QString m_decimalPoint;
    QString m_dateTimeFormat;
    bool m_wallClock = true;
    QHash<qint64, QString> m_dateTimes;
    QHash<qint64, QString> m_dates;
};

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
    bool typedTexts = true;
    QList<FieldType> types; // of the fields
    QList<bool> typed;      // number and date fields
    QList<bool> pictured;   // columns showing their value through a number picture
    QList<const GridColumn *> columns;
    const std::function<void(const ViewWalk::TextRow &)> *textVisit = nullptr;
    ViewWalk::TextRow textRow;
    TextMaker *maker = nullptr;

    void init(const GridTableView *v)
    {
        view = v;
        model = v->viewModel();
        controller = v->DataController();
        ds = controller ? controller->dataSet() : nullptr;
        cols = visibleColumns(v);
        fields.clear();
        types.clear();
        typed.clear();
        pictured.clear();
        columns.clear();
        for (int c : cols) {
            const GridColumn *column = v->Columns(c);
            columns.append(column);
            pictured.append(column->DisplayFormatAssigned() && !column->DisplayFormat().isEmpty()
                            && (column->Properties() == GridColumn::PropertiesKind::MaskEdit
                                || column->Properties() == GridColumn::PropertiesKind::Currency));
            fields.append(ds ? ds->fieldIndex(v->Columns(c)->FieldName()) : -1);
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
        if (!textVisit) {
            (*visit)(row);
            return;
        }
        textRow.kind = row.kind;
        textRow.level = row.level;
        textRow.text.resize(0);
        textRow.ends.resize(0);
        for (const ViewWalk::Cell &c : row.cells) {
            textRow.text += c.text;
            textRow.ends.append(textRow.text.size());
        }
        (*textVisit)(textRow);
    }

    // A record as texts, made straight into the text row.
    void recordTexts(ViewWalk::RowKind kind, int level, int visibleRow)
    {
        textRow.kind = kind;
        textRow.level = level;
        textRow.text.resize(0);
        textRow.ends.resize(0);
        const bool valid = ds && visibleRow >= 0 && visibleRow < ds->recordCount();
        const RecordData *data = valid ? &ds->data() : nullptr;
        const QVariant *values = data ? &data->at(ds->sourceRow(visibleRow), 0) : nullptr;
        const qsizetype n = cols.size();
        textRow.ends.resize(n);
        qsizetype *ends = textRow.ends.data();
        for (qsizetype i = 0; i < n; ++i) {
            const int field = fields.at(i);
            if (field >= 0 && values)
                maker->append(textRow.text, values[field], types.at(i), columns.at(i), pictured.at(i));
            ends[i] = textRow.text.size();
        }
        (*textVisit)(textRow);
    }

    ViewWalk::Cell &cellAt(int i)
    {
        while (row.cells.size() <= i)
            row.cells.append(ViewWalk::Cell());
        return row.cells[i];
    }

    void start(ViewWalk::RowKind kind, int level, int cells)
    {
        row.kind = kind;
        row.level = level;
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
            c.text = view->Columns(cols.at(i))->headerText();
            c.style = view->styles().Header.data();
        }
        handOn();
    }

    // A record of this view's data set (a visible row of it).
    void record(ViewWalk::RowKind kind, int level, int visibleRow, bool odd)
    {
        if (textVisit) {
            recordTexts(kind, level, visibleRow);
            return;
        }
        row.kind = kind;
        row.level = level;
        row.cells.resize(cols.size());
        const GridTableView::Styles &st = view->styles();
        const GridStyle *style = odd && st.ContentOdd ? st.ContentOdd.data() : st.Content.data();
        const bool valid = ds && visibleRow >= 0 && visibleRow < ds->recordCount();
        const RecordData *data = valid ? &ds->data() : nullptr;
        const int source = valid ? ds->sourceRow(visibleRow) : -1;
        for (int i = 0; i < cols.size(); ++i) {
            ViewWalk::Cell &c = row.cells[i];
            const GridColumn *column = view->Columns(cols.at(i));
            const int field = fields.at(i);
            c.style = style;
            c.type = types.at(i);
            c.alignment = alignmentOf(c.type);
            if (column->DisplayFormatAssigned())
                c.displayFormat = column->DisplayFormat();
            else
                c.displayFormat.clear();
            if (field < 0 || !data) {
                c.value.clear();
                c.text.clear();
                continue;
            }
            c.value = data->at(source, field);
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
            const GridColumn *column = view->Columns(cols.at(i));
            c.style = view->styles().Footer.data();
            const GridSummaryKind sk = group < 0 ? column->Summary().FooterKind : column->Summary().GroupFooterKind;
            const int field = fields.at(i);
            if (sk == GridSummaryKind::None || field < 0)
                continue;
            c.text = model->summaryText(group, cols.at(i));
            c.value = group < 0 ? controller->footerSummary(sk, field) : controller->groupSummary(group, sk, field);
            c.type = sk == GridSummaryKind::Count ? FieldType::Integer
                     : (sk == GridSummaryKind::Min || sk == GridSummaryKind::Max) ? typeOf(field)
                                                                                  : FieldType::Float;
            const QString format = group < 0 ? column->Summary().FooterFormat : column->Summary().GroupFooterFormat;
            c.displayFormat = !format.isEmpty() ? format
                              : (sk != GridSummaryKind::Count && column->DisplayFormatAssigned()) ? column->DisplayFormat()
                                                                                                 : QString();
            c.alignment = alignmentOf(c.type);
        }
        handOn();
    }

    void children(const QModelIndex &parent, int level, TableWalk *detail)
    {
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
            if (kind != TableViewModel::RowKind::DetailHeader && kind != TableViewModel::RowKind::Detail)
                continue;
            GridTableView *dv = model->detailViewOf(idx);
            if (!dv)
                continue;
            if (detail->view != dv) {
                detail->init(dv);
                detail->visit = visit;
                detail->textVisit = textVisit;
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
    if (auto *table = qobject_cast<GridTableView *>(view->widget())) {
        for (int c : visibleColumns(table))
            m_columns.append({table->Columns(c)->headerText(), widthOf(table, c), table->Columns(c)});
    } else if (auto *chart = qobject_cast<GridChartView *>(view->widget())) {
        m_columns.append({chart->Categories.DisplayText.isEmpty() ? chart->Categories.DataBinding.FieldName
                                                                  : chart->Categories.DisplayText,
                          120, nullptr});
        for (int i = 0; i < chart->SeriesCount(); ++i) {
            const GridChartSeries *s = chart->Series(i);
            if (s->Visible)
                m_columns.append({s->DisplayText.isEmpty() ? s->Name() : s->DisplayText, 90, nullptr});
        }
    } else if (auto *cards = qobject_cast<GridCardView *>(view->widget())) {
        for (int i = 0; i < cards->RowCount(); ++i)
            if (cards->Rows(i)->Visible())
                m_columns.append({cards->Rows(i)->headerText(), cards->Rows(i)->Width(), cards->Rows(i)});
    }
}

void ViewWalk::walk(const std::function<void(const Row &)> &visit) const
{
    walk(&visit, nullptr);
}

void ViewWalk::walkTexts(const std::function<void(const TextRow &)> &visit) const
{
    walk(nullptr, &visit);
}

void ViewWalk::walk(const std::function<void(const Row &)> *rows, const std::function<void(const TextRow &)> *texts) const
{
    if (!m_view)
        return;
    if (auto *table = qobject_cast<GridTableView *>(m_view->widget())) {
        TextMaker maker;
        TableWalk t;
        t.init(table);
        t.visit = rows;
        t.textVisit = texts;
        t.maker = &maker;
        t.typedTexts = m_typedTexts || texts;
        TableWalk detail;
        detail.view = nullptr;
        if (table->OptionsView.Header)
            t.header(RowKind::Header, 0);
        if (t.model)
            t.children(QModelIndex(), 0, &detail);
        if (table->OptionsView.Footer)
            t.summaries(RowKind::Footer, 0, -1);
        return;
    }
    TextRow textRow;
    const std::function<void(const Row &)> visit = [&](const Row &row) {
        if (rows) {
            (*rows)(row);
            return;
        }
        textRow.kind = row.kind;
        textRow.level = row.level;
        textRow.text.resize(0);
        textRow.ends.resize(0);
        for (const Cell &c : row.cells) {
            textRow.text += c.text;
            textRow.ends.append(textRow.text.size());
        }
        (*texts)(textRow);
    };
    Row row;
    if (auto *chart = qobject_cast<GridChartView *>(m_view->widget())) {
        row.kind = RowKind::Header;
        for (const Column &c : m_columns)
            row.cells.append(Cell{c.caption, {}, FieldType::Unknown, {}, Qt::AlignLeft, nullptr});
        visit(row);
        DataSet *ds = chart->dataSource() ? chart->dataSource()->dataSet() : nullptr;
        const int rows = ds && ds->active() ? ds->recordCount() : 0;
        const int catField = ds ? ds->fieldIndex(chart->Categories.DataBinding.FieldName) : -1;
        QList<int> seriesFields;
        for (int i = 0; i < chart->SeriesCount(); ++i)
            if (chart->Series(i)->Visible)
                seriesFields.append(ds ? ds->fieldIndex(chart->Series(i)->DataBinding.FieldName) : -1);
        row.kind = RowKind::Data;
        for (int r = 0; r < rows; ++r) {
            row.cells.resize(0);
            Cell cat;
            if (catField >= 0) {
                cat.value = ds->value(r, catField);
                cat.type = ds->fieldDefs().at(catField).type;
                cat.text = TableViewModel::formatValue(cat.value, cat.type, nullptr);
            } else {
                cat.text = QString::number(r + 1);
            }
            row.cells.append(cat);
            for (int f : seriesFields) {
                Cell c;
                c.type = FieldType::Float;
                c.value = f >= 0 ? ds->value(r, f).toDouble() : 0.0; // as the chart plots it
                c.text = TableViewModel::formatValue(c.value, FieldType::Float, nullptr);
                c.alignment = Qt::AlignRight;
                row.cells.append(c);
            }
            visit(row);
        }
        return;
    }
    if (auto *cards = qobject_cast<GridCardView *>(m_view->widget())) {
        DataSet *ds = cards->dataSet();
        QList<int> rowsShown;
        for (int i = 0; i < cards->RowCount(); ++i)
            if (cards->Rows(i)->Visible())
                rowsShown.append(i);
        row.kind = RowKind::Header;
        for (const Column &c : m_columns)
            row.cells.append(Cell{c.caption, {}, FieldType::Unknown, {}, Qt::AlignLeft, nullptr});
        visit(row);
        row.kind = RowKind::Data;
        const int records = ds && ds->active() ? ds->recordCount() : 0;
        for (int r = 0; r < records; ++r) {
            row.cells.resize(0);
            for (int i : rowsShown) {
                Cell c;
                const int f = ds->fieldIndex(cards->Rows(i)->FieldName());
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
}
