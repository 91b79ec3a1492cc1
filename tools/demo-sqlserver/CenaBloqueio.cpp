/*
 * Simulates a set of SQL Server sessions with blocking chains and serves them to a test server as
 * result sets keyed by SQL text. montaPadrao fills the session list, and publica binds the list,
 * detail, blocker and lock queries to results built from it, plus two permission checks.
 * acompanhaKills starts a 20 ms timer. On each tick, verificaKills scans the statements the server
 * has recorded for "kill N" and calls mata, which drops the session, releases its waiters and
 * republishes. recusaKill makes the server answer a given kill with an error, and verificaKills
 * then skips that spid.
 */
#include "CenaBloqueio.h"

#include <QRegularExpression>

using tds::Column;
using tds::ResultSet;
using tds::Type;

CenaBloqueio::CenaBloqueio(tds::TestServer &servidor, QString sqlLista, QString sqlDetalhe, QString sqlBloqueadores,
                           QObject *parent)
    : QObject(parent), m_servidor(servidor), m_sqlLista(std::move(sqlLista)), m_sqlDetalhe(std::move(sqlDetalhe)),
      m_sqlBloqueadores(std::move(sqlBloqueadores))
{
    // The timer only polls the server's statement record for kills; it is not started here but by
    // acompanhaKills(true).
    m_relogio.setInterval(20);
    connect(&m_relogio, &QTimer::timeout, this, &CenaBloqueio::verificaKills);
    // The grid layouts: save, restore, the panel's menus and the maintenance form.
    m_servidor.setResponder([this](const QString &instrucao) { return m_configuracoes.responde(instrucao); });
}

void CenaBloqueio::montaPadrao()
{
    // Assigning replaces the whole list, so a second call undoes earlier kills; publica must run
    // afterwards for the server to return the new rows.
    m_sessoes = {
        {51, "sleeping", "sa", "SRV-APP01", "Vestra Server", "AWAITING COMMAND", 0, 0, "", 120, 14, {}},
        {53, "sleeping", "VESTRA\\relatorio", "PC-FIN02", "Excel", "AWAITING COMMAND", 0, 0, "", 35, 2, {}},
        {54, "sleeping", "VESTRA\\joao.silva", "PC-CONT07", "Vestra Contabil", "AWAITING COMMAND", 0, 0,
         "update LANCAMENTO set VALOR = VALOR * 1.1 where LOTE = 3321", 9310, 5120, {}},
        {55, "suspended", "VESTRA\\bi", "SRV-BI01", "SSIS", "SELECT", 55, 2.1,
         "select CONTA, sum(VALOR) from LANCAMENTO group by CONTA", 40211, 88012, {}},
        {60, "suspended", "VESTRA\\maria.souza", "PC-FIN03", "Vestra Financeiro", "SELECT", 54, 184.532,
         "select * from LANCAMENTO where LOTE = 3321", 15, 3, {}},
        {61, "suspended", "VESTRA\\ana.lima", "PC-FIN04", "Vestra Financeiro", "UPDATE", 54, 97.004,
         "update LANCAMENTO set CONFERIDO = 1 where ID = 88123", 8, 1, {}},
        {62, "suspended", "VESTRA\\pedro.alves", "PC-CONT02", "Vestra Contabil", "SELECT", 54, 12.25,
         "select count(*) from LANCAMENTO", 4, 0, {}},
        {70, "runnable", "VESTRA\\carlos", "PC-RH01", "Vestra RH", "SELECT", 0, 0, "", 22, 1, {}},
        {77, "sleeping", "VESTRA\\integracao", "SRV-INT01", "Integrador", "AWAITING COMMAND", 0, 0,
         "delete from FILA_NFE where STATUS = 'E'", 1200, 340, {}},
        {80, "suspended", "VESTRA\\fiscal", "PC-FIS01", "Vestra Fiscal", "INSERT", 77, 45.8,
         "insert into FILA_NFE (NUMERO, STATUS) values (9912, 'P')", 3, 1, {}},
    };
}

