#pragma once

#include "RecordData.h"
#include "UpdateDelta.h"

#include <QObject>

class SQLDataSet;

// Hands the rows of its SQL data set to client data sets; with poAllowCommandText a
// client may supply the command text to run.
class DataSetProvider : public QObject
{
    Q_OBJECT
public:
    enum Option { poAllowCommandText = 0x1, poUseQuoteChar = 0x2 };
    Q_DECLARE_FLAGS(Options, Option)

    explicit DataSetProvider(QObject *parent = nullptr);

    SQLDataSet *DataSet = nullptr;
    Options options;

    // Runs `commandText` (or the data set's own text when empty) and returns all rows.
    // Throws KvoError.
    RecordData getRecords(const QString &commandText);

    // How updates and deletes find their row: by the key fields only (pfInKey).
    enum UpdateMode { upWhereKeyOnly };
    UpdateMode updateMode = upWhereKeyOnly;
    // The table written; empty: the table the last command text reads.
    QString updateTableName;

    // Writes the changes of a client data set to the table, every value a bound parameter,
    // located by the key fields, inside one transaction where the connection has them: on
    // the first refused change the transaction is rolled back and nothing is kept. Without
    // transactions every change is tried (at most MaxErrors refusals when MaxErrors >= 0).
    // An update or delete must hit exactly one row. A transaction that cannot be started or
    // committed (a lost connection) refuses the delta with the database's message. Throws
    // KvoError when there is no data set, connection or table.
    ApplyResult applyUpdates(const UpdateDelta &delta, int maxErrors);
};
Q_DECLARE_OPERATORS_FOR_FLAGS(DataSetProvider::Options)
