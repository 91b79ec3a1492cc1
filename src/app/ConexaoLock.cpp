/*
 * Fills a connection's driver and parameters for Oracle, SQL Server or PostgreSQL, opens it,
 * falling back once to a second driver of the same kind, and runs the statements each open needs.
 * configura is called again on the same connection for the second attempt, so it clears and
 * rewrites every parameter it sets. abre owns the attempt order and decides which failure reaches
 * the caller.
 */
#include "ConexaoLock.h"

#include "ConnectFailure.h"
#include "SQLConnection.h"

#include <exception>

namespace ConexaoLock {

namespace {

// The driver settings of one connection attempt.
struct Driver
{
    const char *nome;
    const char *conexao;
    const char *funcao;
    const char *biblioteca;
    const char *cliente;
};

const Driver kOracleDevart{"DevartOracle", "Devart Oracle", "getSQLDriverORA", "dbexpoda40.dll", "OCI.DLL"};
const Driver kOracle{"ORACLE", "ORACLE", "getSQLDriverORACLE", "dbxora.dll", "oci.dll"};
const Driver kSqlServerDevart{"DevartSQLServer", "Devart SQL Server", "getSQLDriverSQLServer", "dbexpsda40.dll",
                              "sqloledb.dll"};
const Driver kSqlServer{"MSSQL", "MSSQLConnection", "getSQLDriverMSSQL", "dbxmss.dll", "sqlncli10.dll"};

// The five fields are assigned together so a retry replaces every value of the first attempt.
void aplicaDriver(SQLConnection &c, const Driver &d)
{
    c.DriverName = QString::fromLatin1(d.nome);
    c.ConnectionName = QString::fromLatin1(d.conexao);
    c.GetDriverFunc = QString::fromLatin1(d.funcao);
    c.LibraryName = QString::fromLatin1(d.biblioteca);
    c.VendorLib = QString::fromLatin1(d.cliente);
}

} // namespace

void separaPostgreSQL(const QString &texto, QString &servidor, QString &base)
{
    // Splits at the first slash: "srv/vendas" gives "srv" and "vendas"; "vendas" alone gives an
    // empty host.
    const qsizetype barra = texto.indexOf(u'/');
    servidor = barra < 0 ? QString() : texto.left(barra).trimmed();
    base = barra < 0 ? texto.trimmed() : texto.mid(barra + 1).trimmed();
}

void configura(SQLConnection &c, const Dados &d, bool primeiraTentativa)
{
    switch (d.banco) {
    case Bloqueadores::Banco::Oracle:
        aplicaDriver(c, primeiraTentativa ? kOracleDevart : kOracle);
        // Cleared first: abre calls this twice on the same connection, and the list would
        // otherwise hold the entries of both attempts.
        c.Params.clear();
        c.Params << QStringLiteral("BlobSize=-1")
                 << QStringLiteral("Oracle TransIsolation=ReadCommited")
                 << QStringLiteral("DataBase=") + d.base
                 << QStringLiteral("User_Name=") + d.usuarioOracle
                 << QStringLiteral("Password=") + d.senha;
        break;
    case Bloqueadores::Banco::SqlServer: {
        aplicaDriver(c, primeiraTentativa ? kSqlServerDevart : kSqlServer);
        // server:database; the server part ends at the first colon
        const int doisPontos = int(d.base.indexOf(u':'));
        const QString servidor = doisPontos < 0 ? QString() : d.base.left(doisPontos);
        const QString base = doisPontos < 0 ? d.base : d.base.mid(doisPontos + 1);
        c.Params.clear();
        c.Params << QStringLiteral("BlobSize=-1")
                 << QStringLiteral("HostName=") + servidor
                 << QStringLiteral("DataBase=") + base
                 << QStringLiteral("User_Name=KVO")
                 << QStringLiteral("Password=") + d.senha
                 << QStringLiteral("ErrorResourceFile=")
                 << QStringLiteral("LocaleCode=0000")
                 << QStringLiteral("MSSQL TransIsolation=ReadCommited")
                 << QStringLiteral("OS Authentication=False");
        break;
    }
    case Bloqueadores::Banco::PostgreSQL: {
        QString servidor, base;
        separaPostgreSQL(d.base, servidor, base);
        c.DriverName = QStringLiteral("QPSQL");
        c.ConnectionName = QStringLiteral("PostgreSQL");
        // Driver fields an earlier Oracle or SQL Server setup may have left are cleared, since
        // this kind names none.
        c.GetDriverFunc.clear();
        c.LibraryName.clear();
        c.VendorLib.clear();
        c.Params.clear();
        // The user falls back to KVO when no Oracle user was given.
        c.Params << QStringLiteral("HostName=") + servidor
                 << QStringLiteral("DataBase=") + base
                 << QStringLiteral("User_Name=")
                        + (d.usuarioOracle.isEmpty() ? QStringLiteral("KVO") : d.usuarioOracle)
                 << QStringLiteral("Password=") + d.senha
                 << QStringLiteral("PostgreSQL TransIsolation=ReadCommited");
        break;
    }
    }
}

qint64 aposConectar(SQLConnection &conexao, Bloqueadores::Banco banco)
{
    if (banco == Bloqueadores::Banco::SqlServer)
        conexao.ExecuteDirect(QStringLiteral("SET LANGUAGE 'Brazilian'"));
    if (banco == Bloqueadores::Banco::PostgreSQL) {
        const RecordData linhas = conexao.Query(QStringLiteral("SELECT pg_backend_pid()"));
        // Only a single row yields the process number; any other answer, like every other kind,
        // gives -1.
        if (linhas.rowCount() == 1)
            return linhas.at(0, 0).toLongLong();
    }
    return -1;
}

void abre(SQLConnection &conexao, const Dados &dados)
{
    conexao.LoadParamsOnConnect = false;
    conexao.LoginPrompt = false;
    configura(conexao, dados, true);
    // PostgreSQL has one driver, so its failure goes straight to the caller.
    if (dados.banco == Bloqueadores::Banco::PostgreSQL) {
        conexao.Open();
        return;
    }
    try {
        conexao.Open();
    } catch (const ConnectFailure &primeira) {
        // The stock driver of the same kind gets its chance. When it fails too, the user
        // sees the most relevant failure of both: a server's answer to the first attempt is
        // not hidden behind a missing stock driver.
        configura(conexao, dados, false);
        try {
            conexao.Open();
        } catch (const ConnectFailure &segunda) {
            // Both failures go to the caller as one.
            throw ConnectFailure::joined(primeira, segunda);
        }
    } catch (const std::exception &) {
        // Any other error of the first attempt also gets the second driver, but only the second
        // attempt's failure reaches the caller.
        configura(conexao, dados, false);
        conexao.Open();
    }
}

} // namespace ConexaoLock
