// The command panel's layout commands and the layout maintenance form, on SQLite, on a
// PostgreSQL server and through the test application server; the form driven through its
// controls.
#include "Backends.h"
#include "BlocoConfiguracao.h"
#include "DBControls.h"
#include "DBEdit.h"
#include "CalculatorDialog.h"
#include "DBEditNumero.h"
#include "GridChartView.h"
#include "GridTableView.h"
#include "PainelTeste.h"
#include "RecordingUiServices.h"
#include "RemoteClientDataSet.h"
#include "VclColor.h"
#include "cxDBGridKVO.h"
#include "cxDBGridPanelKVO.h"
#include "prxVestra.h"
#include "uMntcxDBGridConfiguracao.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QtTest>

namespace {

// A form "Form1" with a grid (user 7, one table view of three columns) and its panel, on
// one of the backends; remote backends set the process-wide defaults to DATASNAP.
struct Window
{
    // Parent widget of the grid and the panel; its object name is the form name the grid files its
    // layouts under.
    QWidget form;
    TcxDBGridKVO *grid;
    GridTableView *view;
    TcxDBGridPanelKVO *panel;
    // Set only for the remote backend and null otherwise. It is declared after the widgets, so it
    // is destroyed before them, but only after the destructor body has cleared the process-wide
    // pointer to it.
    std::unique_ptr<TdmConexaoServerClient> client;
    // The default names, upper-cased, are the 'FORM1' and 'CXGRDBTBLVWLOCK' that addRow and cell
    // use. queryTexts passes other names to check how they are upper-cased and quoted.
    Window(Backend &b, const QString &formName = "Form1", const QString &viewName = "cxgrdbtblvwLock")
    {
        form.setObjectName(formName);
        form.resize(400, 300);
        grid = new TcxDBGridKVO(&form);
        grid->NomeFormPai = formName;
        // User 7 matches the USUARIO = 7 that every helper query and insert uses.
        grid->setUsuario(7);
        grid->setSQLConnection(b.connection.get());
        // One level holding the table view. Later tests add more levels and switch between them
        // with setActiveLevel.
        GridLevel *level = grid->createLevel("nivel");
        view = grid->createTableView(viewName);
        level->setGridView(view);
        // Column indexes the tests rely on are 0 = SPID, 1 = LOGIN and 2 = HOST. For example,
        // hiding index 1 makes shown() return SPID, HOST.
        for (const char *f : {"SPID", "LOGIN", "HOST"}) {
            GridColumn *c = view->createColumn();
            c->setObjectName(QStringLiteral("col") + QLatin1String(f));
            c->setFieldName(QLatin1String(f));
        }
        grid->setGeometry(0, 0, 400, 250);
        panel = new TcxDBGridPanelKVO(&form);
        panel->setGeometry(0, 260, 300, 33);
        // The panel's command buttons, reached through botao(panel, name), act on this grid.
        panel->setcxDBGridKVO(grid);
        // The remote backend routes the grid's work through the application server by setting the
        // process-wide defaults. The destructor resets them, so a later test on another backend
        // does not inherit them.
        if (b.kind == Backend::Remote) {
            client = std::make_unique<TdmConexaoServerClient>(b.remote.get());
            TecnologiaPadrao = "DATASNAP";
            RemoteServerPadrao = b.remote.get();
            ConexaoSCPadrao = client.get();
        }
    }
    // Clears the defaults before the members are destroyed, so ConexaoSCPadrao never points at an
    // already destroyed client.
    ~Window()
    {
        TecnologiaPadrao.clear();
        RemoteServerPadrao = nullptr;
        ConexaoSCPadrao = nullptr;
    }
    // A pointer movement over `w`, as the window system delivers it.
    void pointerOver(QWidget *w)
    {
        // The x coordinate cycles with the call count: the first call gives x = 4, the fourth x =
        // 7 and the fifth x = 3. Two calls in a row therefore never deliver the same point.
        const QPointF at(3 + (++moves % 5), 3);
        // No button is held, so the event is a plain hover, as when the pointer crosses a button.
        QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }
    // Each menu item becomes "text|toolTip". The tests read the layout number from the tool tip,
    // for example "Abrir \"B\"|5". A menu that was never built gives an empty list.
    QStringList captions(QMenu *menu) const
    {
        QStringList out;
        if (menu)
            for (QAction *a : menu->actions())
                out << a->text() + "|" + a->toolTip();
        return out;
    }
    // Field names of the visible columns, in column order. This is how the tests read which layout
    // is applied.
    QStringList shown() const
    {
        QStringList out;
        for (GridColumn *c : view->columns())
            if (c->visible())
                out << c->fieldName();
        return out;
    }
    // Counter advanced by pointerOver to vary the position of each movement.
    int moves = 0;
};

// Inserts a layout row for user 7 and FORM1 without a CONFIGURACAO document, so that column stays
// null until a save writes it. For example, addRow(b, 5, "B", "CXGRDBTBLVWLOCK", "obs cinco")
// stores (7, 'FORM1', 'CXGRDBTBLVWLOCK', 5, 'B', 'obs cinco').
void addRow(Backend &b, int contador, const QString &descricao, const QString &grid = "CXGRDBTBLVWLOCK",
            const QString &obs = QString())
{
    b.exec(QStringLiteral("insert into GER_GRID_USUARIO (USUARIO, NOME_UNIT, NOME_GRID, CONTADOR, DES_CONFIGURACAO, "
                          "OBSERVACAO) values (7, 'FORM1', '%1', %2, '%3', %4)")
               .arg(grid)
               .arg(contador)
               .arg(descricao, obs.isEmpty() ? QStringLiteral("null") : "'" + obs + "'"));
}

// Reads one column of the plain view's row with the given number. It separates a missing row ("<no
// row>") from a null value ("<null>"), so tests can tell a deleted row from an unwritten document.
QString cell(Backend &b, const QString &column, int contador)
{
    const RecordData d = b.query("select " + column + " from GER_GRID_USUARIO where USUARIO = 7 and NOME_UNIT = "
                                 "'FORM1' and NOME_GRID = 'CXGRDBTBLVWLOCK' and CONTADOR = " + QString::number(contador));
    if (d.rowCount() == 0)
        return "<no row>";
    const QVariant v = d.at(0, 0);
    if (v.isNull())
        return "<null>";
    // A value that arrives as bytes, such as the layout document, is read as Latin-1 text so the
    // tests can search it for tags with contains().
    return v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray()) : v.toString();
}

// Counts the queries that went through the application server, where one request to
// /provider/records is one query. It uses b.server, so only the remote backend can call it.
int recordsRequests(Backend &b)
{
    int n = 0;
    for (const auto &r : b.server->requests())
        n += r.path == "/provider/records" ? 1 : 0;
    return n;
}

