/*
 * Points the client dataset at the lock statement of the chosen kind and opens it. For SQL Server,
 * a second statement is read through `SQL` and merged in, and the merged data replaces the
 * dataset's own.
 */
#include "ConsultaLock.h"

#include "ClientDataSet.h"
#include "LockMerge.h"
#include "SQLDataSet.h"
#include "Unit1.h"

#include <memory>

namespace ConsultaLock {

void consulta(Bloqueadores::Banco banco, ClientDataSet &cdsLock, SQLDataSet &SQL)
{
    // The previous index is dropped before the command changes.
    cdsLock.setIndexFieldNames(QString());
    switch (banco) {
    case Bloqueadores::Banco::SqlServer: {
        cdsLock.CommandText = TForm1::sqlSpWho2;
        cdsLock.setFilter(QStringLiteral("BlkBy <> '  .'"));
        cdsLock.setFiltered(true);
        cdsLock.Open();
        cdsLock.LogChanges = false;
        cdsLock.setIndexFieldNames(QStringLiteral("BlkBy"));

        // Closed first so the next Open runs the detail statement.
        SQL.Close();
        SQL.CommandText = TForm1::sqlDetalheSqlServer;
        SQL.Open();

        // The merge result lives only in this scope; its data is copied into cdsLock before it is
        // freed.
        auto cdsMerge = std::make_unique<ClientDataSet>();
        LockMerge::mescla(cdsLock, SQL, *cdsMerge);
        cdsLock.setData(cdsMerge->Data());
        break;
    }
    case Bloqueadores::Banco::Oracle:
        cdsLock.CommandText = TForm1::sqlOracle;
        cdsLock.setFilter(QString());
        cdsLock.setFiltered(false);
        cdsLock.Open();
        cdsLock.setIndexFieldNames(QStringLiteral("sid_acu;serial_acu"));
        break;
    case Bloqueadores::Banco::PostgreSQL:
        cdsLock.CommandText = TForm1::sqlPostgreSQL;
        cdsLock.setFilter(QString());
        cdsLock.setFiltered(false);
        cdsLock.Open();
        cdsLock.setIndexFieldNames(QStringLiteral("pid_acu;pid_vit"));
        break;
    }
}

} // namespace ConsultaLock
