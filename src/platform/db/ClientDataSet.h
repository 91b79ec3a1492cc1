#pragma once

#include "DataSet.h"
#include "UpdateDelta.h"

#include <functional>

class DataSetProvider;

// An in-memory data set. open() fetches its rows through a provider (found by name among
// the owner's components, or set directly); createDataSet() starts an empty one from
// field definitions; rows are added with append()/insert(), field values and post(),
// changed with Edit(), field values and post(), removed with deleteRecord(); cancel() drops what
// was not posted.
//
// While logChanges holds, posted inserts, modifications and deletions are kept in a change
// log (with the values the rows had when they were read): changeCount() counts them,
// applyUpdates() hands them to the provider, which writes them to the database, and keeps
// in the log only the changes the database refused; cancelUpdates() undoes every pending
// change, bringing deleted rows back at their place.
class ClientDataSet : public DataSet
{
    Q_OBJECT
public:
    explicit ClientDataSet(QObject *parent = nullptr);

    QString ProviderName;
    QString CommandText;
    bool logChanges = true;
    void setProvider(DataSetProvider *provider) { m_provider = provider; }

    // Throws KvoError (no provider, the provider's or the database's error).
    void open() override;
    void close() override;

    // Field definitions for createDataSet().
    QVector<FieldDef> fieldDefsToCreate;
    void createDataSet();

    // Adding rows
    void append();
    void insert() { append(); }
    // Changing the current row: its values are copied into an edit buffer that field values
    // change and post() writes back (rowChanged(), or dataReset() when filter or index move
    // the row). Nothing happens while a row is already being edited or inserted; on a data
    // set without visible rows it starts an append(). Moving the cursor, or changing filter
    // or index, posts a pending edit first. Throws KvoError when closed or past the end.
    void Edit();
    // In insert or edit state; throws KvoError in browse state or for a bad field.
    void setFieldValue(int field, const QVariant &value);
    void setFieldByName(const QString &name, const QVariant &value);
    // Runs beforePost (which may stop the post with abortSilently()), writes the row into the data
    // and the change log, then runs afterPost. Throws KvoError (a required field without a
    // value) or KvoAbort.
    void post();
    // Drops the edit or insert under way, then runs afterCancel; nothing in browse state.
    void cancel();
    // Removes the current row (dropping an edit or insert under way first), logs the
    // deletion, then runs afterDelete. Throws KvoError on an empty or closed data set.
    void deleteRecord();

    // Row events. beforePost may call abortSilently() to refuse the post without a message.
    std::function<void(ClientDataSet &)> beforePost;
    std::function<void(ClientDataSet &)> afterPost;
    std::function<void(ClientDataSet &)> afterCancel;
    std::function<void(ClientDataSet &)> afterDelete;

    // The change log
    int changeCount() const;
    // Hands the pending changes to the provider; returns how many it refused. With
    // MaxErrors -1 every change is tried; otherwise the apply stops after more than MaxErrors
    // refusals. Refused changes stay pending; their messages are in applyErrors(). A provider
    // or server that fails as a whole (a lost connection, no answer, no provider) refuses
    // every change with its message. A pending edit is posted first.
    int applyUpdates(int MaxErrors);
    // The database's messages of the last applyUpdates, one per refused change.
    QStringList applyErrors() const { return m_applyErrors; }
    // Undoes every pending change: modified rows get their read values back, inserted rows
    // go, deleted rows return at their place.
    void cancelUpdates();
    // The pending changes as a provider receives them.
    UpdateDelta delta() const;
    bool inserting() const { return m_inserting; }
    State state() const override;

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