// Gives null when the modal dialog is some other dialog, such as the one opened from the form
// itself.
TfrmMntcxDBGridConfiguracao *asForm(QDialog *d) { return qobject_cast<TfrmMntcxDBGridConfiguracao *>(d); }

// A real mouse click through QTest, so the button reacts as it would to a user rather than being
// called directly.
void click(QAbstractButton *b) { QTest::mouseClick(b, Qt::LeftButton); }

// The form's list as the user reads it: "Cód.|Descrição" of every row.
QStringList listRows(DBGrid *list)
{
    QStringList out;
    // Column 0 of the list's model is the number and column 1 the description; the layout test
    // checks their headers.
    const QAbstractItemModel *m = list->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, 0).data().toString() + "|" + m->index(r, 1).data().toString();
    return out;
}

// Clicks (or double-clicks) the description cell of the list's row `row`.
void clickRow(DBGrid *list, int row, bool twice = false)
{
    // Mouse events of an item view go to its viewport, so the point is the centre of the cell in
    // viewport coordinates.
    const QPoint at = list->visualRect(list->model()->index(row, 1)).center();
    if (twice)
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    else
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
}

} // namespace

// Runs the panel's save, restore and maintenance commands against each backend, mostly through
// clicks and pointer movements on the panel's buttons.
class TestLayoutCommands : public QObject
{
    Q_OBJECT
private:
    // One data row per backend kind, named after the backend. The kind is stored as an int because
    // that is the column type BACKEND fetches.
    void backends()
    {
        QTest::addColumn<int>("kind");
        for (int k : {Backend::Sqlite, Backend::Postgres, Backend::Remote})
            QTest::newRow(qPrintable(Backend::name(Backend::Kind(k)))) << k;
    }
// Common start of a data-driven test. It builds the backend, skips when that backend reports a
// reason it cannot run, creates the tables, and opens a ScopedUi that records messages and dialogs
// instead of showing them. The skip comes first, so an unavailable server is never asked to create
// tables.
#define BACKEND                                                                                                  \
    QFETCH(int, kind);                                                                                           \
    Backend b{Backend::Kind(kind)};                                                                              \
    if (!b.skip.isEmpty())                                                                                       \
        QSKIP(qPrintable(b.skip));                                                                               \
    b.createTables();                                                                                            \
    ScopedUi ui;

private slots:
    void saveAndRestoreStandard_data() { backends(); }
    // With no rows yet, a click on the save button must store layout 0 under the standard
    // description without any message. The restore button then applies it again.
    void saveAndRestoreStandard()
    {
        BACKEND
        Window w(b);
        // LOGIN hidden: this is the state the save must capture.
        w.view->columns().at(1)->setVisible(false);
        click(botao(w.panel, "fBtnSalvarConf"));
        QCOMPARE(ui->messageTexts(), QStringList());
        QCOMPARE(ui->errorTexts(), QStringList());
        QCOMPARE(cell(b, "DES_CONFIGURACAO", 0), QString("CONFIGURAÇÃO PADRÃO"));
        // Changes the columns so that the restore has something to undo. It must bring back SPID
        // and HOST, the state saved above.
        w.view->columns().at(1)->setVisible(true);
        w.view->columns().at(2)->setVisible(false);
        click(botao(w.panel, "fBtnRestaurarConf"));
        QCOMPARE(ui->errorTexts(), QStringList());
        QCOMPARE(w.shown(), (QStringList{"SPID", "HOST"}));
        // The grid stays on layout 0, the number the standard layout is stored under.
        QCOMPARE(w.grid->Contador(), 0);
    }

    // Both menus list the layouts in the order the database returns them; a save item
    // overwrites the content of its layout only.
    void menusAndSaveItem_data() { backends(); }
    void menusAndSaveItem()
    {
        BACKEND
        addRow(b, 5, "B", "CXGRDBTBLVWLOCK", "obs cinco");
        addRow(b, 3, "A");
        addRow(b, 9, "A");
        addRow(b, 4, "OUTRA VISTA", "OUTRA");
        Window w(b);
        // No menu exists before the pointer has moved over a button. A single movement over the
        // save button then builds both menus.
        QVERIFY(!botao(w.panel, "fBtnRestaurarConf")->popupMenu());
        w.pointerOver(botao(w.panel, "fBtnSalvarConf"));
        QCOMPARE(ui->errorTexts(), QStringList());
        QStringList abrir, gravar;
        // The expected order is read with the menus' own filter and no ORDER BY, so the test
        // assumes no particular order.
        const RecordData order = b.query("select CONTADOR, DES_CONFIGURACAO from GER_GRID_USUARIO where USUARIO = 7 "
                                         "and NOME_UNIT = 'FORM1' and NOME_GRID = 'CXGRDBTBLVWLOCK'");
        for (int r = 0; r < order.rowCount(); ++r) {
            abrir << "Abrir \"" + order.at(r, 1).toString() + "\"|" + order.at(r, 0).toString();
            gravar << "Gravar \"" + order.at(r, 1).toString() + "\"|" + order.at(r, 0).toString();
        }
        // Three rows: the view named OUTRA is left out.
        QCOMPARE(abrir.size(), 3);
        QCOMPARE(w.captions(botao(w.panel, "fBtnRestaurarConf")->popupMenu()), abrir);
        QCOMPARE(w.captions(botao(w.panel, "fBtnSalvarConf")->popupMenu()), gravar);

        // the save item of layout 5
        w.view->columns().at(0)->setVisible(false);
        // Looks the item up by its tool tip, because the descriptions are not unique.
        QAction *item = nullptr;
        for (QAction *a : botao(w.panel, "fBtnSalvarConf")->popupMenu()->actions())
            if (a->toolTip() == "5")
                item = a;
        QVERIFY(item);
        item->trigger();
        // Saving through a numbered item makes that number the grid's current one.
        QCOMPARE(w.grid->Contador(), 5);
        // The document is written, while the description, the remark and layout 3 stay as they
        // were.
        QVERIFY(cell(b, "CONFIGURACAO", 5).contains("<CONFIGURACAO>"));
        QCOMPARE(cell(b, "DES_CONFIGURACAO", 5), QString("B"));
        QCOMPARE(cell(b, "OBSERVACAO", 5), QString("obs cinco"));
        QCOMPARE(cell(b, "CONFIGURACAO", 3), QString("<null>"));
        // and its restore item brings it back
        w.view->columns().at(0)->setVisible(true);
        for (QAction *a : botao(w.panel, "fBtnRestaurarConf")->popupMenu()->actions())
            if (a->toolTip() == "5")
                a->trigger();
        // SPID was hidden when layout 5 was saved, so restoring it hides SPID again even though it
        // was just shown.
        QCOMPARE(w.shown(), (QStringList{"LOGIN", "HOST"}));
        QCOMPARE(ui->errorTexts(), QStringList());
    }

