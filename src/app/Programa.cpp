/*
 * Runs the program without a window. It copies the arguments after the program's name and creates
 * the Qt core application. It sets the application and product names, then hands everything to
 * LinhaComando::executa with stdout and stderr, returning its exit code.
 */
#include "Programa.h"

#include "LinhaComando.h"
#include "ProductName.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

QStringList Programa::argumentos(int argc, char *argv[])
{
    QStringList lista;
    // The arguments start at index 1, which skips the program's name, and are decoded from the
    // local 8-bit encoding.
    for (int i = 1; i < argc; ++i)
        lista << QString::fromLocal8Bit(argv[i]);
    return lista;
}

void Programa::nomeia()
{
    QCoreApplication::setApplicationName(QStringLiteral("gerenciador-lock"));
    setProductName(QString::fromUtf16(Nome));
}

int Programa::linhaComando(int argc, char *argv[])
{
    const QStringList lista = argumentos(argc, argv);
    // The application object lives until the return, so it exists for the whole of executa.
    QCoreApplication application(argc, argv);
    nomeia();
    QTextStream saida(stdout);
    QTextStream erros(stderr);
    return LinhaComando::executa(lista, saida, erros, LinhaComando::terminalDoProcesso());
}
