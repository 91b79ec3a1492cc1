// A connection's waits on servers that stop answering, sessions the server ends, and the
// database's own "no such table": through the real drivers (QPSQL on a throw-away
// PostgreSQL, QODBC with FreeTDS on the TDS test server, QSQLITE) and stand-ins on
// loopback that take connections and then fall silent.
#include "ConnectFailure.h"
#include "DriverCatalog.h"
#include "PgTestServer.h"
#include "SQLConnection.h"
#include "StallingProxy.h"
#include "TdsTestServer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Builds the PostgreSQL parameters with the port passed on its own, so a case can point the
// connection straight at the server or at a proxy placed in front of it.
QStringList pgParams(const PgTestServer &pg, quint16 port)
{
    return {QStringLiteral("HostName=127.0.0.1"), QStringLiteral("Port=%1").arg(port),
            QStringLiteral("DataBase=") + pg.database(), QStringLiteral("User_Name=") + pg.user(),
            QStringLiteral("Password=x")};
}

// Runs `work`, which must throw E; returns the message and how long it took.
template<typename E>
QString thrown(const std::function<void()> &work, qint64 *ms = nullptr, E *copy = nullptr)
{
    // The clock starts before work runs, so ms covers the whole call, including any connect or
    // cancel waits inside it.
    QElapsedTimer clock;
    clock.start();
    try {
        work();
    } catch (const E &e) {
        if (ms)
            *ms = clock.elapsed();
        // copy receives the caught exception, so the caller can check more than the message, such
        // as kind() or connectionClosed().
        if (copy)
            *copy = e;
        return e.message();
    } catch (const KvoError &e) {
        if (ms)
            *ms = clock.elapsed();
        return QStringLiteral("<another error> ") + e.message();
    }
    if (ms)
        *ms = clock.elapsed();
    return QStringLiteral("<nothing thrown>");
}

} // namespace

// Each private slot is one Qt Test case. The PostgreSQL cases share the one server started in
// initTestCase() and skip when it is missing or reports an error.
class TestSqlConnection : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void loginSemResposta_data();
    void loginSemResposta();
    void comandoComServidorParado();
    void limiteNoServidor();
    void sessaoEncerrada();
    void tabelaInexistente_data();
    void tabelaInexistente();
    void tabelaInexistentePorBanco_data();
    void tabelaInexistentePorBanco();

private:
    // Stays null when PostgreSQL is unavailable; each PostgreSQL case checks it and its error()
    // before use.
    std::unique_ptr<PgTestServer> m_pg;
};

void TestSqlConnection::initTestCase()
{
    DriverCatalog::setOdbcQtDriver(QString()); // the real QODBC
    // The server is started only when nothing reports it unavailable; otherwise m_pg stays null
    // and the PostgreSQL cases skip.
    if (PgTestServer::unavailableReason().isEmpty())
        m_pg = std::make_unique<PgTestServer>();
}

void TestSqlConnection::cleanup()
{
    // Runs after every case. It clears the statement limit and sets the login limit back to 5
    // seconds, so the values a case puts in the environment do not carry over to the next case.
    qunsetenv("GERLOCK_QUERY_TIMEOUT");
    qputenv("GERLOCK_LOGIN_TIMEOUT", "5");
}

// A server that takes the connection and never answers: every opening ends within its
// bound, the second as the first, and says which server did not answer.
void TestSqlConnection::loginSemResposta_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<bool>("servidorTds"); // the TDS test server that never answers LOGIN7
    QTest::newRow("FreeTDS, ouvinte mudo") << "MSSQL" << false;
    QTest::newRow("FreeTDS, login sem resposta") << "MSSQL" << true;
    QTest::newRow("PostgreSQL, ouvinte mudo") << "QPSQL" << false;
}

