// The function permission check of the command panel: direct mode on SQLite and on a real
// PostgreSQL server, remote mode through the test application server.
#include "ComandosPainel.h"
#include "Error.h"
#include "GridTableView.h"
#include "PgTestServer.h"
#include "RecordingUiServices.h"
#include "RemoteServerConnection.h"
#include "SQLConnection.h"
#include "SQLDataSet.h"
#include "TestAppServer.h"
#include "cxDBGridKVO.h"
#include "cxDBGridPanelKVO.h"
#include "prxVestra.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The statement text, spacing included, is searched for in the serialized remote request. It must
// match the text the check sends character for character.
QString statement(int usuario, int funcao)
{
    return QStringLiteral("select FUNCAO from GER_FUNCAO_USUARIO where USUARIO = %1 and FUNCAO  = %2")
        .arg(usuario)
        .arg(funcao);
}

// Rows of GER_FUNCAO_USUARIO shared by every data path: user 10 holds 339 once and 340
// twice; user 0 holds 339; user -3 holds 340; user 20 holds 341 only.
const QList<QPair<int, int>> kRows{{10, 339}, {10, 340}, {10, 340}, {0, 339}, {-3, 340}, {20, 341}};

// One scenario for the check: the user set on the grid, the function code asked for and the
// expected answer.
struct Case
{
    const char *name;
    int usuario;
    int funcao;
    bool permitido;
};
// Each case is set against kRows. For example, user 20 asking for 340 is refused even though users
// 10 and -3 hold 340, because the check must join user and code in the same row.
const Case kCases[] = {
    {"no row for the user", 99, 339, false},
    {"one row", 10, 339, true},
    {"several rows", 10, 340, true},
    {"user 0 is checked like any other", 0, 339, true},
    {"user 0 without the code", 0, 340, false},
    {"negative user", -3, 340, true},
    {"negative user without the code", -3, 339, false},
    {"user holds another code only", 20, 339, false},
    {"code held by another user only", 20, 340, false},
};

// Takes the way to run a statement as a parameter, so the same table and rows can be built on
// SQLite, on PostgreSQL and on the test application server.
void createTable(const std::function<void(const QString &)> &exec)
{
    exec(QStringLiteral("create table GER_FUNCAO_USUARIO (USUARIO integer, FUNCAO integer)"));
    for (const auto &row : kRows)
        exec(QStringLiteral("insert into GER_FUNCAO_USUARIO (USUARIO, FUNCAO) values (%1, %2)")
                 .arg(row.first)
                 .arg(row.second));
}

// The panel is not linked to the grid here. Each test links it when it needs to, so the "no grid"
// refusal can be reached with an unlinked window.
struct Window
{
    QWidget form;
    TcxDBGridKVO *grid;
    TcxDBGridPanelKVO *panel;
    // Declared after form, so it is destroyed first. The panel it refers to, owned by form, is
    // still alive when it goes.
    std::unique_ptr<PermissaoFuncao> permissao;
    Window()
    {
        grid = new TcxDBGridKVO(&form);
        grid->setObjectName(QStringLiteral("grdLista"));
        GridLevel *level = grid->createLevel();
        grid->setLevelView(level, grid->createTableView(QStringLiteral("tv")));
        panel = new TcxDBGridPanelKVO(&form);
        permissao = std::make_unique<PermissaoFuncao>(*panel);
    }
};

} // namespace

class TestVerificaPermissao : public QObject
{
    Q_OBJECT

    // Every case of the table, then two checks in a row for different codes, on a direct
    // connection.
    void directCases(SQLConnection &connection)
    {
        ScopedUi ui;
        Window w;
        w.grid->setSQLConnection(&connection);
        w.panel->setcxDBGridKVO(w.grid);
        for (const Case &c : kCases) {
            // The user is read from the grid at each check, so changing it between checks is
            // enough to move to the next case.
            w.grid->setUsuario(c.usuario);
            QVERIFY2(w.permissao->VerificaPermissao(c.funcao) == c.permitido, c.name);
        }
        // the first result is not reused for the second code
        w.grid->setUsuario(0);
        QVERIFY(w.permissao->VerificaPermissao(339));
        QVERIFY(!w.permissao->VerificaPermissao(340));
        QVERIFY(w.permissao->VerificaPermissao(339));
        // "datasnap" in another case is direct mode
        w.panel->setTecnologia(QStringLiteral("datasnap"));
        QVERIFY(w.permissao->VerificaPermissao(339));
        // Neither refusals nor permissions in direct mode show any message.
        QVERIFY(ui->messages.isEmpty());
    }

private slots:
    // Clears the process-wide defaults for technology, remote server and server connection, so a
    // remote setting cannot carry over into a direct test.
    void init() { TecnologiaPadrao.clear(); RemoteServerPadrao.clear(); ConexaoSCPadrao.clear(); }

