// PostgreSQL: one statement over pg_stat_activity, pg_blocking_pids(), pg_locks and
// pg_prepared_xacts (server 14 or later: the lock wait comes from pg_locks.waitstart).
#include "TipoBanco.h"

#include "ClientDataSet.h"
#include "DataSet.h"
#include "LockKill.h"
#include "SQLConnection.h"

namespace {

// One row per blocked process and each holder blocking it. The sessions, the prepared
// transactions and the lock waits are each read once, apart (pg_stat_activity is a view of
// three relations: named five times, it made planning the statement cost many times running it). Only a process waiting on a lock, or the leader of a
// parallel worker that waits, can be blocked: pg_blocking_pids(), which reads the whole lock
// table at each call, is asked about those alone. So each refresh costs the server about as
// much whether it has ten sessions or hundreds. pg_blocking_pids() names a
// parallel query's leader once per worker and a prepared transaction as 0: the pairs are
// made distinct, and each 0 is resolved to the prepared transactions holding a lock on what
// the process waits for. A prepared transaction's row has no pid; its gid, owner, database
// and age are listed instead. The wait is the time waited on the lock, not the statement's age.
// Last, what the blocked process waits for: the locked object (table, row, transaction,
// advisory key) and the lock mode it asks for.
QString sqlLista()
{
    return QStringLiteral(
    "WITH atividade AS MATERIALIZED (SELECT pid, leader_pid, usename, datname, client_addr, application_name, "
    "state, state_change, query, wait_event_type, wait_event, backend_start FROM pg_stat_activity), "
    "esperando AS MATERIALIZED (SELECT pid FROM atividade WHERE wait_event_type = 'Lock' "
    "UNION SELECT leader_pid FROM atividade WHERE wait_event_type = 'Lock' AND leader_pid IS NOT NULL), "
    "pares AS (SELECT DISTINCT vit.pid pid_vit, blq.pid pid_acu FROM esperando vit "
    "CROSS JOIN LATERAL unnest(pg_blocking_pids(vit.pid)) AS blq(pid) "
    "WHERE vit.pid <> pg_backend_pid() AND blq.pid <> vit.pid), "
    "preparadas AS MATERIALIZED (SELECT p.gid, p.owner, p.database, p.prepared, l.virtualtransaction "
    "FROM pg_prepared_xacts p JOIN pg_locks l ON l.locktype = 'transactionid' "
    "AND l.transactionid = p.transaction AND l.pid IS NULL AND l.granted), "
    "esperas AS MATERIALIZED (SELECT w.pid, min(w.waitstart) inicio, min(CASE w.locktype "
    "WHEN 'relation' THEN 'tabela ' || w.relation::regclass::text "
    "WHEN 'tuple' THEN 'linha (' || w.page || ',' || w.tuple || ') de ' || w.relation::regclass::text "
    "WHEN 'transactionid' THEN 'transação ' || w.transactionid::text "
    "WHEN 'virtualxid' THEN 'transação virtual ' || w.virtualxid "
    "WHEN 'advisory' THEN 'advisory ' || w.classid::text || ':' || w.objid::text "
    "ELSE w.locktype END) objeto, min(w.mode) modo FROM pg_locks w WHERE NOT w.granted GROUP BY w.pid) "
    "SELECT acu.pid pid_acu, acu.usename usu_acu, acu.datname base_acu, host(acu.client_addr) maq_acu, "
    "acu.application_name pro_acu, acu.state status_acu, "
    "extract(epoch from clock_timestamp() - acu.state_change)::float8 idade_acu, acu.query sql_acu, "
    "NULL::text preparada_acu, vit.pid pid_vit, vit.usename usu_vit, vit.datname base_vit, "
    "vit.application_name pro_vit, vit.wait_event_type || ': ' || vit.wait_event evento_vit, "
    "extract(epoch from clock_timestamp() - coalesce(e.inicio, vit.state_change))::float8 espera_vit, "
    "vit.query sql_vit, (extract(epoch from acu.backend_start) * 1000000)::bigint inicio_acu, "
    "e.objeto objeto_vit, e.modo modo_vit "
    "FROM pares JOIN atividade vit ON vit.pid = pares.pid_vit "
    "JOIN atividade acu ON acu.pid = pares.pid_acu LEFT JOIN esperas e ON e.pid = vit.pid "
    "UNION ALL "
    "SELECT NULL, pr.owner, pr.database, NULL, NULL, 'transação preparada', "
    "extract(epoch from clock_timestamp() - pr.prepared)::float8, NULL, pr.gid, vit.pid, vit.usename, "
    "vit.datname, vit.application_name, vit.wait_event_type || ': ' || vit.wait_event, "
    "extract(epoch from clock_timestamp() - coalesce(e.inicio, vit.state_change))::float8, vit.query, NULL, "
    "e.objeto, e.modo "
    "FROM pares JOIN atividade vit ON vit.pid = pares.pid_vit AND pares.pid_acu = 0 "
    "LEFT JOIN esperas e ON e.pid = vit.pid "
    "JOIN preparadas pr ON EXISTS (SELECT 1 FROM pg_locks w JOIN pg_locks h "
    "ON h.virtualtransaction = pr.virtualtransaction AND h.pid IS NULL AND h.granted "
    "AND h.locktype = w.locktype AND h.database IS NOT DISTINCT FROM w.database "
    "AND h.relation IS NOT DISTINCT FROM w.relation AND h.page IS NOT DISTINCT FROM w.page "
    "AND h.tuple IS NOT DISTINCT FROM w.tuple AND h.virtualxid IS NOT DISTINCT FROM w.virtualxid "
    "AND h.transactionid IS NOT DISTINCT FROM w.transactionid AND h.classid IS NOT DISTINCT FROM w.classid "
    "AND h.objid IS NOT DISTINCT FROM w.objid AND h.objsubid IS NOT DISTINCT FROM w.objsubid "
    "WHERE w.pid = vit.pid AND NOT w.granted) "
    "ORDER BY 1 NULLS FIRST, 10");
}

// The name the list's statement is prepared under on a connection.
const QString kPreparada = QStringLiteral("gerlock_lista");

// Prepares the list's statement on the connection; one prepared there already (by a list
// whose outcome was dropped) is the same statement.
void prepara(SQLConnection &conexao)
{
    try {
        conexao.executeDirect(QStringLiteral("PREPARE ") + kPreparada + QStringLiteral(" AS ") + sqlLista());
    } catch (const DatabaseError &e) {
        if (e.sqlState() != u"42P05") // duplicate_prepared_statement
            throw;
    }
}

// Every process that blocks another one now, with when it started (a process id is reused).
QString sqlBloqueadores()
{
    return QStringLiteral(
    "SELECT DISTINCT blq.pid, (extract(epoch from acu.backend_start) * 1000000)::bigint inicio "
    "FROM pg_stat_activity vit CROSS JOIN LATERAL unnest(pg_blocking_pids(vit.pid)) AS blq(pid) "
    "JOIN pg_stat_activity acu ON acu.pid = blq.pid WHERE blq.pid <> vit.pid");
}

class TipoPostgreSQL : public TipoBanco
{
public:
    QString nome() const override { return QStringLiteral("PostgreSQL"); }
    QStringList nomesLinhaComando() const override
    {
        return {QStringLiteral("postgresql"), QStringLiteral("postgres")};
    }

