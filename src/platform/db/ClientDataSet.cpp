/*
 * An in-memory data set on top of DataSet, with an edit buffer and a per-row change log. Edit()
 * and append() fill m_pending, setFieldValue changes it, and post() copies it into the data
 * through postEdit or postInsert while updating m_log. m_log stays empty until ensureLog builds it
 * on the first logged change, giving each source row an id in arrival order. delta() turns the log
 * into deletes, modifies and inserts; applyUpdates sends them to the provider and clears the ones
 * written, and cancelUpdates rebuilds the rows as read. New rows arrive through activateWith,
 * which resets the log, or through replaceRows when nothing is pending.
 */
#include "ClientDataSet.h"

#include "DataSetProvider.h"
#include "Error.h"

#include <algorithm>

ClientDataSet::ClientDataSet(QObject *parent) : DataSet(parent) {}

DataSetProvider *ClientDataSet::findProvider() const
{
    // A provider set with setProvider is used before ProviderName. Otherwise each ancestor's
    // descendants are searched by name, nearest ancestor first. An empty name finds nothing.
    if (m_provider)
        return m_provider;
    if (ProviderName.isEmpty())
        return nullptr;
    // The provider is a component of the same owner.
    for (QObject *owner = parent(); owner; owner = owner->parent()) {
        if (auto *p = owner->findChild<DataSetProvider *>(ProviderName))
            return p;
    }
    return nullptr;
}

void ClientDataSet::open()
{
    DataSetProvider *provider = findProvider();
    if (!provider)
        throw KvoError(QStringLiteral("%1: provedor '%2' não encontrado.").arg(objectName(), ProviderName));
    RecordData rows = provider->getRecords(CommandText);
    activateWith(std::move(rows));
}

void ClientDataSet::close()
{
    // The log describes the rows about to be dropped, so it is cleared with them. Clearing the
    // edit flags makes state() report Inactive once DataSet::close has run.
    resetLog();
    m_inserting = false;
    m_editing = false;
    m_editRow = -1;
    m_pending.clear();
    DataSet::close();
}

void ClientDataSet::createDataSet()
{
    RecordData rows;
    // An empty row set with the requested field definitions; rows are then added only through
    // append and post.
    rows.fields = fieldDefsToCreate;
    activateWith(std::move(rows));
}

void ClientDataSet::append()
{
    if (!active())
        throw KvoError(QStringLiteral("%1: o conjunto de dados está fechado.").arg(objectName()));
    // An edit under way is written straight through postEdit, without beforePost or afterPost. Its
    // required-field check may throw before the insert starts.
    if (m_editing)
        postEdit();
    // The new row starts as one null value per field and exists only in m_pending until
    // postInsert.
    m_pending = QVector<QVariant>(fieldCount());
    m_inserting = true;
    emit stateChanged();
}

void ClientDataSet::Edit()
{
    if (!active())
        throw KvoError(QStringLiteral("%1: o conjunto de dados está fechado.").arg(objectName()));
    // Calling again while editing does not reload the buffer, so values already set are kept.
    if (m_inserting || m_editing)
        return;
    if (isEmpty()) {
        append();
        return;
    }
    if (eof())
        throw KvoError(QStringLiteral("%1: não há registro corrente.").arg(objectName()));
    // m_editRow is a source row, not a visible position. postEdit therefore writes to the right
    // row even if rowUpdated later moves it in the view.
    m_editRow = sourceRow(recNo());
    m_pending = QVector<QVariant>(fieldCount());
    for (int f = 0; f < fieldCount(); ++f)
        m_pending[f] = data().at(m_editRow, f);
    m_editing = true;
    emit stateChanged();
}

DataSet::State ClientDataSet::state() const
{
    if (!active())
        return State::Inactive;
    if (m_inserting)
        return State::Insert;
    if (m_editing)
        return State::Edit;
    return State::Browse;
}

const QVector<QVariant> *ClientDataSet::recordBuffer() const
{
    // A null result tells DataSet::recordValue to read the current row instead.
    return (m_inserting || m_editing) ? &m_pending : nullptr;
}

void ClientDataSet::checkBrowseMode()
{
    // Leaving the row posts it, with its events, as a post button would.
    if (m_editing || m_inserting)
        post();
}

void ClientDataSet::setFieldValue(int field, const QVariant &value)
{
    if (!m_inserting && !m_editing)
        throw KvoError(QStringLiteral("%1: o conjunto de dados não está em inserção.").arg(objectName()));
    // The range is checked against the buffer, which postInsert and Edit size to fieldCount().
    if (field < 0 || field >= m_pending.size())
        throw KvoError(QStringLiteral("%1: campo %2 inexistente.").arg(objectName()).arg(field));
    m_pending[field] = value;
    emit fieldChanged(field);
}

