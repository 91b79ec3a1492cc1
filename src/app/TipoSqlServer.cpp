// SQL Server: sp_who2 filtered on the blocked sessions, merged with the waits and the
// blockers' details read from the dynamic management views.
#include "TipoBanco.h"

#include "ClientDataSet.h"
#include "DataSet.h"
#include "LockKill.h"
#include "LockMerge.h"
#include "SQLConnection.h"
#include "SQLDataSet.h"

#include <QHash>

#include <memory>

namespace {

// The system procedure that lists every session with its blocker in BlkBy. consulta runs it as
// cdsLock's command and filters it, and it is also the first of the three statements
// instrucoesLista gives.
QString sqlSpWho2()
{
    return QStringLiteral("sp_who2");
}

// Gives one row per running request other than this connection's own: its blocker, its wait in
// seconds (milliseconds divided by 1000.0, so 2500 gives 2.5), the running statement cut from the
// batch text, and the blocker's login, host and program. The offsets count bytes of Unicode text,
// so they are halved: start 20 and end 60 give characters 11 to 31, and an end of -1 runs to the
// text's end. The inner join drops requests whose blocker has no session row.
QString sqlDetalhe()
{
    return QStringLiteral(
    "SELECT   r.blocking_session_id BlkBy,         r.wait_time / (1000.0) wait_time,         "
    "cast(Substring(st.TEXT,(r.statement_start_offset / 2) + 1,                 "
    "((CASE r.statement_end_offset                   WHEN -1                   "
    "THEN Datalength(st.TEXT)                   ELSE r.statement_end_offset                   "
    "END - r.statement_start_offset) / 2) + 1) as varchar(500)) statement_text,         "
    "c.login_name login_name_acu,         c.host_name host_name_acu,         "
    "c.program_name program_name_acu  FROM sys.dm_exec_sessions AS s       "
    "JOIN sys.dm_exec_requests AS r          ON r.session_id = s.session_id       "
    "CROSS APPLY sys.Dm_exec_sql_text(r.sql_handle) AS st       "
    "inner join (select session_id, login_name, host_name, program_name                   "
    "from sys.dm_exec_sessions) c on           (c.session_id = r.blocking_session_id) "
    "WHERE    r.session_id != @@SPID ORDER BY r.blocking_session_id");
}

// Every session that blocks another one now, with its login time (a session number is
// reused by the next login) and its database.
QString sqlBloqueadores()
{
    // blocking_session_id > 0 leaves out unblocked requests and the negative codes that
    // holderSemSessao names; the <> leaves out a request waiting on its own session. Style 121
    // writes the login time as 23 characters down to milliseconds, and column 1 of this answer is
    // what bloqueadoresAtuais keeps per session number.
    return QStringLiteral(
    "SELECT s.session_id, CONVERT(varchar(23), s.login_time, 121) login_time, "
    "DB_NAME(s.database_id) database_name FROM sys.dm_exec_sessions s "
    "WHERE s.session_id IN (SELECT r.blocking_session_id FROM sys.dm_exec_requests r "
    "WHERE r.blocking_session_id > 0 AND r.blocking_session_id <> r.session_id)");
}

// What each waiting session waits for, read apart after the list: the wait resource as the
// server names it, the lock mode it asks for and the locked object's name (a table's own
// lock, or the table of the key, page or row, when it is in the connection's database).
QString sqlBloqueios()
{
    // A session can have several waiting lock rows, and juntaBloqueios keeps the first one it
    // meets. object_name is NULL for other resource types and for key, page, row or heap locks in
    // another database, so the object column then shows the type alone.
    return QStringLiteral(
    "SELECT l.request_session_id session_id, r.wait_resource, l.resource_type, l.request_mode, "
    "CASE WHEN l.resource_type = 'OBJECT' "
    "THEN OBJECT_NAME(l.resource_associated_entity_id, l.resource_database_id) "
    "WHEN l.resource_database_id = DB_ID() AND l.resource_type IN ('KEY', 'PAGE', 'RID', 'HOBT') "
    "THEN (SELECT TOP 1 OBJECT_NAME(p.object_id) FROM sys.partitions p "
    "WHERE p.hobt_id = l.resource_associated_entity_id) END object_name "
    "FROM sys.dm_tran_locks l JOIN sys.dm_exec_requests r ON r.session_id = l.request_session_id "
    "WHERE l.request_status = 'WAIT' AND l.request_session_id <> @@SPID");
}

// The five driver names aplicaDriver receives: this set on the first attempt (tentativa 0), and
// kStock on every later one.
const TipoBanco::Driver kDevart{"DevartSQLServer", "Devart SQL Server", "getSQLDriverSQLServer", "dbexpsda40.dll",
                     "sqloledb.dll"};
const TipoBanco::Driver kStock{"MSSQL", "MSSQLConnection", "getSQLDriverMSSQL", "dbxmss.dll", "sqlncli10.dll"};

// What SQL Server reports in place of a session that blocks.
QString holderSemSessao(qint64 numero)
{
    // Negative blocker numbers, for which pares builds a pair with no kill command. Any other
    // value, such as -5, gives the generic text with the number: 'bloqueador sem sessão (-5)'.
    switch (numero) {
    case -2: return QStringLiteral("transação distribuída órfã (-2)");
    case -3: return QStringLiteral("transação em recuperação adiada (-3)");
    case -4: return QStringLiteral("dono de latch desconhecido (-4)");
    default: return QStringLiteral("bloqueador sem sessão (%1)").arg(numero);
    }
}

// The SQL Server kind of TipoBanco: its connection parameters, the list statements, the query that
// fills cdsLock and the Contexto, and the blocker/victim pairs read back from the finished list.
class TipoSqlServer : public TipoBanco
{
public:
    QString nome() const override { return QStringLiteral("SQL Server"); }
    QStringList nomesLinhaComando() const override
    {
        return {QStringLiteral("sqlserver"), QStringLiteral("mssql")};
    }

