// SQLConnection against the scripted driver: what reaches the driver when the program
// opens, queries and executes, what comes back, how failures surface, and that the
// window keeps painting while the worker is busy. Also what RecordingUiServices records.
#include "BusyLoop.h"
#include "DriverCatalog.h"
#include "Error.h"
#include "ProductName.h"
#include "RecordingUiServices.h"
#include "SQLConnection.h"
#include "ScriptedSqlDriver.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

// Same SQL Server settings as the catalog tests. The password's ';' and braces show which escaping
// reaches the driver.
const QStringList kParams{
    QStringLiteral("HostName=srv,1433"),
    QStringLiteral("DataBase=vestra"),
    QStringLiteral("User_Name=KVO"),
    QStringLiteral("Password=a;b{c}d"),
    QStringLiteral("OS Authentication=False"),
    QStringLiteral("MSSQL TransIsolation=ReadCommited"),
};

// Returns an unopened connection built from kParams, so each test can place its scripts before
// calling open().
std::unique_ptr<SQLConnection> makeConnection(const QString &driverName)
{
    auto c = std::make_unique<SQLConnection>();
    c->driverName = driverName;
    c->Params = kParams;
    c->LoginPrompt = false;
    return c;
}

// The driver manager's text for a missing driver library. Scripts fail opens with it, and the
// "both missing" row expects it back inside the combined message.
QString cantOpenLib(const QString &driver)
{
    return QStringLiteral("[unixODBC][Driver Manager]Can't open lib '%1' : file not found").arg(driver);
}

// The message of the KvoError `f` throws; nullopt when it throws nothing.
template<typename F>
std::optional<QString> errorOf(F &&f)
{
    // Only KvoError is caught; any other exception passes through and fails the test, and the
    // callable's own result is dropped.
    try {
        f();
    } catch (const KvoError &e) {
        return e.message();
    }
    return std::nullopt;
}

QStringList describe(const QVector<FieldDef> &fields)
{
    QStringList out;
    // One "name Type(size)" line per field, e.g. "SPID FixedChar(5)", with fieldTypeName giving
    // the type text.
    for (const FieldDef &f : fields)
        out << QStringLiteral("%1 %2(%3)").arg(f.name, fieldTypeName(f.type)).arg(f.size);
    return out;
}

// Counts the paint events a widget gets.
class PaintCounter : public QWidget
{
public:
    int paints = 0;

protected:
    // Counts without drawing anything; the busy-wait test compares the count before and after a
    // slow query.
    void paintEvent(QPaintEvent *) override { ++paints; }
};

} // namespace

// script is the shared singleton every test programs and reads back. init() resets it, so replies
// and recorded events of one test never reach the next.
class tst_ScriptedSql : public QObject
{
    Q_OBJECT

    ScriptedSql &script = ScriptedSql::instance();

private slots:
    void initTestCase()
    {
        setProductName(QStringLiteral("Gerenciador de Lock")); // as the program does at start
        // Done once for the whole run, before any connection opens.
        ScriptedSql::install();
        // From here on every ODBC attempt names the scripted driver instead of QODBC, which
        // lastQtDriver() later confirms.
        DriverCatalog::setOdbcQtDriver(QString::fromLatin1(ScriptedSql::DriverName));
        // A timeout of 5 seconds shows up as SQL_ATTR_LOGIN_TIMEOUT=5 in the recorded connect
        // options.
        qputenv("GERLOCK_LOGIN_TIMEOUT", "5");
        // Cleared once for the run, since no per-test init touches them. The default candidates
        // apply: 18 then 17 for DevartSQLServer, and FreeTDS for MSSQL outside Windows.
        for (const char *name : {"GERLOCK_ODBC_OPTIONS", "GERLOCK_DRIVER_MSSQL", "GERLOCK_DRIVER_DEVARTSQLSERVER"})
            qunsetenv(name);
    }

    // Restores QODBC for whatever runs after this test case.
    void cleanupTestCase() { DriverCatalog::setOdbcQtDriver(QString()); }

    // Reset clears the recorded events along with the scripted replies and open failures, as
    // scriptRules checks.
    void init() { script.reset(); }