    void statementText()
    {
        ScopedUi ui;
        QTemporaryDir dir;
        SQLConnection connection;
        connection.driverName = QStringLiteral("QSQLITE");
        connection.Params = QStringList{QStringLiteral("DataBase=") + dir.filePath("p.db")};
        connection.open();
        createTable([&](const QString &sql) { connection.executeDirect(sql); });
        Window w;
        w.grid->setSQLConnection(&connection);
        w.panel->setcxDBGridKVO(w.grid);
        // A negative user and a seven-digit user test how the numbers are written into the
        // statement. User 12 must not match the row of -12, and code 34 must not match 340.
        connection.executeDirect(QStringLiteral("insert into GER_FUNCAO_USUARIO (USUARIO, FUNCAO) values (-12, 7)"));
        connection.executeDirect(
            QStringLiteral("insert into GER_FUNCAO_USUARIO (USUARIO, FUNCAO) values (1234567, 340)"));
        // the user and the code, whatever their sign and size, select the row that names both
        w.grid->setUsuario(-12);
        QVERIFY(w.permissao->VerificaPermissao(7));
        QVERIFY(!w.permissao->VerificaPermissao(340));
        w.grid->setUsuario(12);
        QVERIFY(!w.permissao->VerificaPermissao(7));
        w.grid->setUsuario(1234567);
        QVERIFY(w.permissao->VerificaPermissao(340));
        QVERIFY(!w.permissao->VerificaPermissao(34));
        QVERIFY(ui->messages.isEmpty());
    }

    // The connection is declared after the temporary directory, so it is destroyed before the
    // database file is removed.
    void sqlite()
    {
        QTemporaryDir dir;
        SQLConnection connection;
        connection.driverName = QStringLiteral("QSQLITE");
        connection.Params = QStringList{QStringLiteral("DataBase=") + dir.filePath("permissoes.db")};
        connection.open();
        createTable([&](const QString &sql) { connection.executeDirect(sql); });
        directCases(connection);
    }

    // Runs the same cases against a real server. The server is started by PgTestServer, and the
    // test is skipped when none can be started.
    void postgresql()
    {
        const QString reason = PgTestServer::unavailableReason();
        if (!reason.isEmpty())
            QSKIP(qPrintable(reason));
        PgTestServer server;
        QVERIFY2(server.error().isEmpty(), qPrintable(server.error()));
        SQLConnection connection;
        connection.driverName = QStringLiteral("QPSQL");
        connection.Params = QStringList{QStringLiteral("DataBase=") + server.database(),
                                        QStringLiteral("HostName=127.0.0.1"),
                                        QStringLiteral("User_Name=") + server.user(),
                                        QStringLiteral("Password=x"),
                                        QStringLiteral("Port=%1").arg(server.port())};
        connection.open();
        createTable([&](const QString &sql) { connection.executeDirect(sql); });
        directCases(connection);
        // Closes the session explicitly before the server object goes out of scope and stops the
        // server.
        connection.close();
    }

    // The checks here refuse or throw rather than answer from the table.
    void refusalsAndErrors()
    {
        ScopedUi ui;
        // no grid: the grid message, then False
        {
            Window w;
            QVERIFY(!w.permissao->VerificaPermissao(339));
            QCOMPARE(ui->messageTexts(), QStringList{"Grade não associada!"});
            QCOMPARE(ui->messages[0].kind, UiServices::Kind::Error);
            ui->clear();
            // Language 2 switches the panel's messages to the Spanish text checked on the next
            // lines.
            w.panel->setIdioma(2);
            QVERIFY(!w.permissao->VerificaPermissao(340));
            QCOMPARE(ui->messageTexts(), QStringList{"¡Grada no asociada!"});
            ui->clear();
        }
        // a grid without connection: False, silently
        {
            Window w;
            w.panel->setcxDBGridKVO(w.grid);
            // Clears anything recorded while the window was built, so the check below is shown to
            // add no message of its own.
            ui->clear();
            QVERIFY(!w.permissao->VerificaPermissao(339));
            QVERIFY(ui->messages.isEmpty());
        }
        // a database error is not caught by the check; the query is left closed
        {
            QTemporaryDir dir;
            SQLConnection connection;
            connection.driverName = QStringLiteral("QSQLITE");
            connection.Params = QStringList{QStringLiteral("DataBase=") + dir.filePath("vazio.db")};
            connection.open();
            Window w;
            w.grid->setSQLConnection(&connection);
            w.panel->setcxDBGridKVO(w.grid);
            bool thrown = false;
            try {
                // The empty database has no GER_FUNCAO_USUARIO table, so the query fails and the
                // KvoError reaches the caller.
                w.permissao->VerificaPermissao(339);
            } catch (const KvoError &) {
                thrown = true;
            }
            QVERIFY(thrown);
            // the table arrives: the next check works
            createTable([&](const QString &sql) { connection.executeDirect(sql); });
            w.grid->setUsuario(10);
            // The same checker succeeds once the table exists. This shows the failed query did not
            // leave it unusable.
            QVERIFY(w.permissao->VerificaPermissao(339));
        }
        // the refusal texts
        QCOMPARE(PermissaoFuncao::MensagemSemPermissao(339),
                 QString("Usuário não possui permissão (339) para utilizar esta opção."));
        QCOMPARE(PermissaoFuncao::MensagemSemPermissao(340),
                 QString("Usuário não possui permissão (340) para utilizar esta opção."));
    }

