// The command panel's layout commands: saving and restoring the standard layout, the save
// and restore menus of the user's layouts, and the layout maintenance form.
#include "cxDBGridPanelKVO.h"

#include "Error.h"
#include "ErrorGuard.h"
#include "RemoteClientDataSet.h"
#include "RemoteServerConnection.h"
#include "SQLConnection.h"
#include "SQLDataSet.h"
#include "UiServices.h"
#include "uMntcxDBGridConfiguracao.h"

#include <QApplication>

namespace {
const QString kDataSnap = QStringLiteral("DATASNAP");

// The maintenance form while it is open, or for the time of one menu build.
QPointer<TfrmMntcxDBGridConfiguracao> g_formConfiguracao;

QString upperAscii(QString text)
{
    for (QChar &c : text)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return text;
}

QString quoted(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

enum class Consulta { MenuSalvar, MenuAbrir, Manutencao };

QString consulta(Consulta tipo, TcxDBGridKVO *grid)
{
    ::GridView *view = grid->ActiveView();
    const QString usuario = QString::number(grid->Usuario());
    const QString form = quoted(upperAscii(grid->NomeFormPai));
    const QString vista = quoted(upperAscii(view ? view->Name() : QString()));
    switch (tipo) {
    case Consulta::MenuSalvar:
        return QStringLiteral("select CONTADOR, DES_CONFIGURACAO  from GER_GRID_USUARIO  where USUARIO  = ") + usuario
            + QStringLiteral(" and NOME_UNIT = ") + form + QStringLiteral(" and NOME_GRID = ") + vista;
    case Consulta::MenuAbrir:
        return QStringLiteral(" select CONTADOR, DES_CONFIGURACAO  from GER_GRID_USUARIO  where USUARIO  = ") + usuario
            + QStringLiteral("  and NOME_UNIT = ") + form + QStringLiteral("  and NOME_GRID = ") + vista;
    case Consulta::Manutencao:
        return QStringLiteral("select *  from GER_GRID_USUARIO  where USUARIO  = ") + usuario
            + QStringLiteral(" and NOME_UNIT = ") + form + QStringLiteral(" and NOME_GRID = ") + vista;
    }
    return QString();
}

// The script of sql/ that creates the layout table on the database of `connection`.
QString scriptDoBanco(const SQLConnection *connection)
{
    const QString driver = connection ? connection->lastQtDriver() + QLatin1Char(' ') + connection->DriverName : QString();
    if (driver.contains(QLatin1String("QPSQL"), Qt::CaseInsensitive))
        return QStringLiteral("sql/postgresql.sql");
    if (driver.contains(QLatin1String("QSQLITE"), Qt::CaseInsensitive))
        return QStringLiteral("sql/sqlite.sql");
    if (driver.contains(QLatin1String("oracle"), Qt::CaseInsensitive) || driver.contains(QLatin1String("QOCI")))
        return QStringLiteral("sql/oracle.sql");
    return QStringLiteral("sql/sqlserver.sql");
}

// Runs a layout command on the grid's own connection. When it fails because the layout table
// is missing from the database, the error says so and names the script that creates it. Only
// the database's own "no such table" means missing: a connection that was lost or fails says
// so instead.
template<typename F>
auto comTabelaDeLayouts(TcxDBGridKVO *grid, const QString &tecnologia, F comando) -> decltype(comando())
{
    try {
        return comando();
    } catch (const KvoError &e) {
        SQLConnection *con = grid ? grid->sqlConnection() : nullptr;
        // A connection lost or given up on has closed itself, and its message says so.
        if (tecnologia == kDataSnap || !con || !con->Connected())
            throw;
        const auto *erro = dynamic_cast<const DatabaseError *>(&e);
        bool falta = erro && erro->kind() == DatabaseError::Kind::MissingTable;
        if (!falta) {
            try {
                con->Query(QStringLiteral("select CONTADOR from GER_GRID_USUARIO where 1 = 0"));
            } catch (const DatabaseError &verificacao) {
                falta = verificacao.kind() == DatabaseError::Kind::MissingTable;
                if (!falta && verificacao.kind() == DatabaseError::Kind::ConnectionLost)
                    throw;
                if (!falta)
                    throw KvoError(QStringLiteral("A conexão com o banco de dados falhou: nem a tabela "
                                                  "GER_GRID_USUARIO pôde ser consultada.\n")
                                   + e.message() + QStringLiteral("\n") + verificacao.message());
            } catch (const KvoError &verificacao) {
                throw KvoError(QStringLiteral("A conexão com o banco de dados falhou: nem a tabela "
                                              "GER_GRID_USUARIO pôde ser consultada.\n")
                               + e.message() + QStringLiteral("\n") + verificacao.message());
            }
        }
        if (!falta)
            throw;
        throw KvoError(e.message() + QStringLiteral("\n\nA tabela GER_GRID_USUARIO, onde ficam as configurações das "
                                                    "grades, não existe neste banco de dados. O administrador do "
                                                    "banco a cria com o script %1 do programa.")
                                         .arg(scriptDoBanco(con)));
    }
}
} // namespace

void TcxDBGridPanelKVO::ligaComandosConfiguracao()
{
    connect(fBtnSalvarConf, &QPushButton::clicked, this, guarded([this] { btnSalvarConfClick(); }));
    connect(fBtnRestaurarConf, &QPushButton::clicked, this, guarded([this] { btnRestaurarConfClick(); }));
    connect(fBtnDefault, &QPushButton::clicked, this, guarded([this] { btnDefaultClick(); }));
}

void TcxDBGridPanelKVO::atualizaMenusConfiguracao(const QString &nomeView)
{
    // A direct connection that is not open yet builds nothing: the next pointer movement
    // tries again, so the menus appear once the database is open.
    fTecnologia = TecnologiaPadrao;
    if (fTecnologia != kDataSnap && fcxDBGridKVO && fcxDBGridKVO->sqlConnection()
        && !fcxDBGridKVO->sqlConnection()->Connected())
        return;
    // Recorded first: a build that fails is reported once, not at every pointer movement.
    sLcNomeViewAtual = nomeView;
    MontaMenuAbrirConf();
    MontaMenuSalvarConf();
}

void TcxDBGridPanelKVO::ajustaCaminhoDados(TfrmMntcxDBGridConfiguracao *form)
{
    if (fTecnologia == kDataSnap) {
        auto *server = qobject_cast<RemoteServerConnection *>(fRemoteServer.data());
        form->cdsAux->ProviderName = QStringLiteral("dspConfigGradeAux");
        form->cdsAux->setRemoteServer(server);
        form->cdsConfiguracao->ProviderName = QStringLiteral("dspConfigGrade");
        form->cdsConfiguracao->setRemoteServer(server);
    } else {
        form->sdsAux->setSQLConnection(fcxDBGridKVO->sqlConnection());
        form->sdsConfiguracao->setSQLConnection(fcxDBGridKVO->sqlConnection());
    }
}

void TcxDBGridPanelKVO::MontaMenuAbrirConf() { montaMenuConfiguracao(false); }
void TcxDBGridPanelKVO::MontaMenuSalvarConf() { montaMenuConfiguracao(true); }

void TcxDBGridPanelKVO::montaMenuConfiguracao(bool salvar)
{
    // 1.
    fTecnologia = TecnologiaPadrao;
    fRemoteServer = RemoteServerPadrao.data();
    fConexaoServerClient = qobject_cast<TdmConexaoServerClient *>(ConexaoSCPadrao.data());
    // 2.
    QPointer<QMenu> &menu = salvar ? fPopUpSalvarConf : fPopUpAbrirConf;
    if (!menu) {
        menu = new QMenu(donoMenus());
        menu->setObjectName(salvar ? QStringLiteral("fPopUpSalvarConf") : QStringLiteral("fPopUpAbrirConf"));
    }
    // 3.
    const QString prefixo = !salvar ? QStringLiteral("Abrir ")
        : fIdioma == 2              ? QStringLiteral("Grabar ")
                                    : QStringLiteral("Gravar ");
    // 4.
    TBitBtn *botao = salvar ? fBtnSalvarConf : fBtnRestaurarConf;
    botao->setPopupMenu(nullptr);
    // 5.
    if (!GridAssociada() || !ConexaoDisponivel())
        return;
    if (fTecnologia != kDataSnap && !fcxDBGridKVO->sqlConnection()->Connected())
        return;
    // 6.
    const bool temporario = !g_formConfiguracao;
    if (temporario) {
        g_formConfiguracao = new TfrmMntcxDBGridConfiguracao(nullptr);
        ajustaCaminhoDados(g_formConfiguracao);
    }
    TfrmMntcxDBGridConfiguracao *form = g_formConfiguracao;
    struct Libera
    {
        bool temporario;
        TfrmMntcxDBGridConfiguracao *form;
        ~Libera()
        {
            // 10.
            form->cdsAux->Close();
            if (temporario) {
                delete form;
                g_formConfiguracao = nullptr;
            }
        }
    } libera{temporario, form};
    // 7.
    for (QAction *item : menu->actions()) {
        menu->removeAction(item);
        item->deleteLater();
    }
    // 8.
    form->cdsAux->Close();
    form->cdsAux->CommandText = consulta(salvar ? Consulta::MenuSalvar : Consulta::MenuAbrir, fcxDBGridKVO);
    comTabelaDeLayouts(fcxDBGridKVO, fTecnologia, [&] { form->cdsAux->Open(); });
    // 9.
    if (form->cdsAux->isEmpty())
        return;
    for (form->cdsAux->First(); !form->cdsAux->eof(); form->cdsAux->Next()) {
        auto *item = new QAction(this);
        item->setText(prefixo + QLatin1Char('"') + form->cdsAux->fieldAsString(QStringLiteral("DES_CONFIGURACAO"))
                      + QLatin1Char('"'));
        item->setToolTip(form->cdsAux->fieldAsString(QStringLiteral("CONTADOR")));
        connect(item, &QAction::triggered, this, [this, item, salvar] {
            if (salvar)
                itemSalvarConfClick(item);
            else
                itemAbrirConfClick(item);
        });
        menu->addAction(item);
    }
    botao->setPopupMenu(menu);
}

void TcxDBGridPanelKVO::itemAbrirConfClick(QAction *Sender)
{
    // The menu items say nothing: errors end the handler silently.
    try {
        if (!Sender->toolTip().trimmed().isEmpty())
            fcxDBGridKVO->setContador(Sender->toolTip().trimmed().toInt());
        fcxDBGridKVO->RestauraPadraoGrid();
    } catch (...) {
    }
}

void TcxDBGridPanelKVO::itemSalvarConfClick(QAction *Sender)
{
    try {
        if (!Sender->toolTip().trimmed().isEmpty())
            fcxDBGridKVO->setContador(Sender->toolTip().trimmed().toInt());
        fcxDBGridKVO->GravaPadraoGrid(true);
    } catch (...) {
    }
}

void TcxDBGridPanelKVO::btnSalvarConfClick()
{
    if (!GridAssociada())
        return;
    fcxDBGridKVO->setContador(0);
    const bool gravou = comTabelaDeLayouts(fcxDBGridKVO, TecnologiaPadrao, [&] { return fcxDBGridKVO->GravaPadraoGrid(false); });
    if (!gravou)
        ui().message(UiServices::Kind::Error,
                     fIdioma == 2 ? QStringLiteral("¡No fue posible grabar la configuración!")
                                  : QStringLiteral("Não foi possível gravar a configuração!"),
                     UiServices::Buttons::Ok);
}

void TcxDBGridPanelKVO::btnRestaurarConfClick()
{
    if (!GridAssociada())
        return;
    fcxDBGridKVO->setContador(0);
    const bool restaurou =
        comTabelaDeLayouts(fcxDBGridKVO, TecnologiaPadrao, [&] { return fcxDBGridKVO->RestauraPadraoGrid(); });
    if (!restaurou)
        ui().message(UiServices::Kind::Error,
                     fIdioma == 2 ? QStringLiteral("¡No fue posible restaurar la configuración!")
                                  : QStringLiteral("Não foi possível restaurar a configuração!"),
                     UiServices::Buttons::Ok);
}

void TcxDBGridPanelKVO::btnDefaultClick()
{
    // 1.
    if (!GridAssociada())
        return;
    fTecnologia = TecnologiaPadrao;
    fRemoteServer = RemoteServerPadrao.data();
    fConexaoServerClient = qobject_cast<TdmConexaoServerClient *>(ConexaoSCPadrao.data());
    // 2.
    if (!ConexaoDisponivel()) {
        ui().message(UiServices::Kind::Error,
                     fIdioma == 2 ? QStringLiteral("¡Conxexión no asociada a la grada!")
                                  : QStringLiteral("Conexão não associada à grade!"),
                     UiServices::Buttons::Ok);
        return;
    }
    // 3.
    auto *form = new TfrmMntcxDBGridConfiguracao(nullptr);
    g_formConfiguracao = form;
    struct Libera
    {
        TfrmMntcxDBGridConfiguracao *form;
        ~Libera()
        {
            delete form;
            g_formConfiguracao = nullptr;
        }
    } libera{form};
    ajustaCaminhoDados(form);
    // 4.
    form->cxGridConfiguracao = fcxDBGridKVO;
    form->cxGridPanelConfiguracao = this;
    // 5.
    const QString sql = consulta(Consulta::Manutencao, fcxDBGridKVO);
    form->cdsConfiguracao->Close();
    form->cdsConfiguracao->CommandText = sql;
    comTabelaDeLayouts(fcxDBGridKVO, fTecnologia, [&] { form->cdsConfiguracao->Open(); });
    // 6.
    if (form->cdsConfiguracao->isEmpty()) {
        btnSalvarConfClick();
        form->cdsConfiguracao->Close();
        form->cdsConfiguracao->CommandText = sql;
        form->cdsConfiguracao->Open();
    }
    // 7.
    form->cdsConfiguracao->Locate(QStringLiteral("CONTADOR"), fcxDBGridKVO->Contador());
    // 8.
    ui().execDialog(*form);
    // 9.
    form->cdsConfiguracao->Close();
    MontaMenuAbrirConf();
    MontaMenuSalvarConf();
}
