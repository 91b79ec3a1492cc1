/*
 * Holds a data set's rows as a flat cell vector (m_data) and shows them through m_view, a list of
 * source row numbers in visible order after the filter and index fields. m_cursor is a position in
 * m_view. rebuildView recomputes the view from scratch under a reset signal, while insertIntoView,
 * rowUpdated, removeVisibleRow and replaceRows change it in place with finer row signals. Setting
 * changes and cursor moves first call checkBrowseMode so a subclass can post its pending row. A
 * setting that fails to parse is rolled back, leaving the view as it was.
 */
#include "DataSet.h"

#include "Error.h"
#include "ValueCompare.h"

#include <algorithm>

DataSet::DataSet(QObject *parent) : QObject(parent) {}

void DataSet::open()
{
    setActive(true);
}

void DataSet::close()
{
    // A closed set with no fields has nothing to clear, so no reset signals are sent.
    if (!m_active && m_data.fields.isEmpty())
        return;
    emit aboutToReset();
    // Field definitions are kept; only rows, view and cursor are cleared.
    m_data.cells.clear();
    m_view.clear();
    m_cursor = -1;
    setActive(false);
    emit dataReset();
}

void DataSet::setActive(bool active)
{
    // Signals are sent only on a real change.
    if (m_active == active)
        return;
    m_active = active;
    emit activeChanged(active);
    emit stateChanged();
}

int DataSet::fieldIndexOrThrow(const QString &name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw KvoError(QStringLiteral("Campo '%1' não encontrado.").arg(name));
    return i;
}

void DataSet::setFilter(const QString &text)
{
    // With the filter off, changing its text touches no rows, so no post is needed.
    if (m_active && m_filtered)
        checkBrowseMode();
    const QString previous = m_filterText;
    m_filterText = text;
    // While the filter is off its text changes nothing that shows.
    if (m_active && m_filtered) {
        try {
            // rebuildView throws before changing anything, so restoring the old value undoes the
            // whole call.
            rebuildView();
        } catch (...) {
            m_filterText = previous;
            throw;
        }
    }
}

void DataSet::setFiltered(bool on)
{
    if (m_active)
        checkBrowseMode();
    const bool previous = m_filtered;
    m_filtered = on;
    if (m_active) {
        try {
            rebuildView();
        } catch (...) {
            m_filtered = previous;
            throw;
        }
    }
}

void DataSet::setIndexFieldNames(const QString &names)
{
    if (m_active)
        checkBrowseMode();
    const QString previous = m_indexFieldNames;
    m_indexFieldNames = names;
    if (m_active) {
        try {
            rebuildView();
        } catch (...) {
            m_indexFieldNames = previous;
            throw;
        }
    }
}

namespace {
struct ViewSettings
{
    FilterExpression filter;
    QVector<int> indexFields;
};

// Filter and index for rows with `fields`; throws KvoError for a bad filter or an
// unknown index field.
ViewSettings viewSettings(bool filtered, const QString &filterText, const QString &indexFieldNames,
                          const QVector<FieldDef> &fields)
{
    ViewSettings settings;
    // A blank filter text means no filter.
    if (filtered && !filterText.trimmed().isEmpty())
        settings.filter = FilterExpression::parse(filterText, fields);
    // Index names are separated by ';', trimmed and matched ignoring case. For example, "a; b"
    // gives the indices of fields a and b in that order.
    for (const QString &name : indexFieldNames.split(u';', Qt::SkipEmptyParts)) {
        const QString wanted = name.trimmed();
        int i = -1;
        for (int f = 0; f < fields.size() && i < 0; ++f)
            if (fields.at(f).name.compare(wanted, Qt::CaseInsensitive) == 0)
                i = f;
        if (i < 0)
            throw KvoError(QStringLiteral("Campo '%1' do índice não encontrado.").arg(wanted));
        settings.indexFields << i;
    }
    return settings;
}
} // namespace

