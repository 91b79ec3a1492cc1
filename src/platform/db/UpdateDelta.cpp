/*
 * Turns one pending change into a parameterized insert, update or delete statement. It also
 * supplies the table name found in a select command and the message for a wrong row count. build
 * names value parameters P0, P1… in field order and key parameters K0, K1…, and appends the key
 * parameters after the value parameters, so the list follows the order of the markers in the text.
 * Field names are matched to the updatable and key lists without regard to case.
 */
#include "UpdateDelta.h"

#include "Error.h"

#include <QRegularExpression>

namespace UpdateSql {

QString tableOf(const QString &commandText)
{
    // Takes the word after the first "from" in the text, dots included: "select a from dbo.CLIENTE
    // c" gives "dbo.CLIENTE". A name that does not start with a letter or underscore is not
    // matched there.
    static const QRegularExpression from(QStringLiteral("\\bfrom\\s+([A-Za-z_][A-Za-z0-9_$#.]*)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = from.match(commandText);
    return m.hasMatch() ? m.captured(1) : QString();
}

namespace {
bool changed(const QVariant &a, const QVariant &b)
{
    // Two nulls count as equal and a null against a value counts as a change; only two non-null
    // values are compared with QVariant's operator!=.
    if (a.isNull() || b.isNull())
        return a.isNull() != b.isNull();
    return a != b;
}

bool contains(const QStringList &names, const QString &name)
{
    return names.contains(name, Qt::CaseInsensitive);
}
} // namespace

Statement build(const QString &table, const QVector<FieldDef> &fields, const UpdateChange &change,
                const QStringList &updatable, const QStringList &keys)
{
    if (table.isEmpty())
        throw KvoError(QStringLiteral("Não foi possível determinar a tabela a atualizar."));
    Statement st;
    if (change.kind == UpdateKind::Insert) {
        QStringList cols, marks;
        for (int f = 0; f < fields.size(); ++f) {
            // Null new values are left out of the column list, so the database fills those columns
            // itself. value(f) yields an invalid QVariant when newValues is shorter than fields.
            if (!contains(updatable, fields.at(f).name) || change.newValues.value(f).isNull())
                continue;
            const QString p = QStringLiteral("P%1").arg(st.params.size());
            cols << fields.at(f).name;
            marks << QLatin1Char(':') + p;
            st.params.append({p, change.newValues.at(f)});
        }
        if (cols.isEmpty())
            throw KvoError(QStringLiteral("O registro a incluir não tem valores."));
        st.sql = QStringLiteral("insert into %1 (%2) values (%3)").arg(table, cols.join(QStringLiteral(", ")),
                                                                       marks.join(QStringLiteral(", ")));
        return st;
    }

    QStringList where;
    QVector<QPair<QString, QVariant>> keyParams;
    for (int f = 0; f < fields.size(); ++f) {
        if (!contains(keys, fields.at(f).name))
            continue;
        const QVariant old = change.oldValues.value(f);
        // A null key becomes "is null", because "= :K" never matches a null; it takes no
        // parameter, so the K numbers stay consecutive.
        if (old.isNull()) {
            where << fields.at(f).name + QStringLiteral(" is null");
        } else {
            const QString p = QStringLiteral("K%1").arg(keyParams.size());
            where << fields.at(f).name + QStringLiteral(" = :") + p;
            keyParams.append({p, old});
        }
    }
    if (where.isEmpty())
        throw KvoError(QStringLiteral("Nenhum campo chave informado para localizar o registro em %1.").arg(table));

    if (change.kind == UpdateKind::Modify) {
        QStringList sets;
        for (int f = 0; f < fields.size(); ++f) {
            if (!contains(updatable, fields.at(f).name)
                || !changed(change.oldValues.value(f), change.newValues.value(f)))
                continue;
            const QString p = QStringLiteral("P%1").arg(st.params.size());
            sets << fields.at(f).name + QStringLiteral(" = :") + p;
            st.params.append({p, change.newValues.at(f)});
        }
        // No updatable field changed, so an empty Statement is returned, which empty() reports.
        if (sets.isEmpty())
            return Statement{};
        st.sql = QStringLiteral("update %1 set %2 where %3")
                     .arg(table, sets.join(QStringLiteral(", ")), where.join(QStringLiteral(" and ")));
    } else {
        st.sql = QStringLiteral("delete from %1 where %2").arg(table, where.join(QStringLiteral(" and ")));
    }
    // Key parameters come last. Example: "update T set A = :P0 where ID = :K0" carries params P0
    // and then K0.
    st.params += keyParams;
    return st;
}

QString rowsAffectedError(int rows)
{
    if (rows == 0)
        return QStringLiteral("Registro não encontrado ou alterado por outro usuário.");
    // Any count other than zero lands here; 2 gives the message naming 2 records.
    return QStringLiteral("A chave localizou %1 registros em vez de um: nada foi alterado.").arg(rows);
}

} // namespace UpdateSql
