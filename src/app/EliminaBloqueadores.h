#pragma once

#include "Bloqueadores.h"

#include <QString>
#include <QVector>
#include <functional>

class SQLConnection;
class RegistroEliminacoes;

struct ResultadoEliminacao
{
    QString comando;
    bool feito = false;
    QString mensagem; // the database's message when refused
};

// Sends one statement per blocker that may be ended, in list order. Each statement is
// recorded in `registro` before the next one is sent; a refused statement does not stop
// the walk, nor does a record that cannot be written (that gives one warning through the
// UI services for the whole walk). `aoEnviar` hears each outcome as it comes.
QVector<ResultadoEliminacao> eliminaBloqueadores(SQLConnection &conexao, const QVector<Bloqueadores::Bloqueador> &bloqueadores,
                                                 Bloqueadores::Banco banco, const QString &base,
                                                 RegistroEliminacoes &registro,
                                                 const std::function<void(const ResultadoEliminacao &)> &aoEnviar = {});