void DataSet::assignData(RecordData data)
{
    // Check filter and index against the new fields first: on an error the data set
    // keeps its rows.
    viewSettings(m_filtered, m_filterText, m_indexFieldNames, data.fields);
    m_data = std::move(data);
    rebuildView();
}

namespace {
// Whether two values differ, the common types compared without going through QVariant.
bool difere(const QVariant &a, const QVariant &b)
{
    const int ta = a.typeId();
    // The fast paths apply only when both values have the same type and the same nullness; every
    // other case uses QVariant's own comparison.
    if (ta == b.typeId() && a.isNull() == b.isNull()) {
        switch (ta) {
        case QMetaType::QString:
            return *static_cast<const QString *>(a.constData()) != *static_cast<const QString *>(b.constData());
        case QMetaType::Int:
            return *static_cast<const int *>(a.constData()) != *static_cast<const int *>(b.constData());
        case QMetaType::LongLong:
            return *static_cast<const qlonglong *>(a.constData()) != *static_cast<const qlonglong *>(b.constData());
        case QMetaType::Double:
            return *static_cast<const double *>(a.constData()) != *static_cast<const double *>(b.constData());
        default:
            break;
        }
    }
    return a != b;
}
} // namespace

void DataSet::replaceRows(RecordData data)
{
    // On an inactive set or different fields, the rows are replaced with a full reset.
    if (!m_active || data.fields != m_data.fields) {
        assignData(std::move(data));
        return;
    }
    // The visible rows of the new data under the current filter and index.
    const int rows = data.rowCount();
    QVector<int> view;
    view.reserve(rows);
    for (int r = 0; r < rows; ++r)
        if (m_filter.isEmpty() || m_filter.matches(data, r))
            view.push_back(r);
    // The in-place path treats the nth visible row of the old and new data as the same row. A
    // different visible count breaks that, so the view is reset.
    if (view.size() != m_view.size()) {
        assignData(std::move(data));
        return;
    }
    if (!m_indexFields.isEmpty())
        std::stable_sort(view.begin(), view.end(), [&](int a, int b) {
            for (int f : m_indexFields) {
                const int c = compareValues(data.at(a, f), data.at(b, f));
                if (c != 0)
                    return c < 0;
            }
            return false;
        });
    // Beyond this many changed rows one rebuild costs views less than a signal per row.
    constexpr int kMaxRowSignals = 32;
    const int fields = data.fieldCount();
    QVector<int> changed;
    for (int i = 0; i < view.size(); ++i) {
        const int antes = m_view.at(i);
        const int depois = view.at(i);
        for (int f = 0; f < fields; ++f)
            if (difere(m_data.at(antes, f), data.at(depois, f))) {
                changed << i;
                break;
            }
        // The 33rd changed row switches to a full reset.
        if (changed.size() > kMaxRowSignals) {
            assignData(std::move(data));
            return;
        }
    }
    // The cursor position is kept, since the visible count has not changed.
    m_data = std::move(data);
    m_view = std::move(view);
    for (int i : std::as_const(changed))
        emit rowChanged(i);
}

void DataSet::rebuildView()
{
    // Parse first: a bad filter or index leaves the data set as it was.
    ViewSettings settings = viewSettings(m_filtered, m_filterText, m_indexFieldNames, m_data.fields);
    emit aboutToReset();
    m_filter = std::move(settings.filter);
    m_indexFields = std::move(settings.indexFields);

    const int rows = m_data.rowCount();
    m_view.clear();
    m_view.reserve(rows);
    for (int r = 0; r < rows; ++r)
        if (m_filter.isEmpty() || m_filter.matches(m_data, r))
            m_view.push_back(r);
    if (!m_indexFields.isEmpty()) {
        // The stable sort keeps arrival order among rows with equal keys.
        std::stable_sort(m_view.begin(), m_view.end(), [this](int a, int b) {
            for (int f : m_indexFields) {
                const int c = compareValues(m_data.at(a, f), m_data.at(b, f));
                if (c != 0)
                    return c < 0;
            }
            return false;
        });
    }
    m_cursor = m_view.isEmpty() ? -1 : 0;
    emit dataReset();
}

