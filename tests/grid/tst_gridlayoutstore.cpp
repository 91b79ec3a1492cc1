// The grid layout document (configuration block, snapshots) and the layout store of
// TcxDBGridKVO on real databases: SQLite (embedded) and a PostgreSQL server started on
// loopback for the test.
#include "BlocoConfiguracao.h"
#include "DataSource.h"
#include "Error.h"
#include "GridTableView.h"
#include "PgTestServer.h"
#include "RecordingUiServices.h"
#include "RemoteServerConnection.h"
#include "ScriptedSqlDriver.h"
#include "SQLConnection.h"
#include "TestAppServer.h"
#include "SQLDataSet.h"
#include "TableViewModel.h"
#include "VclColor.h"
#include "cxDBGridKVO.h"
#include "prxVestra.h"

#include <QFile>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString blocoPadrao(const QString &titulo, const QString &grupo, const QString &linha, const QString &total,
                    const QString &legenda)
{
    return "<CONFIGURACAO>" + kCrLf + "<COR-BKG-TITULO>" + titulo + "</COR-BKG-TITULO>" + kCrLf + "<COR-BKG-GRUPO>"
        + grupo + "</COR-BKG-GRUPO>" + kCrLf + "<COR-BKG-LINHA>" + linha + "</COR-BKG-LINHA>" + kCrLf
        + "<COR-BKG-TOTTITULO>" + total + "</COR-BKG-TOTTITULO>" + kCrLf + "<LEG-BKG-VALOR>" + legenda
        + "</LEG-BKG-VALOR>" + kCrLf + "</CONFIGURACAO>" + kCrLf;
}

// A grid on a form "Form1" with one table view of three columns.
struct Fixture
{
    QWidget form;
    TcxDBGridKVO *grid;
    GridLevel *level;
    GridTableView *view;
    Fixture(const QString &viewName = QStringLiteral("cxgrdbtblvwLock"))
    {
        form.setObjectName(QStringLiteral("Form1"));
        grid = new TcxDBGridKVO(&form);
        grid->NomeFormPai = QStringLiteral("Form1");
        level = grid->createLevel(QStringLiteral("nivel"));
        view = grid->createTableView(viewName);
        level->setGridView(view);
        for (const char *f : {"SPID", "LOGIN", "HOST"}) {
            GridColumn *c = view->createColumn();
            c->setObjectName(QStringLiteral("col") + QLatin1String(f));
            c->setFieldName(QLatin1String(f));
        }
    }
    QStringList shown() const
    {
        QStringList out;
        for (GridColumn *c : view->columns())
            if (c->visible())
                out << c->fieldName();
        return out;
    }
    QList<quint32> colours() const
    {
        return {grid->cxEstiloTitulo->Color(), grid->cxEstiloGrupo->Color(), grid->cxEstiloLinha->Color(),
                grid->cxEstiloTotalTitulo->Color(), quint32(grid->cxEstiloGraficoLegenda->Tag())};
    }
    // The colour the view's column headers are painted with.
    QColor headerColour() const
    {
        return view->viewModel()->headerData(0, Qt::Horizontal, Qt::BackgroundRole).value<QColor>();
    }
};

// The fixture's grid with a second top level (a chains view of two columns) after the first.
struct TwoViews : Fixture
{
    GridLevel *level2;
    GridTableView *view2;
    TwoViews()
    {
        level2 = grid->createLevel(QStringLiteral("nivelCadeias"));
        view2 = grid->createTableView(QStringLiteral("cxgrdbtblvwCadeias"));
        level2->setGridView(view2);
        for (const char *f : {"sessao", "login"}) {
            GridColumn *c = view2->createColumn();
            c->setObjectName(QStringLiteral("cad") + QLatin1String(f));
            c->setFieldName(QLatin1String(f));
        }
    }
    QStringList shown2() const
    {
        QStringList out;
        for (GridColumn *c : view2->columns())
            if (c->visible())
                out << c->fieldName();
        return out;
    }
};

QStringList statementsOf(const QString &file)
{
    QFile f(QStringLiteral(KVO_SQL_DIR "/") + file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    QString text;
    for (const QString &line : QString::fromUtf8(f.readAll()).split('\n'))
        if (!line.trimmed().startsWith(QLatin1String("--")))
            text += line + '\n';
    for (const QString &s : text.split(';'))
        if (!s.trimmed().isEmpty())
            out << s.trimmed();
    return out;
}

// The application server on loopback with the layout table, and the process-wide defaults
// pointed at it (each test's cleanup sets them back).
struct Remote
{
    TestAppServer server;
    RemoteServerConnection connection;
    std::unique_ptr<TdmConexaoServerClient> client;
    SQLConnection unused; // a grid's own connection, not used on this path
    Remote()
    {
        for (const QString &s : statementsOf("sqlite.sql"))
            server.exec(s);
        connection.Host = "127.0.0.1";
        connection.Port = server.port();
        connection.TimeoutMs = 10000;
        connection.open();
        client = std::make_unique<TdmConexaoServerClient>(&connection, false);
        TecnologiaPadrao = "DATASNAP";
        RemoteServerPadrao = &connection;
        ConexaoSCPadrao = client.get();
    }
};


} // namespace

class TestGridLayoutStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    std::unique_ptr<PgTestServer> m_pg;
    bool m_pgUp = false;

    // A connection to a fresh database of the backend, with the tables of sql/.
    std::unique_ptr<SQLConnection> connect(const QString &backend)
    {
        auto con = std::make_unique<SQLConnection>();
        con->LoginPrompt = false;
        static int n = 0;
        if (backend == QLatin1String("sqlite")) {
            con->driverName = QStringLiteral("QSQLITE");
            con->Params = QStringList{"DataBase=" + m_tmp.path() + "/db" + QString::number(++n) + ".sqlite"};
            con->open();
            for (const QString &s : statementsOf("sqlite.sql"))
                con->executeDirect(s);
            return con;
        }
        if (!m_pgUp)
            return nullptr;
        con->driverName = QStringLiteral("QPSQL");
        con->Params = QStringList{"DataBase=" + m_pg->database(), "HostName=127.0.0.1", "User_Name=" + m_pg->user(),
                                  "Password=x", "Port=" + QString::number(m_pg->port())};
        con->open();
        con->executeDirect("DROP TABLE IF EXISTS GER_GRID_USUARIO");
        con->executeDirect("DROP TABLE IF EXISTS GER_FUNCAO_USUARIO");
        for (const QString &s : statementsOf("postgresql.sql"))
            con->executeDirect(s);
        return con;
    }

    static int rowCount(SQLConnection &con, const QString &where = QString())
    {
        SQLDataSet ds;
        ds.setSQLConnection(&con);
        ds.CommandText = "select CONTADOR from GER_GRID_USUARIO" + where;
        ds.open();
        return ds.recordCount();
    }

    // Stores `document` as user 0's standard layout of the fixture's view.
    static void storeDocument(SQLConnection &con, const QByteArray &document)
    {
        con.executeWithParams("insert into GER_GRID_USUARIO (USUARIO, NOME_UNIT, NOME_GRID, CONFIGURACAO, CONTADOR) "
                              "values (0, 'FORM1', 'CXGRDBTBLVWLOCK', :C, 0)",
                              {{"C", document}});
    }

    static QVariant valueOf(SQLConnection &con, const QString &sql)
    {
        SQLDataSet ds;
        ds.setSQLConnection(&con);
        ds.CommandText = sql;
        ds.open();
        return ds.isEmpty() ? QVariant() : ds.fieldValue(0);
    }

    void backends()
    {
        QTest::addColumn<QString>("backend");
        QTest::newRow("sqlite") << "sqlite";
        QTest::newRow("postgresql") << "postgresql";
    }

#define CONNECT_OR_SKIP(con)                                                                       \
    QFETCH(QString, backend);                                                                      \
    auto con = connect(backend);                                                                   \
    if (!con)                                                                                      \
        QSKIP(qPrintable("PostgreSQL not available: " + PgTestServer::unavailableReason()));

