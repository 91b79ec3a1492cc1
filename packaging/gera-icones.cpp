// Writes the program's icon, the "Consulta Lock" button's art (a funnel over a database,
// drawn in code by ButtonImages), as PNG files in the sizes desktops ask for:
//   gera-icones PASTA TAMANHO...   ->  PASTA/TAMANHOxTAMANHO/gerenciador-lock.png
#include "ButtonImages.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "uso: gera-icones PASTA TAMANHO...\n");
        return 2;
    }
    const QString pasta = QString::fromLocal8Bit(argv[1]);
    const QImage arte = ButtonImages::consultaLock();
    for (int i = 2; i < argc; ++i) {
        bool ok = false;
        const int tamanho = QByteArray(argv[i]).toInt(&ok);
        if (!ok || tamanho < 1 || tamanho > 1024) {
            std::fprintf(stderr, "gera-icones: tamanho inválido: %s\n", argv[i]);
            return 2;
        }
        const QImage icone = tamanho == arte.width()
                                 ? arte
                                 : arte.scaled(tamanho, tamanho, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const QString destino = QStringLiteral("%1/%2x%2").arg(pasta).arg(tamanho);
        const QString arquivo = destino + QStringLiteral("/gerenciador-lock.png");
        if (!QDir().mkpath(destino) || !icone.save(arquivo, "PNG")) {
            std::fprintf(stderr, "gera-icones: não foi possível gravar %s\n", qPrintable(arquivo));
            return 1;
        }
    }
    return 0;
}