void TestSqlConnection::loginSemResposta()
{
    QFETCH(QString, driver);
    QFETCH(bool, servidorTds);
    // Three seconds is also the figure that the expected message quotes below.
    qputenv("GERLOCK_LOGIN_TIMEOUT", "3");
    // The silent listener is always built. The TDS server starts only in the servidorTds row, and
    // then its port replaces the listener's.
    StallingProxy mudo;
    tds::TestServer tds;
    quint16 porta = mudo.port();
    if (servidorTds) {
        porta = tds.start();
        tds.setLoginHangs(true);
    }
    QVERIFY(porta != 0);
    SQLConnection c;
    c.driverName = driver;
    QString servidor;
    // PostgreSQL takes the address as "host:port" and the FreeTDS path as "host,port". servidor
    // keeps that exact form because the error message must name the server the way it was given.
    if (driver == u"QPSQL") {
        servidor = QStringLiteral("127.0.0.1:%1").arg(porta);
        c.Params = {QStringLiteral("HostName=") + servidor, QStringLiteral("DataBase=vestra"),
                    QStringLiteral("User_Name=kvo"), QStringLiteral("Password=x")};
    } else {
        servidor = QStringLiteral("127.0.0.1,%1").arg(porta);
        c.Params = {QStringLiteral("HostName=") + servidor, QStringLiteral("DataBase=vestra"),
                    QStringLiteral("User_Name=KVO"), QStringLiteral("Password=x")};
    }
    // One candidate: its wait is the login limit and the margin.
    const qint64 limite = qint64(DriverCatalog::loginWaitSeconds()) * 1000 + 3000;
    // The bound is loginWaitSeconds() seconds plus a 3 s margin; for example, if it reports 3 the
    // bound is 6000 ms. Both attempts must stay under it.
    for (int tentativa = 1; tentativa <= 2; ++tentativa) {
        qint64 ms = 0;
        const QString erro = thrown<ConnectFailure>([&] { c.open(); }, &ms);
        QVERIFY2(ms < limite, qPrintable(QStringLiteral("attempt %1 took %2 ms").arg(tentativa).arg(ms)));
        QVERIFY2(erro.startsWith(QStringLiteral("O servidor %1 não respondeu ao login em 3 segundos").arg(servidor)),
                 qPrintable(erro));
        // A failed open must leave the connection closed, so the second attempt starts from the
        // same state as the first.
        QVERIFY(!c.connected());
    }
}

// A PostgreSQL connection whose answers stop coming (a proxy in front of the server stops
// passing them on): the statement ends at its limit, the cancel cannot get through either,
// and the connection is given up and closed in bounded time. Opening again works.
void TestSqlConnection::comandoComServidorParado()
{
    if (!m_pg || !m_pg->error().isEmpty())
        QSKIP(m_pg ? qPrintable(m_pg->error()) : qPrintable(PgTestServer::unavailableReason()));
    // A 5 s statement limit for this case only; cleanup() removes it afterwards.
    qputenv("GERLOCK_QUERY_TIMEOUT", "5");
    StallingProxy proxy(m_pg->port());
    QVERIFY(proxy.port() != 0);
    SQLConnection c;
    c.driverName = QStringLiteral("QPSQL");
    c.Params = pgParams(*m_pg, proxy.port());
    c.open();
    // A first statement through the proxy shows that the path works before it is stalled.
    QCOMPARE(c.query(QStringLiteral("select 41 + 1")).at(0, 0).toInt(), 42);
    // The spy is created after open(), so it counts only the close that the stalled statement
    // causes.
    QSignalSpy fechada(&c, &SQLConnection::connectedChanged);

    // From here on the proxy passes nothing along, so neither the answer nor the cancel request
    // gets through.
    proxy.stall();
    qint64 ms = 0;
    // fim only serves as a place to copy the caught QueryTimeout into.
    QueryTimeout fim(0);
    const QString erro = thrown<QueryTimeout>([&] { c.query(QStringLiteral("select 1")); }, &ms, &fim);
    QVERIFY2(erro.contains(QStringLiteral("limite de 5 segundos")), qPrintable(erro));
    // The statement must end no earlier than the 5 s limit, less half a second of tolerance, and
    // no later than the limit plus the cancel wait plus 3 s. For example, a cancel wait of 2 s
    // gives a bound of 10000 ms.
    QVERIFY2(ms >= 4500, qPrintable(QString::number(ms)));
    QVERIFY2(ms < (5 + DriverCatalog::cancelWaitSeconds() + 3) * 1000, qPrintable(QString::number(ms)));
    QVERIFY(fim.connectionClosed());
    QVERIFY2(erro.contains(QStringLiteral("abandonada e fechada")), qPrintable(erro));
    QVERIFY(!c.connected());
    // Exactly one change, to false: the connection closed itself once.
    QCOMPARE(fechada.size(), 1);
    QCOMPARE(fechada.first().first().toBool(), false);

    // Straight to the server this time.
    c.Params = pgParams(*m_pg, m_pg->port());
    // The same object, reopened straight to the server, must work after it was given up.
    c.open();
    QCOMPARE(c.query(QStringLiteral("select 2")).at(0, 0).toInt(), 2);
}

