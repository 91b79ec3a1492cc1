#include "Language.h"
#include "LinhaComando.h"
#include "MemoryPolicy.h"
#include "QtUiServices.h"
#include "Unit1.h"

#include <QApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    keepFreedMemoryForReuse();
    QStringList argumentos;
    for (int i = 1; i < argc; ++i)
        argumentos << QString::fromLocal8Bit(argv[i]);
    if (LinhaComando::pedida(argumentos)) {
        // Without a window: no display is needed.
        QCoreApplication application(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("gerenciador-lock"));
        QTextStream saida(stdout);
        QTextStream erros(stderr);
        return LinhaComando::executa(argumentos, saida, erros, LinhaComando::terminalDoProcesso());
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("gerenciador-lock"));
    QApplication::setApplicationDisplayName(QStringLiteral("Gerenciador de Lock"));
    // The window speaks Portuguese (its grid and panel have Idioma 1), and so do Qt's own
    // dialogs and the numbers and dates it shows, whatever the machine's language.
    installLanguage(1);
    QtUiServices services;
    setUi(&services);
    TForm1 Form1;
    Form1.show();
    return QApplication::exec();
}