ResultSet CenaBloqueio::resultadoLista() const
{
    ResultSet r;
    // SPID appears twice, so each row appends the spid again and a REQUESTID of 0, giving 13
    // values in column order.
    r.columns = {{"SPID", Type::Int},           {"Status", Type::NVarChar, 30},   {"Login", Type::NVarChar, 128},
                 {"HostName", Type::NVarChar, 128}, {"BlkBy", Type::Char, 5},     {"DBName", Type::NVarChar, 128},
                 {"Command", Type::NVarChar, 16},   {"CPUTime", Type::Int},       {"DiskIO", Type::Int},
                 {"LastBatch", Type::VarChar, 14},  {"ProgramName", Type::NVarChar, 128},
                 {"SPID", Type::Int},               {"REQUESTID", Type::Int}};
    for (const Sessao &s : m_sessoes) {
        // A session blocked by no one shows "  ." in BlkBy instead of a number.
        const QString blk = s.bloqueadaPor ? QString::number(s.bloqueadaPor) : QStringLiteral("  .");
        r.rows.append({s.spid, s.status, s.login, s.host, blk, QStringLiteral("VESTRA"), s.comando, s.cpu, s.io,
                       QStringLiteral("12/11 09:41:07"), s.programa, s.spid, 0});
    }
    return r;
}

ResultSet CenaBloqueio::resultadoDetalhe() const
{
    ResultSet r;
    r.columns = {{"BlkBy", Type::SmallInt},
                 {"wait_time", Type::Decimal, 0, 24, 6},
                 {"statement_text", Type::VarChar, 500},
                 {"login_name_acu", Type::NVarChar, 128},
                 {"host_name_acu", Type::NVarChar, 128},
                 {"program_name_acu", Type::NVarChar, 128}};
    // Ordered by the blocking session, as the query asks.
    QList<Sessao> esperando;
    for (const Sessao &s : m_sessoes)
        if (s.bloqueadaPor)
            esperando << s;
    // The sort is stable, so waiters on the same blocker keep list order: 60, 61 and 62 under 54
    // stay in that order, and 80 under 77 follows them.
    std::stable_sort(esperando.begin(), esperando.end(),
                     [](const Sessao &a, const Sessao &b) { return a.bloqueadaPor < b.bloqueadaPor; });
    for (const Sessao &s : esperando) {
        const Sessao *bloqueador = nullptr;
        // A linear search where the last match wins; a waiter whose blocker is absent from the
        // list is dropped by the check below.
        for (const Sessao &b : m_sessoes)
            if (b.spid == s.bloqueadaPor)
                bloqueador = &b;
        if (!bloqueador)
            continue;
        // The wait is sent with six decimals to fit Decimal(24,6), so 184.532 becomes
        // "184.532000".
        r.rows.append({s.bloqueadaPor, QString::number(s.espera, 'f', 6), s.instrucao, bloqueador->login,
                       bloqueador->host, bloqueador->programa});
    }
    return r;
}

ResultSet CenaBloqueio::resultadoBloqueadores() const
{
    ResultSet r;
    r.columns = {{"session_id", Type::SmallInt}, {"login_time", Type::VarChar, 23}, {"database_name", Type::NVarChar, 128}};
    for (const Sessao &b : m_sessoes) {
        bool bloqueia = false;
        for (const Sessao &s : m_sessoes)
            bloqueia = bloqueia || (s.bloqueadaPor == b.spid && s.spid != b.spid);
        if (!bloqueia)
            continue;
        // Without a stored login time, one is built from the spid: minutes are spid/60%60 and
        // seconds spid%60, so 54 gives "08:00:54" and 77 gives "08:01:17".
        const QString entrada = b.entrada.isEmpty()
            ? QStringLiteral("2026-12-11 08:%1:%2.000").arg(b.spid / 60 % 60, 2, 10, QChar(u'0')).arg(b.spid % 60, 2, 10, QChar(u'0'))
            : b.entrada;
        r.rows.append({b.spid, entrada, QStringLiteral("VESTRA")});
    }
    return r;
}