    // Without layouts the form first stores the standard one; it opens on the grid's number.
    void maintenanceOpensOnContador_data() { backends(); }
    void maintenanceOpensOnContador()
    {
        BACKEND
        Window w(b);
        QString atual;
        int linhas = -1;
        // Runs while the form is shown modally and samples its data set, the current number and
        // the row count, before it closes.
        ui->modalHandlers << [&](QDialog *d) {
            atual = asForm(d)->cdsConfiguracao->fieldAsString("CONTADOR");
            linhas = asForm(d)->cdsConfiguracao->recordCount();
        };
        click(botao(w.panel, "fBtnDefault"));
        QCOMPARE(ui->errorTexts(), QStringList());
        QCOMPARE(ui->dialogs.size(), 1);
        // The form's title; the recorded dialog text ends with it.
        QVERIFY2(ui->dialogs.first().endsWith(": Configurações da Grade"), qPrintable(ui->dialogs.first()));
        // The table was empty, so the only row is the standard layout the form stored on opening.
        QCOMPARE(linhas, 1);
        QCOMPARE(atual, QString("0"));
        QCOMPARE(cell(b, "DES_CONFIGURACAO", 0), QString("CONFIGURAÇÃO PADRÃO"));
        // the menus were rebuilt after the form closed
        QCOMPARE(w.captions(botao(w.panel, "fBtnRestaurarConf")->popupMenu()),
                 QStringList{"Abrir \"CONFIGURAÇÃO PADRÃO\"|0"});

        // Rows added directly in the database, then the grid set to 8: the form must open
        // positioned on 8, not on the first row.
        addRow(b, 2, "DOIS");
        addRow(b, 8, "OITO");
        w.grid->setContador(8);
        ui->modalHandlers << [&](QDialog *d) { atual = asForm(d)->cdsConfiguracao->fieldAsString("CONTADOR"); };
        click(botao(w.panel, "fBtnDefault"));
        QCOMPARE(atual, QString("8"));
    }

    // The three query texts as the database receives them (the application server records
    // them untouched): ASCII-only upper-casing, quotes doubled, the restore query's blanks.
    void queryTexts_data()
    {
        // Each row gives the form and view names and the literals expected in the SQL. For
        // example, "frmAção" becomes 'FRMAçãO': only ASCII letters are upper-cased. "O'Brien"
        // becomes 'O''BRIEN'.
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("grid");
        QTest::newRow("plain") << "Form1" << "cxgrdbtblvwLock" << "'FORM1'" << "'CXGRDBTBLVWLOCK'";
        QTest::newRow("accented") << "frmAção" << "vistaÉ" << "'FRMAçãO'" << "'VISTAÉ'";
        QTest::newRow("quotes") << "O'Brien" << "it's" << "'O''BRIEN'" << "'IT''S'";
    }
    // Remote only, because the request log of the application server is where the exact texts are
    // read.
    void queryTexts()
    {
        QFETCH(QString, form);
        QFETCH(QString, view);
        QFETCH(QString, unit);
        QFETCH(QString, grid);
        Backend b{Backend::Remote};
        b.createTables();
        ScopedUi ui;
        Window w(b, form, view);
        // Drops the requests made while the window was built, so only the menus and the form are
        // counted.
        b.server->clearRequests();
        w.pointerOver(botao(w.panel, "fBtnSalvarConf"));
        // An empty handler: the contents of the form do not matter here, only the queries it
        // sends.
        ui->modalHandlers << [](QDialog *) {};
        click(botao(w.panel, "fBtnDefault"));
        QStringList texts;
        for (const auto &r : b.server->requests())
            if (r.path == "/provider/records")
                texts << r.body.value("provider").toString() + ": " + r.body.value("commandText").toString();
        // The blanks differ between the statements: the restore menu's has two before each "and",
        // the save menu's one. Comparing the exact text catches any change to either statement.
        const QString menuAbrir = "dspConfigGradeAux:  select CONTADOR, DES_CONFIGURACAO  from GER_GRID_USUARIO  where "
                                  "USUARIO  = 7  and NOME_UNIT = " + unit + "  and NOME_GRID = " + grid;
        const QString menuGravar = "dspConfigGradeAux: select CONTADOR, DES_CONFIGURACAO  from GER_GRID_USUARIO  where "
                                   "USUARIO  = 7 and NOME_UNIT = " + unit + " and NOME_GRID = " + grid;
        const QString manutencao = "dspConfigGrade: select *  from GER_GRID_USUARIO  where USUARIO  = 7 and NOME_UNIT = "
            + unit + " and NOME_GRID = " + grid;
        // the menus, the form's list (empty, so the standard layout is stored and the list
        // read again), and both menus built anew once the form closed
        QCOMPARE(texts, (QStringList{menuAbrir, menuGravar, manutencao, manutencao, menuAbrir, menuGravar}));
    }

    // The menus cost one query each, only when the view's name changes or the form closes.
    void menusRebuiltOnlyWhenNeeded()
    {
        // Row 0 already exists, so opening the form later does not store the standard layout.
        Backend b{Backend::Remote};
        b.createTables();
        ScopedUi ui;
        addRow(b, 0, "CONFIGURAÇÃO PADRÃO");
        Window w(b);
        b.server->clearRequests();
        // 100 movements across both buttons cost only the two menu queries.
        for (int i = 0; i < 100; ++i)
            w.pointerOver(i % 2 ? botao(w.panel, "fBtnSalvarConf") : botao(w.panel, "fBtnRestaurarConf"));
        QCOMPARE(recordsRequests(b), 2);
        // A new view name makes the cached menus stale. The next movements rebuild them at a cost
        // of two queries, and then nothing more.
        w.view->setName("cxgrdbtblvwOutra");
        for (int i = 0; i < 100; ++i)
            w.pointerOver(botao(w.panel, "fBtnSalvarConf"));
        QCOMPARE(recordsRequests(b), 4);
        // No rows are stored under the new view name, so the menu is empty.
        QCOMPARE(w.captions(botao(w.panel, "fBtnSalvarConf")->popupMenu()), QStringList());
        ui->modalHandlers << [](QDialog *) {};
        click(botao(w.panel, "fBtnDefault")); // list (empty), standard saved, list again, two menus
        // 4 earlier requests, plus two reads of the list and two menus, gives 8. Storing the
        // standard layout is not a request to /provider/records.
        QCOMPARE(recordsRequests(b), 8);
        for (int i = 0; i < 100; ++i)
            w.pointerOver(botao(w.panel, "fBtnRestaurarConf"));
        // Still 8: once rebuilt after the form, the menus are reused on hover.
        QCOMPARE(recordsRequests(b), 8);
        QCOMPARE(ui->errorTexts(), QStringList());
    }