void ClientDataSet::setFieldByName(const QString &name, const QVariant &value)
{
    setFieldValue(fieldIndexOrThrow(name), value);
}

void ClientDataSet::post()
{
    if (!m_editing && !m_inserting)
        return;
    // Every registered record writer runs first, so values still held by controls reach the buffer
    // before beforePost sees it.
    updateRecord();
    if (beforePost)
        beforePost(*this);
    // The flags are tested again because beforePost may have cancelled the row. In that case
    // nothing is written and afterPost does not run.
    if (m_editing)
        postEdit();
    else if (m_inserting)
        postInsert();
    else
        return; // beforePost cancelled the row itself
    if (afterPost)
        afterPost(*this);
}

void ClientDataSet::postInsert()
{
    if (fieldCount() == 0)
        throw KvoError(QStringLiteral("%1: o conjunto de dados não tem campos.").arg(objectName()));
    RecordData &rows = mutableData();
    for (const FieldDef &f : rows.fields) {
        // The field's index comes from its address in the fields vector; for example, the third
        // FieldDef gives i = 2.
        const int i = int(&f - rows.fields.constData());
        // A required field still null throws before anything changes, so the insert stays open and
        // the value can be supplied.
        if (f.required && m_pending.at(i).isNull())
            throw KvoError(QStringLiteral("O campo '%1' deve ter um valor.").arg(f.name));
    }
    if (logChanges) {
        // ensureLog runs before the new entry is appended, so existing rows get their ids first.
        // With five rows, ids 0 to 4 go to them and the insert gets 5 from m_nextId.
        ensureLog();
        m_log.append(RowLog{m_nextId++, RowStatus::Inserted, {}});
    }
    // The new row becomes the last source row, matching the log entry just appended at the end.
    rows.cells.append(m_pending);
    m_inserting = false;
    m_pending.clear();
    // insertIntoView returns -1 when the filter hides the new row. Then no row signal is sent and
    // the cursor stays where it was.
    const int visible = insertIntoView(rows.rowCount() - 1);
    if (visible >= 0) {
        emit rowsInserted(visible, visible);
        // The posted row becomes the current one.
        setRecNo(visible);
    }
    emit stateChanged();
}

void ClientDataSet::postEdit()
{
    RecordData &rows = mutableData();
    // The required-field check throws with the edit still open and the data untouched.
    for (int i = 0; i < rows.fieldCount(); ++i) {
        if (rows.fields.at(i).required && m_pending.at(i).isNull())
            throw KvoError(QStringLiteral("O campo '%1' deve ter um valor.").arg(rows.fields.at(i).name));
    }
    const int row = m_editRow;
    if (logChanges) {
        ensureLog();
        RowLog &entry = m_log[row];
        // Originals are recorded only on the first change to a row as read. A Modified row keeps
        // its first originals, and an Inserted row stays Inserted so it is still sent as an
        // insert.
        if (entry.status == RowStatus::Unmodified) {
            QVector<QVariant> before(rows.fieldCount());
            bool differs = false;
            for (int i = 0; i < rows.fieldCount(); ++i) {
                before[i] = rows.at(row, i);
                const QVariant &now = m_pending.at(i);
                // Two nulls count as equal whatever their types, and a null against a value counts
                // as different. For example, an invalid QVariant against a null int is no change.
                if (before[i].isNull() != now.isNull() || (!now.isNull() && before[i] != now))
                    differs = true;
            }
            // An edit that puts back the same values leaves the row Unmodified, so changeCount
            // does not grow.
            if (differs) {
                entry.status = RowStatus::Modified;
                entry.original = std::move(before);
            }
        }
    }
    for (int i = 0; i < rows.fieldCount(); ++i)
        rows.at(row, i) = m_pending.at(i);
    m_editing = false;
    m_editRow = -1;
    m_pending.clear();
    // rowUpdated either sends rowChanged or moves the row when the new values change its place
    // under the filter or index.
    rowUpdated(row);
    emit stateChanged();
}

void ClientDataSet::dropEdit()
{
    m_editing = false;
    m_editRow = -1;
    m_pending.clear();
}

void ClientDataSet::cancel()
{
    // The state is read before the flags are cleared; with nothing pending, neither stateChanged
    // nor afterCancel runs.
    const bool pending = m_inserting || m_editing;
    m_inserting = false;
    dropEdit();
    if (!pending)
        return;
    emit stateChanged();
    if (afterCancel)
        afterCancel(*this);
}