    QStringList camposLinha() const override
    {
        return {QStringLiteral("pid_acu"), QStringLiteral("preparada_acu"), QStringLiteral("pid_vit")};
    }

    QVector<Coluna> colunas() const override
    {
        return {
            {"pid_acu", "#########0", 60},  {"usu_acu", "", 90},
            {"base_acu", "", 90},           {"maq_acu", "", 110},
            {"pro_acu", "", 120},           {"status_acu", "", 90},
            {"idade_acu", "#######0,000", 80}, {"sql_acu", "", 200},
            {"preparada_acu", "", 120},     {"pid_vit", "#########0", 60},
            {"usu_vit", "", 90},            {"base_vit", "", 90},
            {"pro_vit", "", 120},           {"evento_vit", "", 120},
            {"espera_vit", "#######0,000", 80}, {"sql_vit", "", 200},
            {"objeto_vit", "", 160, true},  {"modo_vit", "", 120, true},
        };
    }

    QStringList instrucoesLista() const override { return {sqlLista()}; }
    QString instrucaoBloqueadores() const override { return sqlBloqueadores(); }

    int tentativas() const override { return 1; }

    void configura(SQLConnection &c, const DadosConexao &d, int) const override
    {
        // "host[:port]/database", or only "database" for the local server
        const qsizetype barra = d.base.indexOf(u'/');
        const QString servidor = barra < 0 ? QString() : d.base.left(barra).trimmed();
        const QString base = barra < 0 ? d.base.trimmed() : d.base.mid(barra + 1).trimmed();
        c.driverName = QStringLiteral("QPSQL");
        c.connectionName = QStringLiteral("PostgreSQL");
        c.GetDriverFunc.clear();
        c.LibraryName.clear();
        c.VendorLib.clear();
        c.Params.clear();
        c.Params << QStringLiteral("HostName=") + servidor
                 << QStringLiteral("DataBase=") + base
                 << QStringLiteral("User_Name=") + (d.usuario.isEmpty() ? QStringLiteral("KVO") : d.usuario)
                 << QStringLiteral("Password=") + d.senha
                 << QStringLiteral("PostgreSQL TransIsolation=ReadCommited");
    }

