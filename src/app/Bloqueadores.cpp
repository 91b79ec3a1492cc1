/*
 * Groups the lock pairs that a database type reads from a session list into one entry per blocking
 * session, in the order blockers first appear. It then works out each entry's direct and
 * transitive victims and whether the blocker is itself waiting. comandos collects the entries'
 * non-empty commands, and resume totals the entries that have direct victims.
 */
#include "Bloqueadores.h"

#include "DataSet.h"

#include <QHash>
#include <QSet>

namespace Bloqueadores {

namespace {

// Sessions waiting on blocker `inicio`, directly or through other blockers, each once.
int alcancaveis(int inicio, const QVector<QStringList> &vitimasDe, const QHash<QString, QVector<int>> &bloqueadoresPorId)
{
    // vistos counts each victim once; expandidos stops blockers that wait on each other in a cycle
    // from looping forever.
    QSet<QString> vistos;
    QSet<int> expandidos{inicio};
    QVector<int> pendentes{inicio};
    while (!pendentes.isEmpty()) {
        const int b = pendentes.takeLast();
        for (const QString &v : vitimasDe.at(b)) {
            if (vistos.contains(v))
                continue;
            vistos.insert(v);
            // A victim whose number matches a blocker's idBloqueador is blocking too, so its
            // entries are expanded. Example: pairs (A,B) and (B,C) give A one direct victim and
            // two total victims.
            for (int proximo : bloqueadoresPorId.value(v))
                if (!expandidos.contains(proximo)) {
                    expandidos.insert(proximo);
                    pendentes << proximo;
                }
        }
    }
    return int(vistos.size());
}

} // namespace

QVector<Bloqueador> analisa(DataSet &lista, const TipoBanco &tipo, const TipoBanco::Contexto &contexto)
{
    QVector<Bloqueador> resultado;
    // An inactive list gives no entries.
    if (!lista.active())
        return resultado;
    QHash<QString, int> posicao;      // blocker -> entry
    QVector<QStringList> vitimasDe;   // entry -> waiting sessions, in list order
    QVector<QString> idDe;            // entry -> its number as a victim is listed
    QSet<QString> vitimas;            // every waiting session

    for (const TipoBanco::Par &par : tipo.pares(lista, contexto)) {
        auto it = posicao.constFind(par.bloqueador);
        if (it == posicao.constEnd()) {
            Bloqueador b;
            b.sessao = par.bloqueador;
            // Non-session blockers keep no command, so comandos leaves them out.
            b.comando = par.naoSessao ? QString() : par.comando;
            b.naoSessao = par.naoSessao;
            b.descricao = par.descricao;
            b.identidade = par.identidade;
            b.login = par.login;
            b.maquina = par.maquina;
            b.programa = par.programa;
            b.base = par.base;
            b.instrucao = par.instrucao;
            it = posicao.insert(par.bloqueador, int(resultado.size()));
            resultado << b;
            vitimasDe << QStringList();
            idDe << par.idBloqueador;
        }
        Bloqueador &b = resultado[*it];
        // Keeps the largest wait over all of this blocker's pairs; a pair without a wait leaves it
        // unchanged.
        if (par.espera && *par.espera > b.maiorEspera)
            b.maiorEspera = *par.espera;
        if (!par.vitima.isEmpty()) {
            QStringList &lst = vitimasDe[*it];
            // A victim repeated for the same blocker counts once in vitimasDiretas.
            if (!lst.contains(par.vitima)) {
                lst << par.vitima;
                ++b.vitimasDiretas;
            }
            vitimas.insert(par.vitima);
        }
    }

    // Several entries can share one id, so each id maps to a list of entries.
    QHash<QString, QVector<int>> bloqueadoresPorId;
    for (int i = 0; i < resultado.size(); ++i)
        if (!idDe.at(i).isEmpty())
            bloqueadoresPorId[idDe.at(i)] << i;
    for (int i = 0; i < resultado.size(); ++i) {
        resultado[i].vitimas = vitimasDe.at(i);
        // An entry is blocked when its id appears as a victim of any blocker.
        resultado[i].bloqueado = !idDe.at(i).isEmpty() && vitimas.contains(idDe.at(i));
        resultado[i].vitimasTotais = alcancaveis(i, vitimasDe, bloqueadoresPorId);
    }
    return resultado;
}

QStringList comandos(const QVector<Bloqueador> &bloqueadores)
{
    QStringList lista;
    for (const Bloqueador &b : bloqueadores)
        if (!b.comando.isEmpty())
            lista << b.comando;
    return lista;
}

Resumo resume(const QVector<Bloqueador> &bloqueadores)
{
    Resumo r;
    QSet<QString> vitimas;
    for (const Bloqueador &b : bloqueadores) {
        // Entries without direct victims are left out of every total.
        if (b.vitimasDiretas == 0)
            continue;
        for (const QString &v : b.vitimas)
            vitimas.insert(v);
        ++r.bloqueadores;
        if (b.naoSessao)
            ++r.naoSessoes;
        if (!b.protegidaPor.isEmpty())
            ++r.protegidas;
        // cabecas counts blockers that are not waiting themselves, the heads of the chains.
        if (!b.bloqueado)
            ++r.cabecas;
        if (b.maiorEspera > r.maiorEspera)
            r.maiorEspera = b.maiorEspera;
    }
    // A session waiting on several blockers counts once.
    r.sessoesBloqueadas = int(vitimas.size());
    return r;
}

} // namespace Bloqueadores