    QStringList camposLinha() const override
    {
        return {QStringLiteral("SPID"), QStringLiteral("BlkBy")};
    }

    QVector<Coluna> colunas() const override
    {
        // The grid columns in list order: the sp_who2 fields, then the detail fields merged in by
        // LockMerge, then the three added by juntaBloqueios, which are the only ones with a fourth
        // value of true.
        return {
            {"SPID", "#########0", 60},       {"Status", "", 90},
            {"Login", "", 150},               {"HostName", "", 150},
            {"BlkBy", "", 60},                {"DBName", "", 70},
            {"Command", "", 70},              {"CPUTime", "#########0", 70},
            {"DiskIO", "#########0", 70},     {"LastBatch", "", 90},
            {"ProgramName", "", 150},         {"SPID_1", "#########0", 70},
            {"REQUESTID", "#########0", 70},  {"wait_time", "#######0,000", 70},
            {"statement_text", "", 200},      {"login_name_acu", "", 130},
            {"host_name_acu", "", 130},       {"program_name_acu", "", 200},
            {"wait_resource", "", 160, true}, {"objeto_vit", "", 160, true},
            {"modo_vit", "", 90, true},
        };
    }

    QStringList instrucoesLista() const override { return {sqlSpWho2(), sqlDetalhe(), sqlBloqueios()}; }
    QString instrucaoBloqueadores() const override { return sqlBloqueadores(); }

    void configura(SQLConnection &c, const DadosConexao &d, int tentativa) const override
    {
        // tentativa picks the driver set. d.base is split at its first colon: 'srv:vendas' gives
        // HostName=srv and DataBase=vendas, 'srv:a:b' gives DataBase=a:b, and 'vendas' alone gives
        // an empty HostName. Params is cleared first so a retry keeps none of the previous
        // attempt's values.
        aplicaDriver(c, tentativa == 0 ? kDevart : kStock);
        // server:database; the server part ends at the first colon
        const qsizetype doisPontos = d.base.indexOf(u':');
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
    }

    qint64 aposConectar(SQLConnection &conexao) const override
    {
        // SET LANGUAGE sets this session's language for server messages and date formats. The -1
        // is the value the window keeps in pidProprio to mean none.
        conexao.executeDirect(QStringLiteral("SET LANGUAGE 'Brazilian'"));
        return -1;
    }

