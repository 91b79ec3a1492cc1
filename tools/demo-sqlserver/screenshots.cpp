// demo-screenshots OUTDIR: the window as a DBA first sees it, against the demo scene:
// closed, open with the list of blocked sessions, its print preview, the layout maintenance
// form with the layouts saved in the scene, and after "Elimina Lock".
// Run it on a real display (the README runs it under Xvfb).

#include "CenaBloqueio.h"
#include "TipoBanco.h"
#include "CodificaSenha.h"
#include "KVOUtils.h"
#include "PrintPreview.h"
#include "ProductName.h"
#include "QtUiServices.h"
#include "TdsTestServer.h"
#include "Unit1.h"
#include "DBControls.h"
#include "RemoteClientDataSet.h"
#include "cxDBGridPanelKVO.h"
#include "uMntcxDBGridConfiguracao.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstdio>

namespace {
bool grava(QWidget &janela, const QString &arquivo)
{
    QTest::qWait(300);
    const bool ok = janela.grab().save(arquivo);
    std::printf("%s %s\n", ok ? "gravado" : "FALHOU", qPrintable(arquivo));
    return ok;
}

// The program's services, except that the print preview is shown, photographed and closed.
class ServicosFoto : public QtUiServices
{
public:
    QString arquivoPreview;
    bool gravado = false;
    // A message or an error box would wait for a click nobody gives: printed instead.
    Answer message(Kind, const QString &text, Buttons) override
    {
        std::fprintf(stderr, "mensagem: %s\n", qPrintable(text));
        falhou = true;
        return Answer::No;
    }
    void showError(const QString &text) override
    {
        std::fprintf(stderr, "erro: %s\n", qPrintable(text));
        falhou = true;
    }
    bool falhou = false;
    QString arquivoManutencao;
    bool gravadoManutencao = false;
    int execDialog(QDialog &dialog) override
    {
        if (auto *form = qobject_cast<TfrmMntcxDBGridConfiguracao *>(&dialog)) {
            dialog.show();
            if (QTest::qWaitForWindowExposed(&dialog)) {
                // Two layouts of the user's own, added as the form adds them (written to the
                // scene's table at once); the standard layout current.
                const struct { int numero; const char *descricao; const char *obs; } novas[] = {
                    {1, "BLOQUEADORES POR LOGIN", "Agrupado por login do bloqueador"},
                    {2, "ESPERAS LONGAS", "Só as colunas de espera e instrução"},
                };
                for (const auto &n : novas) {
                    form->navGeral->btnClick(DBNavigator::nbInsert);
                    form->cdsConfiguracao->setFieldByName(QStringLiteral("CONTADOR"), n.numero);
                    form->cdsConfiguracao->setFieldByName(QStringLiteral("DES_CONFIGURACAO"), QString::fromUtf8(n.descricao));
                    form->cdsConfiguracao->setFieldByName(QStringLiteral("OBSERVACAO"), QString::fromUtf8(n.obs));
                    form->navGeral->btnClick(DBNavigator::nbPost);
                }
                form->cdsConfiguracao->locate(QStringLiteral("CONTADOR"), 0);
                gravadoManutencao = form->cdsConfiguracao->recordCount() == 3 && grava(dialog, arquivoManutencao);
            }
            dialog.hide();
            return QDialog::Rejected;
        }
        if (!qobject_cast<PrintPreviewDialog *>(&dialog))
            return QtUiServices::execDialog(dialog);
        dialog.resize(820, 640);
        if (auto *zoom = dialog.findChild<QComboBox *>(QStringLiteral("zoom")))
            zoom->setCurrentIndex(2); // 75%: the whole width of the sheet
        dialog.show();
        if (QTest::qWaitForWindowExposed(&dialog))
            gravado = grava(dialog, arquivoPreview);
        dialog.hide();
        return QDialog::Rejected;
    }
};
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Gerenciador de Lock"));
    setProductName(QStringLiteral("Gerenciador de Lock")); // as the program hands it down
    if (argc < 2) {
        std::fprintf(stderr, "uso: demo-screenshots PASTA\n");
        return 2;
    }
    const QDir saida(QString::fromLocal8Bit(argv[1]));
    ServicosFoto servicos;
    servicos.arquivoPreview = saida.filePath(QStringLiteral("visualizar-impressao.png"));
    servicos.arquivoManutencao = saida.filePath(QStringLiteral("configuracoes-grade.png"));
    setUi(&servicos);

    tds::TestServer servidor;
    const quint16 porta = servidor.start();
    CenaBloqueio cena(servidor, tipoSqlServer().instrucoesLista().at(0), tipoSqlServer().instrucoesLista().at(1), tipoSqlServer().instrucaoBloqueadores());
    cena.setSqlBloqueios(tipoSqlServer().instrucoesLista().at(2));
    cena.montaPadrao();
    cena.publica();

    QTemporaryDir pasta;
    QFile f(QDir(pasta.path()).filePath(QStringLiteral("conexao.dat")));
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.write(QStringLiteral("BANCODADOS=SQL Server\r\nDATABASE=127.0.0.1,%1:VESTRA\r\nDIRATUALIZACAO=%2\r\n")
                .arg(porta)
                .arg(pasta.path())
                .toLatin1());
    f.close();
    QFile s(QDir(pasta.path()).filePath(QStringLiteral("senhabd.dat")));
    if (!s.open(QIODevice::WriteOnly))
        return 1;
    s.write(KVOUtils::codificaAnsi(CodificaSenha(QStringLiteral("demo;{kvo}"), 2026)) + "\r\n");
    s.close();
    QDir::setCurrent(pasta.path());

    TForm1 janela;
    janela.show();
    if (!QTest::qWaitForWindowExposed(&janela))
        return 1;
    bool ok = grava(janela, saida.filePath(QStringLiteral("janela-fechada.png")));
    janela.btnAbriBD->click();
    janela.btnConsultaLock->click();
    ok = grava(janela, saida.filePath(QStringLiteral("janela-lista.png"))) && ok;
    janela.cxdbgrdpnlkvo1->findChild<TBitBtn *>(QStringLiteral("fBtnImprimir"))->click();
    ok = servicos.gravado && ok;
    // The standard layout saved, then the maintenance form with the layouts of the scene.
    janela.cxdbgrdpnlkvo1->findChild<TBitBtn *>(QStringLiteral("fBtnSalvarConf"))->click();
    janela.cxdbgrdpnlkvo1->findChild<TBitBtn *>(QStringLiteral("fBtnDefault"))->click();
    ok = servicos.gravadoManutencao && ok;
    cena.acompanhaKills(true);
    janela.btnEliminaLock->click();
    ok = grava(janela, saida.filePath(QStringLiteral("janela-apos-eliminar.png"))) && ok;
    return ok && !servicos.falhou ? 0 : 1;
}
