#pragma once

#include "Bloqueadores.h"
#include "RecordData.h"
#include "TipoBanco.h"

// The list seen as chains: the heads (blockers that wait on nothing listed) as top rows, each
// with the sessions waiting on it, and under each of those the sessions waiting on it in turn.
// Two tables that a master-detail view shows level under level: `cabecas`, one row per head,
// keyed by `sessao`; `esperas`, one row per waiting session and each blocker it waits on,
// keyed by `sessao` and linked to its blocker by `bloqueador` (a head's or another waiting
// row's `sessao`).
namespace Cadeias {

struct Tabelas
{
    RecordData cabecas;
    RecordData esperas;
};

// From the list's pairs (as the kind reads them) and its analysis (the protect list applied).
Tabelas monta(const QVector<TipoBanco::Par> &pares, const QVector<Bloqueadores::Bloqueador> &bloqueadores);

// How many levels of waiting sessions the chains have (1: only direct waits; 0: no chain).
int profundidade(const Tabelas &tabelas);

} // namespace Cadeias
