// The command panel's layout commands: saving and restoring the standard layout, the save
// and restore menus of the user's layouts, and the layout maintenance form.
#include "ComandosPainel.h"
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
    ::GridView *view = grid->activeView();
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
    const QString driver = connection ? connection->lastQtDriver() + QLatin1Char(' ') + connection->driverName : QString();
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
        if (tecnologia == kDataSnap || !con || !con->connected())
            throw;
        const auto *erro = dynamic_cast<const DatabaseError *>(&e);
        bool falta = erro && erro->kind() == DatabaseError::Kind::MissingTable;
        if (!falta) {
            try {
                con->query(QStringLiteral("select CONTADOR from GER_GRID_USUARIO where 1 = 0"));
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

void ComandosConfiguracao::liga()
{
    TcxDBGridPanelKVO *p = &m_painel;
    QObject::connect(p->fBtnSalvarConf, &QPushButton::clicked, p, guarded([this] { btnSalvarConfClick(); }));
    QObject::connect(p->fBtnRestaurarConf, &QPushButton::clicked, p, guarded([this] { btnRestaurarConfClick(); }));
    QObject::connect(p->fBtnDefault, &QPushButton::clicked, p, guarded([this] { btnDefaultClick(); }));
}

void ComandosConfiguracao::releDefaults()
{
    m_painel.setTecnologia(TecnologiaPadrao);
    m_painel.setRemoteServer(RemoteServerPadrao.data());
    m_painel.setConexaoServerClient(qobject_cast<TdmConexaoServerClient *>(ConexaoSCPadrao.data()));
}

void ComandosConfiguracao::atualizaMenus(const QString &nomeView)
{
    // A direct connection that is not open yet builds nothing: the next pointer movement
    // tries again, so the menus appear once the database is open.
    m_painel.setTecnologia(TecnologiaPadrao);
    TcxDBGridKVO *grade = m_painel.cxDBGridKVO();
    if (m_painel.Tecnologia() != kDataSnap && grade && grade->sqlConnection() && !grade->sqlConnection()->connected())
        return;
    // Recorded first: a build that fails is reported once, not at every pointer movement.
    m_nomeViewAtual = nomeView;
    MontaMenuAbrirConf();
    MontaMenuSalvarConf();
}

void ComandosConfiguracao::ajustaCaminhoDados(TfrmMntcxDBGridConfiguracao *form)
{
    if (m_painel.Tecnologia() == kDataSnap) {
        auto *server = qobject_cast<RemoteServerConnection *>(m_painel.RemoteServer());
        form->cdsAux->ProviderName = QStringLiteral("dspConfigGradeAux");
        form->cdsAux->setRemoteServer(server);
        form->cdsConfiguracao->ProviderName = QStringLiteral("dspConfigGrade");
        form->cdsConfiguracao->setRemoteServer(server);
    } else {
        form->sdsAux->setSQLConnection(m_painel.cxDBGridKVO()->sqlConnection());
        form->sdsConfiguracao->setSQLConnection(m_painel.cxDBGridKVO()->sqlConnection());
    }
}

void ComandosConfiguracao::montaMenuConfiguracao(bool salvar)
{
    releDefaults();
    TcxDBGridPanelKVO &p = m_painel;
    QPointer<QMenu> &menu = salvar ? fPopUpSalvarConf : fPopUpAbrirConf;
    if (!menu) {
        menu = new QMenu(p.donoMenus());
        menu->setObjectName(salvar ? QStringLiteral("fPopUpSalvarConf") : QStringLiteral("fPopUpAbrirConf"));
    }
    const QString prefixo = !salvar ? QStringLiteral("Abrir ")
        : p.Idioma() == 2              ? QStringLiteral("Grabar ")
                                    : QStringLiteral("Gravar ");
    // the button loses its menu until the menu has items
    TBitBtn *botao = salvar ? p.fBtnSalvarConf : p.fBtnRestaurarConf;
    botao->setPopupMenu(nullptr);
    if (!p.GridAssociada() || !ConexaoDisponivel(p))
        return;
    TcxDBGridKVO *grade = p.cxDBGridKVO();
    if (p.Tecnologia() != kDataSnap && !grade->sqlConnection()->connected())
        return;
    // the maintenance form's data components read the layouts: the open form's, or a
    // form made for this build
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
            form->cdsAux->close();
            if (temporario) {
                delete form;
                g_formConfiguracao = nullptr;
            }
        }
    } libera{temporario, form};
    // the items of the last build go
    for (QAction *item : menu->actions()) {
        menu->removeAction(item);
        item->deleteLater();
    }
    // one item per saved layout of the user, form and view
    form->cdsAux->close();
    form->cdsAux->CommandText = consulta(salvar ? Consulta::MenuSalvar : Consulta::MenuAbrir, grade);
    comTabelaDeLayouts(grade, p.Tecnologia(), [&] { form->cdsAux->open(); });
    if (form->cdsAux->isEmpty())
        return;
    for (form->cdsAux->first(); !form->cdsAux->eof(); form->cdsAux->next()) {
        auto *item = new QAction(&p);
        item->setText(prefixo + QLatin1Char('"') + form->cdsAux->fieldAsString(QStringLiteral("DES_CONFIGURACAO"))
                      + QLatin1Char('"'));
        item->setToolTip(form->cdsAux->fieldAsString(QStringLiteral("CONTADOR")));
        QObject::connect(item, &QAction::triggered, &p, [this, item, salvar] {
            if (salvar)
                itemSalvarConfClick(item);
            else
                itemAbrirConfClick(item);
        });
        menu->addAction(item);
    }
    botao->setPopupMenu(menu);
}