// PostgreSQL ends a statement at the limit by itself; the connection stays open.
void TestSqlConnection::limiteNoServidor()
{
    if (!m_pg || !m_pg->error().isEmpty())
        QSKIP("PostgreSQL not available");
    // Two seconds this time, a limit that the server applies itself.
    qputenv("GERLOCK_QUERY_TIMEOUT", "2");
    SQLConnection c;
    c.driverName = QStringLiteral("QPSQL");
    c.Params = pgParams(*m_pg, m_pg->port());
    c.open();
    // The session's statement_timeout reads "2s", which shows the limit was passed to the server
    // when the connection opened.
    QCOMPARE(c.query(QStringLiteral("show statement_timeout")).at(0, 0).toString(), QStringLiteral("2s"));
    qint64 ms = 0;
    // pg_sleep(20) would run for ten times the limit; the server cancels it well before the 8 s
    // bound below.
    const QString erro = thrown<QueryTimeout>([&] { c.query(QStringLiteral("select pg_sleep(20)")); }, &ms);
    QVERIFY2(erro.contains(QStringLiteral("limite de 2 segundos e foi cancelado")), qPrintable(erro));
    QVERIFY2(ms < 8000, qPrintable(QString::number(ms)));
    // A cancel done by the server ends only the statement; the connection stays open and answers
    // the next query.
    QVERIFY(c.connected());
    QCOMPARE(c.query(QStringLiteral("select 3")).at(0, 0).toInt(), 3);
}

// The server ends the session (pg_terminate_backend): the next statement says the
// connection was lost, the connection closes itself, and opening again works.
void TestSqlConnection::sessaoEncerrada()
{
    if (!m_pg || !m_pg->error().isEmpty())
        QSKIP("PostgreSQL not available");
    SQLConnection c;
    c.driverName = QStringLiteral("QPSQL");
    c.Params = pgParams(*m_pg, m_pg->port());
    c.open();
    // The backend process id of c's session, which a second connection then ends.
    const qint64 pid = c.query(QStringLiteral("select pg_backend_pid()")).at(0, 0).toLongLong();
    SQLConnection dba;
    dba.driverName = QStringLiteral("QPSQL");
    // dba reuses c's parameters, so both sessions are on the same server and database.
    dba.Params = c.Params;
    dba.open();
    dba.query(QStringLiteral("select pg_terminate_backend(%1)").arg(pid));
    // Polls until the ended backend has left pg_stat_activity, so the next statement on c meets a
    // dead session instead of racing the termination.
    QTRY_COMPARE(dba.query(QStringLiteral("select count(*) from pg_stat_activity where pid = %1").arg(pid))
                     .at(0, 0)
                     .toInt(),
                 0);
    QSignalSpy fechada(&c, &SQLConnection::connectedChanged);

    // Starts as Other, so the ConnectionLost check below only passes if the copy really came from
    // the thrown error.
    DatabaseError perda(QString(), DatabaseError::Kind::Other);
    const QString erro = thrown<DatabaseError>([&] { c.query(QStringLiteral("select 1")); }, nullptr, &perda);
    QVERIFY2(erro.startsWith(QStringLiteral("A conexão com o banco de dados foi perdida")), qPrintable(erro));
    QCOMPARE(perda.kind(), DatabaseError::Kind::ConnectionLost);
    QVERIFY(!c.connected());
    // One change, to false: the lost session closed the connection object as well.
    QCOMPARE(fechada.size(), 1);
    QCOMPARE(fechada.first().first().toBool(), false);

    c.open();
    QCOMPARE(c.query(QStringLiteral("select 4")).at(0, 0).toInt(), 4);
}

// Only the database's own "no such table" is a missing table; any other failure is not.
void TestSqlConnection::tabelaInexistente_data()
{
    QTest::addColumn<QString>("banco");
    QTest::addColumn<QString>("comando");
    QTest::addColumn<int>("tipo");
    // Kinds are carried as int because the tipo column is declared int.
    const int falta = int(DatabaseError::Kind::MissingTable);
    const int outro = int(DatabaseError::Kind::Other);
    QTest::newRow("SQLite, tabela inexistente") << "sqlite" << "select * from GER_GRID_USUARIO" << falta;
    QTest::newRow("SQLite, erro de sintaxe") << "sqlite" << "selec 1" << outro;
    QTest::newRow("SQLite, coluna inexistente") << "sqlite" << "select nada from existe" << outro;
    QTest::newRow("PostgreSQL, tabela inexistente") << "postgresql" << "select * from GER_GRID_USUARIO" << falta;
    // pg_class exists, so only the column is missing in this row.
    QTest::newRow("PostgreSQL, coluna inexistente") << "postgresql" << "select nada from pg_class" << outro;
    QTest::newRow("PostgreSQL, divisão por zero") << "postgresql" << "select 1 / 0" << outro;
    // The "tds:" rows run against the TDS test server, which is scripted to answer with the number
    // after the colon.
    QTest::newRow("SQL Server, erro 208") << "tds:208" << "select * from GER_GRID_USUARIO" << falta;
    QTest::newRow("SQL Server, erro 229") << "tds:229" << "select * from GER_GRID_USUARIO" << outro;
}