    // A database without the layout table: the commands say which table is missing and
    // which script creates it.
    void missingTable()
    {
        // createTables is not called, so GER_GRID_USUARIO does not exist.
        Backend b{Backend::Sqlite};
        ScopedUi ui;
        Window w(b);
        // Two movements over the same button, to check that the failure of the menus is reported
        // once.
        w.pointerOver(botao(w.panel, "fBtnSalvarConf"));
        w.pointerOver(botao(w.panel, "fBtnSalvarConf"));
        click(botao(w.panel, "fBtnSalvarConf"));
        click(botao(w.panel, "fBtnDefault"));
        const QStringList errors = ui->errorTexts();
        QCOMPARE(errors.size(), 3); // one for the menus (not one per movement), one per click
        for (const QString &e : errors) {
            QVERIFY2(e.contains("A tabela GER_GRID_USUARIO"), qPrintable(e));
            QVERIFY2(e.contains("sql/sqlite.sql"), qPrintable(e));
        }
    }
};

// The form driven through its controls.
class TestMaintenanceForm : public QObject
{
    Q_OBJECT
private:
    // Opens the form with the panel's command and runs `body` while it shows.
    static void withForm(Window &w, RecordingUiServices &ui, const std::function<void(TfrmMntcxDBGridConfiguracao *)> &body)
    {
        // Shows that the form was opened modally at all. A failed check inside the handler returns
        // only from the handler lambda, so this check still runs.
        bool ran = false;
        ui.modalHandlers << [&](QDialog *d) {
            ran = true;
            // The form must be the active window for keyboard input and focusWidget() to refer to
            // its controls.
            d->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(d));
            body(asForm(d));
        };
        click(botao(w.panel, "fBtnDefault"));
        QVERIFY(ran);
    }

    // Like backends(), but for a chosen set of kinds.
    static void kinds(std::initializer_list<int> list)
    {
        QTest::addColumn<int>("kind");
        for (int k : list)
            QTest::newRow(qPrintable(Backend::name(Backend::Kind(k)))) << k;
    }

