#pragma once

// The commands of the command panel TcxDBGridPanelKVO, one class per group. The panel owns
// one of each and runs them from its buttons and menus; each reads the panel's published
// settings and reaches its buttons and shared guards.

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class ClientDataSet;
class DataSource;
class GridControl;
class GridReport;
class GridTableView;
class GridView;
class QAction;
class QMenu;
class SQLDataSet;
class TcxDBGridKVO;
class TcxDBGridPanelKVO;
class TfrmMntcxDBGridConfiguracao;

// Whether a data path for layouts and permissions exists, silently: with Tecnologia
// "DATASNAP" (exact case) a remote server set; otherwise a grid with an SQL connection.
bool ConexaoDisponivel(const TcxDBGridPanelKVO &painel);

// The function permission check that guards the export and print commands: whether the
// user of the panel's grid holds a function code in GER_FUNCAO_USUARIO, on the grid's own
// connection or, with Tecnologia "DATASNAP", through the panel's connection-module client.
class PermissaoFuncao
{
public:
    explicit PermissaoFuncao(TcxDBGridPanelKVO &painel);
    ~PermissaoFuncao();
    PermissaoFuncao(const PermissaoFuncao &) = delete;
    PermissaoFuncao &operator=(const PermissaoFuncao &) = delete;

    // True when the command may run. Without a grid: the panel's "Grade não associada!"
    // message, then False; without a data path: False, silently. Errors of the database
    // or of the remote call are not caught: they go on with "Não foi possível verificar a
    // permissão (N) do usuário." above their own text.
    bool VerificaPermissao(int Funcao);
    // The refusal message of a guarded command whose check failed (error, OK button).
    static QString MensagemSemPermissao(int Funcao);

private:
    TcxDBGridPanelKVO &m_painel;
    SQLDataSet *m_consulta; // fsdsAux: owned by the panel, reused by every check
};

// "Agrupar Tudo" collapses and "Expandir Tudo" expands the data groups of the active view,
// its rows one by one, or both (TipoAgrupaExpande); "Exibir Gráfico" shows the chart view.
class ComandosAgrupamento
{
public:
    explicit ComandosAgrupamento(TcxDBGridPanelKVO &painel) : m_painel(painel) {}

    // True for a plain or banded table view with at least one grouped column.
    static bool ViewAgrupada(::GridView *View);
    void AgrupaExpande(bool Expandir);
    void ExibeGrafico();
    // A click on the message strip: the running row-by-row pass stops after its row.
    void Cancela() { m_cancelar = true; }

private:
    // The row-by-row pass: True expands, False collapses.
    void ExpandeLinhas(bool Expandir);

    TcxDBGridPanelKVO &m_painel;
    bool m_cancelar = false; // bPvCancelar
};

// Saving and restoring the standard layout, the save and restore menus of the user's
// layouts (GER_GRID_USUARIO) and the layout maintenance form.
class ComandosConfiguracao
{
public:
    explicit ComandosConfiguracao(TcxDBGridPanelKVO &painel) : m_painel(painel) {}

    // Wires the three layout buttons.
    void liga();
    // Rebuilds both menus when the active view is not the one they were built for.
    void atualizaMenus(const QString &nomeView);
    bool menusMontadosPara(const QString &nomeView) const { return nomeView == m_nomeViewAtual; }

private:
    void MontaMenuAbrirConf() { montaMenuConfiguracao(false); }
    void MontaMenuSalvarConf() { montaMenuConfiguracao(true); }
    void montaMenuConfiguracao(bool salvar);
    void ajustaCaminhoDados(TfrmMntcxDBGridConfiguracao *form);
    // Re-reads Tecnologia, RemoteServer and ConexaoServerClient from the program's defaults.
    void releDefaults();
    void btnSalvarConfClick();
    void btnRestaurarConfClick();
    void btnDefaultClick();
    void itemAbrirConfClick(QAction *Sender);
    void itemSalvarConfClick(QAction *Sender);

    TcxDBGridPanelKVO &m_painel;
    QString m_nomeViewAtual; // sLcNomeViewAtual: the view the menus were last built for
    QPointer<QMenu> fPopUpAbrirConf;
    QPointer<QMenu> fPopUpSalvarConf;
};

// The standard spreadsheet export (XLS, or CSV for views longer or wider than a sheet), the
// HTML export and the single-line export of a master-detail grid.
class ComandosExportacao
{
public:
    explicit ComandosExportacao(TcxDBGridPanelKVO &painel) : m_painel(painel) {}

    void ExportaExcel();
    void ExportaHTML();
    void ExportaExcelLinhaUnica();

private:
    void GeraExcel(const QString &NomeArquivo, TcxDBGridKVO *Grade);
    void GeraHTML(const QString &NomeArquivo, TcxDBGridKVO *Grade);
    void GeraExcelLinhaUnica(const QString &NomeArquivo, TcxDBGridKVO *Grade);
    QString ResolveCaminhoExportacao(const QString &NomePadrao, bool Html, bool UsaDiretorioPadrao);
    struct Filtro
    {
        QList<int> camposMestre; // key fields in the master's data
        QStringList nomes;       // their names
    };
    Filtro MontaFiltro(const ClientDataSet *Mestre) const;
    ClientDataSet *MontaEstrutura(TcxDBGridKVO *Grade);
    void PreencheRegistros(TcxDBGridKVO *Grade, ClientDataSet *Combinada);
    GridTableView *MontaGradeTemporaria(TcxDBGridKVO *Grade, ClientDataSet *Combinada, GridControl &Temporaria,
                                        DataSource &Fonte);

    TcxDBGridPanelKVO &m_painel;
};

// Printing: the report of the active view with every print setting of the panel, shown in
// the modal preview.
class ComandoImpressao
{
public:
    explicit ComandoImpressao(TcxDBGridPanelKVO &painel) : m_painel(painel) {}

    // Click of the print button: permission 340, then the button's popup menu or Imprimir.
    void fBtnImprimirClick();
    void Imprimir();

private:
    std::unique_ptr<GridReport> MontaRelatorio();

    TcxDBGridPanelKVO &m_painel;
};