int DataSet::insertIntoView(int row)
{
    // A row the filter hides stays in the data but not in the view.
    if (!m_filter.isEmpty() && !m_filter.matches(m_data, row))
        return -1;
    auto less = [this](int a, int b) {
        for (int f : m_indexFields) {
            const int c = compareValues(m_data.at(a, f), m_data.at(b, f));
            if (c != 0)
                return c < 0;
        }
        return false;
    };
    // upper_bound puts the new row after every equal key, which matches arrival order because it
    // is the last source row. Without index fields it goes at the end.
    auto pos = m_indexFields.isEmpty() ? m_view.end() : std::upper_bound(m_view.begin(), m_view.end(), row, less);
    const int visible = int(pos - m_view.begin());
    // Only the about-to signal is sent here; the caller emits rowsInserted once the row is ready.
    emit rowsAboutToBeInserted(visible, visible);
    m_view.insert(visible, row);
    return visible;
}

void DataSet::removeVisibleRow(int visibleRow)
{
    if (visibleRow < 0 || visibleRow >= m_view.size())
        return;
    emit rowsAboutToBeRemoved(visibleRow, visibleRow);
    const int row = m_view.at(visibleRow);
    m_view.removeAt(visibleRow);
    m_data.cells.remove(qsizetype(row) * m_data.fieldCount(), m_data.fieldCount());
    // Source numbers above the removed row shift down by one; for example, with row 3 removed, 5
    // becomes 4.
    for (int &r : m_view)
        if (r > row)
            --r;
    // The cursor is clamped to the new last row, or set to -1 when the view is empty.
    if (m_cursor >= m_view.size())
        m_cursor = int(m_view.size()) - 1;
    emit rowsRemoved(visibleRow, visibleRow);
    emit currentChanged(m_cursor);
}

void DataSet::checkActive() const
{
    if (!m_active)
        throw KvoError(QStringLiteral("Operação não permitida: o conjunto de dados está fechado."));
}

void DataSet::moveCursor(int visibleRow)
{
    if (m_cursor == visibleRow)
        return;
    m_cursor = visibleRow;
    emit currentChanged(visibleRow);
}

void DataSet::first()
{
    checkBrowseMode();
    moveCursor(m_view.isEmpty() ? -1 : 0);
}

void DataSet::next()
{
    checkBrowseMode();
    if (m_cursor >= 0 && m_cursor < m_view.size())
        moveCursor(m_cursor + 1);
}

bool DataSet::eof() const
{
    return m_cursor < 0 || m_cursor >= m_view.size();
}

void DataSet::setRecNo(int visibleRow)
{
    // Out-of-range or unchanged positions are ignored without posting.
    if (visibleRow >= 0 && visibleRow < m_view.size() && visibleRow != m_cursor) {
        checkBrowseMode();
        if (visibleRow < m_view.size())
            moveCursor(visibleRow);
    }
}

QVariant DataSet::fieldValue(int field) const
{
    checkActive();
    // Past the end or for a bad field index the result is an invalid QVariant rather than an
    // exception.
    if (eof() || field < 0 || field >= m_data.fieldCount())
        return QVariant();
    return m_data.at(m_view.at(m_cursor), field);
}

QVariant DataSet::fieldByName(const QString &name) const
{
    return fieldValue(fieldIndexOrThrow(name));
}

QVariant DataSet::recordValue(int field) const
{
    // While a subclass edits, the values come from its buffer and not from the stored row.
    if (const QVector<QVariant> *buffer = recordBuffer()) {
        checkActive();
        return field >= 0 && field < buffer->size() ? buffer->at(field) : QVariant();
    }
    return fieldValue(field);
}

QString DataSet::fieldAsString(const QString &name) const
{
    const QVariant v = fieldByName(name);
    return v.isNull() ? QString() : v.toString();
}

bool DataSet::locate(const QString &fieldName, const QVariant &value)
{
    const int f = fieldIndexOrThrow(fieldName);
    // The search runs in visible order and stops at the first match; when nothing matches, the
    // cursor does not move.
    checkBrowseMode();
    for (int i = 0; i < m_view.size(); ++i) {
        if (compareValues(m_data.at(m_view.at(i), f), value) == 0) {
            moveCursor(i);
            return true;
        }
    }
    return false;
}

