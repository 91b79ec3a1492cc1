// The lock manager's window, headless, through the production code: the scripted SQL
// driver stands in for the ODBC drivers and records every statement.
#include "TipoBanco.h"
#include "BusyLoop.h"
#include "ClientDataSet.h"
#include "GridDataController.h"
#include "CodificaSenha.h"
#include "DriverCatalog.h"
#include "GridColumn.h"
#include "GridTableView.h"
#include "ProductName.h"
#include "Programa.h"
#include "ReadBack.h"
#include "ComandosPainel.h"
#include "PainelTeste.h"
#include "PdfReader.h"
#include "PrintPreview.h"
#include "RecordingUiServices.h"
#include "SQLConnection.h"
#include "SQLDataSet.h"
#include "ScriptedSqlDriver.h"
#include "TableViewModel.h"
#include "Unit1.h"
#include "cxDBGridKVO.h"
#include "cxDBGridPanelKVO.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {
// The statements of the lists as the kinds send them.
QString sqlSpWho2() { return tipoSqlServer().instrucoesLista().at(0); }
// Index 1 of the SQL Server kind's list statements is the per-blocker detail query, whose rows
// colunasDetalhe describes. The scripted replies are keyed on the exact statement text, so a
// change to the kind's statement is followed here without editing the tests.
QString sqlDetalhe() { return tipoSqlServer().instrucoesLista().at(1); }
// The Oracle kind sends a single list statement at index 0. Its rows follow colunasOracle, and
// oracleVariasInstancias also runs it over a scene through executaOracle.
QString sqlOracle() { return tipoOracle().instrucoesLista().at(0); }
// This is the re-check the kill walk sends first, to learn who blocks at that moment. Its reply
// uses colunasBloqueadores: session, login time and database.
QString sqlBloqueadoresSqlServer() { return tipoSqlServer().instrucaoBloqueadores(); }
// Index 2 of the SQL Server list statements reads what the waiting sessions wait for.
// consultaSqlServer expects it last, after the list, the detail and the blockers re-check.
QString sqlBloqueiosSqlServer() { return tipoSqlServer().instrucoesLista().at(2); }
// This is Oracle's re-check before killing. Its rows carry instance, SID and serial, which the
// kill statement needs in the form 'sid,serial,@inst'.
QString sqlBloqueadoresOracle() { return tipoOracle().instrucaoBloqueadores(); }
// Index 1 of the Oracle list statements reads the locks the waiting sessions wait on.
// eliminaOracle scripts its rows and checks that the list sends it again after every kill walk.
QString sqlBloqueiosOracle() { return tipoOracle().instrucoesLista().at(1); }
} // namespace

namespace {

// This is the text a missing driver library produces. failOpen pairs it with "ODBC Driver 18" so
// that the first SQL Server candidate fails as it does on a machine without that driver.
const QString kDriverMissing18 = QStringLiteral("[unixODBC][Driver Manager]Can't open lib 'ODBC Driver 18 for SQL Server' : file not found");
// This is the second Microsoft candidate's missing-library text. When both are scripted, only the
// FreeTDS candidate is left to open.
const QString kDriverMissing17 = QStringLiteral("[unixODBC][Driver Manager]Can't open lib 'ODBC Driver 17 for SQL Server' : file not found");
// The line that opens the error box of a failed "Abrir B.D.", above the driver's text.
const QString kFalhaAbrir = QStringLiteral("Não foi possível abrir o banco de dados.\n\n");

// These are the thirteen columns of the sp_who2 reply, each given by name, Qt type, size and ODBC
// type. SPID appears twice, at positions 0 and 11, and the dataset names the second one SPID_1, as
// consultaSqlServer checks.
QList<ScriptedColumn> colunasSpWho2()
{
    using T = QMetaType;
    // The Qt type is what the scripted driver reports for the value. The ODBC type and size
    // describe the column as a real driver would, so the code that builds the grid columns sees
    // realistic metadata.
    return {{"SPID", T::Int, -1, OdbcType::Integer},       {"Status", T::QString, 30, OdbcType::WVarChar},
            {"Login", T::QString, 128, OdbcType::WVarChar}, {"HostName", T::QString, 128, OdbcType::WVarChar},
            {"BlkBy", T::QString, 5, OdbcType::Char},       {"DBName", T::QString, 128, OdbcType::WVarChar},
            {"Command", T::QString, 16, OdbcType::WChar},   {"CPUTime", T::Int, -1, OdbcType::Integer},
            {"DiskIO", T::Int, -1, OdbcType::Integer},      {"LastBatch", T::QString, 14, OdbcType::VarChar},
            {"ProgramName", T::QString, 128, OdbcType::WVarChar}, {"SPID", T::Int, -1, OdbcType::Integer},
            {"REQUESTID", T::Int, -1, OdbcType::Integer}};
}

// Builds one sp_who2 row with its values in colunasSpWho2 order. blkBy is five characters wide: "
// .  " means nobody blocks the session, and "54   " means session 54 blocks it. The session number
// is repeated in the twelfth value to fill the second SPID column.
QVariantList linhaSpWho2(int spid, const char *blkBy, const char *login = "dom\\ana")
{
    // Index 7 is CPUTime, which is 120 by default. cenaLonga's variant 1 overwrites this index to
    // make exactly one row differ.
    return {spid, "suspended", login, "PC1", blkBy, "vestra", "SELECT", 120, 7, "12/11 08:00:00",
            "app", spid, 0};
}

// These are the detail columns, keyed by the blocker's session in BlkBy. The list attaches a
// blocker's detail row to every session it blocks, so a blocker with no detail row leaves those
// sessions' detail cells empty.
QList<ScriptedColumn> colunasDetalhe()
{
    using T = QMetaType;
    return {{"BlkBy", T::Int, -1, OdbcType::SmallInt},
            {"wait_time", T::Double, -1, OdbcType::Decimal, 6},
            {"statement_text", T::QString, 500, OdbcType::VarChar},
            {"login_name_acu", T::QString, 128, OdbcType::WVarChar},
            {"host_name_acu", T::QString, 128, OdbcType::WVarChar},
            {"program_name_acu", T::QString, 128, OdbcType::WVarChar}};
}

// Builds the fifteen Oracle list columns in four groups: three texts, the three decimal ids of the
// holding session, six texts, then three decimals. linhaOracle fills them in the same order, so
// the order of the groups must match it.
QList<ScriptedColumn> colunasOracle()
{
    using T = QMetaType;
    // The decimal columns make Oracle numbers arrive as doubles. valoresColuna still shows them as
    // "123", not "123.0", as consultaTrocaDeTipo checks.
    QList<ScriptedColumn> c;
    for (const char *n : {"maq_acu", "usu_acu", "pro_acu"})
        c << ScriptedColumn{n, T::QString, 64, OdbcType::WVarChar};
    for (const char *n : {"inst_acu", "sid_acu", "serial_acu"})
        c << ScriptedColumn{n, T::Double, -1, OdbcType::Decimal};
    for (const char *n : {"status_acu", "sql_acu", "maq_vit", "usu_vit", "pro_vit", "sql_vit"})
        c << ScriptedColumn{n, T::QString, 64, OdbcType::WVarChar};
    for (const char *n : {"SID", "ULTIMA_CHAMADA_VIT", "ULTIMA_CHAMADA_ACU"})
        c << ScriptedColumn{n, T::Double, -1, OdbcType::Decimal};
    return c;
}

// Who blocks now, as SQL Server's re-check reads it.
QList<ScriptedColumn> colunasBloqueadores()
{
    using T = QMetaType;
    // The re-check identifies a blocker by session number and login time together.
    // eliminaSoQuemAindaBloqueia changes only 54's login time, and the walk then treats 54 as
    // another session and does not kill it.
    return {{"session_id", T::Int, -1, OdbcType::SmallInt},
            {"login_time", T::QString, 23, OdbcType::VarChar},
            {"database_name", T::QString, 128, OdbcType::WVarChar}};
}

// These are Oracle's blocker ids. Two instances may each have a session with the same SID, so the
// instance is part of the identity, as oracleVariasInstancias shows.
QList<ScriptedColumn> colunasBloqueadoresOracle()
{
    using T = QMetaType;
    return {{"INST_ID", T::Double, -1, OdbcType::Decimal},
            {"SID", T::Double, -1, OdbcType::Decimal},
            {"SERIAL#", T::Double, -1, OdbcType::Decimal}};
}

// Builds one Oracle list row in colunasOracle order. inst, sid and serial fill the holder's id
// columns, vitima fills SID, and 30 and 40 fill the two last-call columns.
QVariantList linhaOracle(int inst, int sid, int serial, int vitima)
{
    return {"maq", "os", "prog", inst, sid, serial, "ACTIVE", "update x", "maqv", "osv", "progv",
            "select y", vitima, 30, 40};
}

// Returns one field's values for every record the dataset counts, in its current order. With the
// SQL Server scene these are the five filtered rows. A missing field gives "<no field>" in each
// place, so the comparison fails with a readable value rather than reading column -1.
QStringList valoresColuna(TForm1 &w, const QString &campo)
{
    QStringList out;
    // This reads the client dataset, not the view. The order is the dataset's index order, and any
    // grouping or expansion in the view does not change it.
    ClientDataSet *cds = w.cdsLock;
    const int f = cds->fieldIndex(campo);
    for (int r = 0; r < cds->recordCount(); ++r)
        out << (f < 0 ? QStringLiteral("<no field>") : cds->value(r, f).toString());
    return out;
}

// A blocking scene: 54 blocks three sessions, 77 blocks one but has no detail row,
// 55 is blocked by itself, the rest block nobody.
void cenaSqlServer(ScriptedSql &s)
{
    // Eight sp_who2 rows. 60, 61 and 62 wait on 54, 80 waits on 77, 55 waits on itself, and 51, 54
    // and 77 wait on nobody. The list filter keeps the five rows whose BlkBy is not the dot.
    s.on(sqlSpWho2(), ScriptedReply::table(colunasSpWho2(), {
        linhaSpWho2(51, "  .  "), linhaSpWho2(60, "54   "), linhaSpWho2(61, "54   "),
        linhaSpWho2(54, "  .  ", "dom\\bob"), linhaSpWho2(62, "54   "), linhaSpWho2(80, "77   "),
        linhaSpWho2(55, "55   "), linhaSpWho2(77, "  .  "),
    }));
    // 54 has two detail rows and the list uses the first, so its three waiting sessions show
    // "update conta set saldo = 0". 55 has one row. 77 has none, so 80's detail cells stay empty.
    s.on(sqlDetalhe(), ScriptedReply::table(colunasDetalhe(), {
        {54, 12.5, "update conta set saldo = 0", "dom\\bob", "PC-BOB", "Vestra"},
        {54, 99.0, "select * from conta", "dom\\bob", "PC-BOB", "Vestra"},
        {55, 1.0, "select 1", "dom\\cid", "PC-CID", "SSMS"},
    }));
    // The re-check names only 54 and 77 as blocking now. 55 is absent, so the kill walk never
    // sends "kill 55".
    s.on(sqlBloqueadoresSqlServer(), ScriptedReply::table(colunasBloqueadores(), {
        {54, "2026-12-11 08:00:54.000", "vestra"}, {77, "2026-12-11 08:01:17.000", "vestra"},
    }));
}

// A long list: 54 blocks 300 sessions (100 .. 399). `variante` changes it: 1 one row's CPU
// time, 2 the wait of every row, 3 a new victim arrives first, 4 the session shown goes.
void cenaLonga(ScriptedSql &s, int variante)
{
    // Session 54 leads the list and blocks nothing itself, so the filter drops it and 300 rows
    // remain. Variant 3 places session 99 before the 300, which gives 301 rows and moves every
    // later row down by one.
    QList<QVariantList> linhas{linhaSpWho2(54, "  .  ", "dom\\bob")};
    if (variante == 3)
        linhas << linhaSpWho2(99, "54   ");
    // Sessions 100 to 399 all wait on 54. The list index is BlkBy and every key is equal, so they
    // keep this order and session 100 + i is at row i. For example, session 250 is row 150.
    for (int i = 0; i < 300; ++i) {
        if (variante == 4 && 100 + i == 250)
            continue;
        QVariantList l = linhaSpWho2(100 + i, "54   ");
        // Index 7 is CPUTime, so only session 250's value changes, to 999.
        // atualizacaoMantemLinhaERolagem reads it back at record 150.
        if (variante == 1 && i == 150)
            l[7] = 999;
        linhas << l;
    }
    // set is used here because cenaSqlServer already gave these statements replies. Calling
    // cenaLonga again between lists swaps the scene that the next automatic refresh reads.
    s.set(sqlSpWho2(), ScriptedReply::table(colunasSpWho2(), linhas));
    // Every one of the 300 rows takes its detail from 54's single row. Variant 2 therefore changes
    // wait_time on all of them at once, to 77.25.
    s.set(sqlDetalhe(), ScriptedReply::table(colunasDetalhe(), {
        {54, variante == 2 ? 77.25 : 12.5, "update conta set saldo = 0", "dom\\bob", "PC-BOB", "Vestra"},
    }));
}

// The SPID of the view's current row, or -1.
int spidAtual(TForm1 &w)
{
    // Walks the shown rows to find the one at the current index. It compares the parent as well,
    // because in a tree-shaped view the same row number repeats under different parents. It then
    // maps the shown row to its dataset record.
    GridTableView *v = w.cxgrdbtblvwLock;
    const QModelIndex atual = v->currentIndex();
    for (int r = 0; r < v->rowCountShown(); ++r)
        if (v->rowIndex(r).row() == atual.row() && v->rowIndex(r).parent() == atual.parent()) {
            // A negative record means the row is not a data row, for example a group row, so the
            // result is -1 rather than a SPID.
            const int rec = v->rowRecord(r);
            return rec < 0 ? -1 : w.cdsLock->value(rec, w.cdsLock->fieldIndex("SPID")).toInt();
        }
    return -1;
}

} // namespace

// Each test gets a new window and a new ScopedUi from init and loses both in cleanup. The recorder
// the tests read therefore holds only that test's boxes, busy-cursor calls, pauses and opened
// files.
class TestForm1 : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void janelaComoDesenhada();
    void painelDeComandos();
    void ordemDeTabulacao();
    void semConexaoDat();
    void conexaoDatESenha();
    void conexaoDatIlegivel_data();
    void conexaoDatIlegivel();

    void abrirSemBaseDeDados();
    void abrirSqlServerPelaAlternativa();
    void abrirSqlServerPrimeiraTentativa();
    void abrirOracle();
    void abrirFalhaMostraErroDoDriver();
    void abrirMostraAFalhaMaisRelevante_data();
    void abrirMostraAFalhaMaisRelevante();
    void abrirSemTipoSelecionado();
    void fecharMantemALista();

    void consultaSqlServer();
    void consultaSemBloqueio();
    void consultaFalhaNaSegundaConsulta();
    void consultaTrocaDeTipo();
    void formatoDasColunasNumericas();
    void exportaAposLista();
    void botoesDoPainelAposALista_data();
    void botoesDoPainelAposALista();

    void eliminaSqlServer();
    void eliminaOracle();
    void eliminaSoQuemAindaBloqueia();
    void oracleVariasInstancias();
    void eliminaListaVazia();
    void eliminaEsperaTresSegundosSemCongelar();
    void eliminaDevolveOFocoAoBotao();
    void tamanhoMinimo_data();
    void tamanhoMinimo();

    void atualizacaoMantemLinhaERolagem_data();
    void atualizacaoMantemLinhaERolagem();
    void atualizacaoComFalhaVaiParaABarra();
    void atualizacaoEsperaOMenuFechar();
    void f5ListaDeNovo();
    void cadeiasComUmClique();
    void cadeiasImpressas();
    void cadeiasAbertasFicamAbertas_data();
    void cadeiasAbertasFicamAbertas();
    void esperaQueBloqueiaTemSeta();

