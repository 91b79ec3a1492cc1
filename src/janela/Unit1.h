#pragma once

#include <QWidget>

#include <QSet>

#include "Bloqueadores.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class QStatusBar;
class QToolButton;
class SQLConnection;
class SQLDataSet;
class DataSetProvider;
class ClientDataSet;
class DataSource;
class TcxDBGridKVO;
class TcxDBGridPanelKVO;
class GridLevel;
class GridStyle;
class GridTableView;
class SessaoLock;
class TipoBanco;

// The lock manager's window: opens a connection to one of the kinds of database, lists the
// sessions that block others and kills the blockers, through the lock session it holds.
class TForm1 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Fields
    QString sPvUsuarioOracle;
    QString SenhadoBanco;

    // Designed controls
    QFrame *Panel1;
    QLabel *Label1;
    QLabel *lblSituacao;
    QComboBox *cbxBD;
    QPushButton *btnAbriBD;
    QLabel *Label4;
    QLineEdit *edtBaseDados;
    QLabel *Label2;
    QLineEdit *edtUsuarioOracle;
    QFrame *Panel3;
    QToolButton *btnConsultaLock;
    QToolButton *btnEliminaLock;
    QFrame *Panel2;
    TcxDBGridKVO *cxdbgrdkvoLock;
    GridLevel *cxgrdlvlDBGridKVO1Level1;
    GridTableView *cxgrdbtblvwLock;
    QFrame *pnlBotaoCxGrid;
    TcxDBGridPanelKVO *cxdbgrdpnlkvo1;
    QStatusBar *bar;
    // In the status bar: when the list was made and its counts; the automatic refresh.
    QLabel *lblResumo;
    QCheckBox *chkAtualizar;
    QSpinBox *spnAtualizar;
    // The list as chains: heads as top rows, who waits on them level under level.
    QToolButton *btnCadeias;
    GridLevel *cxgrdlvlCadeias;
    GridTableView *cxgrdbtblvwCadeias;

    // Data chain
    ::SQLConnection *SQLConnection;
    SQLDataSet *sdsLock;
    DataSetProvider *dspLock;
    ClientDataSet *cdsLock;
    DataSource *dtsLock;
    SQLDataSet *SQL;
    ClientDataSet *cdsLeitura; // a refresh reads here first, then only changes reach cdsLock
    ClientDataSet *cdsCabecas; // the chains view: one row per head
    ClientDataSet *cdsEsperas; // one row per waiting session and blocker it waits on
    DataSource *dtsCabecas;

    // Event handlers (each may throw; the wiring runs them inside the error guard)
    void FormCreate();
    void FormShow();
    void btnAbriBDClick();
    void SQLConnectionAfterConnect();
    void btnConsultaLockClick();
    void btnEliminaLockClick();
    // Lists again keeping what the user sees (current row, scroll position, sorting,
    // grouping, expanded rows); a full "Consulta Lock" when there is no list of this kind.
    void atualizaLista();
    // One row's blocker from the row's context menu: ended ("Eliminar esta sessão") or its
    // statement cancelled ("Cancelar o comando"), after a confirmation naming it.
    void agirNaSessao(int linhaVisivel, bool cancelar);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void createControls();
    void createDataChain();
    void layoutControls();
    void criaColunas(const TipoBanco *tipo);
    void criaBarraDeStatus();
    void atualizacaoAutomatica();
    void menuDaLinha(const QPoint &posicao);
    void menuDaCadeia(const QPoint &posicao);
    // The commands of one session's row; `bloqueia`: the session blocks another (else the
    // commands are shown disabled).
    void abreMenuDaSessao(GridTableView *v, const QPoint &posicao, const Bloqueadores::Bloqueador &bloqueador,
                          bool bloqueia);
    // Ends the blocker or cancels what it runs, after a confirmation naming it.
    void agirNoBloqueador(const Bloqueadores::Bloqueador &bloqueador, bool cancelar);
    // A dialog, a menu or a command is open or running: an automatic refresh waits.
    bool ocupado() const;
    void mostraResumo();
    // The chains view's two tables from the list as last analysed.
    void mostraCadeias();
    void criaVistaCadeias();
    // The values of the kind's row fields for a data set's visible row.
    QString chaveDaLinha(int linhaVisivel) const;

    bool m_shown = false;
    bool m_outerSizeFixed = false;
    bool m_painted = false;
    const TipoBanco *m_listaTipo = nullptr; // the kind the grid's columns were last built for
    std::unique_ptr<SessaoLock> m_sessao;
    QTimer *m_timerAtualiza = nullptr;
    int m_comandos = 0; // commands running (nested event loops included)
    QString m_horaLista; // when the list shown was made
    // The mark of a protected session's rows, and of a chain's head that is no session.
    GridStyle *m_estiloProtegida = nullptr;
    GridStyle *m_estiloNaoSessao = nullptr;
    QSet<int> m_linhasProtegidas; // records of cdsLock whose blocker the protect list keeps
    void marcaProtegidas();
};