    // The ODBC connection string, escaped, is what the driver gets; the credentials travel
    // beside it, escaped the same way (QODBC appends them as given), and everything
    // happens off the main thread.
    void openAndCloseReachTheDriver()
    {
#ifdef Q_OS_WIN
        QSKIP("MSSQL maps to FreeTDS outside Windows only");
#endif
        auto c = makeConnection(QStringLiteral("MSSQL"));
        // The spy is attached before open so both emissions, on open and on close, are caught.
        QSignalSpy changes(c.get(), &SQLConnection::connectedChanged);
        c->open();
        QVERIFY(c->connected());

        // The recorded string holds no credentials and no trailing ';'. User and password are
        // recorded apart, and FreeTDS has split srv,1433 into Server and Port.
        const QString expected = QStringLiteral(
            "DRIVER={FreeTDS};Server=srv;Port=1433;Database=vestra;APP=Gerenciador de Lock;ClientCharset=UTF-8");
        const QList<ScriptedEvent> opens = script.opens();
        QCOMPARE(opens.size(), 1);
        QCOMPARE(opens[0].connectString, expected);
        QCOMPARE(opens[0].connectOptions, QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=5"));
        QCOMPARE(opens[0].user, QStringLiteral("KVO"));
        // FreeTDS escaping braces the value for its ';' and keeps the inner '}' single; the
        // password reaches the driver with a ';' appended.
        QCOMPARE(opens[0].password, QStringLiteral("{a;b{c}d};"));
        // The host is empty because the server travels inside the connection string.
        QCOMPARE(opens[0].host, QString());
        QVERIFY(opens[0].succeeded);
        // The open ran on the worker thread, not the main one.
        QVERIFY(!opens[0].onMainThread);
        QCOMPARE(c->lastConnectString(), expected);
        QCOMPARE(c->lastQtDriver(), QString::fromLatin1(ScriptedSql::DriverName));

        c->open(); // already open: nothing happens
        QCOMPARE(script.opens().size(), 1);

        // The close is recorded on the worker with the same connection string.
        c->close();
        QVERIFY(!c->connected());
        const ScriptedEvent last = script.events().last();
        QCOMPARE(last.kind, ScriptedEvent::Kind::Close);
        QCOMPARE(last.connectString, expected);
        QVERIFY(!last.onMainThread);
        // One emission per real transition only: the second open emitted nothing.
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes[0][0].toBool(), true);
        QCOMPARE(changes[1][0].toBool(), false);

        // After close a query throws this message and no statement reaches the driver. value_or
        // turns "no exception" into an empty string so it fails the comparison.
        QCOMPARE(errorOf([&] { c->query(QStringLiteral("select 1")); }).value_or(QString()),
                 QStringLiteral("A conexão com o banco de dados não está aberta."));
        QVERIFY(script.statements().isEmpty());
    }

    void openTriesTheCandidatesInTurn_data()
    {
        QTest::addColumn<QStringList>("missing");       // ODBC drivers whose open fails
        QTest::addColumn<QString>("afterConnectError"); // AfterConnect throws this
        QTest::addColumn<int>("openCount");
        QTest::addColumn<QString>("error");             // empty: connected

        const QString ms18 = QStringLiteral("ODBC Driver 18 for SQL Server");
        const QString ms17 = QStringLiteral("ODBC Driver 17 for SQL Server");
        QTest::newRow("driver 18 opens") << QStringList() << QString() << 1 << QString();
        QTest::newRow("18 missing, 17 opens") << QStringList{ms18} << QString() << 2 << QString();
        // When every candidate fails, the message lists each driver with its own error on a line
        // of its own.
        QTest::newRow("both missing: says so and names both")
            << QStringList{ms18, ms17} << QString() << 2
            << QStringLiteral("Nenhum dos drivers de banco de dados tentados está instalado:\n%1: %2\n%3: %4")
                   .arg(ms18, cantOpenLib(ms18), ms17, cantOpenLib(ms17));
        // Driver 18 opens first, so 17 is never tried and its failure never shows.
        QTest::newRow("17 missing only") << QStringList{ms17} << QString() << 1 << QString();
        // AfterConnect runs after a successful open. Its KvoError surfaces unchanged, and no
        // further candidate is tried.
        QTest::newRow("AfterConnect refuses") << QStringList() << QStringLiteral("Versão do banco não suportada.")
                                             << 1 << QStringLiteral("Versão do banco não suportada.");
    }

