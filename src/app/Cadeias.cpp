/*
 * Turns the pair list and its blocker analysis into the two master-detail tables and measures how
 * deep their chains go. monta fills `cabecas` with one row per blocker that is not itself blocked
 * and has direct victims, and `esperas` with one row per distinct blocker and victim pair. A
 * victim that blocks others in turn carries its own counts, looked up by its session number.
 * profundidade reads only those tables back, links each wait row to its blocker and walks level by
 * level from every head.
 */
#include "Cadeias.h"

#include <QHash>
#include <QLocale>
#include <QSet>

namespace Cadeias {

namespace {

// A blank state gives an empty text, which becomes null; with an age, the seconds are cut to a
// whole number: state "active" with age 12.7 gives "active há 12 s".
QString estadoDe(const TipoBanco::Par &p)
{
    if (p.estado.isEmpty())
        return QString();
    if (!p.idade)
        return p.estado;
    return QStringLiteral("%1 há %2 s").arg(p.estado, QString::number(qint64(*p.idade)));
}

QVariant textoOuNulo(const QString &t)
{
    return t.isEmpty() ? QVariant() : QVariant(t);
}

// -1, the analysis's mark for an unknown wait, and any other negative value become null.
QVariant segundosOuNulo(double s)
{
    return s < 0 ? QVariant() : QVariant(s);
}

} // namespace

Tabelas monta(const QVector<TipoBanco::Par> &pares, const QVector<Bloqueadores::Bloqueador> &bloqueadores)
{
    Tabelas t;
    t.cabecas.fields = {
        {QStringLiteral("sessao"), FieldType::String, 64},    {QStringLiteral("login"), FieldType::String, 128},
        {QStringLiteral("maquina"), FieldType::String, 128},  {QStringLiteral("programa"), FieldType::String, 128},
        {QStringLiteral("base"), FieldType::String, 128},     {QStringLiteral("estado"), FieldType::String, 128},
        {QStringLiteral("executa"), FieldType::String, 4000}, {QStringLiteral("diretas"), FieldType::Integer, 0},
        {QStringLiteral("totais"), FieldType::Integer, 0},    {QStringLiteral("maior_espera"), FieldType::Float, 0},
        {QStringLiteral("situacao"), FieldType::String, 400},
    };
    t.esperas.fields = {
        {QStringLiteral("bloqueador"), FieldType::String, 64}, {QStringLiteral("sessao"), FieldType::String, 64},
        {QStringLiteral("login"), FieldType::String, 128},     {QStringLiteral("maquina"), FieldType::String, 128},
        {QStringLiteral("programa"), FieldType::String, 128},  {QStringLiteral("base"), FieldType::String, 128},
        {QStringLiteral("executa"), FieldType::String, 4000},  {QStringLiteral("espera"), FieldType::Float, 0},
        {QStringLiteral("objeto"), FieldType::String, 200},    {QStringLiteral("modo"), FieldType::String, 64},
        {QStringLiteral("diretas"), FieldType::Integer, 0},    {QStringLiteral("totais"), FieldType::Integer, 0},
    };

    // A waiting session that blocks others in turn: its entry, by the number it waits under.
    QHash<QString, const Bloqueadores::Bloqueador *> comoVitima;
    // A blocker's state comes from the first pair that names it; later pairs of the same blocker
    // are ignored.
    QHash<QString, QString> estadoDoBloqueador;
    for (const TipoBanco::Par &p : pares)
        if (!estadoDoBloqueador.contains(p.bloqueador))
            estadoDoBloqueador.insert(p.bloqueador, estadoDe(p));
    // Holds pointers into `bloqueadores`, valid only while that vector lives, which covers this
    // call; holders that are no session are not entered.
    for (const Bloqueadores::Bloqueador &b : bloqueadores)
        if (!b.naoSessao && b.vitimasDiretas > 0)
            comoVitima.insert(b.sessao, &b);

    for (const Bloqueadores::Bloqueador &b : bloqueadores) {
        // A blocked blocker is no head: it shows as a wait row under whoever blocks it.
        if (b.bloqueado || b.vitimasDiretas == 0)
            continue;
        // The first matching reason wins: a holder that is no session, then the protect list, then
        // an empty statement; an empty text leaves the column null.
        QString situacao;
        if (b.naoSessao)
            situacao = QStringLiteral("não é uma sessão, não pode ser eliminada: %1").arg(b.descricao);
        else if (!b.protegidaPor.isEmpty())
            situacao = QStringLiteral("protegida por NUNCA_ELIMINAR=%1").arg(b.protegidaPor);
        else if (b.comando.isEmpty())
            situacao = QStringLiteral("a sessão do próprio programa");
        t.cabecas.cells << b.sessao << textoOuNulo(b.login) << textoOuNulo(b.maquina) << textoOuNulo(b.programa)
                        << textoOuNulo(b.base) << textoOuNulo(estadoDoBloqueador.value(b.sessao))
                        << textoOuNulo(b.instrucao) << b.vitimasDiretas << b.vitimasTotais
                        << segundosOuNulo(b.maiorEspera) << textoOuNulo(situacao);
    }

    QSet<QPair<QString, QString>> vistos;
    for (const TipoBanco::Par &p : pares) {
        // A pair without a victim gives no wait row, and a blocker and victim pair listed twice
        // gives one.
        if (p.vitima.isEmpty() || vistos.contains({p.bloqueador, p.vitima}))
            continue;
        vistos.insert({p.bloqueador, p.vitima});
        // A victim that blocks nobody gets 0 and 0.
        const Bloqueadores::Bloqueador *comoBloqueador = comoVitima.value(p.vitima);
        t.esperas.cells << p.bloqueador << p.vitima << textoOuNulo(p.vitimaLogin) << textoOuNulo(p.vitimaMaquina)
                        << textoOuNulo(p.vitimaPrograma) << textoOuNulo(p.vitimaBase)
                        << textoOuNulo(p.vitimaInstrucao) << (p.espera ? QVariant(*p.espera) : QVariant())
                        << textoOuNulo(p.objeto) << textoOuNulo(p.modo)
                        << (comoBloqueador ? comoBloqueador->vitimasDiretas : 0)
                        << (comoBloqueador ? comoBloqueador->vitimasTotais : 0);
    }
    return t;
}

int profundidade(const Tabelas &tabelas)
{
    const RecordData &e = tabelas.esperas;
    const int fb = e.indexOf(QStringLiteral("bloqueador"));
    const int fs = e.indexOf(QStringLiteral("sessao"));
    // Each wait row links a blocker to one of its victims; this turns the rows into a list of
    // victims per blocker.
    QHash<QString, QStringList> vitimasDe;
    for (int r = 0; r < e.rowCount(); ++r)
        vitimasDe[e.at(r, fb).toString()] << e.at(r, fs).toString();
    const RecordData &c = tabelas.cabecas;
    const int fc = c.indexOf(QStringLiteral("sessao"));
    int maior = 0;
    for (int r = 0; r < c.rowCount(); ++r) {
        // Level by level from the head; a session met again (a cycle) is not followed twice.
        QSet<QString> vistos{c.at(r, fc).toString()};
        QStringList nivel{c.at(r, fc).toString()};
        // Counts the levels reached below the head: head A with victim B, and B with victim C,
        // gives 1 and then 2; the deepest head sets the result.
        int n = 0;
        while (true) {
            QStringList proximo;
            for (const QString &s : nivel)
                for (const QString &v : vitimasDe.value(s))
                    if (!vistos.contains(v)) {
                        vistos.insert(v);
                        proximo << v;
                    }
            if (proximo.isEmpty())
                break;
            ++n;
            nivel = proximo;
        }
        maior = qMax(maior, n);
    }
    return maior;
}

} // namespace Cadeias
