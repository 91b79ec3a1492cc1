// A kill walk that dies in the middle: records two kills in full and the line before a third
// statement, prints the third one's id and waits, as if the statement were on its way, until
// it is killed. Argument: the record's file.
#include "RegistroEliminacoes.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    RegistroEliminacoes registro(QString::fromLocal8Bit(argv[1]));
    for (int sessao = 51; sessao <= 53; ++sessao) {
        RegistroEliminacoes::Entrada e;
        e.banco = QStringLiteral("SQL Server");
        e.base = QStringLiteral("dbserver,1433:vestra");
        e.loginBanco = QStringLiteral("sa");
        e.sessao = QString::number(sessao);
        e.comando = QStringLiteral("kill %1").arg(sessao);
        const QString id = registro.antes(e);
        if (sessao == 53) {
            std::printf("%s\n", qPrintable(id));
            std::fflush(stdout);
            for (;;)
                pause();
        }
        registro.depois(id, RegistroEliminacoes::Resultado::Feito);
    }
    return 0;
}