    void openTriesTheCandidatesInTurn()
    {
        QFETCH(QStringList, missing);
        QFETCH(QString, afterConnectError);
        QFETCH(int, openCount);
        QFETCH(QString, error);

        // failOpen matches the leading "DRIVER={name}" of the connection string, so each missing
        // driver fails only its own attempt.
        for (const QString &driver : missing)
            script.failOpen(QStringLiteral("DRIVER={%1}").arg(driver), cantOpenLib(driver));
        auto c = makeConnection(QStringLiteral("DevartSQLServer"));
        // The lambda captures afterConnectError by reference; it lives until the test returns,
        // past every call of open().
        if (!afterConnectError.isEmpty())
            c->AfterConnect = [&] { throw KvoError(afterConnectError); };

        // value_or(QString()) turns "no error" into the empty string that rows which connect carry
        // in their error column.
        QCOMPARE(errorOf([&] { c->open(); }).value_or(QString()), error);
        // connected() is false after any error, including a refusal by AfterConnect after the
        // driver had opened.
        QCOMPARE(c->connected(), error.isEmpty());

        const QList<ScriptedEvent> opens = script.opens();
        QCOMPARE(opens.size(), openCount);
        const QStringList drivers{QStringLiteral("ODBC Driver 18 for SQL Server"),
                                  QStringLiteral("ODBC Driver 17 for SQL Server")};
        for (int i = 0; i < openCount; ++i) {
            // Attempts follow candidate order. Server keeps srv,1433 whole, and the password uses
            // ODBC escaping with the inner '}' doubled, unlike the FreeTDS form above.
            QVERIFY2(opens[i].connectString.startsWith(QStringLiteral("DRIVER={%1};Server=srv,1433;").arg(drivers[i])),
                     qPrintable(opens[i].connectString));
            QVERIFY(opens[i].connectString.contains(QStringLiteral(";Trusted_Connection=No;")));
            QCOMPARE(opens[i].password, QStringLiteral("{a;b{c}}d};"));
            // An open fails exactly for the drivers listed as missing.
            QCOMPARE(opens[i].succeeded, !missing.contains(drivers[i]));
        }
        // What was tried last stays for the diagnostics, also after a failure.
        QCOMPARE(c->lastConnectString(), opens.last().connectString);

        if (!error.isEmpty()) {
            // A refusal by AfterConnect closes the connection the driver had opened, and that
            // Close is the last recorded event.
            if (!afterConnectError.isEmpty())
                QCOMPARE(script.events().last().kind, ScriptedEvent::Kind::Close);
            // The failed open left nothing behind: the next one starts afresh.
            script.reset();
            // AfterConnect is cleared so the retry is not refused again. Since reset also dropped
            // the failOpen rules, driver 18 opens at the first try.
            c->AfterConnect = nullptr;
            c->open();
            QVERIFY(c->connected());
            QCOMPARE(script.opens().size(), 1);
        }
    }

    // sp_who2 as SQL Server sends it: char(5) columns, a second SPID, NULLs.
    void queryReadsTheScriptedRows()
    {
        const QString sql = QStringLiteral("exec sp_who2");
        // Helpers for character columns, where the native ODBC type decides between FixedChar and
        // String.
        const auto chr = [](const char *name, int length) {
            return ScriptedColumn{QString::fromLatin1(name), QMetaType::QString, length, OdbcType::Char};
        };
        const auto varchar = [](const char *name, int length) {
            return ScriptedColumn{QString::fromLatin1(name), QMetaType::QString, length, OdbcType::VarChar};
        };
        // The scripted text has blanks and a newline around it that the query text lacks, and it
        // still matches. The reply has two SPID columns, char values padded to their length, and a
        // NULL DBName.
        script.on(QStringLiteral("  ") + sql + QStringLiteral("\n"),
                  ScriptedReply::table({chr("SPID", 5), varchar("Status", 30), varchar("Login", 128),
                                        chr("BlkBy", 5), varchar("DBName", 128),
                                        ScriptedColumn{"CPUTime", QMetaType::Int, -1, OdbcType::Integer},
                                        chr("SPID", 5),
                                        ScriptedColumn{"REQUESTID", QMetaType::Int, -1, OdbcType::Integer}},
                                       {{"53   ", "SUSPENDED", "KVO", "61   ", "vestra", 15, "53   ", 0},
                                        {"61   ", "sleeping", "sa", "  .  ", QVariant(), 2, "61   ", 0}}));

        auto c = makeConnection(QStringLiteral("DevartSQLServer"));
        c->open();
        const RecordData data = c->query(sql);

        // The repeated SPID becomes SPID_1. Char columns give FixedChar with their length and
        // varchar gives String, while the integer columns report size 0.
        QCOMPARE(describe(data.fields),
                 (QStringList{"SPID FixedChar(5)", "Status String(30)", "Login String(128)", "BlkBy FixedChar(5)",
                              "DBName String(128)", "CPUTime Integer(0)", "SPID_1 FixedChar(5)", "REQUESTID Integer(0)"}));
        QCOMPARE(data.rowCount(), 2);
        // Char values keep their padding blanks, as SQL Server sends them.
        QCOMPARE(data.at(0, 0), QVariant(QStringLiteral("53   ")));
        QCOMPARE(data.at(0, 3), QVariant(QStringLiteral("61   ")));
        QCOMPARE(data.at(0, 5), QVariant(15));
        QCOMPARE(data.at(1, 1), QVariant(QStringLiteral("sleeping")));
        // A NULL comes back as an invalid QVariant, not as an empty string.
        QVERIFY(data.at(1, 4).isNull());
        QVERIFY(!data.at(1, 4).isValid());
        QCOMPARE(data.at(1, 6), QVariant(QStringLiteral("61   ")));

        const QList<ScriptedEvent> statements = script.statements();
        QCOMPARE(statements.size(), 1);
        QCOMPARE(statements[0].sql, sql);
        // A statement without parameters is run unprepared, off the main thread, on the connection
        // that was opened.
        QVERIFY(!statements[0].prepared);
        QVERIFY(!statements[0].onMainThread);
        QCOMPARE(statements[0].connectString, c->lastConnectString());
    }