    qint64 aposConectar(SQLConnection &conexao) const override
    {
        const RecordData linhas = conexao.query(QStringLiteral("SELECT pg_backend_pid()"));
        return linhas.rowCount() == 1 ? linhas.at(0, 0).toLongLong() : -1;
    }

    // Parsing and planning the statement costs the server several times what running it
    // does. A connection that lists once (a run of the command line) sends it as it is; one
    // that lists again (the window's refreshes, the exporter's scrapes) prepares it at its
    // second list and from then on only executes it: one round trip, nothing planned. When
    // the prepared statement is found gone (DISCARD ALL, a pooler that hands out another
    // server session), that connection goes back to sending the statement itself.
    void consulta(ClientDataSet &cdsLock, SQLDataSet &, SQLConnection &conexao, Contexto &contexto) const override
    {
        using Preparo = Contexto::Preparo;
        const QString indice = QStringLiteral("pid_acu;pid_vit");
        if (contexto.listasNaConexao > 0 && contexto.preparo == Preparo::Nenhum) {
            prepara(conexao);
            contexto.preparo = Preparo::Preparada;
        }
        if (contexto.preparo != Preparo::Preparada) {
            listaUnica(cdsLock, sqlLista(), indice, contexto);
        } else {
            try {
                listaUnica(cdsLock, QStringLiteral("EXECUTE ") + kPreparada, indice, contexto);
            } catch (const DatabaseError &e) {
                if (e.sqlState() != u"26000") // invalid_sql_statement_name: not prepared here
                    throw;
                contexto.preparo = Preparo::Desistiu;
                listaUnica(cdsLock, sqlLista(), indice, contexto);
            }
        }
        ++contexto.listasNaConexao;
    }