ResultSet CenaBloqueio::resultadoBloqueios() const
{
    ResultSet r;
    r.columns = {{"session_id", Type::SmallInt},          {"wait_resource", Type::NVarChar, 256},
                 {"resource_type", Type::NVarChar, 60},   {"request_mode", Type::NVarChar, 60},
                 {"object_name", Type::NVarChar, 128}};
    // The table each waiting statement names; an update waits for U, anything else for S.
    static const QRegularExpression tabela(QStringLiteral("\\b(?:from|update|into)\\s+(\\w+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    for (const Sessao &s : m_sessoes) {
        // Unblocked and self-blocked sessions have no lock row.
        if (!s.bloqueadaPor || s.bloqueadaPor == s.spid)
            continue;
        const QRegularExpressionMatch m = tabela.match(s.instrucao);
        // The first table after from, update or into is taken and upper-cased, so "select count(*)
        // from LANCAMENTO" yields LANCAMENTO. With no match, object_name is sent as null.
        const QString objeto = m.hasMatch() ? m.captured(1).toUpper() : QString();
        // Only the statement's prefix is checked, so an insert or select waiting on a table gets
        // S.
        const bool atualiza = s.instrucao.startsWith(QStringLiteral("update"), Qt::CaseInsensitive);
        // The blocker's spid is zero-padded to six digits, so 54 appends 000054.
        r.rows.append({s.spid, QStringLiteral("KEY: 5:72057594043%1 (8194443284a0)").arg(s.bloqueadaPor, 6, 10, QChar(u'0')),
                       QStringLiteral("KEY"), atualiza ? QStringLiteral("U") : QStringLiteral("S"),
                       objeto.isEmpty() ? QVariant() : QVariant(objeto)});
    }
    return r;
}

void CenaBloqueio::publica()
{
    // Each call binds a SQL text to the result the server returns for it. mata calls this again,
    // so later queries reflect the removed session.
    m_servidor.script(m_sqlLista, {resultadoLista()});
    m_servidor.script(m_sqlDetalhe, {resultadoDetalhe()});
    // The blocker and lock queries are optional and are bound only when their SQL text is
    // non-empty.
    if (!m_sqlBloqueadores.isEmpty())
        m_servidor.script(m_sqlBloqueadores, {resultadoBloqueadores()});
    if (!m_sqlBloqueios.isEmpty())
        m_servidor.script(m_sqlBloqueios, {resultadoBloqueios()});
    // The window's user (0) may print: the print button's function check.
    m_servidor.script(QStringLiteral("select FUNCAO from GER_FUNCAO_USUARIO where USUARIO = 0 and FUNCAO  = 340"),
                      {ResultSet{{{QStringLiteral("FUNCAO"), Type::Int}}, {{340}}}});
    // ... and export: the export buttons' function check.
    m_servidor.script(QStringLiteral("select FUNCAO from GER_FUNCAO_USUARIO where USUARIO = 0 and FUNCAO  = 339"),
                      {ResultSet{{{QStringLiteral("FUNCAO"), Type::Int}}, {{339}}}});
}

void CenaBloqueio::acompanhaKills(bool ligado)
{
    // Both turning on and turning off record the current statement count, so only statements
    // issued after this call are checked for kills.
    m_vistos = int(m_servidor.statements().size());
    if (ligado)
        m_relogio.start();
    else
        m_relogio.stop();
}

void CenaBloqueio::mata(int spid)
{
    // Iterating backwards keeps removeAt from skipping entries, and every entry with that spid is
    // removed.
    for (int i = int(m_sessoes.size()) - 1; i >= 0; --i)
        if (m_sessoes.at(i).spid == spid)
            m_sessoes.removeAt(i);
    for (Sessao &s : m_sessoes) {
        // Released waiters become runnable with zero wait, so they drop out of the detail and lock
        // results.
        if (s.bloqueadaPor == spid) {
            s.bloqueadaPor = 0;
            s.status = QStringLiteral("runnable");
            s.espera = 0;
        }
    }
    publica();
}

void CenaBloqueio::recusaKill(int spid, int numero, const QString &mensagem)
{
    // Marking the spid makes verificaKills ignore this kill, and the server answers it with the
    // given error number and message instead.
    m_recusados << spid;
    m_servidor.scriptError(QStringLiteral("kill %1").arg(spid), numero, mensagem);
}

void CenaBloqueio::verificaKills()
{
    static const QRegularExpression kill(QStringLiteral("^kill\\s+(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    const QStringList todas = m_servidor.statements();
    // If the record now holds fewer statements than were already seen, scanning restarts from the
    // first one.
    if (m_vistos > todas.size())
        m_vistos = 0; // the record was cleared
    for (; m_vistos < todas.size(); ++m_vistos) {
        // The whole trimmed statement must match, so "kill 54" matches but "kill 54 with
        // statusonly" does not.
        const auto m = kill.match(todas.at(m_vistos).trimmed());
        // mata republishes inside the loop, while the scan continues over the todas snapshot taken
        // before it.
        if (m.hasMatch() && !m_recusados.contains(m.captured(1).toInt()))
            mata(m.captured(1).toInt());
    }
}