    // The types the program gives fields, from what QODBC reports for each SQL type.
    void fieldTypes_data()
    {
        QTest::addColumn<int>("metaType");
        QTest::addColumn<int>("nativeType");
        QTest::addColumn<int>("length");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");

        // Both char and nchar give FixedChar, varchar gives String, nvarchar WideString, and text
        // gives Memo with its full length. Only these character types keep a size; all others
        // report 0.
        QTest::newRow("char(5)") << int(QMetaType::QString) << OdbcType::Char << 5 << QVariant("ab   ") << "FixedChar(5)";
        QTest::newRow("nchar(3)") << int(QMetaType::QString) << OdbcType::WChar << 3 << QVariant("ab ") << "FixedChar(3)";
        QTest::newRow("varchar(30)") << int(QMetaType::QString) << OdbcType::VarChar << 30 << QVariant("x") << "String(30)";
        QTest::newRow("nvarchar(128)") << int(QMetaType::QString) << OdbcType::WVarChar << 128 << QVariant("x") << "WideString(128)";
        QTest::newRow("text") << int(QMetaType::QString) << OdbcType::LongVarChar << 2147483647 << QVariant("x") << "Memo(2147483647)";
        // Decimal and Numeric give FMTBcd whether QODBC reports the column as text or as a double.
        QTest::newRow("decimal(10,2) as text") << int(QMetaType::QString) << OdbcType::Decimal << 10 << QVariant("12.50") << "FMTBcd(0)";
        QTest::newRow("NUMBER as double") << int(QMetaType::Double) << OdbcType::Numeric << 38 << QVariant(1.5) << "FMTBcd(0)";
        QTest::newRow("float") << int(QMetaType::Double) << OdbcType::Double << 15 << QVariant(1.5) << "Float(0)";
        QTest::newRow("smallint") << int(QMetaType::Int) << OdbcType::SmallInt << 5 << QVariant(7) << "SmallInt(0)";
        QTest::newRow("int") << int(QMetaType::Int) << OdbcType::Integer << 10 << QVariant(7) << "Integer(0)";
        // The value is scripted as int, but it comes back as LongLong, the column's type.
        QTest::newRow("bigint, value given as int") << int(QMetaType::LongLong) << OdbcType::BigInt << 19 << QVariant(7) << "LargeInt(0)";
        QTest::newRow("datetime") << int(QMetaType::QDateTime) << OdbcType::TypeTimestamp << 23
                                  << QVariant(QDateTime(QDate(2024, 5, 1), QTime(8, 30))) << "DateTime(0)";
        QTest::newRow("bit") << int(QMetaType::Bool) << OdbcType::Bit << 1 << QVariant(true) << "Boolean(0)";
        QTest::newRow("varbinary") << int(QMetaType::QByteArray) << OdbcType::VarBinary << 8 << QVariant(QByteArray("\x01\x02")) << "Blob(0)";
    }