QString DataSet::displayFormat(const QString &fieldName) const
{
    // Keys are stored lower-case so field names match ignoring case.
    return m_displayFormats.value(fieldName.toLower());
}

void DataSet::setDisplayFormat(const QString &fieldName, const QString &picture)
{
    const QString key = fieldName.toLower();
    // An unchanged picture sends no signal; an empty picture removes the entry.
    if (m_displayFormats.value(key) == picture)
        return;
    if (picture.isEmpty())
        m_displayFormats.remove(key);
    else
        m_displayFormats.insert(key, picture);
    emit displayFormatChanged(fieldName);
}

// Visible order: the index fields, then arrival order (as rebuildView's stable sort).
bool DataSet::viewLess(int a, int b) const
{
    for (int f : m_indexFields) {
        const int c = compareValues(m_data.at(a, f), m_data.at(b, f));
        if (c != 0)
            return c < 0;
    }
    // Ties go by source row number, which is arrival order.
    return a < b;
}

void DataSet::rowUpdated(int row)
{
    const int old = int(m_view.indexOf(row));
    const bool visible = m_filter.isEmpty() || m_filter.matches(m_data, row);
    const int last = int(m_view.size()) - 1;
    // If the row is still visible and still between its neighbours, only rowChanged is sent. For
    // example, with neighbours holding 3 and 7 in the index field, a new value of 5 stays put.
    if (old >= 0 && visible && (old == 0 || viewLess(m_view.at(old - 1), row))
        && (old == last || viewLess(row, m_view.at(old + 1)))) {
        emit rowChanged(old);
        return;
    }
    // The current source row is remembered so the cursor can follow it after the move.
    const int currentRow = (m_cursor >= 0 && m_cursor < m_view.size()) ? m_view.at(m_cursor) : -1;
    emit aboutToReset();
    if (old >= 0)
        m_view.removeAt(old);
    if (visible) {
        // viewLess is a total order, so lower_bound finds the single place for the row.
        auto pos = std::lower_bound(m_view.begin(), m_view.end(), row,
                                    [this](int a, int b) { return viewLess(a, b); });
        m_view.insert(pos, row);
    }
    int cursor = currentRow >= 0 ? int(m_view.indexOf(currentRow)) : -1;
    if (cursor < 0) // the current row left the visible rows: stay at its place
        cursor = m_view.isEmpty() ? -1 : std::min(std::max(m_cursor, 0), int(m_view.size()) - 1);
    m_cursor = cursor;
    emit dataReset();
}

void DataSet::removeSourceRow(int row)
{
    const int fields = m_data.fieldCount();
    // Rows out of range are ignored.
    if (row < 0 || row >= m_data.rowCount())
        return;
    const int visible = int(m_view.indexOf(row));
    if (visible >= 0) {
        // Views hear of it before and after, in Qt's order.
        removeVisibleRow(visible);
        return;
    }
    // A row the filter hides: the visible rows stay as they are.
    m_data.cells.remove(qsizetype(row) * fields, fields);
    // Hidden-row removal sends no signals but still renumbers the view's source rows.
    for (int &r : m_view)
        if (r > row)
            --r;
}

void DataSet::addRecordWriter(QObject *control, std::function<void()> writer)
{
    // Each control has at most one writer; adding again replaces it.
    removeRecordWriter(control);
    m_recordWriters.append({control, std::move(writer)});
}

void DataSet::removeRecordWriter(QObject *control)
{
    // The loop runs backwards so removals do not skip entries.
    for (qsizetype i = m_recordWriters.size() - 1; i >= 0; --i)
        if (m_recordWriters.at(i).first == control)
            m_recordWriters.removeAt(i);
}

void DataSet::updateRecord()
{
    const auto writers = m_recordWriters; // a writer may change the list
    for (const auto &w : writers)
        w.second();
}