    void consulta(ClientDataSet &cdsLock, SQLDataSet &SQL, SQLConnection &conexao, Contexto &contexto) const override
    {
        // The index is dropped before the command changes and the dataset opens. It is then set on
        // BlkBy, the order the detail statement's ORDER BY also gives, before the two are merged.
        cdsLock.setIndexFieldNames(QString());
        cdsLock.CommandText = sqlSpWho2();
        // sp_who2 writes '  .' in BlkBy for a session nobody blocks, so only blocked sessions
        // stay.
        cdsLock.setFilter(QStringLiteral("BlkBy <> '  .'"));
        cdsLock.setFiltered(true);
        cdsLock.open();
        cdsLock.logChanges = false;
        cdsLock.setIndexFieldNames(QStringLiteral("BlkBy"));

        SQL.close();
        SQL.CommandText = sqlDetalhe();
        SQL.open();

        // LockMerge writes the joined rows into a fresh dataset, whose data then replaces
        // cdsLock's; the temporary dataset is freed on return.
        auto cdsMerge = std::make_unique<ClientDataSet>();
        LockMerge::mescla(cdsLock, SQL, *cdsMerge);
        cdsLock.setData(cdsMerge->data());

        // The longest wait of each blocker, over all its rows of the second statement (the
        // merged list carries the first row's wait for every victim).
        contexto.maiorEspera.clear();
        const int blkBy = SQL.fieldIndex(QStringLiteral("BlkBy"));
        const int espera = SQL.fieldIndex(QStringLiteral("wait_time"));
        // If either column is missing, the pass is skipped, and rows whose BlkBy or wait is not a
        // number are passed over. Example: blocker 55 on rows with 1.2 and 7.5 seconds leaves
        // maiorEspera['55'] = 7.5, keyed by the same decimal text pares uses for p.bloqueador.
        if (blkBy >= 0 && espera >= 0)
            for (SQL.first(); !SQL.eof(); SQL.next()) {
                const auto n = LockKill::numeroInteiro(SQL.fieldValue(blkBy));
                const auto s = segundos(SQL, espera);
                if (!n || !s)
                    continue;
                const QString chave = QString::number(*n);
                auto it = contexto.maiorEspera.find(chave);
                if (it == contexto.maiorEspera.end())
                    contexto.maiorEspera.insert(chave, *s);
                else if (*s > *it)
                    *it = *s;
            }

        // Who each blocker is (its login time) and its database.
        contexto.extras.clear();
        // With no blocked session both server reads are skipped, but juntaBloqueios still runs
        // with no rows, so the list goes through the same field addition either way.
        if (cdsLock.isEmpty()) {
            juntaBloqueios(cdsLock, RecordData());
            return;
        }
        const RecordData bloqueadores = conexao.query(sqlBloqueadores());
        // extras maps the blocker's number, as text, to {login time, database}; pares reads index
        // 0 as identidade and index 1 as base. Rows whose first column is not a number are
        // dropped.
        for (int r = 0; r < bloqueadores.rowCount(); ++r) {
            const auto n = LockKill::numeroInteiro(bloqueadores.at(r, 0));
            if (n)
                contexto.extras.insert(QString::number(*n), {bloqueadores.at(r, 1).toString().trimmed(),
                                                             bloqueadores.at(r, 2).toString().trimmed()});
        }
        // Last, what each waiting session waits for, into columns after the list's own.
        juntaBloqueios(cdsLock, conexao.query(sqlBloqueios()));
    }

    // The list with three more fields: the wait resource, the locked object and the mode,
    // by the waiting session's SPID (empty where the answer names none).
    static void juntaBloqueios(ClientDataSet &cdsLock, const RecordData &bloqueios)
    {
        QHash<qint64, QStringList> porSessao;
        const int fSessao = bloqueios.indexOf(QStringLiteral("session_id"));
        const int fRecurso = bloqueios.indexOf(QStringLiteral("wait_resource"));
        const int fTipo = bloqueios.indexOf(QStringLiteral("resource_type"));
        const int fModo = bloqueios.indexOf(QStringLiteral("request_mode"));
        const int fObjeto = bloqueios.indexOf(QStringLiteral("object_name"));
        const auto valor = [&bloqueios](int r, int f) { return f < 0 ? QString() : bloqueios.at(r, f).toString().trimmed(); };
        // Only the first row per session counts. The object text joins name and type: 'Pedidos'
        // and 'KEY' give 'Pedidos (KEY)', a type alone gives 'KEY', and a name alone gives the
        // name. Without a session_id column no row is read; any other missing column reads as
        // empty.
        for (int r = 0; fSessao >= 0 && r < bloqueios.rowCount(); ++r) {
            const auto n = LockKill::numeroInteiro(bloqueios.at(r, fSessao));
            if (!n || porSessao.contains(*n))
                continue;
            const QString tipo = valor(r, fTipo);
            const QString nome = valor(r, fObjeto);
            const QString objeto = nome.isEmpty() ? tipo : (tipo.isEmpty() ? nome : nome + QStringLiteral(" (") + tipo + u')');
            porSessao.insert(*n, {valor(r, fRecurso), objeto, valor(r, fModo)});
        }
        acrescentaCampos(cdsLock, QStringLiteral("SPID"),
                         {QStringLiteral("wait_resource"), QStringLiteral("objeto_vit"), QStringLiteral("modo_vit")}, porSessao);
    }