    void fieldTypes()
    {
        QFETCH(int, metaType);
        QFETCH(int, nativeType);
        QFETCH(int, length);
        QFETCH(QVariant, value);
        QFETCH(QString, expected);

        const QString sql = QStringLiteral("select c from t");
        // Each reply has the value in one row, then a NULL row.
        script.on(sql, ScriptedReply::table({{"c", QMetaType::Type(metaType), length, nativeType}}, {{value}, {QVariant()}}));
        auto c = makeConnection(QStringLiteral("DevartSQLServer"));
        c->open();
        const RecordData data = c->query(sql);
        QCOMPARE(describe(data.fields), QStringList{QStringLiteral("c ") + expected});
        QCOMPARE(data.rowCount(), 2);
        // The stored value takes the column's meta type, not that of the scripted value.
        QCOMPARE(data.at(0, 0).metaType(), QMetaType(metaType));
        QVariant stored = value;
        // The expected value is the scripted one converted to the column type, e.g. int 7 to
        // qlonglong 7 for bigint.
        QVERIFY(stored.convert(QMetaType(metaType)));
        QCOMPARE(data.at(0, 0), stored);
        QVERIFY(!data.at(1, 0).isValid()); // NULL
    }

    void statementsAreRecordedInOrder()
    {
        auto c = makeConnection(QStringLiteral("DevartSQLServer"));
        c->open();
        // Transactions are supported here, so startTransaction, commit and rollback show up as
        // BEGIN, COMMIT and ROLLBACK statements.
        QVERIFY(c->supportsTransactions());
        // One exact-text reply and one prefix reply: kill 53 affects 0 rows, and any update
        // affects 3.
        script.on(QStringLiteral("kill 53"), ScriptedReply::affected(0));
        script.onPrefix(QStringLiteral("update"), ScriptedReply::affected(3));

        QCOMPARE(c->executeDirect(QStringLiteral("kill 53")), 0);
        c->startTransaction();
        // :OBS appears twice in the SQL, and SPID is given without its colon; the test expects it
        // bound as :SPID.
        QCOMPARE(c->executeWithParams(QStringLiteral("update LOCKS set OBS = :OBS where SPID = :SPID and OBS <> :OBS"),
                                      {{QStringLiteral(":OBS"), QStringLiteral("morto")}, {QStringLiteral("SPID"), 53}}),
                 3);
        c->commit();
        c->startTransaction();
        // No script matches this delete, so it succeeds with -1, as any unscripted statement does.
        QCOMPARE(c->executeDirect(QStringLiteral("delete from LOCKS")), -1);
        c->rollback();

        QCOMPARE(script.statementTexts(),
                 (QStringList{"kill 53", "BEGIN",
                              "update LOCKS set OBS = :OBS where SPID = :SPID and OBS <> :OBS", "COMMIT",
                              "BEGIN", "delete from LOCKS", "ROLLBACK"}));
        const QList<ScriptedEvent> statements = script.statements();
        const ScriptedEvent &update = statements[2];
        // The statement with parameters is prepared. Bound names follow placeholder order, one per
        // place, so :OBS is bound twice with the same value.
        QVERIFY(update.prepared);
        QCOMPARE(update.boundNames, (QStringList{":OBS", ":SPID", ":OBS"}));
        QCOMPARE(update.boundValues, (QVariantList{QStringLiteral("morto"), 53, QStringLiteral("morto")}));
        // Every statement ran on the worker, succeeded and used the same connection. Their times
        // never go backwards, starting from the open.
        qint64 previous = script.opens().last().atMs;
        for (const ScriptedEvent &s : statements) {
            QVERIFY2(!s.onMainThread, qPrintable(s.sql));
            QVERIFY(s.succeeded);
            QCOMPARE(s.connectString, c->lastConnectString());
            QVERIFY(s.atMs >= previous);
            previous = s.atMs;
        }
        // count() gives how many recorded statements had this exact text.
        QCOMPARE(script.count(QStringLiteral("BEGIN")), 2);
    }

