#pragma once

#include "GridChartView.h"
#include "cxDBGridKVO.h"
#include "prxVestra.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QFrame>
#include <QImage>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QMenu;

enum gTipoExpansao { teGrupo, teMasterDetail, teTodos };
enum gTipoGrafico { gValor, gQuantidade, gPercentuais, gTodos };
enum gPSOrientacao { PSRetrato, PSPaisagem };

// A button with a glyph of two images side by side (normal, disabled) at the left of its
// caption, and a popup menu shown on a right click (or by its owner on a plain click).
class TBitBtn : public QPushButton
{
    Q_OBJECT
public:
    explicit TBitBtn(QWidget *parent = nullptr);
    // Loads `image` split into `numGlyphs` images of equal width; `name` is kept to tell
    // which glyph is loaded.
    void setGlyph(const QString &name, const QImage &image, int numGlyphs = 2);
    QString glyphName() const { return m_glyphName; }
    QImage glyph() const { return m_glyph; }
    QMenu *popupMenu() const { return m_popup; }
    void setPopupMenu(QMenu *menu) { m_popup = menu; }
    // Runs on every pointer movement over the button.
    std::function<void()> onMouseMove;

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QString m_glyphName;
    QImage m_glyph;
    QPointer<QMenu> m_popup;
};

// A picture control: shows an image, reports clicks and pointer movements, shows a popup
// menu on a right click.
class TcxImage : public QLabel
{
    Q_OBJECT
public:
    explicit TcxImage(QWidget *parent = nullptr);
    void setPicture(const QString &name, const QImage &image);
    QString pictureName() const { return m_name; }
    QMenu *popupMenu() const { return m_popup; }
    void setPopupMenu(QMenu *menu) { m_popup = menu; }
    std::function<void()> onClick;
    std::function<void()> onMouseMove;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QString m_name;
    QPointer<QMenu> m_popup;
};

// The message strip: covers its parent, shows one line of text centred and reports
// clicks. A long operation may set a new text for every row, far more often than a screen
// shows frames: the text is kept at once (text() reads it) and painted at most once per
// frame, the last one set always.
class TPanelMsg : public QFrame
{
    Q_OBJECT
public:
    explicit TPanelMsg(QWidget *parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString &text);
    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    QString m_text;
    QElapsedTimer m_lastPaint;
    QBasicTimer m_paintLater;
};

class ComandosAgrupamento;
class ComandosConfiguracao;
class ComandosExportacao;
class ComandoImpressao;
class PermissaoFuncao;

// The command panel of a TcxDBGridKVO: a row of nine glyph buttons, a grid chooser in front
// of them and a message strip that covers them while a long operation runs. The panel holds
// the published settings, the children and the association with a grid; each group of
// commands (grouping, layouts, export, printing, the permission check) is a class of its own
// (ComandosPainel.h) that the panel owns and wires to its buttons.
class TcxDBGridPanelKVO : public QWidget
{
    Q_OBJECT
public:
    // Create(AOwner): the owner is the form or frame around `parent`.
    explicit TcxDBGridPanelKVO(QWidget *parent = nullptr);
    ~TcxDBGridPanelKVO() override;

    // The form that owns the panel (set once, in the constructor), or none.
    QPointer<QWidget> FormPai;

    // Public operations
    // Enables or disables the two grouping buttons from the active view's grouping state.
    void AjustaOpcoesAgrupamento();
    // Printing: builds the report of the grid's active view and shows it in the modal
    // preview; returns when the preview closes.
    void Imprimir();