private:
    // Shows the window, picks the kind by its index in cbxBD (0 Oracle, 1 SQL Server), types the
    // base and clicks "Abrir B.D.". It checks that the connection opened and reports the recorded
    // errors if it did not.
    void abre(int indice, const QString &base);

    // The window is created after this in init and destroyed before it in cleanup. That way the
    // window never outlives the UI services it reports to.
    std::unique_ptr<ScopedUi> m_ui;
    std::unique_ptr<TForm1> m_w;
    // This temporary directory becomes the working directory for each test. The conexao.dat and
    // dados/senhabd.dat that the window reads are then only those the test writes.
    QTemporaryDir m_dir;
    // The working directory at start, which cleanup restores so that the temporary directory can
    // be removed afterwards.
    QString m_cwd;
};

void TestForm1::initTestCase()
{
    // The product name has to be set before any window exists. This is presumably where the
    // "Gerenciador de Lock" that reaches the FreeTDS connection string as APP= comes from.
    setProductName(QString::fromUtf16(Programa::Nome)); // as the program does at start
    // Installs the scripted driver once for the whole run. Each test then clears its replies and
    // recordings in init instead of installing it again.
    ScriptedSql::install();
    // Points the driver catalog's ODBC Qt driver at the scripted one. Every connection the window
    // opens, for every candidate, then goes through ScriptedSql and is recorded.
    DriverCatalog::setOdbcQtDriver(QString::fromLatin1(ScriptedSql::DriverName));
    m_cwd = QDir::currentPath();
}

void TestForm1::init()
{
    // Clears the previous test's replies, failOpen rules and recorded opens and statements.
    // Without this, counts such as opens().size() would include earlier tests.
    ScriptedSql::instance().reset();
    QDir::setCurrent(m_dir.path());
    // The window reads conexao.dat when it is shown, not when it is built. A file left by an
    // earlier test in the shared directory would otherwise change this test's defaults.
    QFile::remove(QStringLiteral("conexao.dat"));
    // The recorder has to exist before the window, which uses the UI services from its first show
    // onward.
    m_ui = std::make_unique<ScopedUi>();
    m_w = std::make_unique<TForm1>();
}

void TestForm1::cleanup()
{
    // The window goes first, so nothing it does while closing reaches a ScopedUi that is already
    // gone.
    m_w.reset();
    m_ui.reset();
    // formatoDasColunasNumericas sets the Brazilian locale as the default. Restoring C keeps the
    // number formatting in later tests the same whatever ran before.
    QLocale::setDefault(QLocale::c());
    QDir::setCurrent(m_cwd);
}

void TestForm1::abre(int indice, const QString &base)
{
    // As a user would: the window is painted (its grid's first paint, with no database
    // open yet, restores nothing) before "Abrir B.D." is clicked.
    m_w->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
    // The short wait lets the grid's first paint run with nothing open, as it would for a user,
    // before the connection changes what it restores.
    QTest::qWait(50);
    m_w->cbxBD->setCurrentIndex(indice);
    m_w->edtBaseDados->setText(base);
    QTest::mouseClick(m_w->btnAbriBD, Qt::LeftButton);
    // The message joins every recorded error text with '|', so a failed open shows the driver's
    // text in the test log.
    QVERIFY2(m_w->SQLConnection->connected(), qPrintable(m_ui->recorder().errorTexts().join(u'|')));
}