    void failuresThrowTheServerMessage_data()
    {
        QTest::addColumn<QString>("operation"); // Query, executeDirect or Commit
        QTest::addColumn<QString>("sql");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("message");

        // Three rows for the replies whose fetch fails part-way.
        const QList<ScriptedColumn> spid{{"SPID", QMetaType::Int, -1, OdbcType::Integer}};
        const QList<QVariantList> rows{{51}, {52}, {53}};
        const QString deadlock = QStringLiteral(
            "[Microsoft][ODBC Driver 18 for SQL Server][SQL Server]Transaction (Process ID 53) was deadlocked "
            "on lock resources with another process and has been chosen as the deadlock victim. Rerun the transaction.");

        // Only the server text makes up the thrown message; the code passed as failure()'s second
        // argument is not part of it.
        QTest::newRow("statement error on Query")
            << "Query" << "select * from sys.dm_tran_locks"
            << ScriptedReply::failure("[SQL Server]VIEW SERVER STATE permission was denied on object 'server', database 'master'.", "300")
            << "[SQL Server]VIEW SERVER STATE permission was denied on object 'server', database 'master'.";
        QTest::newRow("statement error on ExecuteDirect")
            << "ExecuteDirect" << "kill 53"
            << ScriptedReply::failure("[SQL Server]Process ID 53 is not an active process ID.", "6106")
            << "[SQL Server]Process ID 53 is not an active process ID.";
        // A fetch failing after two of the three rows makes the query throw rather than return
        // those rows.
        QTest::newRow("fetch error after 2 rows")
            << "Query" << "select SPID from LOCKS" << ScriptedReply::table(spid, rows).failingAfter(2, deadlock) << deadlock;
        // The same holds when the fetch fails before any row arrives.
        QTest::newRow("fetch error before the first row")
            << "Query" << "select SPID from LOCKS" << ScriptedReply::table(spid, rows).failingAfter(0, deadlock) << deadlock;
        // Commit fails through the script on COMMIT. The test starts a transaction first so there
        // is one to commit.
        QTest::newRow("commit refused")
            << "Commit" << "COMMIT" << ScriptedReply::failure("[SQL Server]The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.")
            << "[SQL Server]The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.";
    }

    void failuresThrowTheServerMessage()
    {
        QFETCH(QString, operation);
        QFETCH(QString, sql);
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, message);

        script.on(sql, reply);
        auto c = makeConnection(QStringLiteral("DevartSQLServer"));
        c->open();
        const std::optional<QString> error = errorOf([&] {
            if (operation == u"Query") {
                c->query(sql);
            } else if (operation == u"ExecuteDirect") {
                c->executeDirect(sql);
            } else {
                c->startTransaction();
                c->commit();
            }
        });
        // A marker text stands in for "no exception" so such a run shows a readable mismatch.
        QCOMPARE(error.value_or(QStringLiteral("<no error>")), message);
        // The failing statement is the last one recorded; it counts as not succeeded exactly when
        // the reply carries an error text.
        QCOMPARE(script.statements().last().sql, sql);
        QCOMPARE(script.statements().last().succeeded, reply.error.isEmpty());

