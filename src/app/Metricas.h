#pragma once

#include "Bloqueadores.h"

#include <QString>
#include <QVector>

#include <optional>

// What one list of one server tells a monitor: the counts of the list, or why it failed.
// Printed as Prometheus's text exposition format, or as a monitoring plugin's check line.
namespace Metricas {

struct Leitura
{
    QString banco;              // "PostgreSQL", "SQL Server", "Oracle"
    QString base;               // the database text, as the connection settings have it
    bool up = false;            // the list was read
    Bloqueadores::Resumo resumo; // its counts (when up)
    double duracao = 0;         // seconds the list took, opening included
    QString erro;               // why it was not read (when not up)
};

// The text exposition format (version 0.0.4): per metric its HELP and TYPE lines, then one
// sample per server labelled `banco` and `base`. A server that was not read has only
// gerlock_up 0 and the time it took to fail.
QString exposicao(const QVector<Leitura> &leituras);

// The media type of exposicao().
inline const char *tipoConteudo() { return "text/plain; version=0.0.4; charset=utf-8"; }

// A monitoring plugin's answer on the longest wait of every server: exit 0 OK, 1 warning
// (a wait of at least `aviso` seconds), 2 critical (at least `critico`), 3 unknown (a server
// not read), and one line: the state, a summary, and performance data after a "|".
struct Verificacao
{
    int codigo = 3;
    QString linha;
};
Verificacao verifica(const QVector<Leitura> &leituras, std::optional<double> aviso, std::optional<double> critico);

} // namespace Metricas
