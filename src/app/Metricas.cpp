/*
 * Turns the readings of many servers into two outputs. The first is Prometheus text, built by
 * walking a fixed table of metric families. Each family carries a name, help text, a flag limiting
 * it to servers that were read, and a function that picks its value from a reading. The second is
 * a monitoring plugin's check. It sums the counts of the servers that were read and takes their
 * longest wait. It then picks the exit code, where any failed server beats critical, which beats
 * warning. Last, it builds one line with the state, a summary and performance data.
 */
#include "Metricas.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace Metricas {

namespace {

// A label value: backslash, double quote and line feed escaped.
QString valorRotulo(const QString &texto)
{
    // Carriage returns are dropped rather than escaped: a"b gives a\"b, and "x\r\ny" gives x\ny.
    QString v;
    v.reserve(texto.size());
    for (const QChar c : texto) {
        if (c == u'\\')
            v += QStringLiteral("\\\\");
        else if (c == u'"')
            v += QStringLiteral("\\\"");
        else if (c == u'\n')
            v += QStringLiteral("\\n");
        else if (c == u'\r')
            continue;
        else
            v += c;
    }
    return v;
}

QString numero(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("+Inf") : QStringLiteral("-Inf");
    // A whole number below 1e15 prints without a decimal point or exponent, so 3.0 gives "3"; any
    // other value uses 15 significant digits, so 0.25 gives "0.25".
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

struct Familia
{
    const char *nome;
    const char *ajuda;
    bool soLidos;                           // only servers that were read have it
    double (*valor)(const Leitura &leitura);
};

const Familia kFamilias[] = {
    {"gerlock_up", "1 quando a lista do servidor foi lida; 0 quando ele não respondeu ou a recusou.", false,
     [](const Leitura &l) { return l.up ? 1.0 : 0.0; }},
    {"gerlock_sessoes_bloqueadas", "Sessões que esperam por um bloqueio.", true,
     [](const Leitura &l) { return double(l.resumo.sessoesBloqueadas); }},
    {"gerlock_bloqueadores", "Sessões e transações que bloqueiam outra sessão.", true,
     [](const Leitura &l) { return double(l.resumo.bloqueadores); }},
    {"gerlock_cabecas", "Bloqueadores que não esperam por ninguém (cabeças de cadeia).", true,
     [](const Leitura &l) { return double(l.resumo.cabecas); }},
    {"gerlock_transacoes_preparadas_bloqueando",
     "Bloqueadores que não são sessões (transações preparadas): nunca eliminados, resolvidos à mão.", true,
     [](const Leitura &l) { return double(l.resumo.naoSessoes); }},
    {"gerlock_maior_espera_segundos", "Há quantos segundos espera a sessão bloqueada mais antiga (0 sem bloqueio).",
     true,
     [](const Leitura &l) {
         // A negative maiorEspera means no wait was known: the sample is NaN when sessions are
         // blocked and 0 when none are.
         if (l.resumo.maiorEspera >= 0)
             return l.resumo.maiorEspera;
         return l.resumo.sessoesBloqueadas > 0 ? std::nan("") : 0.0;
     }},
    {"gerlock_lista_duracao_segundos", "Quanto tempo levou a lista (com a abertura da conexão, quando houve).", false,
     [](const Leitura &l) { return l.duracao; }},
};

// Codes 0 to 2 map to plugin states, and 3 or any other code to DESCONHECIDO.
QString estado(int codigo)
{
    switch (codigo) {
    case 0:
        return QStringLiteral("OK");
    case 1:
        return QStringLiteral("AVISO");
    case 2:
        return QStringLiteral("CRÍTICO");
    default:
        return QStringLiteral("DESCONHECIDO");
    }
}

} // namespace

QString exposicao(const QVector<Leitura> &leituras)
{
    QString texto;
    for (const Familia &f : kFamilias) {
        // The HELP and TYPE lines are written for each family, even when no server has a sample
        // for it.
        texto += QStringLiteral("# HELP %1 %2\n# TYPE %1 gauge\n").arg(QLatin1String(f.nome), QString::fromUtf8(f.ajuda));
        for (const Leitura &l : leituras) {
            // A server that was not read skips every family marked soLidos.
            if (f.soLidos && !l.up)
                continue;
            texto += QStringLiteral("%1{banco=\"%2\",base=\"%3\"} %4\n")
                         .arg(QLatin1String(f.nome), valorRotulo(l.banco), valorRotulo(l.base), numero(f.valor(l)));
        }
    }
    return texto;
}

Verificacao verifica(const QVector<Leitura> &leituras, std::optional<double> aviso, std::optional<double> critico)
{
    Verificacao v;
    int bloqueadas = 0;
    int bloqueadores = 0;
    double maior = 0;
    QStringList falhas;
    for (const Leitura &l : leituras) {
        // A failed server adds "banco base: error", with its whitespace collapsed, and adds none
        // of its counts.
        if (!l.up) {
            falhas << QStringLiteral("%1 %2: %3").arg(l.banco, l.base, l.erro.simplified());
            continue;
        }
        bloqueadas += l.resumo.sessoesBloqueadas;
        bloqueadores += l.resumo.bloqueadores;
        // Since maior starts at 0, an unknown (negative) wait never lowers it.
        maior = std::max(maior, l.resumo.maiorEspera);
    }
    // Both limits are inclusive: with aviso 60 and critico 300, a longest wait of exactly 300
    // gives 2.
    if (!falhas.isEmpty())
        v.codigo = 3;
    else if (critico && maior >= *critico)
        v.codigo = 2;
    else if (aviso && maior >= *aviso)
        v.codigo = 1;
    else
        v.codigo = 0;

    QString resumo;
    if (!falhas.isEmpty())
        resumo = falhas.join(QStringLiteral("; "));
    else if (bloqueadas == 0)
        resumo = QStringLiteral("nenhuma sessão bloqueada");
    else
        resumo = QStringLiteral("%1 %2, %3 %4, maior espera %5 s")
                     .arg(bloqueadas)
                     .arg(bloqueadas == 1 ? QStringLiteral("sessão bloqueada") : QStringLiteral("sessões bloqueadas"))
                     .arg(bloqueadores)
                     .arg(bloqueadores == 1 ? QStringLiteral("bloqueador") : QStringLiteral("bloqueadores"))
                     .arg(QString::number(maior, 'f', 1));
    // The server count is appended only when there is more than one server.
    if (leituras.size() > 1)
        resumo += QStringLiteral(" (%1 servidores)").arg(leituras.size());
    // An absent limit leaves its field empty, e.g. "maior_espera=12.5s;;;0".
    const auto limite = [](std::optional<double> s) { return s ? numero(*s) : QString(); };
    // The longest wait is rounded to milliseconds here, so 12.34567 prints as 12.346, while the
    // summary shows one decimal.
    v.linha = QStringLiteral("LOCK %1 - %2 | maior_espera=%3s;%4;%5;0 sessoes_bloqueadas=%6;;;0 bloqueadores=%7;;;0 "
                             "servidores_sem_resposta=%8;;;0")
                  .arg(estado(v.codigo), resumo, numero(std::round(maior * 1000) / 1000), limite(aviso), limite(critico))
                  .arg(bloqueadas)
                  .arg(bloqueadores)
                  .arg(falhas.size());
    return v;
}

} // namespace Metricas
