/*
 * Fetches rows by running the SQL data set and writes a client's change delta back to one table.
 * getRecords sets the command text when allowed, reopens the data set, copies its rows out and
 * closes it again. applyUpdates finds the table, sorts the delta's fields into updatable and key
 * lists by their provider flags, then runs one built statement per change, inside a single
 * transaction when the connection is connected and supports them. Each change's refusal is
 * reported in result.errors at that change's index.
 */
#include "DataSetProvider.h"

#include "Error.h"
#include "SQLConnection.h"
#include "SQLDataSet.h"

DataSetProvider::DataSetProvider(QObject *parent) : QObject(parent) {}

RecordData DataSetProvider::getRecords(const QString &commandText)
{
    if (!DataSet)
        throw KvoError(QStringLiteral("%1: nenhum conjunto de dados informado.").arg(objectName()));
    if (!commandText.isEmpty()) {
        if (!options.testFlag(poAllowCommandText))
            throw KvoError(QStringLiteral("%1: o provedor não aceita texto de comando.").arg(objectName()));
        // The client's text stays in CommandText, so later calls with empty text rerun it, and
        // applyUpdates reads its table from it when updateTableName is empty.
        DataSet->CommandText = commandText;
    }
    // Closing first makes open() run the command afresh even if the data set was already open.
    DataSet->close();
    DataSet->open();
    RecordData rows = DataSet->data();
    DataSet->close();
    return rows;
}

ApplyResult DataSetProvider::applyUpdates(const UpdateDelta &delta, int maxErrors)
{
    if (!DataSet)
        throw KvoError(QStringLiteral("%1: nenhum conjunto de dados informado.").arg(objectName()));
    SQLConnection *con = DataSet->sqlConnection();
    if (!con)
        throw KvoError(QStringLiteral("%1: a conexão não foi informada.").arg(DataSet->objectName()));
    const QString table = updateTableName.isEmpty() ? UpdateSql::tableOf(DataSet->CommandText) : updateTableName;
    if (table.isEmpty())
        throw KvoError(QStringLiteral("%1: não foi possível determinar a tabela a atualizar.").arg(objectName()));
    // A field can land in both lists or in neither.
    QStringList updatable, keys;
    for (const FieldDef &f : delta.fields) {
        const int flags = DataSet->providerFlags(f.name);
        if (flags & pfInUpdate)
            updatable << f.name;
        if (flags & pfInKey)
            keys << f.name;
    }

    ApplyResult result;
    // One empty slot per change, so errors[i] belongs to delta.changes[i]; an empty slot means no
    // message was recorded for that change.
    result.errors = QStringList(QList<QString>(delta.changes.size()));
    // A connection that cannot start the transaction (lost, closed by the server) refuses the
    // whole delta with its message: nothing is tried and everything stays pending.
    bool transaction = false;
    try {
        // A connection that is not connected skips the transaction and runs each change on its
        // own.
        transaction = con->connected() && con->supportsTransactions();
        if (transaction)
            con->startTransaction();
    } catch (const KvoError &e) {
        // The single message goes into the first slot; an empty delta has no slot, and only
        // applied tells of the refusal.
        if (!delta.changes.isEmpty())
            result.errors[0] = e.message();
        result.applied = false;
        return result;
    }
    int refused = 0;
    for (int i = 0; i < delta.changes.size(); ++i) {
        const UpdateChange &change = delta.changes.at(i);
        try {
            const UpdateSql::Statement st = UpdateSql::build(table, delta.fields, change, updatable, keys);
            // A change with nothing to write is skipped and counts as neither written nor refused.
            if (st.empty())
                continue;
            const int rows = con->executeWithParams(st.sql, st.params);
            // Inserts are not checked, and -1 (a count the driver does not give) passes; an update
            // or delete hitting 0 or 2 rows is refused.
            if (change.kind != UpdateKind::Insert && rows != 1 && rows != -1)
                throw KvoError(UpdateSql::rowsAffectedError(rows));
        } catch (const KvoError &e) {
            result.errors[i] = e.message();
            ++refused;
            // In a transaction the first refusal ends the loop; later changes keep empty slots,
            // but the rollback below undoes everything.
            if (transaction)
                break;
            // A negative maxErrors means no limit. With maxErrors 0 and a refusal at change 2 of
            // 5, refused becomes 1 > 0 and changes 3 and 4 get the limit message.
            if (maxErrors >= 0 && refused > maxErrors) {
                // The rest is not tried: it stays pending.
                for (int j = i + 1; j < delta.changes.size(); ++j)
                    result.errors[j] = QStringLiteral("Alteração não aplicada: limite de erros atingido.");
                break;
            }
        }
    }
    if (transaction) {
        if (refused > 0) {
            result.applied = false;
            try {
                // A failing rollback is ignored: the refusal messages already recorded are the
                // answer.
                con->rollback();
            } catch (const KvoError &) {
            }
        } else {
            try {
                con->commit();
            } catch (const KvoError &e) {
                // Not committed: nothing of the delta is kept.
                if (!delta.changes.isEmpty())
                    result.errors[0] = e.message();
                result.applied = false;
                try {
                    con->rollback();
                } catch (const KvoError &) {
                }
            }
        }
    }
    return result;
}
