// What each refresh of the list costs the PostgreSQL server it watches: our list statement on
// a server with 300 connected sessions, 30 of them blocked (10 holders, 3 waiting on each),
// against a plain "select * from pg_stat_activity" on the same server in the same run. Both
// run on one connection of their own, taking turns, and read every row.
#include "PgTestServer.h"
#include "TipoBanco.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Takes the samples by value, so sorting leaves the caller's vector in run order; with the 61
// samples taken here it returns the element at index 30, the true median.
double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Builds a libpq connection string for the test server on loopback; when the connection fails it
// prints the server's message and exits with 3, the same code main uses when no server can be had,
// so callers only ever get an open connection.
PGconn *conecta(const PgTestServer &s)
{
    const QByteArray info = QStringLiteral("host=127.0.0.1 port=%1 user=%2 dbname=%3")
                                .arg(s.port())
                                .arg(s.user(), s.database())
                                .toUtf8();
    PGconn *c = PQconnectdb(info.constData());
    if (PQstatus(c) != CONNECTION_OK) {
        std::fprintf(stderr, "pg_list_300: %s", PQerrorMessage(c));
        std::exit(3);
    }
    return c;
}

// Counts both a row result and a command result as success, so the same helper runs BEGIN, UPDATE
// and the timed SELECTs; the row count, when asked for, is taken before the result is freed.
bool executa(PGconn *c, const QString &sql, int *linhas = nullptr)
{
    PGresult *r = PQexec(c, sql.toUtf8().constData());
    const ExecStatusType st = PQresultStatus(r);
    if (linhas)
        *linhas = PQntuples(r);
    const bool ok = st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK;
    if (!ok)
        std::fprintf(stderr, "pg_list_300: %s", PQresultErrorMessage(r));
    PQclear(r);
    return ok;
}

// Yields -1 unless the query returned exactly one row, so the wait loop below simply polls again.
int umNumero(PGconn *c, const QString &sql)
{
    PGresult *r = PQexec(c, sql.toUtf8().constData());
    const int n = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 ? atoi(PQgetvalue(r, 0, 0)) : -1;
    PQclear(r);
    return n;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString motivo = PgTestServer::unavailableReason();
    if (!motivo.isEmpty()) {
        std::fprintf(stderr, "pg_list_300: %s\n", qPrintable(motivo));
        return 3;
    }
    // Allows 320 connections because this run opens 301 of its own: the monitor plus 300 sessions.
    PgTestServer servidor({QStringLiteral("max_connections=320")});
    if (!servidor.error().isEmpty()) {
        std::fprintf(stderr, "pg_list_300: %s\n", qPrintable(servidor.error()));
        return 3;
    }
    PGconn *monitor = conecta(servidor);
    executa(monitor, QStringLiteral("CREATE TABLE pedido (id int PRIMARY KEY, v int)"));
    executa(monitor, QStringLiteral("INSERT INTO pedido SELECT g, 0 FROM generate_series(1, 10) g"));

    std::vector<PGconn *> sessoes;
    for (int i = 0; i < 300; ++i)
        sessoes.push_back(conecta(servidor));
    // The first ten sessions each open a transaction and update a different row without
    // committing, so each keeps its row lock and becomes a holder.
    for (int k = 0; k < 10; ++k) {
        executa(sessoes[std::size_t(k)], QStringLiteral("BEGIN"));
        executa(sessoes[std::size_t(k)], QStringLiteral("UPDATE pedido SET v = 1 WHERE id = %1").arg(k + 1));
    }
    // PQsendQuery does not wait for the reply, so sessions 10 to 39 can block on the locks without
    // blocking this thread; i % 10 + 1 puts three waiters on each row, e.g. i = 0, 10 and 20 all
    // wait on id 1.
    for (int i = 0; i < 30; ++i)
        PQsendQuery(sessoes[std::size_t(10 + i)],
                    QStringLiteral("UPDATE pedido SET v = 2 WHERE id = %1").arg(i % 10 + 1).toUtf8().constData());
    QElapsedTimer espera;
    espera.start();
    // Waits up to 30 s, polling every 20 ms, until all 30 waiters show a lock wait, so every timed
    // run sees the same blocked scene.
    while (umNumero(monitor, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'")) != 30) {
        if (espera.elapsed() > 30000) {
            std::fprintf(stderr, "pg_list_300: the 30 sessions did not block\n");
            return 3;
        }
        QThread::msleep(20);
    }

    // The statement timed is the first of the PostgreSQL list statements.
    const QString lista = tipoPostgreSQL().instrucoesLista().at(0);
    const QString simples = QStringLiteral("select * from pg_stat_activity");
    int linhasLista = 0, linhasSimples = 0;
    std::vector<double> tLista, tSimples;
    // The two statements alternate over 61 rounds on the same connection, so a burst of load on
    // the machine weighs alike on both medians; the printed row counts come from the last round.
    for (int k = 0; k < 61; ++k) {
        QElapsedTimer t;
        t.start();
        if (!executa(monitor, lista, &linhasLista))
            return 3;
        tLista.push_back(double(t.nsecsElapsed()));
        t.start();
        if (!executa(monitor, simples, &linhasSimples))
            return 3;
        tSimples.push_back(double(t.nsecsElapsed()));
    }
    const double ml = mediana(tLista);
    const double ms = mediana(tSimples);
    std::printf("list statement, 300 sessions, 30 blocked (%d rows):  %.2f ms\n", linhasLista, ml / 1e6);
    std::printf("select * from pg_stat_activity (%d rows):           %.2f ms\n", linhasSimples, ms / 1e6);
    std::printf("pg_list_300: ratio %.2f (goal <= 3)\n", ml / ms);
    for (PGconn *c : sessoes)
        PQfinish(c);
    PQfinish(monitor);
    return 0;
}
