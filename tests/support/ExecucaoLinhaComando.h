#pragma once

#include "LinhaComando.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

// One run of the command line inside the test's process: its exit code and what it wrote to
// standard output and standard error. For tests that link the app library.
struct Execucao
{
    int codigo = -1;
    QString saida;
    QString erros;
};

// Runs the command line with `argumentos` (without the program's name); standard input is
// no terminal unless `terminal` says otherwise.
inline Execucao linhaDeComando(const QStringList &argumentos, const LinhaComando::Terminal &terminal = {})
{
    Execucao e;
    QTextStream saida(&e.saida);
    QTextStream erros(&e.erros);
    e.codigo = LinhaComando::executa(argumentos, saida, erros, terminal);
    saida.flush();
    erros.flush();
    return e;
}
