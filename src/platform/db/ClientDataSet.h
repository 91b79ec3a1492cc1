#pragma once

#include "DataSet.h"
#include "UpdateDelta.h"

#include <functional>

class DataSetProvider;

// An in-memory data set. Open() fetches its rows through a provider (found by name among
// the owner's components, or set directly); CreateDataSet() starts an empty one from
// field definitions; rows are added with Append()/Insert(), field values and Post(),
// changed with Edit(), field values and Post(), removed with Delete(); Cancel() drops what
// was not posted.
//
// While LogChanges holds, posted inserts, modifications and deletions are kept in a change
// log (with the values the rows had when they were read): ChangeCount() counts them,
// ApplyUpdates() hands them to the provider, which writes them to the database, and keeps
// in the log only the changes the database refused; CancelUpdates() undoes every pending
// change, bringing deleted rows back at their place.
class ClientDataSet : public DataSet
{
    Q_OBJECT
public:
    explicit ClientDataSet(QObject *parent = nullptr);

    QString ProviderName;
    QString CommandText;
    bool LogChanges = true;
    void setProvider(DataSetProvider *provider) { m_provider = provider; }

    // Throws KvoError (no provider, the provider's or the database's error).
    void Open() override;
    void Close() override;

    // Field definitions for CreateDataSet().
    QVector<FieldDef> FieldDefs;
    void CreateDataSet();

    // Adding rows
    void Append();
    void Insert() { Append(); }
    // Changing the current row: its values are copied into an edit buffer that field values
    // change and Post() writes back (rowChanged(), or dataReset() when filter or index move
    // the row). Nothing happens while a row is already being edited or inserted; on a data
    // set without visible rows it starts an Append(). Moving the cursor, or changing filter
    // or index, posts a pending edit first. Throws KvoError when closed or past the end.
    void Edit();
    // In insert or edit state; throws KvoError in browse state or for a bad field.
    void setFieldValue(int field, const QVariant &value);
    void setFieldByName(const QString &name, const QVariant &value);
    // Runs BeforePost (which may stop the post with Abort()), writes the row into the data
    // and the change log, then runs AfterPost. Throws KvoError (a required field without a
    // value) or KvoAbort.
    void Post();
    // Drops the edit or insert under way, then runs AfterCancel; nothing in browse state.
    void Cancel();
    // Removes the current row (dropping an edit or insert under way first), logs the
    // deletion, then runs AfterDelete. Throws KvoError on an empty or closed data set.
    void Delete();

    // Row events. BeforePost may call Abort() to refuse the post without a message.
    std::function<void(ClientDataSet &)> BeforePost;
    std::function<void(ClientDataSet &)> AfterPost;
    std::function<void(ClientDataSet &)> AfterCancel;
    std::function<void(ClientDataSet &)> AfterDelete;

    // The change log
    int ChangeCount() const;
    // Hands the pending changes to the provider; returns how many it refused. With
    // MaxErrors -1 every change is tried; otherwise the apply stops after more than MaxErrors
    // refusals. Refused changes stay pending; their messages are in ApplyErrors(). A provider
    // or server that fails as a whole (a lost connection, no answer, no provider) refuses
    // every change with its message. A pending edit is posted first.
    int ApplyUpdates(int MaxErrors);
    // The database's messages of the last ApplyUpdates, one per refused change.
    QStringList ApplyErrors() const { return m_applyErrors; }
    // Undoes every pending change: modified rows get their read values back, inserted rows
    // go, deleted rows return at their place.
    void CancelUpdates();
    // The pending changes as a provider receives them.
    UpdateDelta Delta() const;
    bool inserting() const { return m_inserting; }
    State state() const override;

    // All the rows and their structure.
    RecordData Data() const { return data(); }
    // Replaces structure and rows with `rows`; filter and index stay in force.
    void setData(const RecordData &rows);
    void setData(RecordData &&rows);
    // A new reading of the same rows: rows that did not change are left as they are (views
    // keep their current row, scroll position and expanded rows); a closed data set, one with
    // an edit or changes pending, or other fields get setData().
    void refreshData(RecordData rows);

protected:
    // Writes `delta` through the provider (a remote client data set overrides it).
    virtual ApplyResult applyDelta(const UpdateDelta &delta, int maxErrors);
    const QVector<QVariant> *recordBuffer() const override;
    void checkBrowseMode() override;

private:
    DataSetProvider *findProvider() const;
    void postEdit();
    void dropEdit();
    void activateWith(RecordData rows);
    void postInsert();

    // Change log: one entry per source row while any change is pending (empty otherwise:
    // every row as read); the rows deleted since the last apply.
    enum class RowStatus { Unmodified, Inserted, Modified };
    struct RowLog
    {
        qint64 id = 0;                // arrival order; deleted rows return by it
        RowStatus status = RowStatus::Unmodified;
        QVector<QVariant> original;   // Modified: the values as read
    };
    struct DeletedRow
    {
        qint64 id = 0;
        QVector<QVariant> original;
    };
    void ensureLog();
    void resetLog();
    QVector<RowLog> m_log;
    QVector<DeletedRow> m_deleted;
    qint64 m_nextId = 0;
    QStringList m_applyErrors;

    DataSetProvider *m_provider = nullptr;
    bool m_inserting = false;
    bool m_editing = false;
    int m_editRow = -1; // source row being edited
    QVector<QVariant> m_pending;
};