void TestForm1::janelaComoDesenhada()
{
    TForm1 &w = *m_w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.objectName(), QStringLiteral("Form1"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Gerenciador de Lock"));
    // The outer frame is checked at the designed size, including the decoration. The client-area
    // checks below are made relative to it.
    QCOMPARE(w.frameGeometry().size(), QSize(643, 449));
    QCOMPARE(w.font().pixelSize(), 11);

    struct Esperado { QWidget *widget; QRect geometria; };
    // The height of the combo box and the line edits comes from the style, so only their position
    // and width are fixed. The buttons are checked in full.
    const QList<Esperado> controles{
        {w.cbxBD, QRect(16, 25, 145, w.cbxBD->height())},
        {w.btnAbriBD, QRect(180, 19, 75, 25)},
        {w.edtBaseDados, QRect(16, 66, 241, w.edtBaseDados->height())},
        {w.edtUsuarioOracle, QRect(16, 111, 241, w.edtUsuarioOracle->height())},
        {w.btnConsultaLock, QRect(1, 1, 158, 134)},
        {w.btnEliminaLock, QRect(158, 1, 158, 134)},
    };
    for (const Esperado &e : controles)
        QCOMPARE(e.widget->geometry(), e.geometria);
    QCOMPARE(w.Label1->pos(), QPoint(16, 9));
    QCOMPARE(w.lblSituacao->pos(), QPoint(112, 9));
    QCOMPARE(w.Label4->pos(), QPoint(16, 50));
    QCOMPARE(w.Label2->pos(), QPoint(16, 95));
    // Panel1 spans the whole width and is 138 pixels high. Panel2 starts at y 138, directly below
    // it.
    QCOMPARE(w.Panel1->geometry(), QRect(0, 0, w.width(), 138));
    QCOMPARE(w.Panel3->width(), 317);
    // right() is x + width - 1, so this leaves one pixel column between Panel3 and Panel1's right
    // edge. With Panel3 at 317 wide, it starts at Panel1's width minus 318.
    QCOMPARE(w.Panel3->geometry().right(), w.Panel1->width() - 2);
    QCOMPARE(w.pnlBotaoCxGrid->height(), 41);
    // The button panel is 41 pixels high and sits at Panel2's bottom. The grid above it ends
    // exactly where the panel begins: its bottom() + 1 equals the panel's y.
    QCOMPARE(w.pnlBotaoCxGrid->geometry().bottom(), w.Panel2->height() - 1);
    QCOMPARE(w.cxdbgrdkvoLock->geometry().bottom() + 1, w.pnlBotaoCxGrid->y());
    QCOMPARE(w.bar->geometry().bottom(), w.height() - 1);
    QCOMPARE(w.Panel2->y(), 138);

    QCOMPARE(w.Label1->text(), QStringLiteral("Banco de Dados"));
    QCOMPARE(w.Label4->text(), QStringLiteral("Base de Dados"));
    QCOMPARE(w.Label2->text(), QStringLiteral("Usuário Oracle"));
    QCOMPARE(w.lblSituacao->text(), QStringLiteral("[Fechado]"));
    // The state label is red both closed and open, as abrirSqlServerPelaAlternativa checks after
    // opening.
    QCOMPARE(w.lblSituacao->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QCOMPARE(w.cbxBD->count(), 3);
    QCOMPARE(w.cbxBD->itemText(0), QStringLiteral("Oracle"));
    QCOMPARE(w.cbxBD->itemText(1), QStringLiteral("SQL Server"));
    QCOMPARE(w.cbxBD->itemText(2), QStringLiteral("PostgreSQL"));
    QVERIFY(!w.cbxBD->isEditable());
    QCOMPARE(w.btnAbriBD->text(), QStringLiteral("Abrir B.D."));
    QCOMPARE(w.btnConsultaLock->text(), QStringLiteral("Consulta Lock"));
    QCOMPARE(w.btnEliminaLock->text(), QStringLiteral("Elimina Lock"));
    QCOMPARE(w.btnConsultaLock->iconSize(), QSize(32, 32));
    QVERIFY(!w.btnConsultaLock->icon().isNull() && !w.btnEliminaLock->icon().isNull());
    // Both command buttons start disabled. Opening a database enables only "Consulta Lock", and
    // "Elimina Lock" waits for a list with rows.
    QVERIFY(!w.btnConsultaLock->isEnabled());
    QVERIFY(!w.btnEliminaLock->isEnabled());

    // Fields and the data chain as designed
    QCOMPARE(w.sPvUsuarioOracle, QStringLiteral("KVO"));
    QCOMPARE(w.SenhadoBanco, QStringLiteral("vuldorikast"));
    // GetMetadata is off on both datasets. conexaoDatIlegivel checks that a refused settings file
    // leaves it off as well.
    QVERIFY(!w.SQL->GetMetadata);
    QVERIFY(!w.sdsLock->GetMetadata);
    QCOMPARE(w.cdsLock->ProviderName, QStringLiteral("dspLock"));
    QCOMPARE(w.cxdbgrdkvoLock->Idioma(), 1);
    QCOMPARE(w.cxdbgrdkvoLock->sqlConnection(), w.SQLConnection);
    QCOMPARE(w.cxdbgrdkvoLock->activeView(), static_cast<GridView *>(w.cxgrdbtblvwLock));
    // The view's three styles are the same objects that the grid component owns, so changing a
    // grid style changes the view.
    QCOMPARE(w.cxgrdbtblvwLock->styles().Content.data(), w.cxdbgrdkvoLock->cxEstiloLinha);
    QCOMPARE(w.cxgrdbtblvwLock->styles().ContentOdd.data(), w.cxdbgrdkvoLock->cxEstiloNormal);
    QCOMPARE(w.cxgrdbtblvwLock->styles().Header.data(), w.cxdbgrdkvoLock->cxEstiloTitulo);
    QCOMPARE(w.cxgrdbtblvwLock->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(w.cxgrdbtblvwLock->selectionBehavior(), QAbstractItemView::SelectRows);
}

void TestForm1::painelDeComandos()
{
    TForm1 &w = *m_w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The command panel sits inside pnlBotaoCxGrid, is tied to the window and the grid, and asks
    // permissions over the window's own connection.
    TcxDBGridPanelKVO *p = w.cxdbgrdpnlkvo1;
    QVERIFY(p);
    QCOMPARE(p->objectName(), QStringLiteral("cxdbgrdpnlkvo1"));
    QCOMPARE(p->parentWidget(), w.pnlBotaoCxGrid);
    QCOMPARE(p->geometry(), QRect(11, 6, 310, 33));
    QCOMPARE(p->FormPai.data(), static_cast<QWidget *>(&w));
    QCOMPARE(p->cxDBGridKVO(), w.cxdbgrdkvoLock);
    QCOMPARE(p->Idioma(), 1);
    QCOMPARE(p->TipoAgrupaExpande, teGrupo);
    QCOMPARE(p->TipoGrafico, gTodos);
    QCOMPARE(p->RelOrientacao, PSRetrato);
    QVERIFY(p->SetarGraficoPadrao && p->HabilitarBotoesAgrupamentoAutomatico && p->FormatoNativo);
    QVERIFY(!p->AjustarAPagina && !p->EncolherAPagina && !p->ImprimirUmGrupoPorPagina);
    QVERIFY(p->ImprimirBandHeaders && p->ImprimirGroupFooters && p->ImprimirCaption && p->ImprimirHeaders
            && p->ImprimirFooters && p->ImprimirFilterBar);
    QVERIFY(p->EnableDefault() && p->EnableExcel() && p->EnableHTML() && p->EnableImprimir()
            && p->EnableSalvarConf() && p->EnableRestaurarConf() && p->EnableGrafico());
    QVERIFY(!p->EnableAgrupa() && !p->EnableDesagrupa());
    QVERIFY(!p->PanelSimples() && p->VisibleBtnGrafico() && !p->ExpExcelRegistroUnico);
    QVERIFY(p->Tecnologia().isEmpty());
    QVERIFY(!p->Grafico() && !p->ComponentePaiGrid());
    // no chooser container: the image is hidden and the nine buttons start at 5
    QVERIFY(seletor(p)->isHidden());
    QList<TBitBtn *> botoes;
    for (const char *nome : {"fBtnDefault", "fBtnExcel", "fBtnHTML", "fBtnImprimir", "fBtnSalvarConf",
                             "fBtnRestaurarConf", "fBtnAgrupa", "fBtnDesagrupa", "fBtnGrafico"})
        botoes << botao(p, nome);
    for (int i = 0; i < botoes.size(); ++i) {
        // The buttons are 29 pixels wide with a 2-pixel gap, so each starts 31 pixels after the
        // last. The ninth one, at i = 8, starts at 253 and ends at 281, inside the 310-wide panel.
        QCOMPARE(botoes[i]->geometry(), QRect(5 + 31 * i, 4, 29, 25));
        QVERIFY(botoes[i]->isVisible());
    }
    QCOMPARE(botao(p, "fBtnExcel")->toolTip(), QStringLiteral("Exportar para planilha XLS"));
    // no popup menu is made at start
    QVERIFY(!seletor(p)->popupMenu() && !botao(p, "fBtnRestaurarConf")->popupMenu()
            && !botao(p, "fBtnSalvarConf")->popupMenu() && !botao(p, "fBtnExcel")->popupMenu());
    // the permission check works over the window's connection, whose database is not open
    QVERIFY(ConexaoDisponivel(*p));
}

void TestForm1::ordemDeTabulacao()
{
    TForm1 &w = *m_w;
    w.show();
    // The command buttons are enabled first, as they are once a database is open with a list, so
    // the order is checked in the state the user tabs through.
    w.btnConsultaLock->setEnabled(true);
    w.btnEliminaLock->setEnabled(true);
    QList<QWidget *> ordem;
    QWidget *atual = w.cbxBD;
    // Walks the focus chain from the kind combo box, keeping Panel1's widgets that accept Tab and
    // skipping repeats. The 40-step cap ends the walk if the chain cycles before six are found.
    for (int i = 0; i < 40 && ordem.size() < 6; ++i) {
        if (atual->focusPolicy() & Qt::TabFocus && w.Panel1->isAncestorOf(atual) && !ordem.contains(atual))
            ordem << atual;
        atual = atual->nextInFocusChain();
    }
    // "Usuário Oracle" comes last, after both command buttons, even though it sits above them. Tab
    // goes from the base field to the buttons.
    const QList<QWidget *> esperada{w.cbxBD, w.btnAbriBD, w.edtBaseDados, w.btnConsultaLock,
                                    w.btnEliminaLock, w.edtUsuarioOracle};
    QCOMPARE(ordem, esperada);
}

void TestForm1::semConexaoDat()
{
    m_w->show();
    // With no settings file, no kind is selected (-1). abrirSemTipoSelecionado shows what opening
    // does in that state.
    QCOMPARE(m_w->cbxBD->currentIndex(), -1);
    QCOMPARE(m_w->edtBaseDados->text(), QStringLiteral("c:\\base\\vestra\\vestra.gdb"));
    QCOMPARE(m_w->edtUsuarioOracle->text(), QStringLiteral("KVO"));
    QCOMPARE(m_w->SenhadoBanco, QStringLiteral("vuldorikast"));
    QVERIFY(m_ui->recorder().errors.isEmpty());
}

void TestForm1::conexaoDatESenha()
{
    QDir().mkpath(QStringLiteral("dados"));
    QFile senha(QStringLiteral("dados/senhabd.dat"));
    QVERIFY(senha.open(QIODevice::WriteOnly));
    // The first line of senhabd.dat holds the encoded password. The second line is there to show
    // that only the first is read. The window decodes it back to "Pr0d;{x}", braces and semicolon
    // included.
    senha.write(CodificaSenha(QStringLiteral("Pr0d;{x}"), 3).toLatin1() + "\r\nignorada\r\n");
    senha.close();
    QFile f(QStringLiteral("conexao.dat"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The leading line is commented out after blanks, so its DATABASE is not taken.
    // BANCODADOS=ORACLE selects index 0. DIRATUALIZACAO names the folder where senhabd.dat is
    // looked for. [USUARIO_ORACLE] sets the Oracle user shown.
    f.write("  // DATABASE=comentario\r\nBANCODADOS=ORACLE\r\nDATABASE=PROD\r\n"
            "DIRATUALIZACAO=" + QDir::current().absoluteFilePath("dados").toUtf8() + "\r\n"
            "[USUARIO_ORACLE]=ADM\r\n");
    f.close();
    m_w->show();
    QCOMPARE(m_w->cbxBD->currentIndex(), 0);
    QCOMPARE(m_w->edtBaseDados->text(), QStringLiteral("PROD"));
    QCOMPARE(m_w->sPvUsuarioOracle, QStringLiteral("ADM"));
    QCOMPARE(m_w->edtUsuarioOracle->text(), QStringLiteral("ADM"));
    QCOMPARE(m_w->SenhadoBanco, QStringLiteral("Pr0d;{x}"));

    // A file naming no user shows the default user; a folder without senhabd.dat keeps
    // the password.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Only the lines change. The same file is rewritten for a second window, which reads it when
    // shown.
    f.write("BANCODADOS=SQL Server\nDIRATUALIZACAO=/nao/existe\n");
    f.close();
    // A second window is needed because a window reads conexao.dat only when it is shown. m_w has
    // already been shown with the first contents.
    TForm1 outra;
    outra.show();
    QCOMPARE(outra.cbxBD->currentIndex(), 1);
    QCOMPARE(outra.edtUsuarioOracle->text(), QStringLiteral("KVO"));
    QCOMPARE(outra.SenhadoBanco, QStringLiteral("vuldorikast"));
    QVERIFY(m_ui->recorder().errors.isEmpty());
}

// A settings file that cannot be read, or is too large to be one, is refused with one
// error naming it; the window opens with what was read before it.
void TestForm1::conexaoDatIlegivel_data()
{
    // arquivo is the file made unreadable, forma is how (a folder, a file over 1 MB, or a link to
    // /dev/zero), and base is the value expected in "Base de Dados" afterwards.
    QTest::addColumn<QString>("arquivo");
    QTest::addColumn<QString>("forma");
    QTest::addColumn<QString>("base");
    const QString padrao = QStringLiteral("c:\\base\\vestra\\vestra.gdb");
    QTest::newRow("conexao.dat é uma pasta") << "conexao.dat" << "pasta" << padrao;
    QTest::newRow("conexao.dat de mais de 1 MB") << "conexao.dat" << "grande" << padrao;
    QTest::newRow("conexao.dat ligado a /dev/zero") << "conexao.dat" << "zero" << padrao;
    // In the senhabd.dat rows, conexao.dat is readable and sets DATABASE=PROD before the password
    // file fails, so PROD is kept.
    QTest::newRow("senhabd.dat ligado a /dev/zero") << "dados/senhabd.dat" << "zero" << "PROD";
    QTest::newRow("senhabd.dat com a primeira linha enorme") << "dados/senhabd.dat" << "grande" << "PROD";
}

void TestForm1::conexaoDatIlegivel()
{
    QFETCH(QString, arquivo);
    QFETCH(QString, forma);
    QDir().mkpath(QStringLiteral("dados"));
    // For the password cases, writes a valid conexao.dat whose DIRATUALIZACAO leads to the broken
    // senhabd.dat. The QFile closes at the end of this block, before the window reads the file.
    if (arquivo != QLatin1String("conexao.dat")) {
        QFile f(QStringLiteral("conexao.dat"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("DATABASE=PROD\r\nDIRATUALIZACAO=" + QDir::current().absoluteFilePath("dados").toUtf8() + "\r\n");
    }
    // Removes what a previous row left, so that mkdir and link start from nothing.
    QFile::remove(arquivo);
    if (forma == QLatin1String("pasta")) {
        QVERIFY(QDir().mkdir(arquivo));
    } else if (forma == QLatin1String("zero")) {
        // A link to /dev/zero has no end, so the window must stop at a limit rather than read the
        // whole file.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), arquivo));
    } else {
        QFile f(arquivo);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Writes 1048576 'x' after the 15-character prefix, with no line break. The file is over 1
        // MB, and for senhabd.dat its first line is just as long.
        f.write("DATABASE=GRANDE" + QByteArray(1024 * 1024, 'x'));
    }
    m_w->show();
    // Only one of the two removals applies to each row: rmdir for the folder, remove for the file
    // or link.
    QDir().rmdir(arquivo);
    QFile::remove(arquivo);
    // Exactly one error box, naming the file by its name without the folder. The window still
    // opens.
    QCOMPARE(m_ui->recorder().errors.size(), 1);
    QVERIFY2(m_ui->recorder().errors.first().text.contains(QFileInfo(arquivo).fileName()),
             qPrintable(m_ui->recorder().errors.first().text));
    QVERIFY(m_w->isVisible());
    QTEST(m_w->edtBaseDados->text(), "base");
    QCOMPARE(m_w->SenhadoBanco, QStringLiteral("vuldorikast"));
    QVERIFY(!m_w->SQL->GetMetadata);
}

void TestForm1::abrirSemBaseDeDados()
{
    TForm1 &w = *m_w;
    w.show();
    // The window must be active for the focus check that follows to mean anything.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.cbxBD->setCurrentIndex(1);
    w.edtBaseDados->clear();
    // The user field is copied to sPvUsuarioOracle on the click even though the open is then
    // refused for the empty base.
    w.edtUsuarioOracle->setText(QStringLiteral("OUTRO"));
    w.btnAbriBD->setFocus();
    QTest::mouseClick(w.btnAbriBD, Qt::LeftButton);
    const auto &msgs = m_ui->recorder().messages;
    QCOMPARE(msgs.size(), 1);
    QCOMPARE(msgs.first().text, QStringLiteral("Informe a Base de Dados."));
    QCOMPARE(msgs.first().kind, UiServices::Kind::Information);
    QCOMPARE(msgs.first().buttons, UiServices::Buttons::Ok);
    // Focus goes to the empty base field, so the user can type the value that was asked for.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.edtBaseDados));
    QCOMPARE(w.sPvUsuarioOracle, QStringLiteral("OUTRO"));
    QVERIFY(!w.SQLConnection->connected());
    QCOMPARE(w.lblSituacao->text(), QStringLiteral("[Fechado]"));
    QVERIFY(!w.btnConsultaLock->isEnabled());
    // The empty base is refused before any driver is tried, so the scripted driver records no
    // open.
    QVERIFY(ScriptedSql::instance().opens().isEmpty());
}

void TestForm1::abrirSqlServerPelaAlternativa()
{
    ScriptedSql &s = ScriptedSql::instance();
    s.failOpen(QStringLiteral("ODBC Driver 18"), kDriverMissing18);
    s.failOpen(QStringLiteral("ODBC Driver 17"), kDriverMissing17);
    // A password with ';' and braces shows how the fallback escapes it, and that the connection's
    // Params show it unchanged.
    m_w->SenhadoBanco = QStringLiteral("p;w{d}");
    m_w->edtUsuarioOracle->setText(QStringLiteral("NAO_USADO"));
    // The base is split at the first ':', giving host "srv\inst" and database "base:com:dois". The
    // Oracle user field is not used for SQL Server, where the user stays KVO.
    abre(1, QStringLiteral("srv\\inst:base:com:dois"));

    TForm1 &w = *m_w;
    QVERIFY(m_ui->recorder().errors.isEmpty());
    // These are the properties of the connection that opened, the fallback.
    // abrirSqlServerPrimeiraTentativa shows the different values of the first attempt.
    QCOMPARE(w.SQLConnection->driverName, QStringLiteral("MSSQL"));
    QCOMPARE(w.SQLConnection->connectionName, QStringLiteral("MSSQLConnection"));
    QCOMPARE(w.SQLConnection->GetDriverFunc, QStringLiteral("getSQLDriverMSSQL"));
    QCOMPARE(w.SQLConnection->LibraryName, QStringLiteral("dbxmss.dll"));
    QCOMPARE(w.SQLConnection->VendorLib, QStringLiteral("sqlncli10.dll"));
    QVERIFY(!w.SQLConnection->LoadParamsOnConnect);
    QVERIFY(!w.SQLConnection->LoginPrompt);
    QCOMPARE(w.SQLConnection->Params,
             QStringList({"BlobSize=-1", "HostName=srv\\inst", "DataBase=base:com:dois", "User_Name=KVO",
                          "Password=p;w{d}", "ErrorResourceFile=", "LocaleCode=0000",
                          "MSSQL TransIsolation=ReadCommited", "OS Authentication=False"}));

    const QStringList tentativas = s.openedConnectStrings();
    // Three attempts in order: the two Microsoft drivers, which both fail, and then FreeTDS, which
    // opens.
    QCOMPARE(tentativas.size(), 3);
    QVERIFY(tentativas.at(0).contains(QStringLiteral("{ODBC Driver 18 for SQL Server}")));
    QVERIFY(tentativas.at(1).contains(QStringLiteral("{ODBC Driver 17 for SQL Server}")));
    QCOMPARE(tentativas.at(2), QStringLiteral("DRIVER={FreeTDS};Server=srv\\inst;Database=base:com:dois;"
                                              "APP=Gerenciador de Lock;ClientCharset=UTF-8"));
    // User and password go beside the connection string, escaped for FreeTDS.
    QCOMPARE(s.opens().at(2).user, QStringLiteral("KVO"));
    // Compared with the Params value, the password is sent inside braces and followed by ';'.
    // abrirOracle's password gets only the trailing ';'.
    QCOMPARE(s.opens().at(2).password, QStringLiteral("{p;w{d}};"));
    // After opening, the only statement is the language setting. The opens themselves are not
    // statements.
    QCOMPARE(s.statementTexts(), QStringList({"SET LANGUAGE 'Brazilian'"}));
    // The statement runs off the GUI thread, so a slow server does not block the window's event
    // loop.
    QVERIFY(!s.statements().first().onMainThread);

    QCOMPARE(w.btnAbriBD->text(), QStringLiteral("Fecha B.D."));
    QCOMPARE(w.lblSituacao->text(), QStringLiteral("[Aberto]"));
    QCOMPARE(w.lblSituacao->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QVERIFY(w.btnConsultaLock->isEnabled());
    QVERIFY(!w.btnEliminaLock->isEnabled());
    QVERIFY(m_ui->recorder().busyCalls.isEmpty()); // opening does not change the cursor
}

void TestForm1::abrirSqlServerPrimeiraTentativa()
{
    // "base" has no ':', so all of it is the database and the server is empty, as the connect
    // string shows.
    abre(1, QStringLiteral("base"));
    ScriptedSql &s = ScriptedSql::instance();
    QCOMPARE(m_w->SQLConnection->driverName, QStringLiteral("DevartSQLServer"));
    QCOMPARE(m_w->SQLConnection->connectionName, QStringLiteral("Devart SQL Server"));
    QCOMPARE(m_w->SQLConnection->LibraryName, QStringLiteral("dbexpsda40.dll"));
    QCOMPARE(m_w->SQLConnection->VendorLib, QStringLiteral("sqloledb.dll"));
    QCOMPARE(s.opens().size(), 1);
    // The first attempt sends "Server=;Database=base;" with SQL authentication,
    // Trusted_Connection=No.
    QVERIFY(s.opens().first().connectString.contains(QStringLiteral("Server=;Database=base;")));
    QVERIFY(s.opens().first().connectString.contains(QStringLiteral("Trusted_Connection=No")));
    // The login timeout is set as a connect option, not inside the connect string.
    QVERIFY(s.opens().first().connectOptions.contains(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=")));
    QCOMPARE(s.statementTexts(), QStringList({"SET LANGUAGE 'Brazilian'"}));

    // Closing and opening again sends the language statement on every open.
    QTest::mouseClick(m_w->btnAbriBD, Qt::LeftButton);
    // Clicking once closes the connection and clicking again reopens it, so two language
    // statements were sent in total.
    QTest::mouseClick(m_w->btnAbriBD, Qt::LeftButton);
    QCOMPARE(s.count(QStringLiteral("SET LANGUAGE 'Brazilian'")), 2);
}

void TestForm1::abrirOracle()
{
    ScriptedSql &s = ScriptedSql::instance();
    // "Oracle 2" fails both the 23 and the 21 candidates and "Oracle 19" fails the third. The
    // fourth, the generic "Oracle ODBC Driver", opens, after four attempts.
    s.failOpen(QStringLiteral("Oracle 2"), QStringLiteral("[unixODBC][Driver Manager]Data source name not found"));
    s.failOpen(QStringLiteral("Oracle 19"), QStringLiteral("[unixODBC][Driver Manager]Data source name not found"));
    m_w->edtUsuarioOracle->setText(QStringLiteral("ADM"));
    abre(0, QStringLiteral("srv:1521/ORCL"));
    TForm1 &w = *m_w;
    QCOMPARE(w.SQLConnection->driverName, QStringLiteral("ORACLE"));
    QCOMPARE(w.SQLConnection->GetDriverFunc, QStringLiteral("getSQLDriverORACLE"));
    QCOMPARE(w.SQLConnection->LibraryName, QStringLiteral("dbxora.dll"));
    QCOMPARE(w.SQLConnection->VendorLib, QStringLiteral("oci.dll"));
    // Params keep the default password because edtUsuarioOracle, not SenhadoBanco, was changed.
    // The user comes from that field: ADM.
    QCOMPARE(w.SQLConnection->Params,
             QStringList({"BlobSize=-1", "Oracle TransIsolation=ReadCommited", "DataBase=srv:1521/ORCL",
                          "User_Name=ADM", "Password=vuldorikast"}));
    QCOMPARE(s.opens().size(), 4);
    QCOMPARE(s.opens().last().connectString, QStringLiteral("DRIVER={Oracle ODBC Driver};DBQ=srv:1521/ORCL"));
    QCOMPARE(s.opens().last().user, QStringLiteral("ADM"));
    QCOMPARE(s.opens().last().password, QStringLiteral("vuldorikast;"));
    QVERIFY(s.statementTexts().isEmpty()); // no language statement for Oracle
}

void TestForm1::abrirFalhaMostraErroDoDriver()
{
    ScriptedSql &s = ScriptedSql::instance();
    s.failOpen(QStringLiteral("ODBC Driver 18"), kDriverMissing18);
    s.failOpen(QStringLiteral("ODBC Driver 17"), kDriverMissing17);
    // All three SQL Server candidates fail. Only FreeTDS says something beyond a missing library,
    // so its text is the one shown.
    s.failOpen(QStringLiteral("FreeTDS"), QStringLiteral("[FreeTDS][SQL Server]Login failed for user 'KVO'."));
    m_w->show();
    m_w->cbxBD->setCurrentIndex(1);
    m_w->edtBaseDados->setText(QStringLiteral("srv:base"));
    QTest::mouseClick(m_w->btnAbriBD, Qt::LeftButton);
    QCOMPARE(m_ui->recorder().errorTexts(),
             QStringList({kFalhaAbrir + "[FreeTDS][SQL Server]Login failed for user 'KVO'."}));
    QVERIFY(!m_w->SQLConnection->connected());
    QCOMPARE(m_w->btnAbriBD->text(), QStringLiteral("Abrir B.D."));
    QCOMPARE(m_w->lblSituacao->text(), QStringLiteral("[Fechado]"));
    QVERIFY(!m_w->btnConsultaLock->isEnabled());
    QVERIFY(!m_w->btnEliminaLock->isEnabled());
    // driverName keeps the last failed attempt's value, the fallback's MSSQL.
    QCOMPARE(m_w->SQLConnection->driverName, QStringLiteral("MSSQL")); // the failed attempt's

    // The language statement failing makes the open fail too.
    s.reset();
    s.on(QStringLiteral("SET LANGUAGE 'Brazilian'"), ScriptedReply::failure(QStringLiteral("Idioma desconhecido.")));
    m_ui->recorder().clear();
    QTest::mouseClick(m_w->btnAbriBD, Qt::LeftButton);
    QCOMPARE(m_ui->recorder().errorTexts(), QStringList({kFalhaAbrir + "Idioma desconhecido."}));
    QVERIFY(!m_w->SQLConnection->connected());
    // The first attempt opens and fails on the language statement, the fallback does the same, and
    // the shown error is the statement's.
    QCOMPARE(s.opens().size(), 2); // first attempt and fallback each opened and failed
}

// Every candidate of both attempts fails: the box shows the failure that says most.
void TestForm1::abrirMostraAFalhaMaisRelevante_data()
{
    QTest::addColumn<int>("indice");
    // Each entry holds the text of a candidate and the message it fails with, joined by the first
    // '='.
    QTest::addColumn<QStringList>("falhas");   // "text of the candidate=message", first match wins
    QTest::addColumn<QString>("mensagem");

    const QString ausente = QStringLiteral("[unixODBC][Driver Manager]Can't open lib '%1' : file not found");
    const QString semDsn = QStringLiteral("[unixODBC][Driver Manager]Data source name not found and no default driver specified");
    const QString recusado = QStringLiteral("[Oracle][ODBC][Ora]ORA-01017: invalid username/password; logon denied");
    const QString semListener = QStringLiteral("[Oracle][ODBC][Ora]ORA-12541: TNS:no listener");
    // These are the four Oracle candidates in the order the window tries them. The "all missing"
    // message lists them in this order.
    const QStringList oracle{"Oracle 23 ODBC driver", "Oracle 21 ODBC driver", "Oracle 19 ODBC driver",
                             "Oracle ODBC Driver"};
    // Builds entries that make each named candidate fail as a missing library, with the
    // candidate's name inside the message.
    auto todosAusentes = [&](const QStringList &nomes) {
        QStringList f;
        for (const QString &n : nomes)
            f << n + u'=' + ausente.arg(n);
        return f;
    };

    // A refused login says more than a missing driver, whether it comes first, last or between
    // missing and no-DSN answers, as the next two rows show.
    QTest::newRow("Oracle: login recusado, depois driver ausente")
        << 0 << QStringList{"Oracle 23 ODBC driver=" + recusado} + todosAusentes(oracle.mid(1)) << recusado;
    QTest::newRow("Oracle: driver ausente, depois login recusado")
        << 0 << todosAusentes(oracle.mid(0, 3)) + QStringList{"Oracle ODBC Driver=" + recusado} << recusado;
    QTest::newRow("Oracle: login recusado entre drivers ausentes")
        << 0
        << QStringList{"Oracle 23 ODBC driver=" + ausente.arg("Oracle 23 ODBC driver"), "Oracle 21 ODBC driver=" + semDsn,
                       "Oracle 19 ODBC driver=" + recusado, "Oracle ODBC Driver=" + semDsn}
        << recusado;
    // When every candidate is missing, the message is this header followed by one line per
    // candidate, "name: message". For example, the second line is "Oracle 21 ODBC driver: " plus
    // its missing-library text.
    QString nenhum = QStringLiteral("Nenhum dos drivers de banco de dados tentados está instalado:");
    for (const QString &n : oracle)
        nenhum += u'\n' + n + QStringLiteral(": ") + ausente.arg(n);
    QTest::newRow("Oracle: todos ausentes") << 0 << todosAusentes(oracle) << nenhum;
    // "Oracle 2" matches both the 23 and 21 candidates, so four attempts are made and all reach a
    // server. When all are refused, the last answer, no listener, is shown.
    QTest::newRow("Oracle: todos recusados, vale a resposta do último")
        << 0 << QStringList{"Oracle 2=" + recusado, "Oracle 19=" + recusado, "Oracle ODBC=" + semListener}
        << semListener;

    const QString hostInalcancavel = QStringLiteral("[FreeTDS][SQL Server]Unable to connect: Adaptive Server is unavailable or does not exist");
    const QString msTimeout = QStringLiteral("[Microsoft][ODBC Driver 18 for SQL Server]Login timeout expired");
    // A timeout from a Microsoft driver beats a later missing FreeTDS. In the next row the
    // Microsoft drivers are missing and FreeTDS's unreachable host is shown.
    QTest::newRow("SQL Server: servidor inalcançável, depois FreeTDS ausente")
        << 1 << QStringList{"ODBC Driver 18=" + msTimeout, "ODBC Driver 17=" + kDriverMissing17, "FreeTDS=" + ausente.arg("FreeTDS")}
        << msTimeout;
    QTest::newRow("SQL Server: drivers da Microsoft ausentes, depois servidor inalcançável")
        << 1 << QStringList{"ODBC Driver 18=" + kDriverMissing18, "ODBC Driver 17=" + kDriverMissing17, "FreeTDS=" + hostInalcancavel}
        << hostInalcancavel;
}

void TestForm1::abrirMostraAFalhaMaisRelevante()
{
    QFETCH(int, indice);
    QFETCH(QStringList, falhas);
    QFETCH(QString, mensagem);
    ScriptedSql &s = ScriptedSql::instance();
    for (const QString &f : falhas) {
        // Splits at the first '=' only, so a message that itself contains '=' stays whole.
        const int igual = int(f.indexOf(u'='));
        s.failOpen(f.left(igual), f.mid(igual + 1));
    }
    m_w->show();
    m_w->cbxBD->setCurrentIndex(indice);
    m_w->edtBaseDados->setText(QStringLiteral("srv:base"));
    QTest::mouseClick(m_w->btnAbriBD, Qt::LeftButton);
    QCOMPARE(m_ui->recorder().errorTexts(), QStringList{kFalhaAbrir + mensagem});
    // Oracle has four candidates and SQL Server three. Every one is tried before the box appears.
    QCOMPARE(s.opens().size(), indice == 0 ? 4 : 3); // every candidate was tried
    QVERIFY(!m_w->SQLConnection->connected());
    QCOMPARE(m_w->lblSituacao->text(), QStringLiteral("[Fechado]"));
}

void TestForm1::abrirSemTipoSelecionado()
{
    ScriptedSql &s = ScriptedSql::instance();
    // With no kind selected, only the designed connection is tried. Its failure is shown directly,
    // with no fallback.
    s.failOpen(QStringLiteral("FreeTDS"), QStringLiteral("Unable to connect"));
    m_w->show();
    m_w->edtBaseDados->setText(QStringLiteral("srv:base"));
    QTest::mouseClick(m_w->btnAbriBD, Qt::LeftButton);
    QCOMPARE(s.opens().size(), 1); // no fallback without a kind
    QCOMPARE(m_ui->recorder().errorTexts(), QStringList({kFalhaAbrir + "Unable to connect"}));
    // The designed connection: the stock driver with operating-system authentication.
    QVERIFY(s.opens().first().connectString.contains(QStringLiteral("Trusted_Connection=Yes")));
    QCOMPARE(m_w->SQLConnection->driverName, QStringLiteral("MSSQL"));
}

void TestForm1::fecharMantemALista()
{
    cenaSqlServer(ScriptedSql::instance());
    abre(1, QStringLiteral("srv:base"));
    QTest::mouseClick(m_w->btnConsultaLock, Qt::LeftButton);
    // 5 is the number of blocked rows in cenaSqlServer. Closing keeps them on screen but disables
    // both commands.
    QCOMPARE(m_w->cxgrdbtblvwLock->rowCountShown(), 5);
    QVERIFY(m_w->btnEliminaLock->isEnabled());
    QTest::mouseClick(m_w->btnAbriBD, Qt::LeftButton);
    QVERIFY(!m_w->SQLConnection->connected());
    QCOMPARE(m_w->lblSituacao->text(), QStringLiteral("[Fechado]"));
    QCOMPARE(m_w->btnAbriBD->text(), QStringLiteral("Abrir B.D."));
    QVERIFY(!m_w->btnConsultaLock->isEnabled());
    QVERIFY(!m_w->btnEliminaLock->isEnabled());
    QCOMPARE(m_w->cxgrdbtblvwLock->rowCountShown(), 5);
    // After closing, the three connection inputs are editable, so the user can choose another kind
    // or base.
    QVERIFY(m_w->cbxBD->isEnabled() && m_w->edtBaseDados->isEnabled() && m_w->edtUsuarioOracle->isEnabled());
}

void TestForm1::consultaSqlServer()
{
    ScriptedSql &s = ScriptedSql::instance();
    cenaSqlServer(s);
    abre(1, QStringLiteral("srv:base"));
    // Drops the open's language statement, so only the four list statements remain to compare.
    s.clearRecording();
    QTest::mouseClick(m_w->btnConsultaLock, Qt::LeftButton);
    QVERIFY2(m_ui->recorder().errors.isEmpty(), qPrintable(m_ui->recorder().errorTexts().join(u'|')));
    QCOMPARE(s.statementTexts(), QStringList({sqlSpWho2(), sqlDetalhe(), sqlBloqueadoresSqlServer(), sqlBloqueiosSqlServer()}));

    GridTableView *v = m_w->cxgrdbtblvwLock;
    // The list's 18 columns, then what the sessions wait for (read apart, hidden at first).
    QCOMPARE(v->columnCount(), 21);
    for (int i = 18; i < 21; ++i)
        QVERIFY(!v->columns(i)->visible());
    QCOMPARE(v->columns(18)->fieldName(), QStringLiteral("wait_resource"));
    // The second SPID column is named SPID_1. Each header shows the field name, and each column is
    // named vwLockColuna followed by its position.
    const QStringList campos{"SPID", "Status", "Login", "HostName", "BlkBy", "DBName", "Command", "CPUTime",
                             "DiskIO", "LastBatch", "ProgramName", "SPID_1", "REQUESTID", "wait_time",
                             "statement_text", "login_name_acu", "host_name_acu", "program_name_acu"};
    // These widths are checked on the column object and on the view. The two must agree.
    const QList<int> larguras{60, 90, 150, 150, 60, 70, 70, 70, 70, 90, 150, 70, 70, 70, 200, 130, 130, 200};
    for (int i = 0; i < 18; ++i) {
        GridColumn *c = v->columns(i);
        QCOMPARE(c->objectName(), QStringLiteral("vwLockColuna%1").arg(i));
        QCOMPARE(c->fieldName(), campos.at(i));
        QCOMPARE(c->width(), larguras.at(i));
        QCOMPARE(v->columnWidth(i), larguras.at(i));
        QCOMPARE(v->model()->headerData(i, Qt::Horizontal).toString(), campos.at(i));
    }
    // wait_time uses a numeric mask. formatoDasColunasNumericas shows that 12.5 displays as
    // "0.013".
    QCOMPARE(v->columns(13)->DisplayFormat(), QStringLiteral("#######0,000"));
    QCOMPARE(v->columns(13)->properties(), GridColumn::PropertiesKind::MaskEdit);
    QVERIFY(v->columns(0)->displayFormatAssigned());
    QCOMPARE(v->columns(1)->properties(), GridColumn::PropertiesKind::Text);

    // Blocked sessions only, in BlkBy order; the 54 victims share the first detail row.
    QCOMPARE(valoresColuna(*m_w, "SPID"), QStringList({"60", "61", "62", "55", "80"}));
    QCOMPARE(valoresColuna(*m_w, "SPID_1"), QStringList({"60", "61", "62", "55", "80"}));
    // 80's blocker 77 has no detail row, so its statement is empty. 55 takes its own detail row.
    QCOMPARE(valoresColuna(*m_w, "statement_text"),
             QStringList({"update conta set saldo = 0", "update conta set saldo = 0", "update conta set saldo = 0",
                          "select 1", ""}));
    QCOMPARE(valoresColuna(*m_w, "host_name_acu"), QStringList({"PC-BOB", "PC-BOB", "PC-BOB", "PC-CID", ""}));
    QCOMPARE(m_w->cdsLock->filter(), QStringLiteral("BlkBy <> '  .'"));
    QVERIFY(m_w->cdsLock->filtered());
    QCOMPARE(m_w->cdsLock->indexFieldNames(), QStringLiteral("BlkBy"));
    QCOMPARE(v->rowCountShown(), 5);
    QVERIFY(m_w->btnEliminaLock->isEnabled());
    // The busy cursor is turned on once and off once for the whole list, not for each of its four
    // statements.
    QCOMPARE(m_ui->recorder().busyCalls, QList<bool>({true, false}));
    QVERIFY(m_w->SQL->active());
}

void TestForm1::consultaSemBloqueio()
{
    ScriptedSql &s = ScriptedSql::instance();
    s.on(sqlSpWho2(), ScriptedReply::table(colunasSpWho2(), {linhaSpWho2(51, "  .  "), linhaSpWho2(52, "  .  ")}));
    s.on(sqlDetalhe(), ScriptedReply::table(colunasDetalhe()));
    m_w->show();
    m_w->edtBaseDados->setText(QStringLiteral("srv:base"));
    // With no kind selected the SQL Server form of the list is used, so sp_who2 and the detail
    // statements are sent.
    QTest::mouseClick(m_w->btnAbriBD, Qt::LeftButton); // no kind: the SQL Server form
    QVERIFY(m_w->SQLConnection->connected());
    QTest::mouseClick(m_w->btnConsultaLock, Qt::LeftButton);
    QVERIFY(m_ui->recorder().errors.isEmpty());
    QVERIFY(m_w->cdsLock->isEmpty());
    // With no blocked rows, the dataset still has all 21 fields, so the view keeps its columns.
    QCOMPARE(m_w->cdsLock->fieldCount(), 21); // the list's 18 and the three read apart
    QVERIFY(!m_w->btnEliminaLock->isEnabled());
}

void TestForm1::consultaFalhaNaSegundaConsulta()
{
    ScriptedSql &s = ScriptedSql::instance();
    cenaSqlServer(s);
    abre(1, QStringLiteral("srv:base"));
    QTest::mouseClick(m_w->btnConsultaLock, Qt::LeftButton);
    QVERIFY(m_w->btnEliminaLock->isEnabled());

    // set replaces the detail reply from cenaSqlServer for the next list only.
    s.set(sqlDetalhe(),
         ScriptedReply::failure(QStringLiteral("The user does not have permission to perform this action.")));
    m_ui->recorder().clear();
    QTest::mouseClick(m_w->btnConsultaLock, Qt::LeftButton);
    QCOMPARE(m_ui->recorder().errorTexts(),
             QStringList({"Não foi possível consultar os bloqueios.\n\n"
                          "The user does not have permission to perform this action."}));
    // busyDepth at 0 means every busy-on was matched by a busy-off, even though the list failed
    // halfway.
    QCOMPARE(m_ui->recorder().busyDepth, 0);
    QCOMPARE(m_ui->recorder().busyCalls, QList<bool>({true, false}));
    // The filtered sp_who2 rows, the detail columns empty.
    QCOMPARE(valoresColuna(*m_w, "SPID"), QStringList({"60", "61", "62", "55", "80"}));
    // Column 14 is statement_text. After the failed detail query the rows keep their sp_who2
    // values, but their detail cells are empty.
    QCOMPARE(m_w->cxgrdbtblvwLock->viewModel()->displayText(0, 14), QString());
    QVERIFY(m_w->btnEliminaLock->isEnabled()); // as before the click

    // A failed list query: columns over an empty list.
    s.set(sqlSpWho2(), ScriptedReply::failure(QStringLiteral("Could not find stored procedure 'sp_who2'.")));
    QTest::mouseClick(m_w->btnConsultaLock, Qt::LeftButton);
    QCOMPARE(m_ui->recorder().errors.size(), 2);
    QCOMPARE(m_w->cxgrdbtblvwLock->columnCount(), 21);
    QCOMPARE(m_w->cxgrdbtblvwLock->rowCountShown(), 0);
    QCOMPARE(m_ui->recorder().busyDepth, 0);
}

void TestForm1::consultaTrocaDeTipo()
{
    ScriptedSql &s = ScriptedSql::instance();
    cenaSqlServer(s);
    s.on(sqlOracle(), ScriptedReply::table(colunasOracle(), {linhaOracle(1, 123, 4567, 200),
                                                                    linhaOracle(1, 99, 5, 201),
                                                                    linhaOracle(2, 123, 4567, 202)}));
    abre(1, QStringLiteral("srv:base"));
    QTest::mouseClick(m_w->btnConsultaLock, Qt::LeftButton);
    QCOMPARE(m_w->cdsLock->recordCount(), 5);

    // Closes the SQL Server connection, chooses Oracle and opens again. The next list rebuilds the
    // columns for the new kind.
    QTest::mouseClick(m_w->btnAbriBD, Qt::LeftButton);
    m_w->cbxBD->setCurrentIndex(0);
    QTest::mouseClick(m_w->btnAbriBD, Qt::LeftButton);
    QTest::mouseClick(m_w->btnConsultaLock, Qt::LeftButton);
    QVERIFY2(m_ui->recorder().errors.isEmpty(), qPrintable(m_ui->recorder().errorTexts().join(u'|')));
    QCOMPARE(m_w->cxgrdbtblvwLock->columnCount(), 17); // the list's 15, then two hidden
    // Column 12 of the Oracle view is the waiting session's sid. The two hidden columns follow the
    // fifteen from the list.
    QCOMPARE(m_w->cxgrdbtblvwLock->columns(12)->fieldName(), QStringLiteral("sid"));
    QCOMPARE(m_w->cdsLock->recordCount(), 3);
    // The Oracle list is not filtered. Every row is a blocking pair, ordered by sid_acu, then
    // serial_acu.
    QVERIFY(!m_w->cdsLock->filtered());
    QCOMPARE(m_w->cdsLock->indexFieldNames(), QStringLiteral("sid_acu;serial_acu"));
    // Sorting by SID and serial puts 99 before both 123s. The two 123 rows differ only by
    // instance, so the index leaves their order unchanged.
    QCOMPARE(valoresColuna(*m_w, "sid_acu"), QStringList({"99", "123", "123"}));
    QVERIFY(m_w->btnEliminaLock->isEnabled());

    // and back to SQL Server
    QTest::mouseClick(m_w->btnAbriBD, Qt::LeftButton);
    m_w->cbxBD->setCurrentIndex(1);
    QTest::mouseClick(m_w->btnAbriBD, Qt::LeftButton);
    QTest::mouseClick(m_w->btnConsultaLock, Qt::LeftButton);
    QVERIFY(m_ui->recorder().errors.isEmpty());
    QCOMPARE(m_w->cdsLock->recordCount(), 5);
    // Going back to SQL Server restores the BlkBy index and the filter. This shows that switching
    // kinds in both directions resets the list's setup.
    QCOMPARE(m_w->cdsLock->indexFieldNames(), QStringLiteral("BlkBy"));
}

void TestForm1::formatoDasColunasNumericas()
{
    // The Brazilian locale is the default for this test, so the comma in "#######0,000" acts on
    // the formatting. cleanup resets the locale to C.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    ScriptedSql &s = ScriptedSql::instance();
    cenaSqlServer(s);
    abre(1, QStringLiteral("srv:base"));
    QTest::mouseClick(m_w->btnConsultaLock, Qt::LeftButton);
    TableViewModel *m = m_w->cxgrdbtblvwLock->viewModel();
    QCOMPARE(m->displayText(0, 0), QStringLiteral("60"));      // "#########0"
    // wait_time 12.5 is shown as "0.013" under the mask, with '.' in the text.
    QCOMPARE(m->displayText(0, 13), QStringLiteral("0.013"));  // 12.5 s, "#######0,000"
    QCOMPARE(m->displayText(0, 4), QStringLiteral("54   "));   // text as it came
    // Numeric columns are right-aligned. Column 0 is SPID.
    QCOMPARE(m->data(m->index(0, 0), Qt::TextAlignmentRole).toInt() & Qt::AlignRight, int(Qt::AlignRight));
}

void TestForm1::botoesDoPainelAposALista_data()
{
    // caixa is whether the view shows its group-by box. antes is the grouping buttons' state set
    // before the list, and depois is the state expected after it.
    QTest::addColumn<bool>("caixa");  // the view's group-by box shown
    QTest::addColumn<bool>("antes");  // the grouping buttons' state before the list
    QTest::addColumn<bool>("depois");
    QTest::newRow("as designed") << false << true << false;
    QTest::newRow("group-by box shown") << true << false << true;
}

// After each list the grouping buttons follow the view's grouping; they act on its groups,
// and the chart button reports that the window has no chart.
void TestForm1::botoesDoPainelAposALista()
{
    QFETCH(bool, caixa);
    QFETCH(bool, antes);
    QFETCH(bool, depois);
    ScriptedSql &s = ScriptedSql::instance();
    cenaSqlServer(s);
    abre(1, QStringLiteral("srv:base"));
    TcxDBGridPanelKVO *p = m_w->cxdbgrdpnlkvo1;
    GridTableView *v = m_w->cxgrdbtblvwLock;
    v->OptionsView.GroupByBox = caixa;
    // Applies the changed GroupByBox to the view before the list runs.
    v->optionsChanged();
    p->setEnableAgrupa(antes);
    p->setEnableDesagrupa(antes);
    QTest::mouseClick(m_w->btnConsultaLock, Qt::LeftButton);
    // The buttons follow the view's grouping after the list, not what was set before. With the box
    // hidden they are disabled even if they were enabled.
    QCOMPARE(p->EnableAgrupa(), depois);
    QCOMPARE(p->EnableDesagrupa(), depois);

    if (depois) {
        // Grouping by BlkBy gives three groups: 54 with three rows, 55 with one and 77 with one.
        v->groupBy(v->columnByFieldName(QStringLiteral("BlkBy"))); // 54, 55 and 77
        GridDataController *dc = v->dataController();
        QCOMPARE(dc->groupCount(), 3);
        QTest::mouseClick(botao(p, "fBtnDesagrupa"), Qt::LeftButton);
        QVERIFY(dc->groupExpanded(0) && dc->groupExpanded(1) && dc->groupExpanded(2));
        // Three group rows plus five data rows gives 8 shown when expanded. fBtnDesagrupa opens
        // the groups.
        QCOMPARE(v->rowCountShown(), 8);
        QTest::mouseClick(botao(p, "fBtnAgrupa"), Qt::LeftButton);
        QVERIFY(!dc->groupExpanded(0) && !dc->groupExpanded(1) && !dc->groupExpanded(2));
        // fBtnAgrupa closes them again, leaving only the three group rows.
        QCOMPARE(v->rowCountShown(), 3);
    }
    QVERIFY(m_ui->recorder().messages.isEmpty());
    QTest::mouseClick(botao(p, "fBtnGrafico"), Qt::LeftButton);
    // The window has no chart, so the chart button opens one error box with this text.
    QCOMPARE(m_ui->recorder().messageTexts(), QStringList{QStringLiteral("Gráfico não associado!")});
    QCOMPARE(m_ui->recorder().messages.first().kind, UiServices::Kind::Error);
}

void TestForm1::eliminaSqlServer()
{
    ScriptedSql &s = ScriptedSql::instance();
    cenaSqlServer(s);
    // 54's kill is refused. The box stays empty because a refused kill is not reported.
    s.on(QStringLiteral("kill 54"), ScriptedReply::failure(QStringLiteral("Only user processes can be killed.")));
    abre(1, QStringLiteral("srv:base"));
    QTest::mouseClick(m_w->btnConsultaLock, Qt::LeftButton);
    s.clearRecording();
    m_ui->recorder().clear();

    QTest::mouseClick(m_w->btnEliminaLock, Qt::LeftButton);
    // One re-check, then one statement per blocker in list order; none for the self-blocked
    // 55; a refused kill goes unreported and the walk goes on.
    QCOMPARE(s.statementTexts(), QStringList({sqlBloqueadoresSqlServer(), "kill 54", "kill 77", sqlSpWho2(),
                                              sqlDetalhe(), sqlBloqueadoresSqlServer(), sqlBloqueiosSqlServer()}));
    QVERIFY(m_ui->recorder().errors.isEmpty());
    QVERIFY(m_ui->recorder().messages.isEmpty());
    // One 3000 ms pause between the last kill and the refresh, not one per kill.
    QCOMPARE(m_ui->recorder().pauses, QList<int>({3000}));
    QCOMPARE(m_ui->recorder().busyDepth, 0);
    // The list's own busy cursor nests inside the kill's, so the depth reaches 2 and returns to 0.
    QCOMPARE(m_ui->recorder().maxBusyDepth, 2); // the refresh runs inside the kill's hourglass
    QVERIFY(m_w->btnEliminaLock->isEnabled());  // rows remain

    // The blockers gone: the refresh leaves "Elimina Lock" disabled.
    s.set(sqlSpWho2(), ScriptedReply::table(colunasSpWho2(), {linhaSpWho2(51, "  .  ")}));
    QTest::mouseClick(m_w->btnEliminaLock, Qt::LeftButton);
    QVERIFY(!m_w->btnEliminaLock->isEnabled());
    QVERIFY(m_w->cdsLock->isEmpty());
}

// The list on screen is old: 54's number now belongs to another login and 77 blocks
// nobody any more. Nothing is killed; the record says why; the list is made again.
void TestForm1::eliminaSoQuemAindaBloqueia()
{
    QTemporaryDir pasta;
    // This environment variable names the file the kill walk writes its records to, one JSON
    // object per line.
    qputenv("GERLOCK_LOG_ELIMINACOES", QFile::encodeName(pasta.filePath(QStringLiteral("eliminacoes.jsonl"))));
    ScriptedSql &s = ScriptedSql::instance();
    cenaSqlServer(s);
    abre(1, QStringLiteral("srv:base"));
    QTest::mouseClick(m_w->btnConsultaLock, Qt::LeftButton);
    // Only 54 is reported as blocking, with a new login time, so the number is reused by another
    // session. 77 is absent because it no longer blocks.
    s.set(sqlBloqueadoresSqlServer(),
          ScriptedReply::table(colunasBloqueadores(), {{54, "2026-12-11 09:30:00.000", "vestra"}}));
    s.clearRecording();
    QTest::mouseClick(m_w->btnEliminaLock, Qt::LeftButton);
    // Unset straight away, so no later test writes records.
    qunsetenv("GERLOCK_LOG_ELIMINACOES");
    // Only the re-check and the four list statements were sent. No kill was sent, so there was no
    // pause.
    QCOMPARE(s.statementTexts(), QStringList({sqlBloqueadoresSqlServer(), sqlSpWho2(), sqlDetalhe(),
                                              sqlBloqueadoresSqlServer(), sqlBloqueiosSqlServer()}));
    QFile registro(pasta.filePath(QStringLiteral("eliminacoes.jsonl")));
    QVERIFY(registro.open(QIODevice::ReadOnly));
    // trimmed() drops the final line break, so the split gives one line per record: one for 54 and
    // one for 77.
    const QList<QByteArray> linhas = registro.readAll().trimmed().split('\n');
    QCOMPARE(linhas.size(), 2);
    for (const QByteArray &linha : linhas)
        QCOMPARE(QJsonDocument::fromJson(linha).object().value("resultado").toString(), QStringLiteral("ignorado"));
    // The first record, 54's, says why: the number now belongs to another session.
    QVERIFY(QJsonDocument::fromJson(linhas.at(0)).object().value("mensagem").toString().contains(QStringLiteral("outra sessão")));
}

void TestForm1::eliminaOracle()
{
    ScriptedSql &s = ScriptedSql::instance();
    // Three victims. 200 and 201 wait on the same holder on instance 1, and 202 waits on a holder
    // with the same SID and serial on instance 2.
    s.on(sqlOracle(), ScriptedReply::table(colunasOracle(), {linhaOracle(1, 123, 4567, 200),
                                                                    linhaOracle(1, 123, 4567, 201),
                                                                    linhaOracle(2, 123, 4567, 202)}));
    s.on(sqlBloqueadoresOracle(), ScriptedReply::table(colunasBloqueadoresOracle(), {{1, 123, 4567}, {2, 123, 4567}}));
    // What the waiting sessions wait for, read apart: a row of a table, a whole table, and a
    // session the answer does not name.
    using T = QMetaType;
    QList<ScriptedColumn> colunasBloqueios;
    for (const char *n : {"INST_ID", "SID"})
        colunasBloqueios << ScriptedColumn{n, T::Double, -1, OdbcType::Decimal};
    for (const char *n : {"TIPO", "MODO", "OWNER", "OBJECT_NAME"})
        colunasBloqueios << ScriptedColumn{n, T::QString, 64, OdbcType::WVarChar};
    for (const char *n : {"ARQUIVO", "BLOCO", "LINHA"})
        colunasBloqueios << ScriptedColumn{n, T::Double, -1, OdbcType::Decimal};
    // 200 waits on one row of a table, identified by file, block and row. 202 waits on a whole
    // table, whose zeros and -1 leave just owner.object. 201 has no row, so its cells are empty.
    s.on(sqlBloqueiosOracle(), ScriptedReply::table(colunasBloqueios, {
        {1, 200, "TX", "exclusive (X)", "VESTRA", "CONTA", 4, 1234, 2},
        {2, 202, "TM", "share (S)", "VESTRA", "PEDIDO", 0, 0, -1},
    }));
    abre(0, QStringLiteral("ORCL"));
    QTest::mouseClick(m_w->btnConsultaLock, Qt::LeftButton);
    // The locks are attached by instance and SID, so 201, which has no lock row, shows empty text
    // rather than another session's lock.
    QCOMPARE(valoresColuna(*m_w, "sid"), QStringList({"200", "201", "202"}));
    QCOMPARE(valoresColuna(*m_w, "objeto_vit"),
             QStringList({"VESTRA.CONTA (arquivo 4, bloco 1234, linha 2)", "", "VESTRA.PEDIDO"}));
    QCOMPARE(valoresColuna(*m_w, "modo_vit"), QStringList({"TX exclusive (X)", "", "TM share (S)"}));
    for (const char *oculta : {"objeto_vit", "modo_vit"})
        QVERIFY(!m_w->cxgrdbtblvwLock->columnByFieldName(QString::fromLatin1(oculta))->visible());
    s.clearRecording();
    QTest::mouseClick(m_w->btnEliminaLock, Qt::LeftButton);
    // One kill per distinct holder, as 'sid,serial,@inst', so two kills for three rows. Then the
    // Oracle list and its lock statement run again.
    QCOMPARE(s.statementTexts(), QStringList({sqlBloqueadoresOracle(), "ALTER SYSTEM KILL SESSION '123,4567,@1'",
                                              "ALTER SYSTEM KILL SESSION '123,4567,@2'", sqlOracle(),
                                              sqlBloqueiosOracle()}));
}

// The conditions of a statement's WHERE clause, blanks collapsed and none before "(+)".
static QStringList condicoesWhere(const QString &sql)
{
    // The 7 skips " WHERE " itself. simplified() turns line breaks and runs of blanks into single
    // spaces, so the split on " AND " finds every condition.
    QString where = sql.mid(sql.indexOf(QStringLiteral(" WHERE ")) + 7).simplified();
    where.replace(QStringLiteral(" (+)"), QStringLiteral("(+)"));
    return where.split(QStringLiteral(" AND "));
}

namespace {

// The rows of one of Oracle's views in a scene.
struct Visao
{
    // Column names in the order of each row's values, as executaOracle looks them up by name.
    QStringList colunas;
    // The view's rows, each a list of values indexed like colunas.
    QList<QVariantList> linhas;
};

// Runs a statement of the Oracle list's form ("SELECT distinct alias.column [name], ...
// FROM view alias, ... WHERE cond AND ...", each condition "alias.column op alias.column",
// "op number", or an outer join "alias.column = alias.column(+)") over the views of a
// scene, with Oracle's rules: the aliases are joined in FROM order; an alias marked (+)
// takes the rows that meet all its (+) conditions, or one row of NULLs when none does;
// a comparison with NULL is false. Returns the distinct rows, columns in SELECT order.
QList<QVariantList> executaOracle(const QString &sql, const QHash<QString, Visao> &cena)
{
    // simplified() lets the fixed offsets below work on a statement written over many lines.
    const QString texto = sql.simplified();
    const qsizetype de = texto.indexOf(QStringLiteral(" FROM "));
    const qsizetype onde = texto.indexOf(QStringLiteral(" WHERE "));
    struct Ref
    {
        QString alias, coluna;
    };
    // Splits "alias.column" at the dot. A text without a dot gives an empty column.
    const auto ref = [](const QString &t) {
        const QStringList p = t.split(u'.');
        return Ref{p.value(0), p.value(1)};
    };
    QList<Ref> selecao;
    // The 16 characters skipped are "SELECT distinct ". Only the first word of each item is kept,
    // so "acu.sid sid_acu" reads as acu.sid.
    for (const QString &item : texto.mid(16, de - 16).split(u',')) // after "SELECT distinct "
        selecao << ref(item.trimmed().section(u' ', 0, 0));
    QStringList aliases;
    QHash<QString, QString> visaoDe;
    // Skips " FROM ". Each item is "view alias", and the aliases keep FROM order for the join.
    for (const QString &item : texto.mid(de + 6, onde - de - 6).split(u',')) {
        const QStringList p = item.trimmed().split(u' ');
        aliases << p.at(1);
        visaoDe.insert(p.at(1), p.at(0));
    }
    struct Condicao
    {
        Ref esquerda;
        QString op;
        Ref direita;     // alias empty: a number
        QVariant numero;
        bool externa = false; // direita is marked (+)
    };
    QList<Condicao> condicoes;
    for (QString c : condicoesWhere(texto)) {
        Condicao k;
        // The (+) is noted and then removed, so every condition splits into exactly three words:
        // left, operator, right.
        k.externa = c.endsWith(QStringLiteral("(+)"));
        c.remove(QStringLiteral("(+)"));
        const QStringList p = c.split(u' ');
        k.esquerda = ref(p.at(0));
        k.op = p.at(1);
        // A right side with a dot is a column. Otherwise it is read as an integer, as in "a.block
        // > 0".
        if (p.at(2).contains(u'.'))
            k.direita = ref(p.at(2));
        else
            k.numero = p.at(2).toInt();
        condicoes << k;
    }

    using Ligacao = QHash<QString, int>; // alias -> row of its view, -1: the row of NULLs
    const auto valor = [&](const Ligacao &l, const Ref &r) {
        const Visao &v = cena[visaoDe.value(r.alias)];
        const int linha = l.value(r.alias, -1);
        // An alias with no row yet, or bound to the NULL row, gives a null QVariant, which
        // verdadeira treats as false.
        return linha < 0 ? QVariant() : v.linhas.at(linha).at(v.colunas.indexOf(r.coluna));
    };
    const auto verdadeira = [&](const Ligacao &l, const Condicao &k) {
        const QVariant x = valor(l, k.esquerda);
        const QVariant y = k.direita.alias.isEmpty() ? k.numero : valor(l, k.direita);
        // Like SQL, any comparison with NULL is false. An outer-joined alias on its NULL row
        // therefore fails its other conditions.
        if (x.isNull() || y.isNull())
            return false;
        // '>' compares as numbers. Any other operator is taken as '=' and compared as text, so
        // 65547 from two views matches as "65547".
        if (k.op == QLatin1String(">"))
            return x.toDouble() > y.toDouble();
        return x.toString() == y.toString();
    };
    // Starts from one empty binding. Each alias in turn extends every partial binding with each
    // row of its view that meets the conditions.
    QList<Ligacao> parciais{Ligacao{}};
    QStringList ligados;
    for (const QString &alias : aliases) {
        ligados << alias;
        // A condition is checked at the step its second alias joins. It must involve the current
        // alias and have all its aliases bound, so each condition is checked once.
        const auto ligada = [&](const Condicao &k) {
            return (k.esquerda.alias == alias || k.direita.alias == alias) && ligados.contains(k.esquerda.alias)
                && (k.direita.alias.isEmpty() || ligados.contains(k.direita.alias));
        };
        bool externo = false;
        for (const Condicao &k : condicoes)
            externo = externo || (k.externa && k.direita.alias == alias);
        QList<Ligacao> proximas;
        for (const Ligacao &l : parciais) {
            bool achou = false;
            for (int r = 0; r < cena[visaoDe.value(alias)].linhas.size(); ++r) {
                Ligacao n = l;
                n.insert(alias, r);
                bool ok = true;
                for (const Condicao &k : condicoes)
                    ok = ok && (!ligada(k) || verdadeira(n, k));
                if (ok) {
                    proximas << n;
                    achou = true;
                }
            }
            // No row matched, so an outer-joined alias adds one binding with the NULL row. An
            // inner alias drops the partial binding.
            if (!achou && externo) {
                Ligacao n = l;
                n.insert(alias, -1);
                proximas << n;
            }
        }
        parciais = proximas;
    }
    QList<QVariantList> resultado;
    // Projects each binding onto the SELECT columns and keeps the first of any equal rows. This is
    // DISTINCT, in join order.
    for (const Ligacao &l : parciais) {
        QVariantList linha;
        for (const Ref &r : selecao)
            linha << valor(l, r);
        if (!resultado.contains(linha))
            resultado << linha;
    }
    return resultado;
}

} // namespace

// Two instances, each with its own session 101: only instance 1's session 101 holds the
// lock that session 250 of instance 2 waits for (a lock of the whole database, so the
// waiter and the holder are on different instances). Joined on the sid alone, the lock
// would be paired with both sessions 101, and the walk would kill instance 2's as well.
// The holder's BLOCK is 2, as Oracle reports a lock that may block processes on other
// instances; and session 300 holds a lock of another type (TM) with the same two ids,
// which a pairing on the ids alone would take for the lock 250 waits on.
void TestForm1::oracleVariasInstancias()
{
    // Checks that the statement joins each session and SQL view on the instance as well as the id,
    // and pairs holder and waiter only on the same lock type.
    const QStringList condicoes = condicoesWhere(sqlOracle());
    for (const char *c : {"a.inst_id = acu.inst_id(+)", "acu.inst_id = sqa.inst_id(+)", "b.inst_id = vit.inst_id(+)",
                          "vit.inst_id = sqv.inst_id(+)", "a.block > 0", "a.type = b.type"})
        QVERIFY2(condicoes.contains(QLatin1String(c)), c);

    QHash<QString, Visao> cena;
    // Lock rows: (1,101) holds TX with block 2, (2,250) requests the same TX ids, (2,101) holds
    // nothing blocking, and (2,300) holds a TM lock with the same ids.
    cena.insert(QStringLiteral("gv$lock"),
                {{"inst_id", "sid", "type", "id1", "id2", "block", "request"},
                 {{1, 101, "TX", 65547, 1804, 2, 0}, {2, 250, "TX", 65547, 1804, 0, 6},
                  {2, 101, "TX", 131078, 2212, 0, 0}, {2, 300, "TM", 65547, 1804, 1, 0}}});
    cena.insert(QStringLiteral("gv$session"),
                {{"inst_id", "sid", "serial#", "machine", "osuser", "program", "status", "sql_id", "last_call_et"},
                 {{1, 101, 7001, "app01", "ana", "vestra.exe", "INACTIVE", "7h35uxf5uhmm1", 40},
                  {2, 101, 9002, "bi01", "bob", "relatorio.exe", "ACTIVE", "0k8522rmdzg4k", 5},
                  {2, 250, 3003, "app02", "cid", "vestra.exe", "ACTIVE", "7h35uxf5uhmm1", 30},
                  {2, 300, 4004, "bi02", "dan", "carga.exe", "ACTIVE", "0k8522rmdzg4k", 8}}});
    cena.insert(QStringLiteral("gv$sql"),
                {{"inst_id", "sql_id", "sql_text"},
                 {{1, "7h35uxf5uhmm1", "update conta set saldo = 0 where id = 7"},
                  {2, "7h35uxf5uhmm1", "update conta set saldo = 0 where id = 7"},
                  {2, "0k8522rmdzg4k", "select * from movimento"}}});
    // Only (1,101) and (2,250) pair. (2,300) fails a.type = b.type, and the rows with block 0 fail
    // a.block > 0. That gives one row.
    const QList<QVariantList> linhas = executaOracle(sqlOracle(), cena);
    QCOMPARE(linhas.size(), 1);

    ScriptedSql &s = ScriptedSql::instance();
    s.on(sqlOracle(), ScriptedReply::table(colunasOracle(), linhas));
    // The re-check is computed from the same scene, so the walk sees the holder that the list
    // shows.
    s.on(sqlBloqueadoresOracle(),
         ScriptedReply::table(colunasBloqueadoresOracle(), executaOracle(sqlBloqueadoresOracle(), cena)));
    abre(0, QStringLiteral("RAC"));
    s.clearRecording();
    QTest::mouseClick(m_w->btnConsultaLock, Qt::LeftButton);
    // The Oracle list sends no detail or blockers query: just the list, then the locks waited on.
    QCOMPARE(s.statementTexts(), QStringList({sqlOracle(), sqlBloqueiosOracle()}));
    QCOMPARE(valoresColuna(*m_w, "inst_acu"), QStringList({"1"}));
    QCOMPARE(valoresColuna(*m_w, "sid_acu"), QStringList({"101"}));
    QCOMPARE(valoresColuna(*m_w, "maq_acu"), QStringList({"app01"}));
    QCOMPARE(valoresColuna(*m_w, "sql_acu"), QStringList({"update conta set saldo = 0 where id = 7"}));
    QCOMPARE(valoresColuna(*m_w, "maq_vit"), QStringList({"app02"}));

    s.clearRecording();
    QTest::mouseClick(m_w->btnEliminaLock, Qt::LeftButton);
    // One kill for instance 1's session 101, with serial 7001. Instance 2's session 101 is not
    // touched.
    QCOMPARE(s.statementTexts(),
             QStringList({sqlBloqueadoresOracle(), "ALTER SYSTEM KILL SESSION '101,7001,@1'", sqlOracle(),
                          sqlBloqueiosOracle()}));
}

void TestForm1::eliminaListaVazia()
{
    ScriptedSql &s = ScriptedSql::instance();
    s.on(sqlSpWho2(), ScriptedReply::failure(QStringLiteral("connection lost")));
    abre(1, QStringLiteral("srv:base"));
    QTest::mouseClick(m_w->btnConsultaLock, Qt::LeftButton);
    s.clearRecording();
    m_ui->recorder().clear();
    // A failed list leaves no rows. The button is forced on to check that the walk does nothing
    // with an empty list.
    m_w->btnEliminaLock->setEnabled(true); // as it may be after a failed query
    QTest::mouseClick(m_w->btnEliminaLock, Qt::LeftButton);
    QVERIFY(s.statementTexts().isEmpty());
    QVERIFY(m_ui->recorder().pauses.isEmpty());
    // Even with nothing to kill, the walk turns the busy cursor on and off once, and sends no
    // statement and no pause.
    QCOMPARE(m_ui->recorder().busyCalls, QList<bool>({true, false}));
}

void TestForm1::eliminaEsperaTresSegundosSemCongelar()
{
    ScriptedSql &s = ScriptedSql::instance();
    cenaSqlServer(s);
    abre(1, QStringLiteral("srv:base"));
    QTest::mouseClick(m_w->btnConsultaLock, Qt::LeftButton);
    s.clearRecording();
    // realPause makes the recorder's pause really wait, so the timer below can check what runs
    // during it.
    m_ui->recorder().realPause = true;

    // During the pause: timers run (the window paints), clicks are dropped.
    int ticks = 0;
    bool bloqueado = false;
    QTimer relogio;
    relogio.setInterval(100);
    connect(&relogio, &QTimer::timeout, this, [&] {
        ++ticks;
        // After about 500 ms into the pause, checks that input is blocked and tries to close the
        // connection. The click is dropped, so the connection stays open.
        if (ticks == 5) {
            bloqueado = BusyLoop::inputBlocked();
            QTest::mouseClick(m_w->btnAbriBD, Qt::LeftButton); // would close the connection
        }
    });
    relogio.start();
    QTest::mouseClick(m_w->btnEliminaLock, Qt::LeftButton);
    relogio.stop();

    // At 100 ms per tick, 20 ticks is at least 2 seconds of timers firing during the 3-second
    // pause.
    QVERIFY(ticks >= 20);
    QVERIFY(bloqueado);
    QVERIFY(m_w->SQLConnection->connected());
    const QList<ScriptedEvent> eventos = s.statements();
    QCOMPARE(eventos.size(), 7); // re-check, two kills, the list's four statements
    QCOMPARE(eventos.at(2).sql, QStringLiteral("kill 77"));
    QCOMPARE(eventos.at(3).sql, sqlSpWho2());
    // The list is sent at least 3000 ms after the last kill. The times come from the scripted
    // driver's records.
    QVERIFY2(eventos.at(3).atMs - eventos.at(2).atMs >= 3000,
             qPrintable(QString::number(eventos.at(3).atMs - eventos.at(2).atMs)));
}

// After a list, the panel's Excel and HTML buttons write the list and open the files; the
// panel asks for permission 339 first (Idioma 1).
void TestForm1::exportaAposLista()
{
    ScriptedSql &s = ScriptedSql::instance();
    cenaSqlServer(s);
    // The exact text the panel sends, with the two spaces before '=' kept. The reply grants
    // permission 339 for user 0.
    const QString permissao =
        QStringLiteral("select FUNCAO from GER_FUNCAO_USUARIO where USUARIO = 0 and FUNCAO  = 339");
    s.on(permissao, ScriptedReply::table({{"FUNCAO", QMetaType::Int, -1, OdbcType::Integer}}, {{339}}));
    abre(1, QStringLiteral("srv:base"));
    QTest::mouseClick(m_w->btnConsultaLock, Qt::LeftButton);
    QTemporaryDir dir;
    const QString xls = dir.filePath(QStringLiteral("bloqueios.xls"));
    const QString html = dir.filePath(QStringLiteral("bloqueios.html"));
    m_w->cxdbgrdkvoLock->setArqExcelExporta(xls);
    m_w->cxdbgrdkvoLock->setArqHTMLExporta(html);
    s.clearRecording();
    QTest::mouseClick(botao(m_w->cxdbgrdpnlkvo1, "fBtnExcel"), Qt::LeftButton);
    QTest::mouseClick(botao(m_w->cxdbgrdpnlkvo1, "fBtnHTML"), Qt::LeftButton);
    QVERIFY2(m_ui->recorder().messages.isEmpty(), qPrintable(m_ui->recorder().messages.value(0).text));
    // The permission is asked again for each export, so it is asked twice.
    QCOMPARE(s.count(permissao), 2);
    // Both files are written and opened, in the order of the clicks.
    QCOMPARE(m_ui->recorder().openedFiles, (QStringList{xls, html}));

    const QJsonObject sheet = readback::xlrd(xls).value(QStringLiteral("sheets")).toArray().at(0).toObject();
    // Six rows: the header and the five blocked sessions. Eighteen columns, because the three
    // hidden columns are not exported.
    QCOMPARE(sheet.value(QStringLiteral("nrows")).toInt(), 6); // header and the five blocked sessions
    QCOMPARE(sheet.value(QStringLiteral("ncols")).toInt(), 18);
    QCOMPARE(readback::cell(sheet, 0, 0).value.toString(), QStringLiteral("SPID"));
    // SPID is written as a number, so the reader gets 60.0, not the text "60".
    QCOMPARE(readback::cell(sheet, 1, 0).value.toDouble(), 60.0);
    QCOMPARE(readback::cell(sheet, 1, 14).value.toString(), QStringLiteral("update conta set saldo = 0"));
    const QList<QStringList> rows = readback::html(html);
    QCOMPARE(rows.size(), 6);
    // Row 4 is the fourth data row, session 55. The reader prefixes each cell with its tag.
    QCOMPARE(rows.at(4).at(0), QStringLiteral("td:55"));
}

// "Ver cadeias" shows the list as chains: the heads as top rows, each opening to the sessions
// waiting on it. The protected head's rows are marked in both views; the panel exports the
// chains view as it is laid out (xlrd reads it back); a second click brings the list back,
// which is untouched.
void TestForm1::cadeiasComUmClique()
{
    {
        QFile f(QStringLiteral("conexao.dat"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The only setting is a login that must never be killed. It protects 54, whose rows are
        // then marked.
        f.write("NUNCA_ELIMINAR=dom\\bob\r\n");
    }
    ScriptedSql &s = ScriptedSql::instance();
    cenaSqlServer(s);
    s.on(QStringLiteral("select FUNCAO from GER_FUNCAO_USUARIO where USUARIO = 0 and FUNCAO  = 339"),
         ScriptedReply::table({{"FUNCAO", QMetaType::Int, -1, OdbcType::Integer}}, {{339}}));
    abre(1, QStringLiteral("srv:base"));
    QTest::mouseClick(m_w->btnConsultaLock, Qt::LeftButton);
    QVERIFY2(m_ui->recorder().messages.isEmpty(), qPrintable(m_ui->recorder().messages.value(0).text));
    TcxDBGridKVO *grade = m_w->cxdbgrdkvoLock;
    QCOMPARE(grade->activeView(), static_cast<GridView *>(m_w->cxgrdbtblvwLock));
    QVERIFY(!m_w->btnCadeias->isChecked());

    // The list: the rows of 54 (protected) are marked, the rows of 55 (waiting on itself) and
    // of 80 (blocked by 77) are not.
    const QColor marca(0xFF, 0xE0, 0xB0);
    GridTableView *lista = m_w->cxgrdbtblvwLock;
    const int blkBy = m_w->cdsLock->fieldIndex(QStringLiteral("BlkBy"));
    QStringList marcadas;
    for (int r = 0; r < lista->rowCountShown(); ++r) {
        const QString bloqueador = m_w->cdsLock->value(lista->rowRecord(r), blkBy).toString().trimmed();
        // Column 2 is Login. The mark is the row's background colour, so one cell is enough to
        // read it.
        const bool marcada = lista->rowIndex(r).siblingAtColumn(2).data(Qt::BackgroundRole).value<QColor>() == marca;
        marcadas << bloqueador + (marcada ? QStringLiteral("*") : QString());
    }
    // 54's three victims are marked. 55 waits on itself and 80 waits on 77, which is not
    // protected.
    QCOMPARE(marcadas, (QStringList{"54*", "54*", "54*", "55", "77"}));

    QTest::mouseClick(m_w->btnCadeias, Qt::LeftButton);
    GridTableView *v = m_w->cxgrdbtblvwCadeias;
    QCOMPARE(grade->activeView(), static_cast<GridView *>(v));
    QVERIFY(v->isVisible());
    // Two heads, 54 and 77. 55 waits only on itself, so it heads no chain.
    QCOMPARE(v->rowCountShown(), 2);
    const auto texto = [v](int linha, int coluna) { return v->rowIndex(linha).siblingAtColumn(coluna).data().toString(); };
    QCOMPARE(texto(0, 0), QStringLiteral("54"));
    QCOMPARE(texto(0, 1), QStringLiteral("dom\\bob"));
    // Column 7 of a head counts the sessions waiting on it: 3 for 54. Column 10 states the
    // protection and the setting that caused it.
    QCOMPARE(texto(0, 7), QStringLiteral("3"));
    QVERIFY2(texto(0, 10).startsWith(QStringLiteral("protegida por NUNCA_ELIMINAR=dom\\bob")), qPrintable(texto(0, 10)));
    QCOMPARE(v->rowIndex(0).data(Qt::BackgroundRole).value<QColor>(), marca);
    QCOMPARE(texto(1, 0), QStringLiteral("77"));
    QVERIFY(v->rowIndex(1).data(Qt::BackgroundRole).value<QColor>() != marca);
    // Both heads have waiting sessions, so both can be opened. The test opens both before
    // exporting.
    QVERIFY(v->rowExpandable(0));
    QVERIFY(v->rowExpandable(1));
    v->expandRow(0);
    v->expandRow(1);

    QTemporaryDir dir;
    const QString xls = dir.filePath(QStringLiteral("cadeias.xls"));
    grade->setArqExcelExporta(xls);
    QTest::mouseClick(botao(m_w->cxdbgrdpnlkvo1, "fBtnExcel"), Qt::LeftButton);
    QVERIFY2(m_ui->recorder().messages.isEmpty(), qPrintable(m_ui->recorder().messages.value(0).text));
    const QJsonObject sheet = readback::xlrd(xls).value(QStringLiteral("sheets")).toArray().at(0).toObject();
    QStringList linhas;
    for (int r = 0; r < sheet.value(QStringLiteral("nrows")).toInt(); ++r)
        linhas << readback::cell(sheet, r, 0).value.toVariant().toString() + u'|'
                + readback::cell(sheet, r, 1).value.toVariant().toString();
    // The export follows the tree: a header row, the head 54, then a header row and its three
    // waits. Next comes 77, which has no detail row and so no login, followed by a header row and
    // 80.
    QCOMPARE(linhas, (QStringList{"Sessão|Login", "54|dom\\bob", "Sessão|Login", "60|dom\\ana", "61|dom\\ana",
                                  "62|dom\\ana", "77|", "Sessão|Login", "80|dom\\ana"}));

    // Back to the list, as it was.
    QTest::mouseClick(m_w->btnCadeias, Qt::LeftButton);
    QCOMPARE(grade->activeView(), static_cast<GridView *>(lista));
    // The second click returns to the list view unchanged, with its five rows.
    QCOMPARE(lista->rowCountShown(), 5);
}

// The panel's print command on the chains view: the preview's PDF (read back by pdftotext)
// holds the heads and, under each, the sessions waiting on it, as opened on screen.
void TestForm1::cadeiasImpressas()
{
    ScriptedSql &s = ScriptedSql::instance();
    cenaSqlServer(s);
    // Printing asks for permission 340, not 339 as the export does.
    s.on(QStringLiteral("select FUNCAO from GER_FUNCAO_USUARIO where USUARIO = 0 and FUNCAO  = 340"),
         ScriptedReply::table({{"FUNCAO", QMetaType::Int, -1, OdbcType::Integer}}, {{340}}));
    abre(1, QStringLiteral("srv:base"));
    QTest::mouseClick(m_w->btnConsultaLock, Qt::LeftButton);
    QTest::mouseClick(m_w->btnCadeias, Qt::LeftButton);
    GridTableView *v = m_w->cxgrdbtblvwCadeias;
    QCOMPARE(m_w->cxdbgrdkvoLock->activeView(), static_cast<GridView *>(v));
    v->expandRow(0); // 54: 60, 61 and 62 wait on it; 77 stays closed

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("cadeias.pdf"));
    RecordingUiServices &rec = m_ui->recorder();
    int previews = 0;
    // The handler answers the preview dialog: it queues the PDF path for the save dialog and
    // clicks the preview's save-as-PDF button. Any other dialog is rejected.
    rec.dialogHandler = [&](QDialog &dialog) {
        auto *preview = qobject_cast<PrintPreviewDialog *>(&dialog);
        if (!preview)
            return int(QDialog::Rejected);
        ++previews;
        rec.saveAnswers << pdf;
        QTest::mouseClick(preview->findChild<QPushButton *>(QStringLiteral("salvarPdf")), Qt::LeftButton);
        return int(QDialog::Rejected);
    };
    QTest::mouseClick(botao(m_w->cxdbgrdpnlkvo1, "fBtnImprimir"), Qt::LeftButton);
    QVERIFY2(rec.errors.isEmpty(), qPrintable(rec.errorTexts().join(u'|')));
    QCOMPARE(previews, 1);
    const QStringList paginas = pdf::pages(pdf);
    QVERIFY(!paginas.isEmpty());
    // The rows of the first band of columns, in order: a row is a line that starts with its
    // session's number (the heads' and the waiting sessions').
    QStringList sessoes, linhas;
    // Keeps the lines of the first page that start with a number. Each such line is a row of the
    // first band of columns.
    for (const QString &l : paginas.at(0).split(u'\n')) {
        const QString linha = l.simplified();
        const QString primeira = linha.section(u' ', 0, 0);
        if (QRegularExpression(QStringLiteral("^\\d+$")).match(primeira).hasMatch()) {
            sessoes << primeira;
            linhas << linha;
        }
    }
    // 54 is open, so its three waits follow it. 77 is closed, so 80 is not printed.
    QCOMPARE(sessoes, (QStringList{"54", "60", "61", "62", "77"}));
    QVERIFY2(linhas.at(0).startsWith(QStringLiteral("54 dom\\bob PC-BOB")), qPrintable(linhas.at(0)));
    // Each wait's row carries its login, host and program, as its sp_who2 row gives them.
    for (int i = 1; i <= 3; ++i)
        QVERIFY2(linhas.at(i).contains(QStringLiteral(" dom\\ana PC1 app ")), qPrintable(linhas.at(i)));
    const QString texto = paginas.join(u'\n');
    // Headers and values may fall on later pages or bands, so these texts are looked for on all
    // pages together.
    for (const char *t : {"Sessão", "Login", "Máquina", "PC-BOB", "PC1"})
        QVERIFY2(texto.contains(QString::fromUtf8(t)), t);
}

void TestForm1::cadeiasAbertasFicamAbertas_data()
{
    QTest::addColumn<int>("mudanca");
    QTest::newRow("nada mudou") << 0;
    QTest::newRow("uma cabeça saiu") << 1;
    QTest::newRow("uma espera chegou") << 2;
}

// A waiting session that others wait on shows the arrow that opens it, as a head does, and a
// click on the arrow opens it.
void TestForm1::esperaQueBloqueiaTemSeta()
{
    ScriptedSql &s = ScriptedSql::instance();
    // Only 54 has a detail row. The list here is a chain of three: 54 blocks 60, and 60 blocks 70.
    s.on(sqlDetalhe(), ScriptedReply::table(colunasDetalhe(), {
        {54, 12.5, "update conta set saldo = 0", "dom\\bob", "PC-BOB", "Vestra"},
    }));
    s.on(sqlSpWho2(), ScriptedReply::table(colunasSpWho2(), {linhaSpWho2(54, "  .  ", "dom\\bob"),
                                                             linhaSpWho2(60, "54   "), linhaSpWho2(70, "60   ")}));
    s.on(sqlBloqueadoresSqlServer(), ScriptedReply::table(colunasBloqueadores(), {
        {54, "2026-12-11 08:00:54.000", "vestra"}, {60, "2026-12-11 08:01:00.000", "vestra"},
    }));
    abre(1, QStringLiteral("srv:base"));
    QTest::mouseClick(m_w->btnConsultaLock, Qt::LeftButton);
    QTest::mouseClick(m_w->btnCadeias, Qt::LeftButton);
    GridTableView *v = m_w->cxgrdbtblvwCadeias;
    QAbstractItemModel *m = v->model();
    QModelIndex espera;
    // Opens each head and takes its first child that has children of its own. That is 60, which
    // waits on 54 and blocks 70.
    for (int c = 0; c < m->rowCount() && !espera.isValid(); ++c) {
        const QModelIndex cabeca = m->index(c, 0);
        v->expand(cabeca);
        for (int r = 0; r < m->rowCount(cabeca) && !espera.isValid(); ++r)
            if (m->hasChildren(m->index(r, 0, cabeca)))
                espera = m->index(r, 0, cabeca);
    }
    QVERIFY(espera.isValid());
    QVERIFY(!v->isExpanded(espera));
    // Lets the opened heads paint before the viewport is grabbed.
    QCoreApplication::processEvents();

    // The arrow sits in the indent just left of the row's first cell.
    const QRect linha = v->visualRect(espera);
    // The arrow's area is the indentation-wide strip to the left of the row's first cell, the full
    // height of the row.
    const QRect seta(linha.x() - v->indentation(), linha.y(), v->indentation(), linha.height());
    const QImage imagem = v->viewport()->grab().toImage();
    QSet<QRgb> cores;
    for (int y = seta.top(); y <= seta.bottom(); ++y)
        for (int x = seta.left(); x <= seta.right(); ++x)
            cores.insert(imagem.pixel(x, y));
    // A strip of one colour would mean nothing was drawn there.
    QVERIFY2(cores.size() > 1, "no arrow drawn");

    // A click in the middle of the arrow opens the row, as the tree's own branch arrow would.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, seta.center());
    QVERIFY(v->isExpanded(espera));
}

// Listed again, the chains view keeps the rows that were open, whatever came or went.
void TestForm1::cadeiasAbertasFicamAbertas()
{
    QFETCH(int, mudanca);
    ScriptedSql &s = ScriptedSql::instance();
    cenaSqlServer(s);
    abre(1, QStringLiteral("srv:base"));
    QTest::mouseClick(m_w->btnConsultaLock, Qt::LeftButton);
    QTest::mouseClick(m_w->btnCadeias, Qt::LeftButton);
    GridTableView *v = m_w->cxgrdbtblvwCadeias;
    QCOMPARE(v->rowCountShown(), 2);
    v->expandRow(0); // 54
    // 77 starts closed. The checks at the end show that a refresh does not open it.
    QVERIFY(!v->rowExpanded(1));

    // The scene's sessions; 1: 80 no longer waits on 77; 2: 63 waits on 54 too.
    QList<QVariantList> linhas{linhaSpWho2(51, "  .  "), linhaSpWho2(60, "54   "), linhaSpWho2(61, "54   "),
                               linhaSpWho2(54, "  .  ", "dom\\bob"), linhaSpWho2(62, "54   ")};
    // Change 1 drops 80, so 77 blocks nobody and stops being a head.
    if (mudanca != 1)
        linhas << linhaSpWho2(80, "77   ");
    linhas << linhaSpWho2(55, "55   ") << linhaSpWho2(77, "  .  ");
    // Change 2 adds 63 waiting on 54. Placing it last checks that a new wait joins its open head.
    if (mudanca == 2)
        linhas << linhaSpWho2(63, "54   ");
    s.set(sqlSpWho2(), ScriptedReply::table(colunasSpWho2(), linhas));
    QTest::mouseClick(m_w->btnConsultaLock, Qt::LeftButton);
    QVERIFY2(m_ui->recorder().errors.isEmpty(), qPrintable(m_ui->recorder().errorTexts().join(u'|')));
    // One head remains when 77 is gone, otherwise two. 54 is still first.
    QCOMPARE(v->rowCountShown(), mudanca == 1 ? 1 : 2);
    QCOMPARE(v->rowIndex(0).data().toString(), QStringLiteral("54"));
    QVERIFY(v->rowExpanded(0));
    // The header row plus 54's waits: four, or five with 63.
    QCOMPARE(v->model()->rowCount(v->rowIndex(0)), mudanca == 2 ? 5 : 4); // the header and the waits
    if (mudanca != 1)
        QVERIFY(!v->rowExpanded(1));
}

void TestForm1::atualizacaoMantemLinhaERolagem_data()
{
    QTest::addColumn<int>("variante");
    QTest::addColumn<int>("linhas");
    QTest::newRow("nada mudou") << 0 << 300;
    QTest::newRow("uma linha mudou") << 1 << 300;
    QTest::newRow("todas as linhas mudaram") << 2 << 300;
    // The new victim 99 comes before the 300 and makes 301 rows. Session 250 moves from row 150 to
    // row 151.
    QTest::newRow("uma vítima nova antes") << 3 << 301;
}

// The automatic refresh, off at first, keeps the row the user chose (by its session) and
// the scroll position, whatever changed in the list.
void TestForm1::atualizacaoMantemLinhaERolagem()
{
    QFETCH(int, variante);
    QFETCH(int, linhas);
    ScriptedSql &s = ScriptedSql::instance();
    cenaSqlServer(s);
    cenaLonga(s, 0);
    abre(1, QStringLiteral("srv:base"));
    QTest::mouseClick(m_w->btnConsultaLock, Qt::LeftButton);
    QVERIFY2(m_ui->recorder().errors.isEmpty(), qPrintable(m_ui->recorder().errorTexts().join(u'|')));
    QCOMPARE(m_w->cdsLock->recordCount(), 300);
    QVERIFY(!m_w->chkAtualizar->isChecked());
    QVERIFY2(m_w->lblResumo->text().contains(QStringLiteral("300 sessões bloqueadas")), qPrintable(m_w->lblResumo->text()));

    GridTableView *v = m_w->cxgrdbtblvwLock;
    // Row 150 of 100..399 is session 250. The current column is set to 2 so that keeping it can
    // also be checked.
    v->setCurrentIndex(v->rowIndex(150).siblingAtColumn(2));
    QCOMPARE(spidAtual(*m_w), 250);
    // The short wait lets the view lay out, so the scroll bar has its real maximum.
    QTest::qWait(20);
    QVERIFY(v->verticalScrollBar()->maximum() > 200);
    // Scrolls to a third of the way, so keeping the position cannot pass by chance at 0 or at the
    // end.
    v->verticalScrollBar()->setValue(v->verticalScrollBar()->maximum() / 3);
    const int rolagem = v->verticalScrollBar()->value();
    QVERIFY(rolagem > 0);

    // Changes the scene before enabling the refresh, so the first automatic list already reads the
    // new rows.
    cenaLonga(s, variante);
    const int antes = s.count(sqlSpWho2());
    m_w->spnAtualizar->setValue(1);
    m_w->chkAtualizar->setChecked(true);
    // Waits until at least one more sp_who2 has been sent, which means the automatic refresh has
    // run.
    QTRY_VERIFY_WITH_TIMEOUT(s.count(sqlSpWho2()) > antes, 5000);
    m_w->chkAtualizar->setChecked(false);
    QTest::qWait(20);
    QVERIFY2(m_ui->recorder().errors.isEmpty(), qPrintable(m_ui->recorder().errorTexts().join(u'|')));
    QCOMPARE(m_w->cdsLock->recordCount(), linhas);
    // The same session is current afterwards, found by its SPID, even when its row number changed
    // as in variant 3.
    QCOMPARE(spidAtual(*m_w), 250);
    QCOMPARE(v->currentIndex().column(), 2);
    // The scroll position is restored exactly, whatever rows came or changed.
    QCOMPARE(v->verticalScrollBar()->value(), rolagem);
    if (variante == 1)
        QCOMPARE(valoresColuna(*m_w, "CPUTime").at(150), QStringLiteral("999"));
    if (variante == 2)
        QCOMPARE(m_w->cdsLock->value(0, m_w->cdsLock->fieldIndex("wait_time")).toDouble(), 77.25);
    QVERIFY(m_w->btnEliminaLock->isEnabled());
}

// A refresh that fails opens no box: the status bar says what failed, the list stays.
void TestForm1::atualizacaoComFalhaVaiParaABarra()
{
    ScriptedSql &s = ScriptedSql::instance();
    cenaSqlServer(s);
    abre(1, QStringLiteral("srv:base"));
    QTest::mouseClick(m_w->btnConsultaLock, Qt::LeftButton);
    QCOMPARE(m_w->cdsLock->recordCount(), 5);
    const QString resumo = m_w->lblResumo->text();
    QVERIFY2(resumo.startsWith(QStringLiteral("Lista das ")), qPrintable(resumo));
    // 4 blocked sessions, because 55 waits on itself. 2 blockers and 2 heads, 54 and 77. The
    // longest wait is 54's second detail row, 99.0, shown with a comma.
    QVERIFY2(resumo.contains(QStringLiteral("4 sessões bloqueadas · 2 bloqueadores · 2 cabeças · maior espera 99,0 s")),
             qPrintable(resumo));

    // Only the detail query fails, so the automatic list fails halfway.
    s.set(sqlDetalhe(), ScriptedReply::failure(QStringLiteral("Tempo esgotado no servidor.")));
    const int antes = s.count(sqlDetalhe());
    m_w->spnAtualizar->setValue(1);
    m_w->chkAtualizar->setChecked(true);
    QTRY_VERIFY_WITH_TIMEOUT(s.count(sqlDetalhe()) > antes, 5000);
    m_w->chkAtualizar->setChecked(false);
    // An automatic refresh opens no box. Its failure goes to the summary label with the driver's
    // text.
    QVERIFY(m_ui->recorder().errors.isEmpty());
    QVERIFY2(m_w->lblResumo->text().startsWith(QStringLiteral("Falha ao atualizar às ")), qPrintable(m_w->lblResumo->text()));
    QVERIFY2(m_w->lblResumo->text().contains(QStringLiteral("Tempo esgotado no servidor.")), qPrintable(m_w->lblResumo->text()));
    // The rows from the last successful list stay on screen.
    QCOMPARE(valoresColuna(*m_w, "SPID"), QStringList({"60", "61", "62", "55", "80"}));
    QVERIFY(m_w->btnEliminaLock->isEnabled());
}

// While a menu is open the refresh waits; it runs once the menu is closed.
void TestForm1::atualizacaoEsperaOMenuFechar()
{
    ScriptedSql &s = ScriptedSql::instance();
    cenaSqlServer(s);
    abre(1, QStringLiteral("srv:base"));
    QTest::mouseClick(m_w->btnConsultaLock, Qt::LeftButton);
    const int antes = s.count(sqlSpWho2());
    QMenu menu(m_w.get());
    menu.addAction(QStringLiteral("item"));
    menu.popup(m_w->mapToGlobal(QPoint(100, 200)));
    // Waits until the menu is really the active popup, so the refresh can see that it is open.
    QTRY_VERIFY(QApplication::activePopupWidget() == &menu);
    m_w->spnAtualizar->setValue(1);
    m_w->chkAtualizar->setChecked(true);
    // 2.5 seconds pass with the refresh enabled and no new list, because it waits while the menu
    // is open.
    QTest::qWait(2500);
    QCOMPARE(s.count(sqlSpWho2()), antes);
    menu.close();
    // After the menu closes, the postponed refresh runs within 3 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(s.count(sqlSpWho2()) > antes, 3000);
    m_w->chkAtualizar->setChecked(false);
}

// F5 lists again as "Consulta Lock" does, and only when that button may.
void TestForm1::f5ListaDeNovo()
{
    ScriptedSql &s = ScriptedSql::instance();
    cenaSqlServer(s);
    m_w->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
    QTest::keyClick(m_w.get(), Qt::Key_F5);
    // Before a database is open, "Consulta Lock" is disabled and F5 sends nothing.
    QCOMPARE(s.count(sqlSpWho2()), 0);
    abre(1, QStringLiteral("srv:base"));
    QTest::keyClick(m_w.get(), Qt::Key_F5);
    // Each F5 lists once, exactly as a click on "Consulta Lock" does.
    QCOMPARE(s.count(sqlSpWho2()), 1);
    QCOMPARE(m_w->cdsLock->recordCount(), 5);
    QTest::keyClick(m_w.get(), Qt::Key_F5);
    QCOMPARE(s.count(sqlSpWho2()), 2);
}

// Builds the test program's main. The moc include after it supplies the Q_OBJECT code, and the
// slots defined below are still members of TestForm1.
QTEST_MAIN(TestForm1)
#include "tst_form1.moc"

// "Elimina Lock" started from the keyboard: when the command ends, the keyboard is where it
// was, not in "Usuário Oracle" with its text selected (the next key would replace the user).
void TestForm1::eliminaDevolveOFocoAoBotao()
{
    ScriptedSql &s = ScriptedSql::instance();
    cenaSqlServer(s);
    abre(1, QStringLiteral("srv:base"));
    // The window must be active for the keyboard focus checks to hold.
    QApplication::setActiveWindow(m_w.get());
    QVERIFY(QTest::qWaitForWindowActive(m_w.get()));
    QTest::mouseClick(m_w->btnConsultaLock, Qt::LeftButton);
    // Focus comes from Tab, as the user would give it, before Space presses the button.
    m_w->btnEliminaLock->setFocus(Qt::TabFocusReason);

    // Space on the focused button starts the walk. Its one 3000 ms pause shows that the walk ran.
    QTest::keyClick(m_w->btnEliminaLock, Qt::Key_Space);
    QCOMPARE(m_ui->recorder().pauses, QList<int>({3000}));
    QVERIFY(m_w->btnEliminaLock->isEnabled()); // rows remain
    QCOMPARE(QApplication::focusWidget(), m_w->btnEliminaLock);
    // Nothing in "Usuário Oracle" is selected, so the next key does not replace the user.
    QVERIFY(!m_w->edtUsuarioOracle->hasSelectedText());

    // The blockers gone, "Elimina Lock" is disabled: the keyboard goes to "Consulta Lock".
    s.set(sqlSpWho2(), ScriptedReply::table(colunasSpWho2(), {linhaSpWho2(51, "  .  ")}));
    QTest::keyClick(m_w->btnEliminaLock, Qt::Key_Space);
    QVERIFY(!m_w->btnEliminaLock->isEnabled());
    // The button now disabled cannot keep focus, so it moves to "Consulta Lock", the next command
    // that can act.
    QCOMPARE(QApplication::focusWidget(), m_w->btnConsultaLock);
    QVERIFY(!m_w->edtUsuarioOracle->hasSelectedText());
}

void TestForm1::tamanhoMinimo_data()
{
    QTest::addColumn<QSize>("pedido");
    QTest::newRow("480 x 330") << QSize(480, 330);
    // 300 x 200 is below what the window allows, so it is kept at its minimum. The other rows ask
    // for sizes it can take.
    QTest::newRow("300 x 200") << QSize(300, 200);
    QTest::newRow("as designed") << QSize(627, 420);
}

// However small the user makes the window, every control of the top area is whole (none
// covers another, none is cut by the window's edge) and the grid keeps rows in view.
void TestForm1::tamanhoMinimo()
{
    QFETCH(QSize, pedido);
    TForm1 &w = *m_w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.resize(pedido);
    // Waits until the resize has taken effect. The width is the size asked for, or the window's
    // minimum if that is larger.
    QTRY_VERIFY(w.width() <= qMax(pedido.width(), w.minimumWidth()));
    // The window is never smaller than asked. It may be larger where its minimum requires.
    QVERIFY(w.width() >= pedido.width() && w.height() >= pedido.height());

    const QList<QWidget *> topo{w.Label1, w.lblSituacao, w.cbxBD,   w.btnAbriBD,       w.Label4,
                                w.edtBaseDados, w.Label2, w.edtUsuarioOracle, w.Panel3};
    // Each top control must lie inside Panel1's contents, and no two may overlap. The pairs are
    // checked once each.
    const QRect painel = w.Panel1->contentsRect();
    QVERIFY(w.rect().contains(w.Panel1->geometry()));
    for (int i = 0; i < topo.size(); ++i) {
        QVERIFY2(painel.contains(topo.at(i)->geometry()), qPrintable(topo.at(i)->objectName()));
        for (int j = i + 1; j < topo.size(); ++j)
            QVERIFY2(!topo.at(i)->geometry().intersects(topo.at(j)->geometry()),
                     qPrintable(topo.at(i)->objectName() + QStringLiteral(" / ") + topo.at(j)->objectName()));
    }
    // The command buttons must fit whole inside Panel3's contents.
    for (QWidget *botao : {static_cast<QWidget *>(w.btnConsultaLock), static_cast<QWidget *>(w.btnEliminaLock)})
        QVERIFY2(w.Panel3->contentsRect().contains(botao->geometry()), qPrintable(botao->objectName()));
    // The grid keeps at least 100 pixels, so rows stay visible at any size allowed.
    QVERIFY(w.cxdbgrdkvoLock->height() >= 100);
    QVERIFY(w.pnlBotaoCxGrid->rect().contains(w.cxdbgrdpnlkvo1->geometry()));
    // The status bar stays at the bottom edge of the window at every size.
    QCOMPARE(w.bar->geometry().bottom(), w.height() - 1);
}