void ClientDataSet::deleteRecord()
{
    if (!active())
        throw KvoError(QStringLiteral("%1: o conjunto de dados está fechado.").arg(objectName()));
    // A pending edit or insert is dropped, not posted, before the deletion.
    if (m_inserting || m_editing) {
        m_inserting = false;
        dropEdit();
        emit stateChanged();
    }
    if (isEmpty() || eof())
        throw KvoError(QStringLiteral("%1: não há registro para excluir.").arg(objectName()));
    const int row = sourceRow(recNo());
    if (logChanges) {
        ensureLog();
        // The entry is copied because removeAt below destroys it.
        const RowLog entry = m_log.at(row);
        // A deleted Inserted row never reached the database, so it only leaves the log. Any other
        // row is kept with its values as read, to be sent as a delete and restored by
        // cancelUpdates.
        if (entry.status != RowStatus::Inserted) {
            QVector<QVariant> original = entry.original;
            // Unmodified rows store no originals, so their current values are the values as read.
            if (entry.status == RowStatus::Unmodified) {
                original.resize(fieldCount());
                for (int f = 0; f < fieldCount(); ++f)
                    original[f] = data().at(row, f);
            }
            m_deleted.append(DeletedRow{entry.id, std::move(original)});
        }
        m_log.removeAt(row);
    }
    // The log entry is removed before the source row, keeping m_log index r aligned with source
    // row r.
    removeSourceRow(row);
    if (afterDelete)
        afterDelete(*this);
}

// ---------------------------------------------------------------- change log

void ClientDataSet::resetLog()
{
    m_log.clear();
    m_deleted.clear();
    m_nextId = 0;
}

void ClientDataSet::ensureLog()
{
    // The log is built only when both lists are empty. While it exists, postInsert, deleteRecord
    // and cancelUpdates keep it at one entry per source row.
    if (!m_log.isEmpty() || !m_deleted.isEmpty())
        return;
    const int rows = data().rowCount();
    m_log.resize(rows);
    for (int r = 0; r < rows; ++r)
        m_log[r].id = r;
    // qMax keeps ids from being reused. For example, after every row was deleted and applied, with
    // m_nextId at 7, the next insert still gets id 7 and not 0.
    m_nextId = qMax<qint64>(m_nextId, rows);
}

int ClientDataSet::changeCount() const
{
    // Deleted rows plus every entry marked Inserted or Modified.
    int n = int(m_deleted.size());
    for (const RowLog &entry : m_log)
        n += entry.status == RowStatus::Unmodified ? 0 : 1;
    return n;
}

namespace {
QVector<QVariant> rowValues(const RecordData &data, int row)
{
    QVector<QVariant> v(data.fieldCount());
    for (int f = 0; f < data.fieldCount(); ++f)
        v[f] = data.at(row, f);
    return v;
}
} // namespace

UpdateDelta ClientDataSet::delta() const
{
    // Deletions first, so that a key freed by a deletion can be taken by an insert.
    UpdateDelta delta;
    delta.fields = fieldDefs();
    // The order is deletes, then modifies, then inserts. applyUpdates depends on this order to map
    // each result back to its change.
    for (const DeletedRow &d : m_deleted)
        delta.changes.append(UpdateChange{UpdateKind::Delete, d.original, {}});
    for (int r = 0; r < m_log.size(); ++r) {
        const RowLog &entry = m_log.at(r);
        if (entry.status == RowStatus::Modified)
            delta.changes.append(UpdateChange{UpdateKind::Modify, entry.original, rowValues(data(), r)});
    }
    for (int r = 0; r < m_log.size(); ++r) {
        if (m_log.at(r).status == RowStatus::Inserted)
            delta.changes.append(UpdateChange{UpdateKind::Insert, {}, rowValues(data(), r)});
    }
    return delta;
}

ApplyResult ClientDataSet::applyDelta(const UpdateDelta &delta, int maxErrors)
{
    DataSetProvider *provider = findProvider();
    if (!provider)
        throw KvoError(QStringLiteral("%1: provedor '%2' não encontrado.").arg(objectName(), ProviderName));
    return provider->applyUpdates(delta, maxErrors);
}

