#pragma once

#include "TdsTestServer.h"

#include <QMutex>
#include <QVariant>
#include <QVector>

#include <optional>

// The demo's table GER_GRID_USUARIO, kept in memory: answers the statements the program sends
// for the grid layouts (the grid's save and restore, the panel's menus, the maintenance
// form's list and its inserts, updates and deletes), as SQL batches or as parameterised calls
// (sp_executesql, sp_prepexec). Selects, inserts, updates and deletes whose where clause is a
// list of "COLUMN = value" joined by "and". Any other statement is not its business.
class ConfiguracoesGrade
{
public:
    // std::nullopt: the statement is not about GER_GRID_USUARIO. Thread-safe.
    std::optional<tds::Reply> responde(const QString &statement);

private:
    struct Linha
    {
        QVector<QVariant> valores; // one per column of the table, in its order
    };
    std::optional<tds::Reply> executa(const QString &sql, const QHash<QString, QVariant> &parametros);

    QMutex m_mutex;
    QVector<Linha> m_linhas;
};