    // A KvoError escaping remoteBody becomes a test failure that carries its message.
    void remote()
    {
        try {
            remoteBody();
        } catch (const KvoError &e) {
            QFAIL(qPrintable(QStringLiteral("unexpected error: ") + e.message()));
        }
    }

private:
    void remoteBody()
    {
        ScopedUi ui;
        TestAppServer server;
        createTable([&](const QString &sql) { server.exec(sql); });
        RemoteServerConnection connection;
        connection.Host = QStringLiteral("127.0.0.1");
        connection.Port = server.port();
        // Ten seconds for each request, so a server that does not answer ends the test instead of
        // hanging it.
        connection.TimeoutMs = 10000;
        connection.open();
        TdmConexaoServerClient client(&connection);

        Window w;
        w.panel->setcxDBGridKVO(w.grid); // no SQL connection: remote mode does not need one
        // Together with the remote server and its client set below, this sends the check to the
        // server instead of to a database connection.
        w.panel->setTecnologia(QStringLiteral("DATASNAP"));
        w.panel->setRemoteServer(&connection);
        w.panel->setConexaoServerClient(&client);
        ui->clear();
        for (const Case &c : kCases) {
            // Cleared for each case, so calls() holds only this case's requests. Exactly one
            // ExecutaSQLInteger call must carry the statement built for that user and code.
            server.clearRequests();
            w.grid->setUsuario(c.usuario);
            QVERIFY2(w.permissao->VerificaPermissao(c.funcao) == c.permitido, c.name);
            const QList<QJsonObject> calls = server.calls(QStringLiteral("ExecutaSQLInteger"));
            QCOMPARE(calls.size(), 1);
            QVERIFY(QString::fromUtf8(QJsonDocument(calls[0]).toJson()).contains(statement(c.usuario, c.funcao)));
        }

        // a server answer of zero or below refuses; above zero permits
        const QList<QPair<int, bool>> answers{{1, true}, {0, false}, {-1, false}, {339, true}};
        // The handler's answer is a null first element, then an object with the int32 result,
        // which is the value the check compares with zero. The value is captured by copy so each
        // handler keeps its own number.
        for (const auto &a : answers) {
            const int value = a.first;
            server.setHandler(QStringLiteral("ExecutaSQLInteger"), [value](const QJsonArray &) {
                QJsonArray out;
                out.append(QJsonValue::Null);
                out.append(QJsonObject{{QStringLiteral("int32"), value}});
                return out;
            });
            QCOMPARE(w.permissao->VerificaPermissao(339), a.second);
        }

        // without RemoteServer: refused without contacting anything
        server.clearRequests();
        // The checks without a server or without its client must refuse before sending anything.
        // The empty request list and the empty message list confirm both.
        w.panel->setRemoteServer(nullptr);
        QVERIFY(!w.permissao->VerificaPermissao(339));
        // RemoteServer without its client: refused without contacting anything
        w.panel->setRemoteServer(&connection);
        w.panel->setConexaoServerClient(nullptr);
        QVERIFY(!w.permissao->VerificaPermissao(339));
        QVERIFY(server.requests().isEmpty());
        QVERIFY(ui->messages.isEmpty());

        // a remote error is not caught by the check
        w.panel->setConexaoServerClient(&client);
        // The handler throws on the server side, and the check lets the resulting KvoError reach
        // the caller.
        server.setHandler(QStringLiteral("ExecutaSQLInteger"),
                          [](const QJsonArray &) -> QJsonArray { throw KvoError(QStringLiteral("falhou")); });
        bool thrown = false;
        try {
            w.permissao->VerificaPermissao(339);
        } catch (const KvoError &) {
            thrown = true;
        }
        QVERIFY(thrown);
    }
};

QTEST_MAIN(TestVerificaPermissao)
#include "tst_verificapermissao.moc"
