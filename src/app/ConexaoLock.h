#pragma once

#include "Bloqueadores.h"

#include <QString>

class SQLConnection;

// How the lock manager connects to each kind of database: the window and the command line
// open their connection through here, with the same drivers and the same rules.
namespace ConexaoLock {

struct Dados
{
    Bloqueadores::Banco banco = Bloqueadores::Banco::SqlServer;
    QString base;           // the database text as typed
    QString usuarioOracle;  // the Oracle user; PostgreSQL's user when not empty
    QString senha;
};

// Assigns the connection's driver and parameters. The first attempt names the vendor's
// driver, the second the stock driver of the same kind (PostgreSQL has one driver).
void configura(SQLConnection &conexao, const Dados &dados, bool primeiraTentativa);

// Opens with the vendor's driver, else with the stock driver of the same kind.
void abre(SQLConnection &conexao, const Dados &dados);

// What follows every open: SQL Server speaks Brazilian Portuguese ("SET LANGUAGE"); for
// PostgreSQL gives the connection's own backend process, which is never ended (else -1).
qint64 aposConectar(SQLConnection &conexao, Bloqueadores::Banco banco);

// PostgreSQL's database text: "host[:port]/database", or only "database" for the local
// server. Gives the host part (with its port) and the database.
void separaPostgreSQL(const QString &texto, QString &servidor, QString &base);

} // namespace ConexaoLock