    // Published properties
    TcxDBGridKVO *cxDBGridKVO() const { return fcxDBGridKVO; }
    void setcxDBGridKVO(TcxDBGridKVO *grid);
    GridChartView *Grafico() const { return fGrafico; }
    void setGrafico(GridChartView *chart) { fGrafico = chart; }
    QObject *ComponentePaiGrid() const { return fComponentePaiGrid; }
    void setComponentePaiGrid(QObject *container);
    QMenu *PopUpImprimir() const;
    void setPopUpImprimir(QMenu *menu);
    int Idioma() const { return fIdioma; }
    void setIdioma(int value) { fIdioma = value; }
    QString Tecnologia() const { return fTecnologia; }
    void setTecnologia(const QString &value) { fTecnologia = value; }
    QObject *RemoteServer() const { return fRemoteServer; }
    void setRemoteServer(QObject *server) { fRemoteServer = server; }
    TdmConexaoServerClient *ConexaoServerClient() const;
    void setConexaoServerClient(TdmConexaoServerClient *client);
    gTipoExpansao TipoAgrupaExpande = teGrupo;
    gTipoGrafico TipoGrafico = gTodos;
    bool SetarGraficoPadrao = true;
    bool HabilitarBotoesAgrupamentoAutomatico = true;
    bool EnableDefault() const;
    void setEnableDefault(bool value);
    bool EnableExcel() const;
    void setEnableExcel(bool value);
    bool EnableHTML() const;
    void setEnableHTML(bool value);
    bool EnableImprimir() const;
    void setEnableImprimir(bool value);
    bool EnableSalvarConf() const;
    void setEnableSalvarConf(bool value);
    bool EnableRestaurarConf() const;
    void setEnableRestaurarConf(bool value);
    bool EnableAgrupa() const;
    void setEnableAgrupa(bool value);
    bool EnableDesagrupa() const;
    void setEnableDesagrupa(bool value);
    bool EnableGrafico() const;
    void setEnableGrafico(bool value);
    bool VisibleBtnGrafico() const;
    void setVisibleBtnGrafico(bool value);
    bool PanelSimples() const;
    void setPanelSimples(bool value);
    bool ExpExcelRegistroUnico = false;
    QString ArqExcelExporta;
    QString ArqHTMLExporta;
    QString NomeAbaExcel;
    bool FormatoNativo = true;
    QString TituloRelatorio;
    QString DescEmpresa;
    QString DescRevenda;
    QString NomeUsuario;
    QString TextoFootNotes;
    QString LogoTipo;
    gPSOrientacao RelOrientacao = PSRetrato;
    bool AjustarAPagina = false;
    bool EncolherAPagina = false;
    bool ImprimirUmGrupoPorPagina = false;
    bool ImprimirBandHeaders = true;
    bool ImprimirGroupFooters = true;
    bool ImprimirCaption = true;
    bool ImprimirHeaders = true;
    bool ImprimirFooters = true;
    bool ImprimirFilterBar = true;
    bool ShowHint = true;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class ComandosAgrupamento;
    friend class ComandosConfiguracao;
    friend class ComandosExportacao;
    friend class ComandoImpressao;
    friend class PermissaoFuncao;

    // Shared guards and operations of the commands
    bool GridAssociada();
    bool GraficoAssociado();
    // Shows the strip with `Texto` over the buttons and lets the window's events run
    // (painting, timers, a click on the strip); any other input of the user is dropped.
    void MostraMensagem(const QString &Texto);
    void EscondeMensagem();
    // Whether the user of the grid holds function `Funcao` (see PermissaoFuncao).
    bool VerificaPermissao(int Funcao);

    void CarregaGlifos();
    void AjustaIdioma();
    void AtualizaSeletorGrid();
    void MontaMenuGrids(QObject *Container);
    void SelecionaGrid(QAction *Sender);
    void AtualizaPainel();
    static QString avisoLinhaUnica();
    QWidget *LocalizaFormPai() const;
    // The form searched and the owner of the popup menus: the grid's FormPai, or the panel's.
    QWidget *formDeBusca() const;
    QWidget *donoMenus() const;
    void AjustaLayout();
    void ajustaHintsDaGrade();
    void marcaItensGrid();
    void imgGridClick();
    void btnExcelClick();

    // Children, created in this order (later ones lie above earlier ones)
    TPanelMsg *fPanelMsg;
    TcxImage *fImgGrid;
    TBitBtn *fBtnDefault;
    TBitBtn *fBtnExcel;
    TBitBtn *fBtnHTML;
    TBitBtn *fBtnImprimir;
    TBitBtn *fBtnSalvarConf;
    TBitBtn *fBtnRestaurarConf;
    TBitBtn *fBtnAgrupa;
    TBitBtn *fBtnDesagrupa;
    TBitBtn *fBtnGrafico;

    // Popup menus of the chooser and of the spreadsheet button, each created on first need
    QPointer<QMenu> fPopUpGrid;
    QPointer<QMenu> fPopExportaExcel;
    QPointer<QAction> fPopExportaExcelItem;

    bool fbPvIdiomaAjustado = false;
    bool fbPvConfiguracaoInicial = false;

    // The commands
    std::unique_ptr<PermissaoFuncao> m_permissao;
    std::unique_ptr<ComandosAgrupamento> m_agrupamento;
    std::unique_ptr<ComandosConfiguracao> m_configuracao;
    std::unique_ptr<ComandosExportacao> m_exportacao;
    std::unique_ptr<ComandoImpressao> m_impressao;

    QPointer<TcxDBGridKVO> fcxDBGridKVO;
    QPointer<GridChartView> fGrafico;
    QPointer<QObject> fComponentePaiGrid;
    QPointer<QObject> fRemoteServer;
    QPointer<TdmConexaoServerClient> fConexaoServerClient;
    int fIdioma = 1;
    QString fTecnologia;
};
