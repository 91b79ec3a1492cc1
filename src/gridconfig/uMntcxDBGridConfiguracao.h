#pragma once

#include <QDialog>
#include <QFrame>
#include <QPointer>

#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class DataSetProvider;
class DataSource;
class DBEdit;
class DBGrid;
class DBMemo;
class DBNavigator;
class RemoteClientDataSet;
class SQLDataSet;
class TcxDBGridKVO;
class TcxDBGridPanelKVO;
class TDBEditNumero;

// A clickable colour swatch (hand cursor) holding a colour value ($00BBGGRR or a system
// colour).
class TPanelCor : public QFrame
{
    Q_OBJECT
public:
    explicit TPanelCor(QWidget *parent = nullptr);
    quint32 Color() const { return m_color; }
    void setColor(quint32 color);
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    quint32 m_color;
};

// The layout maintenance form: the saved layouts (GER_GRID_USUARIO) of one user, form and
// grid view, to create, describe, annotate, delete, import from the grid, apply to it, and
// the grid's colours, chart value labels and group footers ("Outras Configurações").
//
// The opener sets the data path of the data components, cxGridConfiguracao and
// cxGridPanelConfiguracao, opens cdsConfiguracao and shows the form modally. Every post or
// delete is written to the table at once.
class TfrmMntcxDBGridConfiguracao : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmMntcxDBGridConfiguracao(QWidget *owner = nullptr);
    ~TfrmMntcxDBGridConfiguracao() override;

    // Set by the opener
    QPointer<TcxDBGridKVO> cxGridConfiguracao;
    TcxDBGridPanelKVO *cxGridPanelConfiguracao = nullptr; // held for the opener

    // Data components
    SQLDataSet *sdsConfiguracao;
    DataSetProvider *dspConfiguracao;
    RemoteClientDataSet *cdsConfiguracao;
    DataSource *dtsCadastro;
    SQLDataSet *sdsAux;
    DataSetProvider *dspAux;
    RemoteClientDataSet *cdsAux;

    // Controls
    DBGrid *grdGeral;
    QWidget *pnlManutencao;
    QLabel *lblCodigo;
    QLabel *lblDescricao;
    TDBEditNumero *edtCodConfiguracao;
    DBEdit *edtDesConfiguracao;
    QLabel *Label4;
    DBMemo *DBMemo1;
    QPushButton *btnImpGrid;
    QPushButton *btnAbrirConfiguracao;
    QPushButton *btnLimparConfiguracao;
    QPushButton *btnOutrasConfiguracoes;
    QPlainTextEdit *memObsPadrao;
    DBNavigator *navGeral;

    // "Outras Configurações"
    QWidget *pnlConfiguracoes;
    QGroupBox *pnlCores;
    TPanelCor *pnlCorCabecalho;
    TPanelCor *pnlCorGrupo;
    TPanelCor *pnlCorLinhaDetalhe;
    TPanelCor *pnlCorTotais;
    QGroupBox *pnlGrafico;
    QComboBox *cbxGrafPosValLegenda;
    QGroupBox *pnlSumarizacaoGrupo;
    QComboBox *cbxExibirSumarizaGrupo;
    QPushButton *btnAplicar;
    QPushButton *btnCancelar;

    // Handlers
    void FormShow();
    void dtsCadastroDataChange();
    void navGeralClick(int Button);
    void grdGeralDblClick();
    void btnImpGridClick();
    void btnAbrirConfiguracaoClick();
    void btnLimparConfiguracaoClick();
    void btnOutrasConfiguracoesClick();
    void pnlCorClick(TPanelCor *swatch);
    void btnAplicarClick();
    void btnCancelarClick();
    void sdsConfiguracaoAfterOpen();
    void cdsConfiguracaoBeforePost();
    void cdsConfiguracaoAfterPost();
    void cdsConfiguracaoAfterCancel();
    void cdsConfiguracaoAfterDelete();

    // Esc and the window's close button: while a row is being edited or inserted, asks
    // "Gravar as alterações?" (Sim posts, Não cancels, Cancelar keeps the form open).
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TcxDBGridKVO *grade() const;
    void validacao(const QString &campo);
    QString texto(const char *pt, const char *es) const;
    void preencheChave();
    QPointer<QDialog> mform;
    // The view whose layouts the form lists, the one shown when it opened.
    QString m_nomeVista;
};