private slots:
    void initTestCase()
    {
        if (!PgTestServer::unavailableReason().isEmpty())
            return;
        m_pg = std::make_unique<PgTestServer>();
        m_pgUp = m_pg->error().isEmpty();
        if (!m_pgUp)
            QFAIL(qPrintable("PostgreSQL could not be started: " + m_pg->error()));
    }
    void cleanupTestCase() { m_pg.reset(); }
    void cleanup()
    {
        TecnologiaPadrao.clear();
        RemoteServerPadrao = nullptr;
        ConexaoSCPadrao = nullptr;
    }

    // ------------------------------------------------------------ configuration block

    void configurationBlockOfAResetGrid()
    {
        Fixture f;
        QCOMPARE(f.grid->StringConfigAuxiliar(), blocoPadrao("clDefault", "clDefault", "clDefault", "clDefault", "0"));
        f.grid->cxEstiloTitulo->setColor(0x00F2E4D7);
        f.grid->cxEstiloGrupo->setColor(VclColor::clSkyBlue);
        f.grid->cxEstiloLinha->setColor(VclColor::clBtnFace);
        f.grid->cxEstiloTotalTitulo->setColor(0x00000001);
        f.grid->cxEstiloGraficoLegenda->setTag(-3);
        QCOMPARE(f.grid->StringConfigAuxiliar(), blocoPadrao("$00F2E4D7", "clSkyBlue", "clBtnFace", "$00000001", "-3"));
    }

    void obtemTag_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("expected");
        QTest::newRow("colour missing") << "nothing here" << "COR-BKG-TITULO" << "clDefault";
        QTest::newRow("label missing") << "nothing here" << "LEG-BKG-VALOR" << "0";
        QTest::newRow("present") << blocoPadrao("$00F2E4D7", "a", "b", "c", "4") << "COR-BKG-TITULO" << "$00F2E4D7";
        QTest::newRow("twice: the first") << "<X>um</X><X>dois</X>" << "X" << "um";
        QTest::newRow("closing missing") << "<X>um" << "X" << "";
        QTest::newRow("closing only before") << "</X><X>um" << "X" << "";
        QTest::newRow("no trimming") << "<X> a b </X>" << "X" << " a b ";
        QTest::newRow("case matters") << "<x>um</x>" << "X" << "clDefault";
    }
    void obtemTag()
    {
        QFETCH(QString, document);
        QFETCH(QString, tag);
        QFETCH(QString, expected);
        QCOMPARE(TcxDBGridKVO::ObtemTagConfiguracao(document.toLatin1(), tag), expected);
    }

    // The configuration block of a stored layout, read back by a restore: colours by name
    // in any case or as numbers, the value-label position. The restore resets the colours
    // first: a layout without the block leaves them reset. A bad colour stops the restore
    // with a message naming it: the colours read before it are applied, the others stay
    // reset, and the columns are not touched.
    void configurationBlockOfAStoredLayout_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("block");
        QTest::addColumn<QList<quint32>>("colours");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("shown");
        const quint32 d = VclColor::clDefault;
        for (const char *b : {"sqlite", "postgresql"}) {
            QTest::addRow("%s: names in any case, numbers", b)
                << QString(b) << blocoPadrao("$00F2E4D7", "clskyblue", "CLRED", "clDefault", "$3")
                << QList<quint32>{0x00F2E4D7, 0x00F0CAA6, 0x000000FF, d, 3} << QString()
                << QStringList{"LOGIN", "HOST"};
            QTest::addRow("%s: no block", b) << QString(b) << QString() << QList<quint32>{d, d, d, d, 0} << QString()
                                             << QStringList{"LOGIN", "HOST"};
            QTest::addRow("%s: bad group colour", b)
                << QString(b) << blocoPadrao("clAqua", "xyz", "clBlue", "clNavy", "1")
                << QList<quint32>{VclColor::clAqua, d, d, VclColor::clNavy, 0} << QString("xyz")
                << QStringList{"SPID", "LOGIN", "HOST"};
        }
    }
    void configurationBlockOfAStoredLayout()
    {
        QFETCH(QString, block);
        QFETCH(QList<quint32>, colours);
        QFETCH(QString, error);
        QFETCH(QStringList, shown);
        CONNECT_OR_SKIP(con);
        Fixture saved;
        saved.view->columns(0)->setVisible(false);
        storeDocument(*con, saved.view->storeToBytes() + block.toLatin1());

        Fixture f;
        f.grid->setSQLConnection(con.get());
        f.grid->cxEstiloTitulo->setColor(VclColor::clYellow);
        f.grid->cxEstiloGrupo->setColor(VclColor::clRed);
        f.grid->cxEstiloLinha->setColor(VclColor::clLime);
        f.grid->cxEstiloTotalTitulo->setColor(VclColor::clGray);
        f.grid->cxEstiloGraficoLegenda->setTag(4);
        QString message;
        try {
            QVERIFY(f.grid->RestauraPadraoGrid());
        } catch (const KvoError &e) {
            message = e.message();
        }
        if (error.isEmpty()) {
            QVERIFY2(message.isEmpty(), qPrintable(message));
        } else {
            QVERIFY2(message.startsWith("Erro ao restaurar as configurações da grade!\n"), qPrintable(message));
            QVERIFY2(message.contains(error), qPrintable(message));
        }
        QCOMPARE(f.colours(), colours);
        QCOMPARE(f.shown(), shown);
        // What the view paints: the headers in the title colour.
        if (colours.first() == VclColor::clDefault)
            QVERIFY(!f.view->viewModel()->headerData(0, Qt::Horizontal, Qt::BackgroundRole).isValid());
        else
            QCOMPARE(f.headerColour(), VclColor::toQColor(colours.first()));
    }

    // A caption holding the tags must not be taken for the configuration block.
    void tagsInsideCaptionsAreNotTheBlock()
    {
        Fixture f;
        f.view->columns(0)->setCaption("<CONFIGURACAO>\r\n<COR-BKG-TITULO>clRed</COR-BKG-TITULO>");
        f.view->columns(1)->setFieldName("<LEG-BKG-VALOR>xyz</LEG-BKG-VALOR>");
        f.grid->cxEstiloTitulo->setColor(VclColor::clBlue);
        f.grid->cxEstiloGraficoLegenda->setTag(2);
        const QByteArray doc = f.grid->DocumentoLayout();
        QCOMPARE(doc.indexOf("<CONFIGURACAO>"), doc.size() - f.grid->StringConfigAuxiliar().size());
        // Stored and restored: the colours come from the block at the end.
        auto con = connect(QStringLiteral("sqlite"));
        f.grid->setSQLConnection(con.get());
        QVERIFY(f.grid->GravaPadraoGrid(false));
        f.grid->cxEstiloTitulo->setColor(VclColor::clLime);
        f.grid->cxEstiloGraficoLegenda->setTag(0);
        QVERIFY(f.grid->RestauraPadraoGrid());
        QCOMPARE(f.grid->cxEstiloTitulo->Color(), VclColor::clBlue);
        QCOMPARE(f.grid->cxEstiloGraficoLegenda->Tag(), 2);
    }

    // The first-paint step records each view's designed layout once; LimpaConfiguracao puts
    // exactly that layout back on the active view, whatever the view went through since.
    void snapshotsOfTwoViews()
    {
        Fixture f;
        GridTableView *second = f.grid->createTableView("cxgrdbtblvwOutra");
        GridLevel *level = f.grid->createLevel("nivel2");
        level->setGridView(second);
        second->createColumn()->setFieldName("X");
        second->createColumn()->setFieldName("Y");
        const QByteArray designedFirst = f.view->storeToBytes();
        const QByteArray designedSecond = second->storeToBytes();

        f.grid->RestauraConfiguracaoPadrao();
        f.view->columns(0)->setVisible(false);
        f.grid->setActiveLevel(level);
        f.grid->RestauraConfiguracaoPadrao();
        second->moveColumn(1, 0);
        second->columns(0)->setWidth(177);
        f.grid->RestauraConfiguracaoPadrao(); // recorded: the change is not recorded
        second->columns(1)->setVisible(false);

        f.grid->LimpaConfiguracao();
        QCOMPARE(second->storeToBytes(), designedSecond);
        QCOMPARE(f.shown(), (QStringList{"LOGIN", "HOST"})); // only the active view

        f.grid->setActiveLevel(f.level);
        f.grid->RestauraConfiguracaoPadrao(); // recorded: nothing more
        f.view->moveColumn(2, 0);
        f.grid->LimpaConfiguracao();
        QCOMPARE(f.view->storeToBytes(), designedFirst);
        QCOMPARE(f.shown(), (QStringList{"SPID", "LOGIN", "HOST"}));
        QCOMPARE(second->storeToBytes(), designedSecond);
    }

    // ------------------------------------------------------------ store without a path

    void firstPaintWithoutConnection()
    {
        ScopedUi ui;
        Fixture f;
        SQLConnection closed;
        f.grid->setSQLConnection(&closed);
        f.grid->setContador(5);
        int after = 0;
        f.grid->AfterRestore = [&](QObject *s) { after += s == f.grid; };
        f.grid->RestauraConfiguracaoPadrao();
        QCOMPARE(after, 1);
        QCOMPARE(f.grid->Contador(), 5);
        // The view's designed layout is recorded all the same.
        f.view->columns(0)->setVisible(false);
        f.grid->LimpaConfiguracao();
        QCOMPARE(f.shown(), (QStringList{"SPID", "LOGIN", "HOST"}));
        QVERIFY(ui->messages.isEmpty());
        QVERIFY(ui->errors.isEmpty());
        QCOMPARE(f.grid->RestauraPadraoGrid(), false);
        QCOMPARE(after, 2);
        Fixture none;
        QCOMPARE(none.grid->GravaPadraoGrid(false), false);
        QCOMPARE(none.grid->RestauraPadraoGrid(), false);
    }

    // A stored standard layout that cannot be read (an unknown format version, garbage):
    // the idle window asks for it once, shows one error and takes every click meanwhile.
    void idleWindowOverAnUnreadableLayout_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("later version") << QByteArray("KVOGLFF00000000");
        QTest::newRow("garbage") << QByteArray("<CONFIGURACAO>");
    }
    void idleWindowOverAnUnreadableLayout()
    {
        QFETCH(QByteArray, document);
        ScriptedSql::install();
        ScriptedSql &script = ScriptedSql::instance();
        script.reset();
        ScopedUi ui;
        Fixture f;
        const QString restore = f.grid->SqlRestauraDireto();
        script.on(restore, ScriptedReply::table({{"CONFIGURACAO", QMetaType::QByteArray, -1, -4}}, {{document}}));
        SQLConnection con;
        con.LoginPrompt = false;
        con.driverName = QString::fromLatin1(ScriptedSql::DriverName);
        con.open();
        f.grid->setSQLConnection(&con);
        script.clearRecording();

        auto *button = new QPushButton(QStringLiteral("Outra"), &f.form);
        button->setGeometry(0, 0, 80, 30);
        f.grid->setGeometry(0, 40, 500, 300);
        int clicks = 0;
        QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
        f.form.resize(500, 340);
        f.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.form));
        int sent = 0;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3000) {
            QTest::qWait(100);
            f.grid->update(); // something else asks the window to paint
            QTest::mouseClick(button, Qt::LeftButton);
            ++sent;
        }
        QCOMPARE(script.count(restore), 1);
        QCOMPARE(script.statements().size(), 1);
        QCOMPARE(ui->errors.size(), 1);
        QVERIFY2(ui->errors.first().text.startsWith("Erro ao restaurar a configuração padrão da grade!\n"),
                 qPrintable(ui->errors.first().text));
        QCOMPARE(clicks, sent);
        QCOMPARE(f.shown(), (QStringList{"SPID", "LOGIN", "HOST"}));
    }

    void limpaOnANeverPaintedViewDoesNothing()
    {
        Fixture f;
        f.view->columns(0)->setVisible(false);
        f.grid->cxEstiloTitulo->setColor(VclColor::clRed);
        f.grid->LimpaConfiguracao();
        QCOMPARE(f.shown(), (QStringList{"LOGIN", "HOST"}));
        QCOMPARE(f.grid->cxEstiloTitulo->Color(), VclColor::clRed);
    }

    // ------------------------------------------------------------ store on databases

    void roundTrip_data() { backends(); }
    void roundTrip()
    {
        CONNECT_OR_SKIP(con);
        Fixture f;
        f.grid->setSQLConnection(con.get());
        f.grid->setUsuario(12);
        f.grid->RestauraConfiguracaoPadrao(); // snapshot of the designed layout; no row yet
        f.view->columns(0)->setVisible(false);
        f.view->moveColumn(2, 0);
        f.view->columns(0)->setWidth(222);
        f.grid->cxEstiloLinha->setColor(0x00F2E4D7);
        QVERIFY(f.grid->GravaPadraoGrid(false));
        QCOMPARE(valueOf(*con, "select DES_CONFIGURACAO from GER_GRID_USUARIO").toString(), QString("CONFIGURAÇÃO PADRÃO"));
        QCOMPARE(valueOf(*con, "select NOME_GRID from GER_GRID_USUARIO").toString(), QString("CXGRDBTBLVWLOCK"));
        QCOMPARE(valueOf(*con, "select NOME_UNIT from GER_GRID_USUARIO").toString(), QString("FORM1"));
        QCOMPARE(valueOf(*con, "select CONFIGURACAO from GER_GRID_USUARIO").toByteArray(), f.grid->DocumentoLayout());
        QVERIFY(f.grid->GravaPadraoGrid(false)); // replaces the row
        QCOMPARE(rowCount(*con), 1);

        // A fresh grid with a column more than when saved.
        Fixture g;
        g.view->createColumn()->setFieldName("NOVA");
        g.grid->setSQLConnection(con.get());
        g.grid->setUsuario(12);
        int after = 0;
        g.grid->AfterRestore = [&](QObject *) { ++after; };
        g.grid->RestauraConfiguracaoPadrao();
        QCOMPARE(after, 1);
        QCOMPARE(g.shown(), (QStringList{"HOST", "LOGIN"}));
        QCOMPARE(g.view->columns(0)->width(), 222);
        QCOMPARE(g.grid->cxEstiloLinha->Color(), 0x00F2E4D7u);

        // Back to the design; the table unchanged.
        g.grid->LimpaConfiguracao();
        QCOMPARE(g.shown(), (QStringList{"SPID", "LOGIN", "HOST", "NOVA"}));
        QCOMPARE(g.grid->cxEstiloLinha->Color(), VclColor::clDefault);
        QCOMPARE(rowCount(*con), 1);

        // A number without a row: true, nothing changes.
        g.grid->cxEstiloTitulo->setColor(VclColor::clRed);
        g.view->columns(1)->setVisible(false);
        g.grid->setContador(9);
        QVERIFY(g.grid->RestauraPadraoGrid());
        QCOMPARE(g.shown(), (QStringList{"SPID", "HOST", "NOVA"}));
        QCOMPARE(g.grid->cxEstiloTitulo->Color(), VclColor::clRed);

        // Update only: no row is created for number 9; row 0 is overwritten.
        QVERIFY(g.grid->GravaPadraoGrid(true));
        QCOMPARE(rowCount(*con), 1);
        g.grid->setContador(0);
        QVERIFY(g.grid->GravaPadraoGrid(true));
        QCOMPARE(valueOf(*con, "select CONFIGURACAO from GER_GRID_USUARIO").toByteArray(), g.grid->DocumentoLayout());
        QCOMPARE(valueOf(*con, "select DES_CONFIGURACAO from GER_GRID_USUARIO").toString(), QString("CONFIGURAÇÃO PADRÃO"));

        // Number 5 in Spanish: described by the view name.
        g.grid->setContador(5);
        g.grid->setIdioma(2);
        QVERIFY(g.grid->GravaPadraoGrid(false));
        QCOMPARE(valueOf(*con, "select DES_CONFIGURACAO from GER_GRID_USUARIO where CONTADOR = 5").toString(),
                 QString("CXGRDBTBLVWLOCK"));
        g.grid->setContador(0);
        QVERIFY(g.grid->GravaPadraoGrid(false));
        QCOMPARE(valueOf(*con, "select DES_CONFIGURACAO from GER_GRID_USUARIO where CONTADOR = 0").toString(),
                 QString("CONFIGURACIÓN PATRÓN"));
    }

    // Saved while the second top level is shown, a layout brings that view back: restoring
    // the first view's layout (as the first paint does) shows the second with its own
    // layout. The first view's row names it in one more line of its configuration block,
    // which the reader of the colours passes over; the second view's row is as before.
    void shownViewComesBack_data() { backends(); }
    void shownViewComesBack()
    {
        CONNECT_OR_SKIP(con);
        {
            TwoViews f;
            f.grid->setSQLConnection(con.get());
            f.grid->RestauraConfiguracaoPadrao();
            f.view->columns(0)->setVisible(false);
            f.grid->setActiveLevel(f.level2);
            f.grid->RestauraConfiguracaoPadrao();
            f.view2->columns(1)->setVisible(false);
            f.grid->cxEstiloTitulo->setColor(VclColor::clSkyBlue);
            QVERIFY(f.grid->GravaPadraoGrid(false));
            QCOMPARE(rowCount(*con), 2);
            QCOMPARE(valueOf(*con, "select CONFIGURACAO from GER_GRID_USUARIO where NOME_GRID = 'CXGRDBTBLVWCADEIAS'")
                         .toByteArray(),
                     f.grid->DocumentoLayout());
            const QByteArray primeira =
                valueOf(*con, "select CONFIGURACAO from GER_GRID_USUARIO where NOME_GRID = 'CXGRDBTBLVWLOCK'").toByteArray();
            QVERIFY2(primeira.endsWith("<LEG-BKG-VALOR>0</LEG-BKG-VALOR>\r\n<VISTA-ATIVA>cxgrdbtblvwCadeias</VISTA-ATIVA>"
                                       "\r\n</CONFIGURACAO>\r\n"),
                     primeira.right(200).constData());
            QCOMPARE(valueOf(*con, "select DES_CONFIGURACAO from GER_GRID_USUARIO where NOME_GRID = 'CXGRDBTBLVWLOCK'")
                         .toString(),
                     QString("CONFIGURAÇÃO PADRÃO"));
            // What a reader of the seven lines takes from it.
            QList<qint64> cores;
            QVERIFY(BlocoConfiguracao::le(primeira, [&](BlocoConfiguracao::Elemento, qint64 v) { cores << v; }));
            QCOMPARE(cores, (QList<qint64>{VclColor::clSkyBlue, VclColor::clDefault, VclColor::clDefault,
                                           VclColor::clDefault, 0}));
            QCOMPARE(f.grid->ObtemTagConfiguracao(primeira, "COR-BKG-TITULO"), QString("clSkyBlue"));
        }

        // A new grid, at its first paint: the second view, both views as saved.
        TwoViews g;
        g.grid->setSQLConnection(con.get());
        int after = 0;
        g.grid->AfterRestore = [&](QObject *) { ++after; };
        g.grid->RestauraConfiguracaoPadrao();
        QCOMPARE(g.grid->activeLevel(), g.level2);
        QCOMPARE(after, 1);
        QCOMPARE(g.shown(), (QStringList{"LOGIN", "HOST"}));
        QCOMPARE(g.shown2(), (QStringList{"sessao"}));
        QCOMPARE(g.grid->cxEstiloTitulo->Color(), VclColor::clSkyBlue);
        // Its first paint restores nothing over it; its design was kept before.
        g.view2->columns(1)->setVisible(true);
        g.grid->RestauraConfiguracaoPadrao();
        QCOMPARE(g.shown2(), (QStringList{"sessao", "login"}));
        g.view2->columns(0)->setVisible(false);
        g.grid->LimpaConfiguracao();
        QCOMPARE(g.shown2(), (QStringList{"sessao", "login"}));

        // Saved from the first view: the row no longer names another, and it stays.
        g.grid->setActiveLevel(g.level);
        QVERIFY(g.grid->GravaPadraoGrid(false));
        QCOMPARE(rowCount(*con), 2);
        TwoViews h;
        h.grid->setSQLConnection(con.get());
        h.grid->RestauraConfiguracaoPadrao();
        QCOMPARE(h.grid->activeLevel(), h.level);
        QCOMPARE(h.shown(), (QStringList{"LOGIN", "HOST"}));

        // "Gravar" of layout 3 from the second view: the first view's row 3 is made, named
        // after the view, and loading it shows the second view.
        h.grid->setActiveLevel(h.level2);
        h.grid->setContador(3);
        QVERIFY(h.grid->GravaPadraoGrid(false));
        h.grid->setActiveLevel(h.level);
        h.grid->setContador(3);
        h.view2->columns(0)->setVisible(false);
        QVERIFY(h.grid->GravaPadraoGrid(true)); // layout 3 of the first view, naming none
        h.grid->setActiveLevel(h.level2);
        QVERIFY(h.grid->GravaPadraoGrid(true));
        QCOMPARE(rowCount(*con), 4);
        QCOMPARE(valueOf(*con, "select DES_CONFIGURACAO from GER_GRID_USUARIO where NOME_GRID = 'CXGRDBTBLVWLOCK' "
                               "and CONTADOR = 3").toString(),
                 QString("CXGRDBTBLVWCADEIAS"));
        TwoViews k;
        k.grid->setSQLConnection(con.get());
        k.grid->setContador(3);
        QVERIFY(k.grid->RestauraPadraoGrid());
        QCOMPARE(k.grid->activeLevel(), k.level2);
        QCOMPARE(k.shown2(), (QStringList{"login"}));

        // Saved again from the second view while the first view's columns were changed and not
        // saved: the first view's stored row keeps its columns and names the view once.
        const char *linha3 = "select CONFIGURACAO from GER_GRID_USUARIO where NOME_GRID = 'CXGRDBTBLVWLOCK' "
                             "and CONTADOR = 3";
        const QByteArray guardada = valueOf(*con, linha3).toByteArray();
        QCOMPARE(guardada.count("<VISTA-ATIVA>"), 1);
        for (GridColumn *c : k.view->columns())
            c->setVisible(false);
        QVERIFY(k.grid->GravaPadraoGrid(true));
        QCOMPARE(valueOf(*con, linha3).toByteArray(), guardada);
    }

    // Layouts stored without the line, or naming a view the grid does not have, leave the
    // view that was restored on screen; so does a line in the second view's own row.
    void layoutWithoutShownViewStays_data() { backends(); }
    void layoutWithoutShownViewStays()
    {
        CONNECT_OR_SKIP(con);
        TwoViews f;
        f.view->columns(0)->setVisible(false);
        const QByteArray semLinha = f.grid->DocumentoLayout();
        QVERIFY(!semLinha.contains("VISTA-ATIVA"));
        storeDocument(*con, semLinha);
        TwoViews g;
        g.grid->setSQLConnection(con.get());
        g.grid->RestauraConfiguracaoPadrao();
        QCOMPARE(g.grid->activeLevel(), g.level);
        QCOMPARE(g.shown(), (QStringList{"LOGIN", "HOST"}));

        for (const QByteArray &nome : {QByteArray("cxgrdbtblvwOutra"), QByteArray("cxgrdbtblvw Cadeias"), QByteArray("")}) {
            QByteArray doc = semLinha;
            doc.insert(doc.lastIndexOf("</CONFIGURACAO>"), "<VISTA-ATIVA>" + nome + "</VISTA-ATIVA>\r\n");
            con->executeWithParams("update GER_GRID_USUARIO set CONFIGURACAO = :C", {{"C", doc}});
            g.grid->setActiveLevel(g.level);
            QVERIFY(g.grid->RestauraPadraoGrid());
            QCOMPARE(g.grid->activeLevel(), g.level);
        }

        // The second view's own row naming the first: the second stays.
        TwoViews h;
        h.grid->setSQLConnection(con.get());
        h.grid->setActiveLevel(h.level2);
        con->executeDirect("delete from GER_GRID_USUARIO");
        con->executeWithParams("insert into GER_GRID_USUARIO (USUARIO, NOME_UNIT, NOME_GRID, CONFIGURACAO, CONTADOR) "
                               "values (0, 'FORM1', 'CXGRDBTBLVWCADEIAS', :C, 0)",
                               {{"C", h.grid->BlocoLayout()
                                          + BlocoConfiguracao::comVistaAtiva(h.grid->StringConfigAuxiliar().toLatin1(),
                                                                             "cxgrdbtblvwLock")}});
        QVERIFY(h.grid->RestauraPadraoGrid());
        QCOMPARE(h.grid->activeLevel(), h.level2);
    }

    // Oracle keeps an empty text as NULL and counts VARCHAR2 lengths in bytes unless told
    // otherwise: the text columns the grid may leave empty take NULL, and lengths are in
    // characters, so the table takes what the tables of the other databases take.
    void oracleTableTakesEmptyTextsAndCharacters_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("characters");
        QTest::newRow("form name (a grid without a form)") << "NOME_UNIT" << 100;
        QTest::newRow("view name (a view without a name)") << "NOME_GRID" << 100;
        QTest::newRow("description") << "DES_CONFIGURACAO" << 60;
    }
    void oracleTableTakesEmptyTextsAndCharacters()
    {
        QFETCH(QString, column);
        QFETCH(int, characters);
        const QStringList statements = statementsOf("oracle.sql");
        QString table;
        for (const QString &st : statements)
            if (st.contains("CREATE TABLE GER_GRID_USUARIO"))
                table = st;
        QVERIFY(!table.isEmpty());
        QString definition;
        for (const QString &line : table.split('\n'))
            if (line.trimmed().startsWith(column + ' '))
                definition = line.simplified();
        QCOMPARE(definition.section(' ', 1), QStringLiteral("VARCHAR2(%1 CHAR),").arg(characters));
        // A primary key refuses NULL in any of its columns.
        QVERIFY(!table.contains("PRIMARY KEY"));
        QVERIFY(table.contains(QRegularExpression("UNIQUE \\(USUARIO, NOME_UNIT, NOME_GRID, CONTADOR\\)")));
        // The same column on the other databases is as long.
        for (const char *other : {"postgresql.sql", "sqlserver.sql", "sqlite.sql"}) {
            const QString text = statementsOf(other).join('\n');
            QVERIFY2(QRegularExpression(column + "\\s+(VARCHAR|TEXT)\\(" + QString::number(characters) + "\\)")
                         .match(text).hasMatch() || !text.contains(QRegularExpression(column + "\\s+VARCHAR")),
                     other);
        }
    }

    void quotesInNames_data() { backends(); }
    void quotesInNames()
    {
        CONNECT_OR_SKIP(con);
        Fixture f("view'O''Neil");
        f.grid->NomeFormPai = "Form'X";
        f.grid->setSQLConnection(con.get());
        QVERIFY(f.grid->GravaPadraoGrid(false));
        QCOMPARE(valueOf(*con, "select NOME_GRID from GER_GRID_USUARIO").toString(), QString("VIEW'O''NEIL"));
        QVERIFY(f.grid->GravaPadraoGrid(true));
        QVERIFY(f.grid->GravaPadraoGrid(false));
        QCOMPARE(rowCount(*con), 1);
        QVERIFY(f.grid->RestauraPadraoGrid());
        QCOMPARE(f.grid->SqlRestauraRemoto(), f.grid->SqlRestauraDireto());
        QVERIFY(f.grid->SqlRestauraRemoto().contains("'VIEW''O''''NEIL'"));
    }

    void failedInsertKeepsTheStoredLayout_data() { backends(); }
    void failedInsertKeepsTheStoredLayout()
    {
        CONNECT_OR_SKIP(con);
        Fixture f;
        f.grid->setSQLConnection(con.get());
        f.grid->setContador(7);
        QVERIFY(f.grid->GravaPadraoGrid(false));
        const QByteArray before = f.grid->DocumentoLayout();
        if (backend == "sqlite")
            con->executeDirect("CREATE TRIGGER recusa BEFORE INSERT ON GER_GRID_USUARIO WHEN NEW.CONTADOR = 7 "
                               "BEGIN SELECT RAISE(ABORT, 'insercao recusada'); END");
        else
            con->executeDirect("ALTER TABLE GER_GRID_USUARIO ADD CONSTRAINT recusa CHECK (CONTADOR <> 7) NOT VALID");
        f.view->columns(0)->setVisible(false);
        try {
            f.grid->GravaPadraoGrid(false);
            QFAIL("no error");
        } catch (const KvoError &e) {
            QVERIFY2(e.message().startsWith("Erro ao gravar as configurações da grade!\n"), qPrintable(e.message()));
        }
        QCOMPARE(rowCount(*con), 1);
        QCOMPARE(valueOf(*con, "select CONFIGURACAO from GER_GRID_USUARIO").toByteArray(), before);
        // The connection is usable afterwards (no transaction left open).
        f.grid->setContador(8);
        QVERIFY(f.grid->GravaPadraoGrid(false));
        QCOMPARE(rowCount(*con), 2);
    }

    void badStoredDocuments_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("mentions");
        Fixture f;
        const QByteArray good = f.grid->DocumentoLayout();
        for (const char *b : {"sqlite", "postgresql"}) {
            QTest::addRow("%s: garbage", b) << QString(b) << QByteArray("garbage") << "cabeçalho";
            QTest::addRow("%s: truncated", b) << QString(b) << good.left(40) << "truncado";
            QTest::addRow("%s: bad colour", b) << QString(b)
                                                << f.view->storeToBytes()
                    + blocoPadrao("clRed", "xyz", "clRed", "clRed", "0").toLatin1() << "xyz";
        }
    }
    void badStoredDocuments()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, mentions);
        CONNECT_OR_SKIP(con);
        storeDocument(*con, document);
        ScopedUi ui;
        Fixture f;
        f.grid->setSQLConnection(con.get());
        int after = 0;
        f.grid->AfterRestore = [&](QObject *) { ++after; };
        try {
            f.grid->RestauraPadraoGrid();
            QFAIL("no error");
        } catch (const KvoError &e) {
            QVERIFY2(e.message().startsWith("Erro ao restaurar as configurações da grade!\n"), qPrintable(e.message()));
            QVERIFY2(e.message().contains(mentions), qPrintable(e.message()));
        }
        QCOMPARE(after, 0);
        QCOMPARE(f.shown(), (QStringList{"SPID", "LOGIN", "HOST"}));
        // The first-paint step: its own message around the restore's, once per failure.
        f.grid->setIdioma(2);
        try {
            f.grid->RestauraConfiguracaoPadrao();
            QFAIL("no error");
        } catch (const KvoError &e) {
            QVERIFY2(e.message().startsWith(QString::fromUtf8("¡Error al restaurar la configuración patrón de la grada!\n"
                                                              "¡Error al restaurar las configuraciones de la grada!\n")),
                     qPrintable(e.message()));
        }
        // The step ran: it is not tried again, so the failure is not repeated either; the
        // designed layout was recorded before the restore failed.
        try {
            f.grid->RestauraConfiguracaoPadrao();
        } catch (const KvoError &e) {
            QFAIL(qPrintable("the step ran again: " + e.message()));
        }
        f.view->columns(2)->setVisible(false);
        f.grid->LimpaConfiguracao();
        QCOMPARE(f.shown(), (QStringList{"SPID", "LOGIN", "HOST"}));
    }

    // The remote path: the application server's provider dspDBGridKVO and ExecutaDML.
    void remoteRoundTrip()
    {
        Remote r;
        TestAppServer &server = r.server;
        SQLConnection &unused = r.unused;

        Fixture f("view'Q");
        f.grid->setSQLConnection(&unused);
        f.grid->setUsuario(3);
        f.grid->setTecnologia("direct"); // overwritten from the defaults
        f.view->columns(1)->setVisible(false);
        f.grid->cxEstiloGrupo->setColor(VclColor::clCream);
        QVERIFY(f.grid->GravaPadraoGrid(false));
        QVERIFY(f.grid->GravaPadraoGrid(false));
        RecordData rows = server.query("select NOME_GRID, DES_CONFIGURACAO from GER_GRID_USUARIO");
        QCOMPARE(rows.rowCount(), 1);
        QCOMPARE(rows.at(0, 0).toString(), QString("VIEW'Q"));

        Fixture g("view'Q");
        g.grid->setUsuario(3);
        g.grid->setSQLConnection(&unused);
        QVERIFY(g.grid->RestauraPadraoGrid()); // the quote in the name is doubled
        QCOMPARE(g.shown(), (QStringList{"SPID", "HOST"}));
        QCOMPARE(g.grid->cxEstiloGrupo->Color(), VclColor::clCream);

        g.view->columns(0)->setVisible(false);
        QVERIFY(g.grid->GravaPadraoGrid(true));
        Fixture h("view'Q");
        h.grid->setUsuario(3);
        QVERIFY(h.grid->RestauraPadraoGrid());
        QCOMPARE(h.shown(), QStringList{"HOST"});

        // The save's delete goes through the application's server client: without one there
        // is no path for a save (a restore does not need it).
        ConexaoSCPadrao = nullptr;
        QCOMPARE(h.grid->GravaPadraoGrid(false), false);
        QVERIFY(h.grid->RestauraPadraoGrid());
        ConexaoSCPadrao = r.client.get();

        // Without a connected server there is no path.
        r.connection.close();
        QCOMPARE(h.grid->RestauraPadraoGrid(), false);
        QCOMPARE(h.grid->GravaPadraoGrid(false), false);
    }

    // The remote path of a save from the second top level: both rows through the server,
    // the first view's row inserted, then updated.
    void remoteShownViewComesBack()
    {
        Remote r;
        TestAppServer &server = r.server;
        SQLConnection &unused = r.unused;

        TwoViews f;
        f.grid->setSQLConnection(&unused);
        f.grid->setActiveLevel(f.level2);
        f.view2->columns(0)->setVisible(false);
        QVERIFY(f.grid->GravaPadraoGrid(false));
        f.view2->columns(0)->setVisible(true);
        f.view2->columns(1)->setVisible(false);
        QVERIFY(f.grid->GravaPadraoGrid(false));
        const RecordData rows = server.query("select NOME_GRID from GER_GRID_USUARIO order by NOME_GRID");
        QCOMPARE(rows.rowCount(), 2);
        QCOMPARE(rows.at(0, 0).toString(), QString("CXGRDBTBLVWCADEIAS"));
        QCOMPARE(rows.at(1, 0).toString(), QString("CXGRDBTBLVWLOCK"));

        TwoViews g;
        g.grid->setSQLConnection(&unused);
        QVERIFY(g.grid->RestauraPadraoGrid());
        QCOMPARE(g.grid->activeLevel(), g.level2);
        QCOMPARE(g.shown2(), QStringList{"sessao"});
    }

    void messagesInBothLanguages_data()
    {
        QTest::addColumn<int>("idioma");
        QTest::addColumn<QString>("grava");
        QTest::addColumn<QString>("limpa");
        QTest::newRow("pt") << 1 << "Erro ao gravar as configurações da grade!" << "Erro ao limpar as configurações da grade!";
        QTest::newRow("es") << 2 << QString::fromUtf8("¡Error al grabar las configuraciones de la grada!")
                            << QString::fromUtf8("¡Error al limpiar las configuraciones de la grada!");
    }
    void messagesInBothLanguages()
    {
        QFETCH(int, idioma);
        QFETCH(QString, grava);
        QFETCH(QString, limpa);
        TcxDBGridKVO grid; // no view at all
        SQLConnection con;
        grid.setSQLConnection(&con);
        grid.setIdioma(idioma);
        for (auto [op, prefix] : {std::pair<std::function<void()>, QString>{[&] { grid.GravaPadraoGrid(false); }, grava},
                                  {[&] { grid.LimpaConfiguracao(); }, limpa}}) {
            try {
                op();
                QFAIL("no error");
            } catch (const KvoError &e) {
                QVERIFY2(e.message().startsWith(prefix + '\n'), qPrintable(e.message()));
            }
        }
    }
};

QTEST_MAIN(TestGridLayoutStore)
#include "tst_gridlayoutstore.moc"
