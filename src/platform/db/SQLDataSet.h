#pragma once

#include "DataSet.h"

#include <QHash>
#include <functional>

class SQLConnection;

// A query on a connection: open() runs the command text and holds its rows.
class SQLDataSet : public DataSet
{
    Q_OBJECT
public:
    explicit SQLDataSet(QObject *parent = nullptr);

    SQLConnection *sqlConnection() const { return m_connection; }
    void setSQLConnection(SQLConnection *connection) { m_connection = connection; }

    QString CommandText;
    bool GetMetadata = true;
    int MaxBlobSize = -1; // -1: long values are read whole

    // Throws KvoError with the database's message.
    void open() override;

    // Runs after every successful open().
    std::function<void(SQLDataSet &)> afterOpen;

    // Provider flags of a field (ProviderFlag, UpdateDelta.h), kept across Close and Open;
    // a field never set takes part in updates and in the where clause, and is no key.
    int providerFlags(const QString &fieldName) const;
    void setProviderFlags(const QString &fieldName, int flags);

private:
    SQLConnection *m_connection = nullptr;
    QHash<QString, int> m_providerFlags; // upper-cased field name -> flags
};