        // The connection stays usable.
        QVERIFY(c->connected());
        // An unscripted select still returns -1, proving the connection runs statements after the
        // failure.
        QCOMPARE(c->executeDirect(QStringLiteral("select 1")), -1);
    }

    // While the worker runs a slow statement the main thread's timers run and the window
    // repaints, but a click does not reach the button; afterwards clicks work again.
    void waitKeepsPaintingButHoldsInput()
    {
        PaintCounter window;
        window.resize(200, 100);
        QPushButton button(QStringLiteral("Matar"), &window);
        button.setGeometry(10, 10, 100, 30);
        window.show();
        // The window must be exposed before clicks and paints can be counted.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int clicks = 0;
        connect(&button, &QPushButton::clicked, &window, [&] { ++clicks; });
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 1); // a click does reach it outside the wait

        const QString sql = QStringLiteral("select * from LOCKS");
        const int delay = 500;
        // The reply is delayed 500 ms, so query() waits for the worker while only the main
        // thread's event loop runs.
        script.on(sql, ScriptedReply::table({{"SPID", QMetaType::Int, -1, OdbcType::Integer}}, {{53}}).delayed(delay));
        auto c = makeConnection(QStringLiteral("DevartSQLServer"));
        c->open();

        int ticks = 0;
        int clicksDuringWait = -1;
        bool inputHeld = true;
        const int paintsBefore = window.paints;
        QTimer timer;
        timer.setInterval(25);
        // Every 25 ms the timer records whether input is held and asks for a repaint. On the third
        // tick, about 75 ms into the wait, it clicks the button and notes the count.
        connect(&timer, &QTimer::timeout, &window, [&] {
            ++ticks;
            inputHeld = inputHeld && BusyLoop::inputBlocked();
            window.update();
            if (ticks == 3) {
                QTest::mouseClick(&button, Qt::LeftButton);
                clicksDuringWait = clicks;
            }
        });
        timer.start();
        QElapsedTimer elapsed;
        elapsed.start();
        // Blocks here until the delayed reply arrives, while the timer keeps firing on this
        // thread.
        const RecordData data = c->query(sql);
        const qint64 took = elapsed.elapsed();
        const int paintsDuringWait = window.paints - paintsBefore;
        timer.stop();

        QCOMPARE(data.rowCount(), 1);
        // The wait lasted the scripted delay, with 20 ms allowed below it.
        QVERIFY2(took >= delay - 20, qPrintable(QString::number(took)));
        // At least four ticks show the timer kept firing after the click on the third.
        QVERIFY2(ticks >= 4, qPrintable(QString::number(ticks)));
        QVERIFY(inputHeld);
        QVERIFY2(paintsDuringWait >= 1, qPrintable(QString::number(paintsDuringWait)));
        // The click during the wait was not delivered, so the count stayed at 1.
        QCOMPARE(clicksDuringWait, 1);
        QCOMPARE(clicks, 1);
        // Once the query returns, input is no longer held and a click reaches the button again.
        QVERIFY(!BusyLoop::inputBlocked());
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 2);
    }

    // What the scripts do that other tests rely on.
    void scriptRules()
    {
        auto c = makeConnection(QStringLiteral("DevartSQLServer"));
        c->open();
        const QString count = QStringLiteral("select count(*) from sys.sysprocesses");
        const QList<ScriptedColumn> n{{"n", QMetaType::Int, -1, OdbcType::Integer}};
        script.on(count, ScriptedReply::table(n, {{3}}));
        script.on(count, ScriptedReply::table(n, {{2}}));
        // A prefix that fails every kill, and a longer one that succeeds for texts starting "kill
        // 5".
        script.onPrefix(QStringLiteral("kill"), ScriptedReply::failure(QStringLiteral("no kill")));
        script.onPrefix(QStringLiteral("kill 5"), ScriptedReply::affected(1));

        // Replies for one text are used in turn; the last stays.
        QList<int> counts;
        for (int i = 0; i < 3; ++i)
            counts << c->query(count).at(0, 0).toInt();
        QCOMPARE(counts, (QList<int>{3, 2, 2}));
        // The longest prefix wins.
        QCOMPARE(c->executeDirect(QStringLiteral("kill 53")), 1);
        // "kill 61" does not start with "kill 5", so only the shorter prefix applies and its
        // failure text is thrown.
        QCOMPARE(errorOf([&] { c->executeDirect(QStringLiteral("kill 61")); }).value_or(QString()),
                 QStringLiteral("no kill"));
        // Anything else succeeds without a result set.
        const RecordData none = c->query(QStringLiteral("select 1 from dual"));
        QCOMPARE(none.fieldCount(), 0);
        // The three runs of the count query are all recorded.
        QCOMPARE(script.count(count), 3);

        // Reset drops replies as well as events: the count query now returns no fields, and kill
        // 61 succeeds with -1.
        script.reset();
        QVERIFY(script.events().isEmpty());
        QCOMPARE(c->query(count).fieldCount(), 0);
        QCOMPARE(c->executeDirect(QStringLiteral("kill 61")), -1);
    }

    void recordingUiServices()
    {
        // The service current before any scope, used at the end to check that it comes back.
        UiServices *const original = &ui();
        RecordingUiServices other;
        {
            // Without an argument ScopedUi installs its own recorder; with one it installs that
            // one. Leaving each scope restores the previous service.
            ScopedUi scoped;
            QCOMPARE(&ui(), &scoped.recorder());
            {
                ScopedUi nested(other);
                QCOMPARE(&ui(), &other);
            }
            QCOMPARE(&ui(), &scoped.recorder());

            // Confirmations answer from the queue, then Yes; Ok messages leave the queue alone.
            scoped->confirmAnswers = {UiServices::Answer::No};
            // The Ok message is answered Ok without consuming the queued No. The first
            // confirmation takes No, and the second finds the queue empty and gets Yes.
            QCOMPARE(ui().message(UiServices::Kind::Information, "Pronto.", UiServices::Buttons::Ok), UiServices::Answer::Ok);
            QCOMPARE(ui().message(UiServices::Kind::Confirmation, "Matar a sessão 53?", UiServices::Buttons::YesNo),
                     UiServices::Answer::No);
            QCOMPARE(ui().message(UiServices::Kind::Confirmation, "Matar a sessão 61?", UiServices::Buttons::YesNo),
                     UiServices::Answer::Yes);
            QCOMPARE(scoped->messageTexts(), (QStringList{"Pronto.", "Matar a sessão 53?", "Matar a sessão 61?"}));
            QCOMPARE(scoped->messages[1].kind, UiServices::Kind::Confirmation);
            QCOMPARE(scoped->messages[1].buttons, UiServices::Buttons::YesNo);

            // Busy cursor depth, also through an exception; an error shown while busy says so.
            {
                // Each BusyCursor records true when created and false when destroyed. The inner
                // one is destroyed while the exception unwinds, so the depth is back to 1 in the
                // catch.
                BusyCursor outer;
                try {
                    BusyCursor inner;
                    ui().showError("Falha.");
                    throw KvoError("x");
                } catch (const KvoError &) {
                }
                QCOMPARE(scoped->busyDepth, 1);
            }
            ui().setBusyCursor(false); // one too many: ignored
            // The cursors record true, true, then false at each destruction, and the extra call
            // adds a third false. That extra false leaves the depth at 0.
            QCOMPARE(scoped->busyCalls, (QList<bool>{true, true, false, false, false}));
            QCOMPARE(scoped->busyDepth, 0);
            QCOMPARE(scoped->maxBusyDepth, 2);
            QCOMPARE(scoped->errorTexts(), QStringList{"Falha."});
            // The error was shown inside both cursors, so it records a busy depth of 2.
            QCOMPARE(scoped->errors[0].busyDepth, 2);

            // Save dialogs answer from the queue, then cancel.
            scoped->saveAnswers = {QStringLiteral("/tmp/locks.csv")};
            // The first dialog takes the queued path. The second finds the queue empty and returns
            // an empty name, meaning cancel. Every dialog's arguments are kept.
            QCOMPARE(ui().saveFileName("Exportar", "/tmp", "locks.csv", "CSV (*.csv)"), QStringLiteral("/tmp/locks.csv"));
            QCOMPARE(ui().saveFileName("Exportar", "/home", "b.csv", "CSV (*.csv)"), QString());
            QCOMPARE(scoped->saveDialogs.size(), 2);
            QCOMPARE(scoped->saveDialogs[1].caption, QStringLiteral("Exportar"));
            QCOMPARE(scoped->saveDialogs[1].directory, QStringLiteral("/home"));
            QCOMPARE(scoped->saveDialogs[1].fileName, QStringLiteral("b.csv"));
            QCOMPARE(scoped->saveDialogs[1].filter, QStringLiteral("CSV (*.csv)"));
            // Opening a file is only recorded.
            ui().openFile("/tmp/locks.csv");
            QCOMPARE(scoped->openedFiles, QStringList{"/tmp/locks.csv"});

            // Pauses are only recorded, unless realPause: then the wait is real and the
            // event loop runs with input held off.
            QElapsedTimer elapsed;
            elapsed.start();
            // Not a real wait: it returns well under a second although 2000 ms were asked.
            ui().pause(2000);
            QVERIFY(elapsed.elapsed() < 1000);
            scoped->realPause = true;
            bool firedHeld = false;
            // Fires 20 ms into the real 150 ms pause, so it runs inside the pause's event loop and
            // sees input held.
            QTimer::singleShot(20, [&] { firedHeld = BusyLoop::inputBlocked(); });
            elapsed.restart();
            ui().pause(150);
            QVERIFY(elapsed.elapsed() >= 150);
            QVERIFY(firedHeld);
            // Both pauses are recorded, the simulated one and the real one.
            QCOMPARE(scoped->pauses, (QList<int>{2000, 150}));

            // clear() empties the recorded lists but keeps the realPause setting.
            scoped->clear();
            QVERIFY(scoped->messages.isEmpty() && scoped->errors.isEmpty() && scoped->pauses.isEmpty());
            QVERIFY(scoped->realPause);
        }
        // Leaving the outer scope restores the service found at the start. other recorded nothing,
        // since no call was made while it was installed.
        QCOMPARE(&ui(), original);
        QVERIFY(other.messages.isEmpty());
    }
};

// Widgets and paint events need a full GUI application, unlike the catalog test's runner.
QTEST_MAIN(tst_ScriptedSql)
#include "tst_scriptedsql.moc"
