#pragma once

#include "Bloqueadores.h"

class ClientDataSet;
class SQLDataSet;

// The list of blocked sessions, read into `cdsLock` through its provider chain.
// SQL Server: sp_who2 filtered on blocked sessions and ordered by blocker, merged with the
// statements and blockers' details read through `SQL`. Oracle and PostgreSQL: one statement.
namespace ConsultaLock {

void consulta(Bloqueadores::Banco banco, ClientDataSet &cdsLock, SQLDataSet &SQL);

} // namespace ConsultaLock