    QVector<Par> pares(DataSet &lista, const Contexto &contexto) const override
    {
        QVector<Par> resultado;
        lista.first();
        const int pidCampo = lista.fieldIndexOrThrow(QStringLiteral("pid_acu"));
        const int vitimaCampo = lista.fieldIndex(QStringLiteral("pid_vit"));
        const int login = lista.fieldIndex(QStringLiteral("usu_acu"));
        const int base = lista.fieldIndex(QStringLiteral("base_acu"));
        const int maquina = lista.fieldIndex(QStringLiteral("maq_acu"));
        const int programa = lista.fieldIndex(QStringLiteral("pro_acu"));
        const int espera = lista.fieldIndex(QStringLiteral("espera_vit"));
        const int preparada = lista.fieldIndex(QStringLiteral("preparada_acu"));
        const int idade = lista.fieldIndex(QStringLiteral("idade_acu"));
        const int inicio = lista.fieldIndex(QStringLiteral("inicio_acu"));
        const int instrucao = lista.fieldIndex(QStringLiteral("sql_acu"));
        const int estado = lista.fieldIndex(QStringLiteral("status_acu"));
        const int vLogin = lista.fieldIndex(QStringLiteral("usu_vit"));
        const int vBase = lista.fieldIndex(QStringLiteral("base_vit"));
        const int vPrograma = lista.fieldIndex(QStringLiteral("pro_vit"));
        const int vInstrucao = lista.fieldIndex(QStringLiteral("sql_vit"));
        const int objeto = lista.fieldIndex(QStringLiteral("objeto_vit"));
        const int modo = lista.fieldIndex(QStringLiteral("modo_vit"));
        for (; !lista.eof(); lista.next()) {
            const auto pid = LockKill::numeroInteiro(lista.fieldValue(pidCampo));
            const auto vitima = vitimaCampo >= 0 ? LockKill::numeroInteiro(lista.fieldValue(vitimaCampo)) : std::nullopt;
            const QString gid = texto(lista, preparada);
            Par p;
            if (!gid.isEmpty() && !pid) {
                p.bloqueador = QStringLiteral("preparada:") + gid;
                p.naoSessao = true;
                const auto ha = segundos(lista, idade);
                p.descricao = QStringLiteral("transação preparada '%1' (dono %2, base %3%4)")
                                  .arg(gid, texto(lista, login), texto(lista, base),
                                       ha ? QStringLiteral(", preparada há %1 s").arg(qint64(*ha)) : QString());
            } else {
                if (!pid || *pid <= 0)
                    continue;
                p.bloqueador = QString::number(*pid);
                p.idBloqueador = p.bloqueador;
                if (*pid != contexto.processoProprio)
                    p.comando = QStringLiteral("SELECT pg_terminate_backend(") + p.bloqueador + u')';
                p.identidade = texto(lista, inicio);
                p.maquina = texto(lista, maquina);
                p.programa = texto(lista, programa);
                p.instrucao = texto(lista, instrucao);
            }
            p.login = texto(lista, login);
            p.base = texto(lista, base);
            p.vitima = vitima ? QString::number(*vitima) : QString();
            p.espera = segundos(lista, espera);
            p.estado = texto(lista, estado);
            p.idade = segundos(lista, idade);
            p.vitimaLogin = texto(lista, vLogin);
            p.vitimaBase = texto(lista, vBase);
            p.vitimaPrograma = texto(lista, vPrograma);
            p.vitimaInstrucao = texto(lista, vInstrucao);
            p.objeto = texto(lista, objeto);
            p.modo = texto(lista, modo);
            resultado << p;
        }
        return resultado;
    }

    QString instrucaoCancelar(const QString &sessao) const override
    {
        const auto pid = LockKill::numeroInteiro(sessao);
        return pid && *pid > 0 ? QStringLiteral("SELECT pg_cancel_backend(%1)").arg(*pid) : QString();
    }

    QHash<QString, QString> bloqueadoresAtuais(const RecordData &resposta) const override
    {
        QHash<QString, QString> atuais;
        for (int r = 0; r < resposta.rowCount(); ++r)
            if (const auto pid = LockKill::numeroInteiro(resposta.at(r, 0)); pid && *pid > 0)
                atuais.insert(QString::number(*pid), resposta.at(r, 1).toString().trimmed());
        return atuais;
    }
};

} // namespace

const TipoBanco &tipoPostgreSQL()
{
    static const TipoPostgreSQL tipo;
    return tipo;
}
