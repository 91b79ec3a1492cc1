#pragma once

#include "RecordData.h"

#include <QPair>
#include <QStringList>
#include <QVector>

// The pending changes of a client data set as handed to a provider: rows inserted, rows
// modified (values before and after) and rows deleted (values before), in the order the
// rows stand.
enum class UpdateKind { Insert, Modify, Delete };

struct UpdateChange
{
    UpdateKind kind = UpdateKind::Insert;
    QVector<QVariant> oldValues; // Modify, Delete
    QVector<QVariant> newValues; // Insert, Modify
};

struct UpdateDelta
{
    QVector<FieldDef> fields;
    QVector<UpdateChange> changes;
};

// What a provider made of a delta: one text per change, empty for a change written, the
// database's message for a change refused. `applied` is false when nothing was kept (the
// transaction around the whole delta was rolled back).
struct ApplyResult
{
    QStringList errors;
    bool applied = true;
    int errorCount() const
    {
        int n = 0;
        for (const QString &e : errors)
            n += e.isEmpty() ? 0 : 1;
        return n;
    }
};

// Provider flags of a field: written by inserts and updates, compared in the where clause,
// part of the key.
enum ProviderFlag { pfInUpdate = 0x1, pfInWhere = 0x2, pfInKey = 0x4 };

// The statements of an apply. Every value goes as a bound parameter (":P<n>" for values,
// ":K<n>" for the key), the rows are located by the key fields only.
namespace UpdateSql {
struct Statement
{
    QString sql;
    QVector<QPair<QString, QVariant>> params; // names without the colon
    bool empty() const { return sql.isEmpty(); }
};

// The table a "select ... from TABLE ..." command reads; empty when there is none.
QString tableOf(const QString &commandText);

// The statement of one change. `updatable`: names of the fields an insert or an update
// writes; `keys`: the fields that locate the row. An update of a row whose values did not
// change is an empty statement. Throws KvoError when a located change has no key field.
Statement build(const QString &table, const QVector<FieldDef> &fields, const UpdateChange &change,
                const QStringList &updatable, const QStringList &keys);

// The message of an update or delete that did not hit exactly one row.
QString rowsAffectedError(int rows);
} // namespace UpdateSql