private slots:
    // Pins the form's size and the geometry of key controls, the list header, and the state shown
    // while the standard layout is current.
    void layout()
    {
        Backend b{Backend::Sqlite};
        b.createTables();
        ScopedUi ui;
        Window w(b);
        withForm(w, ui.recorder(), [&](TfrmMntcxDBGridConfiguracao *f) {
            QCOMPARE(f->size(), QSize(599, 359));
            QCOMPARE(f->pnlManutencao->geometry(), QRect(306, 0, 293, 359));
            QCOMPARE(f->edtCodConfiguracao->geometry(), QRect(8, 29, 35, 21));
            QCOMPARE(f->btnOutrasConfiguracoes->geometry(), QRect(8, 234, 275, 25));
            QCOMPARE(f->navGeral->geometry(), QRect(43, 322, 240, 25));
            QCOMPARE(f->grdGeral->model()->headerData(0, Qt::Horizontal).toString(), QString("Cód."));
            // the standard layout is current: number and description locked, notice shown
            QVERIFY(!f->edtCodConfiguracao->isEnabled());
            QVERIFY(!f->edtDesConfiguracao->isEnabled());
            QVERIFY(f->memObsPadrao->isVisible());
            QVERIFY(f->btnOutrasConfiguracoes->isEnabled());
            // the notice shows its two lines, each whole
            QPlainTextEdit *notice = f->memObsPadrao;
            int lines = 0;
            // For each paragraph of the notice, counts its wrapped lines and checks that the
            // cursor at its end lies inside the viewport. Two paragraphs that each fit on one line
            // give 2.
            for (QTextBlock block = notice->document()->begin(); block.isValid(); block = block.next()) {
                lines += block.layout()->lineCount();
                QTextCursor end(block);
                end.movePosition(QTextCursor::EndOfBlock);
                const QRect at = notice->cursorRect(end);
                QVERIFY2(notice->viewport()->rect().contains(at), qPrintable(block.text()));
            }
            QCOMPARE(lines, 2);
            QCOMPARE(notice->toPlainText(), QString("Os campos de descrição e código da configuração \n"
                                                     "padrão não podem ser modificados."));
        });
    }

    // The list shows the layouts of the user, form and view, follows the current row and
    // moves it; a double click applies the row's layout; posted and deleted rows show at once.
    void listOfLayouts_data() { kinds({Backend::Sqlite, Backend::Postgres, Backend::Remote}); }
    void listOfLayouts()
    {
        QFETCH(int, kind);
        Backend b{Backend::Kind(kind)};
        if (!b.skip.isEmpty())
            QSKIP(qPrintable(b.skip));
        b.createTables();
        ScopedUi ui;
        addRow(b, 0, "CONFIGURAÇÃO PADRÃO");
        addRow(b, 3, "TRÊS");
        addRow(b, 8, "OITO");
        addRow(b, 4, "OUTRA VISTA", "OUTRA");
        Window w(b);
        // layout 3 hides LOGIN
        w.view->columns().at(1)->setVisible(false);
        w.grid->setContador(3);
        QVERIFY(w.grid->GravaPadraoGrid(true));
        w.view->columns().at(1)->setVisible(true);
        // The grid is now on 8 with every column shown; the form must open on row 8.
        w.grid->setContador(8);
        const RecordData order = b.query("select CONTADOR, DES_CONFIGURACAO from GER_GRID_USUARIO where USUARIO = 7 "
                                         "and NOME_UNIT = 'FORM1' and NOME_GRID = 'CXGRDBTBLVWLOCK'");
        QStringList expected;
        for (int r = 0; r < order.rowCount(); ++r)
            expected << order.at(r, 0).toString() + "|" + order.at(r, 1).toString();
        // Three rows: the row of the view named OUTRA is not listed.
        QCOMPARE(expected.size(), 3);
        withForm(w, ui.recorder(), [&](TfrmMntcxDBGridConfiguracao *f) {
            ClientDataSet *cds = f->cdsConfiguracao;
            DBGrid *list = f->grdGeral;
            QCOMPARE(listRows(list), expected);
            QCOMPARE(list->model()->headerData(1, Qt::Horizontal).toString(), QString("Descrição"));
            QCOMPARE(cds->fieldAsString("CONTADOR"), QString("8"));
            // The list's current row is 8's position in the database order.
            QCOMPARE(list->currentIndex().row(), expected.indexOf("8|OITO"));
            // the data set moves: the list follows
            QVERIFY(cds->locate("CONTADOR", 0));
            QCOMPARE(list->currentIndex().row(), expected.indexOf("0|CONFIGURAÇÃO PADRÃO"));
            QVERIFY(f->memObsPadrao->isVisible());
            // a click on a row makes it the current one
            clickRow(list, expected.indexOf("3|TRÊS"));
            QCOMPARE(cds->fieldAsString("CONTADOR"), QString("3"));
            QCOMPARE(f->edtDesConfiguracao->text(), QString("TRÊS"));
            QVERIFY(!f->memObsPadrao->isVisible());
            // The other-settings button is disabled while the current row is not the layout the
            // grid uses, which is still 8. It is enabled again once 3 is applied below.
            QVERIFY(!f->btnOutrasConfiguracoes->isEnabled());
            // a double click applies it
            clickRow(list, expected.indexOf("3|TRÊS"), true);
            QCOMPARE(ui->errorTexts(), QStringList());
            QCOMPARE(w.grid->Contador(), 3);
            // Layout 3 hid LOGIN.
            QCOMPARE(w.shown(), (QStringList{"SPID", "HOST"}));
            QVERIFY(f->btnOutrasConfiguracoes->isEnabled());
            // a new row shows as it is posted, a deleted one goes
            click(f->navGeral->button(DBNavigator::nbInsert));
            QTest::keyClicks(f->edtCodConfiguracao, "9");
            f->edtDesConfiguracao->setFocus();
            // the row being inserted shows below the others, marked "*"
            QCOMPARE(listRows(list), expected + QStringList{"9|"});
            // The new row goes at index 3, after the three stored rows, and its vertical header
            // reads "*".
            QCOMPARE(list->currentIndex().row(), 3);
            QCOMPARE(list->model()->headerData(3, Qt::Vertical).toString(), QString("*"));
            QTest::keyClicks(f->edtDesConfiguracao, "NOVE");
            click(f->navGeral->button(DBNavigator::nbPost));
            QCOMPARE(ui->messageTexts(), QStringList());
            QCOMPARE(listRows(list), expected + QStringList{"9|NOVE"});
            // After the post the row keeps its place at the end of the list.
            QCOMPARE(list->currentIndex().row(), 3);
            QVERIFY(cds->locate("CONTADOR", 8));
            click(f->navGeral->button(DBNavigator::nbDelete));
            QStringList left = expected + QStringList{"9|NOVE"};
            left.removeAll("8|OITO");
            QCOMPARE(listRows(list), left);
            // The list's row index equals the data set's recNo after the delete.
            QCOMPARE(list->currentIndex().row(), cds->recNo());
        });
        // After the form closes, the database holds the new row 9 and no longer row 8.
        QCOMPARE(cell(b, "DES_CONFIGURACAO", 9), QString("NOVE"));
        QCOMPARE(cell(b, "DES_CONFIGURACAO", 8), QString("<no row>"));
    }

    // The database connection drops (the session is ended) or the application server does not
    // answer while a change is written: nothing is lost. A post keeps the row open with what
    // was typed and says why; a second post, once the path works again, writes it. A delete
    // brings the row back.
    void failedWriteLosesNothing_data() { kinds({Backend::Postgres, Backend::Remote}); }
    // Only backends whose connection the test can drop; SQLite is not among them.
    void failedWriteLosesNothing()
    {
        QFETCH(int, kind);
        Backend b{Backend::Kind(kind)};
        if (!b.skip.isEmpty())
            QSKIP(qPrintable(b.skip));
        b.createTables();
        ScopedUi ui;
        addRow(b, 0, "CONFIGURAÇÃO PADRÃO");
        addRow(b, 5, "CINCO", "CXGRDBTBLVWLOCK", "obs");
        Window w(b);
        w.grid->setContador(5);
        withForm(w, ui.recorder(), [&](TfrmMntcxDBGridConfiguracao *f) {
            ClientDataSet *cds = f->cdsConfiguracao;
            // Selecting all first makes the typed text replace "CINCO".
            f->edtDesConfiguracao->setFocus();
            f->edtDesConfiguracao->selectAll();
            QTest::keyClicks(f->edtDesConfiguracao, "NOVA");
            b.dropConnection();
            click(f->navGeral->button(DBNavigator::nbPost));
            // The failure arrives as a single message of kind Error, not as a recorded error. It
            // is longer than 45 characters, so a reason follows the fixed first line.
            QCOMPARE(ui->errorTexts(), QStringList());
            QCOMPARE(ui->messages.size(), 1);
            QCOMPARE(ui->messages.first().kind, UiServices::Kind::Error);
            const QString msg = ui->messageTexts().first();
            QVERIFY2(msg.startsWith("Não foi possível gravar a configuração!\n") && msg.size() > 45, qPrintable(msg));
            // The row stays in Edit with "NOVA" both in the field and in the list, while the
            // database still holds "CINCO".
            QCOMPARE(cds->state(), DataSet::State::Edit);
            QCOMPARE(f->edtDesConfiguracao->text(), QString("NOVA"));
            QCOMPARE(listRows(f->grdGeral).value(cds->recNo()), QString("5|NOVA"));
            b.restoreConnection();
            QCOMPARE(cell(b, "DES_CONFIGURACAO", 5), QString("CINCO"));
            // once the path works again, posting writes it
            ui->clear();
            click(f->navGeral->button(DBNavigator::nbPost));
            QCOMPARE(ui->messageTexts(), QStringList());
            QCOMPARE(cds->state(), DataSet::State::Browse);
            // No pending changes are left, and the remark, untouched in the form, is kept.
            QCOMPARE(cds->changeCount(), 0);
            QCOMPARE(cell(b, "DES_CONFIGURACAO", 5), QString("NOVA"));
            QCOMPARE(cell(b, "OBSERVACAO", 5), QString("obs"));

            // a delete that cannot be written: the row comes back
            b.dropConnection();
            QVERIFY(cds->locate("CONTADOR", 5));
            click(f->navGeral->button(DBNavigator::nbDelete));
            QCOMPARE(ui->errorTexts(), QStringList());
            // Two messages: the delete's confirmation first, then the failure.
            QCOMPARE(ui->messages.size(), 2);
            QCOMPARE(ui->messages.first().kind, UiServices::Kind::Confirmation);
            const QString del = ui->messageTexts().value(1);
            QVERIFY2(del.startsWith("Não foi possível excluir a configuração!\n") && del.size() > 45, qPrintable(del));
            // The delete is undone: no pending change, row 5 can be found again, and the list
            // still shows both rows, 0 and 5.
            QCOMPARE(cds->changeCount(), 0);
            QVERIFY(cds->locate("CONTADOR", 5));
            QCOMPARE(listRows(f->grdGeral).size(), 2);
            b.restoreConnection();
            QCOMPARE(cell(b, "DES_CONFIGURACAO", 5), QString("NOVA"));
        });
    }

    // Closing the form (Esc, the window's close button) while a row is being edited or
    // inserted asks whether to save it: Sim posts and closes, Não drops it and closes,
    // Cancelar keeps the form open with the row as typed.
    void closingAsksToSave_data()
    {
        // Each row gives how the form is closed, the row's state, the answer queued, whether the
        // question is asked, whether the form closes, and the description stored for that number
        // afterwards.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("stored");
        // The answers are stored as int because they go into an int data column.
        const int sim = int(UiServices::Answer::Yes), nao = int(UiServices::Answer::No),
                  cancelar = int(UiServices::Answer::Cancel);
        QTest::newRow("esc, edit, sim") << "esc" << "edit" << sim << true << true << "NOVA";
        QTest::newRow("close, edit, não") << "close" << "edit" << nao << true << true << "CINCO";
        QTest::newRow("esc, edit, cancelar") << "esc" << "edit" << cancelar << true << false << "CINCO";
        QTest::newRow("close, insert, sim") << "close" << "insert" << sim << true << true << "NOVA";
        QTest::newRow("esc, insert, não") << "esc" << "insert" << nao << true << true << "<no row>";
        QTest::newRow("close, insert, cancelar") << "close" << "insert" << cancelar << true << false << "<no row>";
        // Sim with an empty description fails the check of required fields, so the form stays open
        // and nothing is stored.
        QTest::newRow("esc, insert without description, sim") << "esc" << "insert-empty" << sim << true << false
                                                               << "<no row>";
        // Nothing is pending, so no question is asked and the queued answer is never used.
        QTest::newRow("esc, browse") << "esc" << "browse" << sim << false << true << "CINCO";
    }
    void closingAsksToSave()
    {
        QFETCH(QString, how);
        QFETCH(QString, state);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, closed);
        QFETCH(QString, stored);
        Backend b{Backend::Sqlite};
        b.createTables();
        ScopedUi ui;
        addRow(b, 0, "CONFIGURAÇÃO PADRÃO");
        addRow(b, 5, "CINCO");
        Window w(b);
        w.grid->setContador(5);
        const bool inserting = state.startsWith("insert");
        withForm(w, ui.recorder(), [&](TfrmMntcxDBGridConfiguracao *f) {
            ClientDataSet *cds = f->cdsConfiguracao;
            if (inserting) {
                // Inserts layout 6 and moves focus to the description.
                click(f->navGeral->button(DBNavigator::nbInsert));
                QTest::keyClicks(f->edtCodConfiguracao, "6");
                f->edtDesConfiguracao->setFocus();
            } else {
                f->edtDesConfiguracao->setFocus();
                f->edtDesConfiguracao->selectAll();
            }
            // "insert-empty" types nothing, so the new row has no description.
            if (state == "edit" || state == "insert")
                QTest::keyClicks(f->edtDesConfiguracao, "NOVA");
            QTest::keyClick(f->edtDesConfiguracao, Qt::Key_Tab); // to the remarks
            // Queued before closing, so the confirmation raised during the close receives it.
            ui->confirmAnswers << UiServices::Answer(answer);
            if (how == "esc")
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            else
                f->close();
            if (asked) {
                QVERIFY(!ui->messages.isEmpty());
                QCOMPARE(ui->messages.first().text, QString("Gravar as alterações?"));
                QCOMPARE(ui->messages.first().kind, UiServices::Kind::Confirmation);
                QCOMPARE(ui->messages.first().buttons, UiServices::Buttons::YesNoCancel);
            } else {
                QCOMPARE(ui->messageTexts(), QStringList());
            }
            // With Cancelar, or a failed post on Sim, the form stays visible with the row still in
            // Insert or Edit and the typed text kept.
            QCOMPARE(f->isVisible(), !closed);
            if (!closed) {
                QCOMPARE(cds->state(), inserting ? DataSet::State::Insert : DataSet::State::Edit);
                QCOMPARE(f->edtDesConfiguracao->text(), QString(state == "insert-empty" ? "" : "NOVA"));
                if (state == "insert-empty")
                    QCOMPARE(ui->messageTexts().value(1), QString("Necessário informar o campo [Descrição]!"));
            }
        });
        // Inserts write number 6 and edits number 5; "<no row>" means the insert was dropped.
        QCOMPARE(cell(b, "DES_CONFIGURACAO", inserting ? 6 : 5), stored);
        QCOMPARE(ui->errorTexts(), QStringList());
    }

    // Tab in the remarks moves on to the next control, as in every other field.
    void tabLeavesTheRemarks()
    {
        Backend b{Backend::Sqlite};
        b.createTables();
        ScopedUi ui;
        addRow(b, 0, "CONFIGURAÇÃO PADRÃO");
        addRow(b, 5, "CINCO");
        Window w(b);
        w.grid->setContador(5);
        withForm(w, ui.recorder(), [&](TfrmMntcxDBGridConfiguracao *f) {
            // DBMemo1 is the remarks field. Tab must leave it for btnImpGrid and Shift+Tab must
            // come back, without a tab character being typed into the text.
            f->DBMemo1->setFocus();
            QTest::keyClicks(f->DBMemo1, "uma");
            QTest::keyClick(f->DBMemo1, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f->btnImpGrid));
            QTest::keyClick(f->btnImpGrid, Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f->DBMemo1));
            QCOMPARE(f->DBMemo1->toPlainText(), QString("uma"));
            // Posting shows the typed remark reached the row.
            click(f->navGeral->button(DBNavigator::nbPost));
        });
        QCOMPARE(cell(b, "OBSERVACAO", 5), QString("uma"));
    }

    void insertValidateAndPost()
    {
        Backend b{Backend::Sqlite};
        b.createTables();
        ScopedUi ui;
        addRow(b, 5, "CINCO");
        Window w(b);
        w.grid->setContador(5);
        withForm(w, ui.recorder(), [&](TfrmMntcxDBGridConfiguracao *f) {
            ClientDataSet *cds = f->cdsConfiguracao;
            // insert: keys filled, focus on the number
            click(f->navGeral->button(DBNavigator::nbInsert));
            QCOMPARE(cds->state(), DataSet::State::Insert);
            QCOMPARE(cds->recordValue(cds->fieldIndex("NOME_UNIT")).toString(), QString("FORM1"));
            QCOMPARE(cds->recordValue(cds->fieldIndex("NOME_GRID")).toString(), QString("CXGRDBTBLVWLOCK"));
            QCOMPARE(cds->recordValue(cds->fieldIndex("USUARIO")).toInt(), 7);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f->edtCodConfiguracao));
            // post without a number
            click(f->navGeral->button(DBNavigator::nbPost));
            // The required number is checked first, with an Error-kind message, and the row stays
            // in Insert.
            QCOMPARE(ui->messageTexts(), QStringList{"Necessário informar o campo [Código]!"});
            QCOMPARE(ui->messages.last().kind, UiServices::Kind::Error);
            QCOMPARE(cds->state(), DataSet::State::Insert);
            // a number already used by another row of this view
            QTest::keyClicks(f->edtCodConfiguracao, "5");
            f->edtDesConfiguracao->setFocus();
            QTest::keyClicks(f->edtDesConfiguracao, "REPETIDO");
            click(f->navGeral->button(DBNavigator::nbPost));
            QCOMPARE(ui->messageTexts().last(), QString("Já existe uma configuração com o código 5!"));
            QCOMPARE(cds->state(), DataSet::State::Insert);
            // number 0: the description is forced; no import: the bare layout block
            f->edtCodConfiguracao->setFocus();
            f->edtCodConfiguracao->selectAll();
            QTest::keyClick(f->edtCodConfiguracao, Qt::Key_Backspace);
            QTest::keyClicks(f->edtCodConfiguracao, "0");
            click(f->navGeral->button(DBNavigator::nbPost));
            QCOMPARE(cds->state(), DataSet::State::Browse);
            QCOMPARE(cds->changeCount(), 0);
        });
        // Posting number 0 replaced the typed description with the standard one.
        QCOMPARE(cell(b, "DES_CONFIGURACAO", 0), QString("CONFIGURAÇÃO PADRÃO"));
        const RecordData doc = b.query("select CONFIGURACAO from GER_GRID_USUARIO where CONTADOR = 0");
        // Without an import the stored document is exactly the grid's BlocoLayout, with no
        // <CONFIGURACAO> wrapper.
        QCOMPARE(doc.at(0, 0).toByteArray(), w.grid->BlocoLayout());
        QVERIFY(!doc.at(0, 0).toByteArray().contains("<CONFIGURACAO>"));
    }

    // A number another user of the table took meanwhile: the database's own message, the row
    // stays open with what was typed. A delete the database refuses is undone and explained.
    void refusedPostAndDelete_data()
    {
        // Same rows as backends().
        QTest::addColumn<int>("kind");
        for (int k : {Backend::Sqlite, Backend::Postgres, Backend::Remote})
            QTest::newRow(qPrintable(Backend::name(Backend::Kind(k)))) << k;
    }
    void refusedPostAndDelete()
    {
        QFETCH(int, kind);
        Backend b{Backend::Kind(kind)};
        if (!b.skip.isEmpty())
            QSKIP(qPrintable(b.skip));
        b.createTables();
        ScopedUi ui;
        addRow(b, 0, "CONFIGURAÇÃO PADRÃO");
        addRow(b, 5, "CINCO");
        Window w(b);
        withForm(w, ui.recorder(), [&](TfrmMntcxDBGridConfiguracao *f) {
            ClientDataSet *cds = f->cdsConfiguracao;
            // Row 6 is inserted after the form loaded its data, so the form's own duplicate check
            // cannot see it and the database refuses the post.
            addRow(b, 6, "DE OUTRO");
            click(f->navGeral->button(DBNavigator::nbInsert));
            QTest::keyClicks(f->edtCodConfiguracao, "6");
            f->edtDesConfiguracao->setFocus();
            QTest::keyClicks(f->edtDesConfiguracao, "MINHA");
            click(f->navGeral->button(DBNavigator::nbPost));
            // One message: the fixed first line followed by the database's text.
            QCOMPARE(ui->messageTexts().size(), 1);
            const QString msg = ui->messageTexts().first();
            QVERIFY2(msg.startsWith("Não foi possível gravar a configuração!\n") && msg.size() > 45, qPrintable(msg));
            QCOMPARE(cds->state(), DataSet::State::Edit);
            QCOMPARE(f->edtDesConfiguracao->text(), QString("MINHA"));
            QCOMPARE(cell(b, "DES_CONFIGURACAO", 6), QString("DE OUTRO"));
            // Cancel drops the refused row, leaving the two loaded rows with nothing pending.
            click(f->navGeral->button(DBNavigator::nbCancel));
            QCOMPARE(cds->changeCount(), 0);
            QCOMPARE(cds->recordCount(), 2);

            ui->clear();
            // Row 5 is deleted behind the form's back, so the form's delete finds no row to
            // remove.
            b.exec("delete from GER_GRID_USUARIO where CONTADOR = 5");
            QVERIFY(cds->locate("CONTADOR", 5));
            click(f->navGeral->button(DBNavigator::nbDelete));
            QCOMPARE(ui->messages.first().kind, UiServices::Kind::Confirmation);
            // The second message, after the confirmation, gives this exact reason.
            QCOMPARE(ui->messageTexts().value(1),
                     QString("Não foi possível excluir a configuração!\nRegistro não encontrado ou alterado por outro "
                             "usuário."));
            // The row stays in the form.
            QCOMPARE(cds->recordCount(), 2);
            QVERIFY(cds->locate("CONTADOR", 5));
        });
    }

    void otherSettings()
    {
        Backend b{Backend::Sqlite};
        b.createTables();
        ScopedUi ui;
        // Row 0 has no document, so opening the other settings must import the grid's layout
        // first.
        addRow(b, 0, "CONFIGURAÇÃO PADRÃO"); // no document yet
        Window w(b);
        // The title colour is set here so the dialog can be checked to show it.
        w.grid->cxEstiloTitulo->setColor(VclColor::fromRgb(1, 2, 3));
        withForm(w, ui.recorder(), [&](TfrmMntcxDBGridConfiguracao *f) {
            ClientDataSet *cds = f->cdsConfiguracao;
            // first visit: no document, so the grid's layout is imported first; a colour is
            // picked and applied
            ui->modalHandlers << [&](QDialog *d) {
                // For a table view the group summary panel shows and the chart panel does not. The
                // import has put the row into Edit.
                QVERIFY(f->pnlSumarizacaoGrupo->isVisible());
                QVERIFY(!f->pnlGrafico->isVisible());
                QCOMPARE(d->size(), QSize(227, 326));
                QCOMPARE(f->pnlCorCabecalho->Color(), VclColor::fromRgb(1, 2, 3));
                QCOMPARE(cds->state(), DataSet::State::Edit);
                // Queues the colour the colour dialog will return, then clicks the group colour,
                // picks the second summary option and applies.
                ui->colorAnswers << QColor(10, 20, 30);
                QTest::mouseClick(f->pnlCorGrupo, Qt::LeftButton);
                f->cbxExibirSumarizaGrupo->setCurrentIndex(1);
                click(f->btnAplicar);
            };
            click(f->btnOutrasConfiguracoes);
            QCOMPARE(ui->errorTexts().join(""), QString());
            QCOMPARE(w.grid->cxEstiloGrupo->Color(), VclColor::fromRgb(10, 20, 30));
            // The second option of the group summary combo makes the footers always visible.
            QCOMPARE(w.view->OptionsView.GroupFooters, gfAlwaysVisible);
            // The document in the row now carries the group colour tag.
            QVERIFY(cds->recordValue(cds->fieldIndex("CONFIGURACAO")).toByteArray().contains("<COR-BKG-GRUPO>$001E140A"));
            click(f->navGeral->button(DBNavigator::nbPost));
            // Posting writes the document and leaves nothing pending.
            QCOMPARE(cds->changeCount(), 0);
            // second visit: another colour applied, not posted
            ui->modalHandlers << [&](QDialog *) {
                ui->colorAnswers << QColor(200, 100, 50);
                QTest::mouseClick(f->pnlCorGrupo, Qt::LeftButton);
                click(f->btnAplicar);
            };
            click(f->btnOutrasConfiguracoes);
            QCOMPARE(w.grid->cxEstiloGrupo->Color(), VclColor::fromRgb(200, 100, 50));
            // Applying alone changes the grid and puts the row in Edit, but does not post.
            QCOMPARE(cds->state(), DataSet::State::Edit);
            // third visit: Cancelar applies the stored layout again and drops the import
            ui->modalHandlers << [&](QDialog *) { click(f->btnCancelar); };
            click(f->btnOutrasConfiguracoes);
            QCOMPARE(ui->errorTexts().join(""), QString());
            // Cancelar drops the unposted change: the row returns to Browse, and the grid and the
            // field show the colour posted on the first visit.
            QCOMPARE(cds->state(), DataSet::State::Browse);
            QCOMPARE(w.grid->cxEstiloGrupo->Color(), VclColor::fromRgb(10, 20, 30));
            QVERIFY(cds->fieldByName("CONFIGURACAO").toByteArray().contains("<COR-BKG-GRUPO>$001E140A"));
        });
        // The database holds the colour of the first visit, the only one posted.
        QVERIFY(cell(b, "CONFIGURACAO", 0).contains("<COR-BKG-GRUPO>$001E140A"));
    }

    // A list layout saved while a second view was shown brings that view up when the form
    // applies it. The form still edits the list's layouts: an import takes the list's layout
    // and names the view shown, a post keeps the row the list's, and the second view stays on
    // screen.
    void layoutNamingAnotherView()
    {
        Backend b{Backend::Sqlite};
        b.createTables();
        ScopedUi ui;
        Window w(b);
        // Adds a second level whose view has two columns, so the test can switch between the
        // list's view and this one.
        GridLevel *level = w.grid->activeLevel();
        GridLevel *level2 = w.grid->createLevel("nivelCadeias");
        auto *view2 = w.grid->createTableView("cxgrdbtblvwCadeias");
        level2->setGridView(view2);
        for (const char *f : {"sessao", "login"}) {
            GridColumn *c = view2->createColumn();
            c->setObjectName(QStringLiteral("cad") + QLatin1String(f));
            c->setFieldName(QLatin1String(f));
        }
        // LOGIN is hidden and layout 0 saved, then saved again while the second view is shown.
        // Afterwards the list's row 0 names that view as the active one.
        w.view->columns().at(1)->setVisible(false);
        QVERIFY(w.grid->GravaPadraoGrid(false));
        w.grid->setActiveLevel(level2);
        QVERIFY(w.grid->GravaPadraoGrid(false));
        // Returns to the list's view with LOGIN shown again, so applying the row visibly changes
        // both the level and the columns.
        w.grid->setActiveLevel(level);
        w.view->columns().at(1)->setVisible(true);
        const QByteArray storedList = cell(b, "CONFIGURACAO", 0).toLatin1();
        QVERIFY(storedList.contains("<VISTA-ATIVA>cxgrdbtblvwCadeias</VISTA-ATIVA>"));

        withForm(w, ui.recorder(), [&](TfrmMntcxDBGridConfiguracao *f) {
            ClientDataSet *cds = f->cdsConfiguracao;
            QCOMPARE(cds->fieldAsString("CONTADOR"), QString("0"));
            click(f->btnAbrirConfiguracao);
            QCOMPARE(ui->errorTexts(), QStringList());
            // Applying the row switches to the second level and hides LOGIN in the list's view.
            QCOMPARE(w.grid->activeLevel(), level2);
            QCOMPARE(w.shown(), (QStringList{"SPID", "HOST"}));
            // The list's layout comes in, whatever view is shown.
            w.view->columns().at(2)->setVisible(false);
            click(f->btnImpGrid);
            QCOMPARE(ui->errorTexts(), QStringList());
            QCOMPARE(w.grid->activeLevel(), level2);
            // The expected document is built with the list's level active, then the second level
            // is restored so the screen is as the form left it.
            w.grid->setActiveLevel(level);
            const QByteArray listLayout =
                BlocoConfiguracao::comVistaAtiva(w.grid->DocumentoLayout(), "cxgrdbtblvwCadeias");
            w.grid->setActiveLevel(level2);
            QVERIFY(listLayout.contains("<VISTA-ATIVA>"));
            QCOMPARE(cds->recordValue(cds->fieldIndex("CONFIGURACAO")).toByteArray(), listLayout);
            click(f->navGeral->button(DBNavigator::nbPost));
            QCOMPARE(ui->errorTexts(), QStringList());
        });
        const QByteArray posted = cell(b, "CONFIGURACAO", 0).toLatin1();
        // The lambda leaves the list's level active, since the form has already closed.
        QCOMPARE(posted, [&] {
            w.grid->setActiveLevel(level);
            return BlocoConfiguracao::comVistaAtiva(w.grid->DocumentoLayout(), "cxgrdbtblvwCadeias");
        }());
        // Exactly one row is stored under the second view's name, so the post did not move the row
        // away from the list.
        QCOMPARE(b.query("select count(*) from GER_GRID_USUARIO where NOME_GRID = 'CXGRDBTBLVWCADEIAS'").at(0, 0).toInt(),
                 1);
    }

    void chartValueLabels()
    {
        Backend b{Backend::Sqlite};
        b.createTables();
        ScopedUi ui;
        // A standard row stored under the chart view's upper-cased name.
        addRow(b, 0, "CONFIGURAÇÃO PADRÃO", "CXGRDGRAFICO");
        Window w(b);
        GridLevel *nivel = w.grid->createLevel("nivelGrafico");
        GridChartView *grafico = w.grid->createChartView("cxgrdGrafico");
        nivel->setGridView(grafico);
        // This caption position is expected to appear in the other-settings dialog as "Base".
        grafico->DiagramColumn.Values.CaptionPosition = cdvcpInsideBase;
        w.grid->setActiveLevel(nivel);
        // Both values are captured inside the dialog's handler and checked after the form closes.
        QString escolhido;
        bool sumarizacao = true;
        withForm(w, ui.recorder(), [&](TfrmMntcxDBGridConfiguracao *f) {
            ui->modalHandlers << [&](QDialog *) {
                escolhido = f->cbxGrafPosValLegenda->currentText();
                sumarizacao = f->pnlSumarizacaoGrupo->isVisible();
            };
            click(f->btnOutrasConfiguracoes);
        });
        QCOMPARE(ui->errorTexts(), QStringList());
        QCOMPARE(escolhido, QString("Base"));
        // For a chart view the group summary panel stays hidden.
        QVERIFY(!sumarizacao);
    }
};

int main(int argc, char **argv)
{
    // One QApplication serves both test objects, which run one after the other.
    QApplication app(argc, argv);
    int status = 0;
    {
        TestLayoutCommands t;
        // Each object is destroyed at the end of its own block, before the next runs. The results
        // are OR-ed, so any failure gives a non-zero status.
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestMaintenanceForm t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}
#include "tst_layoutcommands.moc"
