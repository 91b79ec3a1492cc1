#pragma once

#include <QWidget>

#include <memory>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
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

    // Data chain
    ::SQLConnection *SQLConnection;
    SQLDataSet *sdsLock;
    DataSetProvider *dspLock;
    ClientDataSet *cdsLock;
    DataSource *dtsLock;
    SQLDataSet *SQL;

    // Event handlers (each may throw; the wiring runs them inside the error guard)
    void FormCreate();
    void FormShow();
    void btnAbriBDClick();
    void SQLConnectionAfterConnect();
    void btnConsultaLockClick();
    void btnEliminaLockClick();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void createControls();
    void createDataChain();
    void layoutControls();
    void criaColunas(const TipoBanco *tipo);

    bool m_shown = false;
    bool m_outerSizeFixed = false;
    bool m_painted = false;
    const TipoBanco *m_listaTipo = nullptr; // the kind the grid's columns were last built for
    std::unique_ptr<SessaoLock> m_sessao;
};
