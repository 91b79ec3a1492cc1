#pragma once

#include <QStringList>
#include <functional>

class QTextStream;

// The lock manager without a window, for scripts, monitoring and a terminal:
//   gerenciador-lock --listar   [--formato texto|csv|json] [--conexao ARQUIVO]
//                               [--banco oracle|sqlserver|postgresql] [--base TEXTO] [--usuario NOME]
//   gerenciador-lock --eliminar [...] [--sim] [--somente-cabecas] [--espera-minima SEGUNDOS]
//   gerenciador-lock --help
namespace LinhaComando {

// Exit codes.
enum Saida { SemBloqueio = 0, ComBloqueio = 1, Erro = 3 };

// True when the arguments ask for the command line rather than the window.
bool pedida(const QStringList &argumentos);

struct Terminal
{
    bool interativo = false;                  // standard input is a terminal
    std::function<QString()> leResposta;      // reads one answer line
};

// Standard input as the process has it.
Terminal terminalDoProcesso();

// Runs the command; `argumentos` without the program's name. Returns the exit code.
int executa(const QStringList &argumentos, QTextStream &saida, QTextStream &erros, const Terminal &terminal);

QString ajuda();

} // namespace LinhaComando