int ClientDataSet::applyUpdates(int MaxErrors)
{
    // A post that throws here leaves everything unapplied and m_applyErrors unchanged.
    if (m_editing || m_inserting)
        post();
    m_applyErrors.clear();
    if (changeCount() == 0)
        return 0;
    const UpdateDelta delta = this->delta();
    // The change each entry of the delta stands for, in the same order.
    QVector<int> deletedRefs, rowRefs;
    // deletedRefs and rowRefs follow the order of delta(). For example, two deletions, modified
    // row 4 and inserted row 9 give {0,1} and {4,9}, matching delta entries 0 to 3.
    for (int i = 0; i < m_deleted.size(); ++i)
        deletedRefs << i;
    for (int r = 0; r < m_log.size(); ++r)
        if (m_log.at(r).status == RowStatus::Modified)
            rowRefs << r;
    for (int r = 0; r < m_log.size(); ++r)
        if (m_log.at(r).status == RowStatus::Inserted)
            rowRefs << r;

    ApplyResult result;
    try {
        result = applyDelta(delta, MaxErrors);
    } catch (const KvoError &e) {
        // The path to the rows failed (a connection lost, a server that did not answer):
        // nothing was written, everything stays pending.
        m_applyErrors << e.message();
        // Every change counts as refused and stays in the log.
        return int(delta.changes.size());
    }
    for (const QString &e : result.errors)
        if (!e.isEmpty())
            m_applyErrors << e;
    int errors = result.errorCount();
    // With applied false nothing counts as written. At least one error is reported even if the
    // provider gave no message.
    if (!result.applied) {
        if (errors == 0) {
            errors = 1;
            m_applyErrors << QStringLiteral("As alterações não foram gravadas.");
        }
        return errors;
    }
    // An empty message at position i marks delta entry i as written.
    auto written = [&](int i) { return i >= result.errors.size() || result.errors.at(i).isEmpty(); };
    QVector<DeletedRow> stillDeleted;
    for (int i = 0; i < deletedRefs.size(); ++i)
        if (!written(i))
            stillDeleted.append(m_deleted.at(deletedRefs.at(i)));
    for (int i = 0; i < rowRefs.size(); ++i) {
        // Row changes follow the deletions in the delta, so their result index is offset by the
        // number of deletions.
        if (written(int(deletedRefs.size()) + i)) {
            RowLog &entry = m_log[rowRefs.at(i)];
            entry.status = RowStatus::Unmodified;
            entry.original.clear();
        }
    }
    // Only the refused deletions stay pending.
    m_deleted = std::move(stillDeleted);
    return errors;
}

void ClientDataSet::cancelUpdates()
{
    const bool pending = m_inserting || m_editing;
    m_inserting = false;
    dropEdit();
    // Nothing was logged, but a dropped edit still needs its state signal.
    if (changeCount() == 0) {
        if (pending)
            emit stateChanged();
        return;
    }
    // The rows as read, in arrival order: modified rows with their read values, inserted
    // rows left out, deleted rows back.
    struct Row
    {
        qint64 id;
        QVector<QVariant> values;
    };
    QVector<Row> rows;
    const RecordData &current = data();
    for (int r = 0; r < m_log.size(); ++r) {
        const RowLog &entry = m_log.at(r);
        if (entry.status == RowStatus::Inserted)
            continue;
        // Unmodified rows keep their current values, which equal the values as read.
        rows.append(Row{entry.id, entry.status == RowStatus::Modified ? entry.original : rowValues(current, r)});
    }
    for (const DeletedRow &d : m_deleted)
        rows.append(Row{d.id, d.original});
    // Sorting by id puts each restored deleted row back between its neighbours; for example, ids 0
    // and 2 plus a deleted id 1 become 0, 1, 2.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.id < b.id; });
    const int position = recNo();
    RecordData &target = mutableData();
    target.cells.clear();
    m_log.clear();
    m_deleted.clear();
    for (const Row &row : rows) {
        target.cells += row.values;
        m_log.append(RowLog{row.id, RowStatus::Unmodified, {}});
    }
    // rebuildView sets the cursor to the first row and emits dataReset.
    rebuildView();
    if (position > 0)
        setRecNo(qMin(position, recordCount() - 1));
    if (pending)
        emit stateChanged();
}

void ClientDataSet::setData(const RecordData &rows)
{
    activateWith(rows);
}

void ClientDataSet::setData(RecordData &&rows)
{
    activateWith(std::move(rows));
}

void ClientDataSet::refreshData(RecordData rows)
{
    // Only an open set in browse state with nothing logged takes the row-by-row path. Every other
    // case goes through activateWith, which clears the log.
    if (!active() || m_inserting || m_editing || changeCount() > 0) {
        activateWith(std::move(rows));
        return;
    }
    replaceRows(std::move(rows));
}

void ClientDataSet::activateWith(RecordData rows)
{
    // A filter or index that does not fit the new rows fails before anything changes:
    // the data set stays as it was, open or closed.
    const bool wasActive = active();
    resetLog();
    setActive(true);
    try {
        assignData(std::move(rows));
    } catch (...) {
        // Restores the previous active state before rethrowing.
        setActive(wasActive);
        throw;
    }
    // The row being edited is gone with the old rows.
    if (m_editing) {
        // m_editRow pointed into the old rows, so the edit is discarded rather than posted.
        dropEdit();
        emit stateChanged();
    }
}
