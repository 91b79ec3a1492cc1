#pragma once

#include "TipoBanco.h"

#include <QString>
#include <QVector>

class DataSet;

// The blockers of a lock list, one entry per blocker in list order, with the statement that
// ends it and how the waits hang together.
namespace Bloqueadores {

struct Bloqueador
{
    QString sessao;        // "57" (SQL Server), "101,3,@1" (Oracle), "4321" (PostgreSQL)
    QString comando;       // the statement that ends it; empty when it must not be ended
    bool naoSessao = false; // a holder that is no session: never ended, resolved by hand
    QString descricao;     // what such a holder is, in words
    QString identidade;    // what tells this session from a later one with the same number
    QString login;         // the blocker's login, host, program and database as listed
    QString maquina;
    QString programa;
    QString base;
    QString instrucao;     // what it runs (or ran last), as listed
    QStringList vitimas;      // sessions waiting on it directly, in list order
    int vitimasDiretas = 0;   // how many they are
    int vitimasTotais = 0;    // directly and through chains
    bool bloqueado = false;   // itself waiting on another listed holder
    double maiorEspera = -1;  // seconds its longest-waiting victim has waited; -1 unknown
    QString protegidaPor;     // the protect-list entry its login or program matches; empty: none
};

// Walks the list from its first visible row to its end, through the kind's reading of it.
// A victim waits on its blockers; a blocker that waits itself on anything listed (a session
// or a holder that is no session) is blocked, so it is never the head of a chain.
QVector<Bloqueador> analisa(DataSet &lista, const TipoBanco &tipo, const TipoBanco::Contexto &contexto = {});

// The statements to send, one per blocker that may be ended, in list order.
QStringList comandos(const QVector<Bloqueador> &bloqueadores);

// Counts of a list: distinct blocked sessions, blockers that block another session, heads
// (blockers not blocked themselves) and the longest wait (-1 unknown).
struct Resumo
{
    int sessoesBloqueadas = 0;
    int bloqueadores = 0;
    int cabecas = 0;
    int naoSessoes = 0;
    int protegidas = 0;       // blockers the protect list keeps
    double maiorEspera = -1;
};
Resumo resume(const QVector<Bloqueador> &bloqueadores);

} // namespace Bloqueadores
