/*
 * Runs the command text through the set's SQLConnection, corrects the field types of SQLite
 * results, then activates the set with the rows and calls afterOpen. Provider flags live in a
 * table keyed by the upper-cased field name, so they are looked up without regard to case and stay
 * across close and open.
 */
#include "SQLDataSet.h"

#include "Error.h"
#include "SQLConnection.h"
#include "UpdateDelta.h"

SQLDataSet::SQLDataSet(QObject *parent) : DataSet(parent) {}

void SQLDataSet::open()
{
    if (!m_connection)
        throw KvoError(QStringLiteral("%1: a conexão não foi informada.").arg(objectName()));
    if (CommandText.trimmed().isEmpty())
        throw KvoError(QStringLiteral("%1: nenhum comando SQL informado.").arg(objectName()));
    // query() throws QueryTimeout or DatabaseError on failure; nothing on this set has changed by
    // then, so the set stays as it was.
    RecordData rows = m_connection->query(CommandText);
    if (m_connection->lastQtDriver() == QLatin1String("QSQLITE")) {
        // SQLite's type codes (3 text, 2 real) read as ODBC's decimal and numeric codes:
        // such a column is text or a floating-point number, never an exact decimal.
        for (int f = 0; f < rows.fieldCount(); ++f) {
            FieldDef &def = rows.fields[f];
            if (def.type != FieldType::FMTBcd)
                continue;
            def.type = FieldType::String;
            for (int r = 0; r < rows.rowCount(); ++r) {
                const QVariant &v = rows.at(r, f);
                if (!v.isNull()) {
                    // The first non-null value decides the type: a double makes the column Float,
                    // any other value keeps it String. A column that is null in every row stays
                    // String.
                    if (v.typeId() == QMetaType::Double)
                        def.type = FieldType::Float;
                    break;
                }
            }
        }
    }
    setActive(true);
    assignData(std::move(rows));
    if (afterOpen)
        afterOpen(*this);
}

int SQLDataSet::providerFlags(const QString &fieldName) const
{
    return m_providerFlags.value(fieldName.toUpper(), pfInUpdate | pfInWhere);
}

void SQLDataSet::setProviderFlags(const QString &fieldName, int flags)
{
    m_providerFlags.insert(fieldName.toUpper(), flags);
}