void TestSqlConnection::tabelaInexistente()
{
    QFETCH(QString, banco);
    QFETCH(QString, comando);
    QFETCH(int, tipo);
    // pasta holds the SQLite file and is removed when the case ends.
    QTemporaryDir pasta;
    // Built for every row but started only in the SQL Server rows.
    tds::TestServer tds;
    SQLConnection c;
    if (banco == u"sqlite") {
        c.driverName = QStringLiteral("QSQLITE");
        c.Params = {QStringLiteral("DataBase=") + pasta.filePath(QStringLiteral("t.db"))};
        c.open();
        // existe gives the missing-column row a table that does exist, so only its column is
        // missing.
        c.executeDirect(QStringLiteral("create table existe (a integer)"));
    } else if (banco == u"postgresql") {
        if (!m_pg || !m_pg->error().isEmpty())
            QSKIP("PostgreSQL not available");
        c.driverName = QStringLiteral("QPSQL");
        c.Params = pgParams(*m_pg, m_pg->port());
        c.open();
    } else {
        const quint16 porta = tds.start();
        QVERIFY(porta != 0);
        // mid(4) skips the four characters of "tds:", so "tds:208" gives 208.
        const int numero = banco.mid(4).toInt();
        // The server answers exactly this statement with the given number and text: 208 gets an
        // invalid-object text, and any other number gets a permission-denied one.
        tds.scriptError(comando, numero,
                        numero == 208 ? QStringLiteral("Invalid object name 'GER_GRID_USUARIO'.")
                                      : QStringLiteral("The SELECT permission was denied on the object."),
                        16);
        c.driverName = QStringLiteral("MSSQL");
        c.Params = {QStringLiteral("HostName=127.0.0.1,%1").arg(porta), QStringLiteral("DataBase=vestra"),
                    QStringLiteral("User_Name=KVO"), QStringLiteral("Password=x")};
        c.open();
    }
    // Starts as ConnectionLost, a kind no row expects, so the comparison shows that the kind came
    // from the thrown error.
    DatabaseError e(QString(), DatabaseError::Kind::ConnectionLost);
    const QString erro = thrown<DatabaseError>([&] { c.query(comando); }, nullptr, &e);
    // A leading '<' is what thrown() returns for the wrong error or for none at all.
    QVERIFY2(!erro.startsWith(u'<'), qPrintable(erro));
    QCOMPARE(int(e.kind()), tipo);
    // Neither a missing table nor any of the other failures here may close the connection.
    QVERIFY(c.connected());
}

// The codes of each kind of database, as their drivers report them.
void TestSqlConnection::tabelaInexistentePorBanco_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("estado");
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("falta");
    QTest::newRow("QOCI ORA-00942") << "QOCI" << "" << "942" << "ORA-00942: table or view does not exist" << true;
    QTest::newRow("QOCI ORA-00904") << "QOCI" << "" << "904" << "ORA-00904: invalid identifier" << false;
    QTest::newRow("ODBC Oracle 42S02") << "QODBC" << "42S02" << "942" << "[Oracle][ODBC][Ora]ORA-00942" << true;
    QTest::newRow("ODBC Oracle sem estado") << "QODBC" << "" << "942" << "ORA-00942: table" << true;
    QTest::newRow("ODBC SQL Server 208") << "QODBC" << "42S02" << "208" << "Invalid object name 'X'." << true;
    QTest::newRow("ODBC 2 SQL Server S0002") << "QODBC" << "S0002" << "208" << "Invalid object name 'X'." << true;
    QTest::newRow("ODBC SQL Server 08S01") << "QODBC" << "08S01" << "20004" << "Read from the server failed" << false;
    QTest::newRow("ODBC PostgreSQL 42P01") << "QODBC" << "42P01" << "1" << "relation \"x\" does not exist" << true;
    QTest::newRow("QPSQL 42P01") << "QPSQL" << "42P01" << "42P01" << "relation \"x\" does not exist" << true;
    QTest::newRow("QPSQL 08006") << "QPSQL" << "08006" << "" << "server closed the connection" << false;
    QTest::newRow("QPSQL sem estado") << "QPSQL" << "" << "" << "no connection to the server" << false;
    QTest::newRow("QSQLITE") << "QSQLITE" << "" << "1" << "no such table: X Unable to execute statement" << true;
    QTest::newRow("QSQLITE bloqueado") << "QSQLITE" << "" << "5" << "database is locked" << false;
}

void TestSqlConnection::tabelaInexistentePorBanco()
{
    QFETCH(QString, driver);
    QFETCH(QString, estado);
    QFETCH(QString, codigo);
    QFETCH(QString, texto);
    QFETCH(bool, falta);
    // Calls the classifier directly with the driver name, SQL state, native code and text, with no
    // database involved. The rows pair matches with failures of the same driver that must not
    // match, such as Oracle 942 against 904, or SQLite code 1 with "no such table" against code 5
    // "database is locked".
    QCOMPARE(DriverCatalog::isMissingTable(driver, estado, codigo, texto), falta);
}

QTEST_MAIN(TestSqlConnection)
#include "tst_sqlconnection.moc"
