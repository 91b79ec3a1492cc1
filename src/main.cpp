#include "Language.h"
#include "LinhaComando.h"
#include "MemoryPolicy.h"
#include "Programa.h"
#include "QtUiServices.h"
#include "Unit1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    keepFreedMemoryForReuse();
    if (LinhaComando::pedida(Programa::argumentos(argc, argv)))
        return Programa::linhaComando(argc, argv);
    QApplication application(argc, argv);
    Programa::nomeia();
    QApplication::setApplicationDisplayName(QString::fromUtf16(Programa::Nome));
    // The window speaks Portuguese (its grid and panel have Idioma 1), and so do Qt's own
    // dialogs and the numbers and dates it shows, whatever the machine's language.
    installLanguage(1);
    QtUiServices services;
    setUi(&services);
    TForm1 Form1;
    Form1.show();
    return QApplication::exec();
}