    QVector<Par> pares(DataSet &lista, const Contexto &contexto) const override
    {
        QVector<Par> resultado;
        // Walks the whole list from its first row. BlkBy must exist, since its lookup throws
        // otherwise; every other field may be missing.
        lista.first();
        const int blkBy = lista.fieldIndexOrThrow(QStringLiteral("BlkBy"));
        const int spid = lista.fieldIndex(QStringLiteral("SPID"));
        const int login = lista.fieldIndex(QStringLiteral("login_name_acu"));
        const int host = lista.fieldIndex(QStringLiteral("host_name_acu"));
        const int programa = lista.fieldIndex(QStringLiteral("program_name_acu"));
        const int espera = lista.fieldIndex(QStringLiteral("wait_time"));
        const int instrucao = lista.fieldIndex(QStringLiteral("statement_text"));
        const int vLogin = lista.fieldIndex(QStringLiteral("Login"));
        const int vMaquina = lista.fieldIndex(QStringLiteral("HostName"));
        const int vPrograma = lista.fieldIndex(QStringLiteral("ProgramName"));
        const int vBase = lista.fieldIndex(QStringLiteral("DBName"));
        const int vComando = lista.fieldIndex(QStringLiteral("Command"));
        const int objeto = lista.fieldIndex(QStringLiteral("objeto_vit"));
        const int modo = lista.fieldIndex(QStringLiteral("modo_vit"));
        for (; !lista.eof(); lista.next()) {
            const auto bloqueador = LockKill::numeroInteiro(lista.fieldValue(blkBy));
            // The row's own session, when the list has one (-1 when it has none).
            qlonglong proprio = -1;
            if (spid >= 0)
                if (const auto n = LockKill::numeroInteiro(lista.fieldValue(spid)))
                    proprio = *n;
            // A session waiting on itself (a parallel query, a latch on its own I/O) blocks nobody.
            if (!bloqueador || *bloqueador == 0 || (proprio >= 0 && proprio == *bloqueador))
                continue;
            // Example: SPID 60 with BlkBy 55 gives bloqueador '55', vitima '60' and the command
            // 'kill 55'. BlkBy -2 gives a non-session pair described by holderSemSessao, with no
            // command, login or identity.
            Par p;
            p.bloqueador = QString::number(*bloqueador);
            p.vitima = proprio >= 0 ? QString::number(proprio) : QString();
            if (*bloqueador < 0) {
                p.naoSessao = true;
                p.descricao = holderSemSessao(*bloqueador);
            } else {
                p.idBloqueador = p.bloqueador;
                p.comando = QStringLiteral("kill ") + p.bloqueador;
                p.login = texto(lista, login);
                p.maquina = texto(lista, host);
                p.programa = texto(lista, programa);
                p.instrucao = texto(lista, instrucao);
                const QStringList extras = contexto.extras.value(p.bloqueador);
                p.identidade = extras.value(0);
                p.base = extras.value(1);
            }
            // The wait shown is the blocker's longest over all its detail rows when consulta found
            // one, and otherwise this row's own wait_time.
            const auto maior = contexto.maiorEspera.constFind(p.bloqueador);
            if (maior != contexto.maiorEspera.constEnd())
                p.espera = *maior;
            else
                p.espera = segundos(lista, espera);
            p.vitimaLogin = texto(lista, vLogin);
            p.vitimaMaquina = texto(lista, vMaquina);
            p.vitimaPrograma = texto(lista, vPrograma);
            p.vitimaBase = texto(lista, vBase);
            p.vitimaInstrucao = texto(lista, vComando);
            p.objeto = texto(lista, objeto);
            p.modo = texto(lista, modo);
            resultado << p;
        }
        return resultado;
    }

    QHash<QString, QString> bloqueadoresAtuais(const RecordData &resposta) const override
    {
        QHash<QString, QString> atuais;
        // Each session number becomes decimal text mapped to column 1, trimmed. A row whose first
        // column is not a number is skipped, and a repeated number keeps the last row's text
        // because insert replaces.
        for (int r = 0; r < resposta.rowCount(); ++r)
            if (const auto n = LockKill::numeroInteiro(resposta.at(r, 0)))
                atuais.insert(QString::number(*n), resposta.at(r, 1).toString().trimmed());
        return atuais;
    }
};

} // namespace

const TipoBanco &tipoSqlServer()
{
    // One instance for the whole program, built on the first call; a function-local static is
    // initialised once even under threads.
    static const TipoSqlServer tipo;
    return tipo;
}