void ComandosConfiguracao::itemAbrirConfClick(QAction *Sender)
{
    // The menu items say nothing: errors end the handler silently.
    try {
        if (!Sender->toolTip().trimmed().isEmpty())
            m_painel.cxDBGridKVO()->setContador(Sender->toolTip().trimmed().toInt());
        m_painel.cxDBGridKVO()->RestauraPadraoGrid();
    } catch (...) {
    }
}

void ComandosConfiguracao::itemSalvarConfClick(QAction *Sender)
{
    try {
        if (!Sender->toolTip().trimmed().isEmpty())
            m_painel.cxDBGridKVO()->setContador(Sender->toolTip().trimmed().toInt());
        m_painel.cxDBGridKVO()->GravaPadraoGrid(true);
    } catch (...) {
    }
}

void ComandosConfiguracao::btnSalvarConfClick()
{
    if (!m_painel.GridAssociada())
        return;
    TcxDBGridKVO *grade = m_painel.cxDBGridKVO();
    grade->setContador(0);
    const bool gravou = comTabelaDeLayouts(grade, TecnologiaPadrao, [&] { return grade->GravaPadraoGrid(false); });
    if (!gravou)
        ui().message(UiServices::Kind::Error,
                     m_painel.Idioma() == 2 ? QStringLiteral("¡No fue posible grabar la configuración!")
                                  : QStringLiteral("Não foi possível gravar a configuração!"),
                     UiServices::Buttons::Ok);
}

void ComandosConfiguracao::btnRestaurarConfClick()
{
    if (!m_painel.GridAssociada())
        return;
    TcxDBGridKVO *grade = m_painel.cxDBGridKVO();
    grade->setContador(0);
    const bool restaurou =
        comTabelaDeLayouts(grade, TecnologiaPadrao, [&] { return grade->RestauraPadraoGrid(); });
    if (!restaurou)
        ui().message(UiServices::Kind::Error,
                     m_painel.Idioma() == 2 ? QStringLiteral("¡No fue posible restaurar la configuración!")
                                  : QStringLiteral("Não foi possível restaurar a configuração!"),
                     UiServices::Buttons::Ok);
}

void ComandosConfiguracao::btnDefaultClick()
{
    if (!m_painel.GridAssociada())
        return;
    releDefaults();
    if (!ConexaoDisponivel(m_painel)) {
        ui().message(UiServices::Kind::Error,
                     m_painel.Idioma() == 2 ? QStringLiteral("¡Conxexión no asociada a la grada!")
                                  : QStringLiteral("Conexão não associada à grade!"),
                     UiServices::Buttons::Ok);
        return;
    }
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
    form->cxGridConfiguracao = m_painel.cxDBGridKVO();
    form->cxGridPanelConfiguracao = &m_painel;
    // the user's layouts of this form and view
    const QString sql = consulta(Consulta::Manutencao, m_painel.cxDBGridKVO());
    form->cdsConfiguracao->close();
    form->cdsConfiguracao->CommandText = sql;
    comTabelaDeLayouts(m_painel.cxDBGridKVO(), m_painel.Tecnologia(), [&] { form->cdsConfiguracao->open(); });
    // none yet: the standard layout is saved first, so the form shows it
    if (form->cdsConfiguracao->isEmpty()) {
        btnSalvarConfClick();
        form->cdsConfiguracao->close();
        form->cdsConfiguracao->CommandText = sql;
        form->cdsConfiguracao->open();
    }
    // on the layout the grid uses
    form->cdsConfiguracao->locate(QStringLiteral("CONTADOR"), m_painel.cxDBGridKVO()->Contador());
    ui().execDialog(*form);
    // the menus again, with what the form changed
    form->cdsConfiguracao->close();
    MontaMenuAbrirConf();
    MontaMenuSalvarConf();
}
