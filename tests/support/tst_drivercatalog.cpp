// The connection attempts each driver name of the settings files turns into: which Qt
// driver, which ODBC connection string, and how the environment changes them.
#include "DriverCatalog.h"
#include "Error.h"
#include "ProductName.h"

#include <QSqlDatabase>
#include <QtTest>

namespace {

// Every environment variable the catalog reads in these tests; init() unsets each one before and
// after every test function and data row, so one row's settings never reach the next.
const char *const kEnvironment[] = {
    "GERLOCK_DRIVER_DEVARTSQLSERVER", "GERLOCK_DRIVER_MSSQL", "GERLOCK_DRIVER_DEVARTORACLE",
    "GERLOCK_DRIVER_ORACLE", "GERLOCK_DRIVER_QSQLITE", "GERLOCK_ODBC_OPTIONS", "GERLOCK_LOGIN_TIMEOUT",
};

// One attempt on one line, so a mismatch shows which part differs. For QODBC the
// connection string is shown as the driver manager receives it: QODBC appends the user
// and the password as given.
QString describe(const ConnectAttempt &a)
{
    // Credentials are folded into the text only for a real ODBC string; a qt:QODBC attempt carries
    // the bare database name and falls through to the separate user= and password= parts below, as
    // in the row expecting "QODBC | vestra | host=srv,1433 | user=KVO | password=a;b{c}d |
    // readCommitted".
    const bool odbc = a.qtDriver == QStringLiteral("QODBC") && a.databaseName.contains(QStringLiteral("DRIVER="));
    QString text = a.databaseName;
    // Each credential goes after the database text behind a semicolon; in the expectations the
    // password arrives already escaped and ending in ';', so Password=a;b{c}d shows as
    // PWD={a;b{c}}d};.
    if (odbc) {
        if (!a.userName.isEmpty())
            text += QStringLiteral(";UID=") + a.userName;
        if (!a.password.isEmpty())
            text += QStringLiteral(";PWD=") + a.password;
    }
    QStringList parts{a.qtDriver, text};
    // The host part appears when either field is set, and a positive port follows after ':'.
    // HostName=db.local:5433 with Port=6000 therefore reads host=db.local:6000, while a SQL Server
    // "srv,1433" stays whole inside hostName.
    if (!a.hostName.isEmpty() || a.port > 0)
        parts << QStringLiteral("host=") + a.hostName + (a.port > 0 ? u':' + QString::number(a.port) : QString());
    if (!a.userName.isEmpty() && !odbc)
        parts << QStringLiteral("user=") + a.userName;
    if (!a.password.isEmpty() && !odbc)
        parts << QStringLiteral("password=") + a.password;
    // Optional parts are listed only when set, in a fixed order: refusal, connect options such as
    // the login timeout, then the readCommitted flag. An expected line therefore names just what
    // differs from a plain attempt.
    if (!a.refusal.isEmpty())
        parts << QStringLiteral("refused: ") + a.refusal;
    if (!a.connectOptions.isEmpty())
        parts << QStringLiteral("options=") + a.connectOptions;
    if (a.readCommitted)
        parts << QStringLiteral("readCommitted");
    return parts.join(QStringLiteral(" | "));
}

// These are the SQL Server settings shared by many rows. The host carries ",port", and the
// password holds a ';' and braces so both escapings show. The isolation line turns into
// readCommitted.
const QStringList kSqlServerParams{
    QStringLiteral("HostName=srv,1433"),
    QStringLiteral("DataBase=vestra"),
    QStringLiteral("User_Name=KVO"),
    QStringLiteral("Password=a;b{c}d"),
    QStringLiteral("OS Authentication=False"),
    QStringLiteral("MSSQL TransIsolation=ReadCommited"),
};

// The DataBase line becomes DBQ in ODBC strings and the plain database text for QOCI; the '=' in
// the password forces braces in ODBC.
const QStringList kOracleParams{
    QStringLiteral("DataBase=dbhost:1521/ORCL"),
    QStringLiteral("User_Name=KVO"),
    QStringLiteral("Password=x=y"),
};

// Expected line for one ODBC SQL Server candidate built from kSqlServerParams. The tail lands
// after APP= and before UID=, where GERLOCK_ODBC_OPTIONS goes. The password appears in ODBC
// escaping with its inner '}' doubled, next to the default 10-second login timeout.
QString msOdbc(const QString &driver, const QString &tail = QString())
{
    return QStringLiteral("QODBC | DRIVER={%1};Server=srv,1433;Database=vestra;Trusted_Connection=No;"
                          "APP=Gerenciador de Lock;%2UID=KVO;PWD={a;b{c}}d}; | options=SQL_ATTR_LOGIN_TIMEOUT=10 | readCommitted")
        .arg(driver, tail);
}

// Expected line for one Oracle ODBC candidate: DBQ and the escaped credentials, the 10-second
// default, and no APP item or readCommitted flag.
QString oracleOdbc(const QString &driver)
{
    return QStringLiteral("QODBC | DRIVER={%1};DBQ=dbhost:1521/ORCL;UID=KVO;PWD={x=y}; | options=SQL_ATTR_LOGIN_TIMEOUT=10")
        .arg(driver);
}

} // namespace

// Each row feeds DriverCatalog::attempts a driver name, settings lines and an environment, then
// compares describe() of every attempt with the expected lines.
class tst_DriverCatalog : public QObject
{
    Q_OBJECT

private slots:
    // The program hands its name down at start; the strings below carry it.
    void initTestCase() { setProductName(QStringLiteral("Gerenciador de Lock")); }
    // Setting an empty name restores QODBC as the Qt driver of ODBC attempts, as
    // odbcQtDriverIsReplaceable checks.
    void init()
    {
        DriverCatalog::setOdbcQtDriver(QString());
        for (const char *name : kEnvironment)
            qunsetenv(name);
    }
    // Cleanup repeats init, so a test that returned early on a failed check still leaves no driver
    // override or variable behind.
    void cleanup() { init(); }

    // The application name the server sees is the one the program handed down, escaped as
    // any other value.
    void applicationNameIsTheProductName()
    {
        // The braces in the name exercise escaping. The name is restored before the check, because
        // a failing QVERIFY2 returns at once and would otherwise leave the other tests with this
        // name.
        setProductName(QStringLiteral("Monitor {noturno}"));
        const QVector<ConnectAttempt> attempts = DriverCatalog::attempts(QStringLiteral("DevartSQLServer"), kSqlServerParams);
        setProductName(QStringLiteral("Gerenciador de Lock"));
        // With credentials following, APP= is the last item of the database text. "Monitor
        // {noturno}" is braced and its closing '}' doubled, giving {Monitor {noturno}}}.
        QVERIFY2(attempts.at(0).databaseName.endsWith(QStringLiteral(";APP={Monitor {noturno}}}")),
                 qPrintable(attempts.at(0).databaseName));
    }

    // Columns: the driver name from the settings and the settings lines. Then NAME=VALUE
    // assignments placed in the environment before the call. Last, one describe() line per
    // attempt, in the order the attempts are tried.
    void attempts_data()
    {
        QTest::addColumn<QString>("driverName");
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QStringList>("expected");

        const QString ms18 = QStringLiteral("ODBC Driver 18 for SQL Server");
        const QString ms17 = QStringLiteral("ODBC Driver 17 for SQL Server");

        // Without an override, DevartSQLServer yields two attempts with driver 18 first.
        // "srv,1433" goes into Server= whole, and the isolation line sets readCommitted.
        QTest::newRow("DevartSQLServer: driver 18, then 17, host,port kept whole")
            << "DevartSQLServer" << kSqlServerParams << QStringList()
            << QStringList{msOdbc(ms18), msOdbc(ms17)};

        // OS Authentication=True gives Trusted_Connection=Yes and leaves user and password out
        // although the settings have them, so describe adds neither. The backslash of the instance
        // name passes without braces.
        QTest::newRow("DevartSQLServer: Windows authentication")
            << "DevartSQLServer"
            << QStringList{"HostName=srv\\SQL2019", "DataBase=vestra", "User_Name=KVO", "Password=pw",
                           "OS Authentication=True"}
            << QStringList()
            << QStringList{
                   "QODBC | DRIVER={ODBC Driver 18 for SQL Server};Server=srv\\SQL2019;Database=vestra;"
                   "Trusted_Connection=Yes;APP=Gerenciador de Lock; | options=SQL_ATTR_LOGIN_TIMEOUT=10",
                   "QODBC | DRIVER={ODBC Driver 17 for SQL Server};Server=srv\\SQL2019;Database=vestra;"
                   "Trusted_Connection=Yes;APP=Gerenciador de Lock; | options=SQL_ATTR_LOGIN_TIMEOUT=10"};

#ifndef Q_OS_WIN
        // Outside Windows MSSQL maps to FreeTDS, which takes Server and Port separately and gets
        // ClientCharset=UTF-8 with no Trusted_Connection=No item. Its escaping keeps the inner '}'
        // single: {a;b{c}d}.
        QTest::newRow("MSSQL: FreeTDS takes host,port apart")
            << "MSSQL" << kSqlServerParams << QStringList()
            << QStringList{"QODBC | DRIVER={FreeTDS};Server=srv;Port=1433;Database=vestra;APP=Gerenciador de Lock;"
                           "ClientCharset=UTF-8;UID=KVO;PWD={a;b{c}d}; | options=SQL_ATTR_LOGIN_TIMEOUT=10 | readCommitted"};

        // Blanks around host and port are trimmed before splitting, so " srv\SQL2019 , 1500 "
        // gives Server=srv\SQL2019;Port=1500. A password of "pw" needs no braces.
        QTest::newRow("MSSQL: FreeTDS with instance and port")
            << "MSSQL"
            << QStringList{"HostName= srv\\SQL2019 , 1500 ", "DataBase=vestra", "User_Name=KVO", "Password=pw"}
            << QStringList()
            << QStringList{"QODBC | DRIVER={FreeTDS};Server=srv\\SQL2019;Port=1500;Database=vestra;"
                           "APP=Gerenciador de Lock;ClientCharset=UTF-8;UID=KVO;PWD=pw; | options=SQL_ATTR_LOGIN_TIMEOUT=10"};

        // A host without a comma gives no Port item, and Windows authentication again keeps the
        // credentials out.
        QTest::newRow("MSSQL: FreeTDS, Windows authentication, no port")
            << "MSSQL"
            << QStringList{"HostName=srv", "DataBase=vestra", "User_Name=KVO", "Password=pw",
                           "OS Authentication=True"}
            << QStringList()
            << QStringList{"QODBC | DRIVER={FreeTDS};Server=srv;Database=vestra;Trusted_Connection=Yes;"
                           "APP=Gerenciador de Lock;ClientCharset=UTF-8; | options=SQL_ATTR_LOGIN_TIMEOUT=10"};

        // A lower-case driver name still reads GERLOCK_DRIVER_MSSQL, and setting keys in any case
        // are recognised.
        QTest::newRow("mssql: names of driver and params without regard to case")
            << "mssql"
            << QStringList{"hostname=srv", "DATABASE=vestra", "user_name=KVO", "PASSWORD=pw"}
            << QStringList{"GERLOCK_DRIVER_MSSQL=FreeTDS"}
            << QStringList{"QODBC | DRIVER={FreeTDS};Server=srv;Database=vestra;"
                           "APP=Gerenciador de Lock;ClientCharset=UTF-8;UID=KVO;PWD=pw; | options=SQL_ATTR_LOGIN_TIMEOUT=10"};
#endif

        // DataBase " vestra " is braced for its end blanks, while "dom\kvo adm", with a blank only
        // inside, stays bare. The lone "}" password becomes {}}}. The environment pins one
        // candidate, so there is one attempt.
        QTest::newRow("values with blanks at the ends or braces are escaped")
            << "DevartSQLServer"
            << QStringList{"HostName=srv", "DataBase= vestra ", "User_Name=dom\\kvo adm", "Password=}"}
            << QStringList{"GERLOCK_DRIVER_DEVARTSQLSERVER=ODBC Driver 18 for SQL Server"}
            << QStringList{"QODBC | DRIVER={ODBC Driver 18 for SQL Server};Server=srv;Database={ vestra };"
                           "Trusted_Connection=No;APP=Gerenciador de Lock;UID=dom\\kvo adm;PWD={}}}; | "
                           "options=SQL_ATTR_LOGIN_TIMEOUT=10"};

        // Three Oracle candidates, newest first. Oracle strings use DBQ, carry no Server or APP
        // item, and "x=y" is braced for its '='.
        QTest::newRow("DevartOracle: 23, 21, 19 with DBQ")
            << "DevartOracle" << kOracleParams << QStringList()
            << QStringList{oracleOdbc("Oracle 23 ODBC driver"), oracleOdbc("Oracle 21 ODBC driver"),
                           oracleOdbc("Oracle 19 ODBC driver")};

        // The QOCI attempt depends on whether this Qt build has that plugin. When present it comes
        // first, with the bare database text and separate credentials, and the ODBC attempt
        // follows.
        QStringList oracle;
        if (QSqlDatabase::isDriverAvailable(QStringLiteral("QOCI")))
            oracle << "QOCI | dbhost:1521/ORCL | user=KVO | password=x=y";
        oracle << oracleOdbc("Oracle ODBC Driver");
        QTest::newRow("ORACLE: QOCI where Qt has it, else Oracle's ODBC driver")
            << "ORACLE" << kOracleParams << QStringList() << oracle;

        // The variable replaces the built-in candidates in the order written. Entries are split on
        // '|' and trimmed, and the empty entry between "||" yields nothing. qt:QODBC makes a plain
        // Qt attempt: the database name as given, host unsplit, separate credentials and no
        // timeout option, but readCommitted is kept.
        QTest::newRow("GERLOCK_DRIVER_ replaces the candidates, qt: names a Qt driver")
            << "MSSQL" << kSqlServerParams
            << QStringList{"GERLOCK_DRIVER_MSSQL= ODBC Driver 18 for SQL Server || qt:QODBC "}
            << QStringList{msOdbc(ms18), "QODBC | vestra | host=srv,1433 | user=KVO | password=a;b{c}d | readCommitted"};

        // OS Authentication=Yes counts like True; the qt: attempt then has only database and host.
        QTest::newRow("qt: driver with Windows authentication carries no credentials")
            << "DevartSQLServer"
            << QStringList{"HostName=srv", "DataBase=vestra", "User_Name=KVO", "Password=pw", "OS Authentication=Yes"}
            << QStringList{"GERLOCK_DRIVER_DEVARTSQLSERVER=qt:QODBC"}
            << QStringList{"QODBC | vestra | host=srv"};

        // The value is trimmed, ended with ';' and placed after APP= in both candidates, before
        // UID.
        QTest::newRow("GERLOCK_ODBC_OPTIONS goes at the end of every ODBC string")
            << "DevartSQLServer" << kSqlServerParams
            << QStringList{"GERLOCK_ODBC_OPTIONS= Encrypt=no;TrustServerCertificate=yes "}
            << QStringList{msOdbc(ms18, "Encrypt=no;TrustServerCertificate=yes;"),
                           msOdbc(ms17, "Encrypt=no;TrustServerCertificate=yes;")};

        // Semicolons at the ends are dropped before one is appended, so ";Encrypt=no;" ends up as
        // "Encrypt=no;", not doubled.
        QTest::newRow("GERLOCK_ODBC_OPTIONS written with semicolons at the ends")
            << "DevartSQLServer" << kSqlServerParams
            << QStringList{"GERLOCK_ODBC_OPTIONS=;Encrypt=no;", "GERLOCK_DRIVER_DEVARTSQLSERVER=ODBC Driver 18 for SQL Server"}
            << QStringList{msOdbc(ms18, "Encrypt=no;")};

        // 30 replaces the default 10 in SQL_ATTR_LOGIN_TIMEOUT; the pinned driver keeps the row to
        // one attempt.
        QTest::newRow("GERLOCK_LOGIN_TIMEOUT sets the login timeout")
            << "DevartOracle" << kOracleParams
            << QStringList{"GERLOCK_LOGIN_TIMEOUT=30", "GERLOCK_DRIVER_DEVARTORACLE=Oracle 21 ODBC driver"}
            << QStringList{oracleOdbc("Oracle 21 ODBC driver").replace("TIMEOUT=10", "TIMEOUT=30")};

        // Zero, a negative number and non-numeric text are each rejected, and the 10-second
        // default applies. addRow names each row after its value.
        for (const char *bad : {"0", "-5", "abc"}) {
            QTest::addRow("GERLOCK_LOGIN_TIMEOUT=%s falls back to 10 seconds", bad)
                << "DevartOracle" << kOracleParams
                << QStringList{QStringLiteral("GERLOCK_LOGIN_TIMEOUT=") + bad,
                               "GERLOCK_DRIVER_DEVARTORACLE=Oracle 21 ODBC driver"}
                << QStringList{oracleOdbc("Oracle 21 ODBC driver")};
        }

        // A name outside the catalog goes straight to Qt as the driver, and the ODBC options
        // variable has no effect on such an attempt. The host text is split at ':' into host and
        // port, as the next row shows by replacing the port.
        QTest::newRow("other names are Qt drivers; host:port and Port")
            << "QSQLITE"
            << QStringList{"HostName=db.local:5433", "DataBase=/tmp/locks.db", "User_Name=u", "Password=p"}
            << QStringList{"GERLOCK_ODBC_OPTIONS=Encrypt=no"}
            << QStringList{"QSQLITE | /tmp/locks.db | host=db.local:5433 | user=u | password=p"};

        // A Port line overrides the port taken from HostName: db.local:5433 with Port=6000 reads
        // db.local:6000.
        QTest::newRow("other names: a Port line wins over host:port")
            << "QSQLITE" << QStringList{"HostName=db.local:5433", "DataBase=x", "Port=6000"} << QStringList()
            << QStringList{"QSQLITE | x | host=db.local:6000"};
    }

    void attempts()
    {
        QFETCH(QString, driverName);
        QFETCH(QStringList, params);
        QFETCH(QStringList, environment);
        QFETCH(QStringList, expected);

        // Each assignment is split at its first '=' only, so values holding '=' themselves, such
        // as "Encrypt=no;TrustServerCertificate=yes", reach the environment whole. They are set
        // before attempts() so that call sees this row's values.
        for (const QString &assignment : environment) {
            const int eq = assignment.indexOf(u'=');
            qputenv(assignment.left(eq).toLatin1().constData(), assignment.mid(eq + 1).toUtf8());
        }
        QStringList actual;
        for (const ConnectAttempt &a : DriverCatalog::attempts(driverName, params))
            actual << describe(a);
        // Comparing whole lists also catches a missing or extra attempt, not just a differing one.
        QCOMPARE(actual, expected);
    }

    // Tests put their own driver in place of QODBC; Qt drivers named directly stay.
    void odbcQtDriverIsReplaceable()
    {
        // FreeTDS names an ODBC candidate; qt:QSQLITE names a Qt driver directly.
        qputenv("GERLOCK_DRIVER_MSSQL", "FreeTDS|qt:QSQLITE");
        DriverCatalog::setOdbcQtDriver(QStringLiteral("QSCRIPTED"));
        const QVector<ConnectAttempt> attempts = DriverCatalog::attempts(QStringLiteral("MSSQL"), kSqlServerParams);
        QCOMPARE(attempts.size(), 2);
        // The ODBC attempt carries the replacement driver name instead of QODBC, while the
        // qt:-named attempt keeps its own driver.
        QCOMPARE(attempts[0].qtDriver, QStringLiteral("QSCRIPTED"));
        QCOMPARE(attempts[1].qtDriver, QStringLiteral("QSQLITE"));
        DriverCatalog::setOdbcQtDriver(QString());
        QCOMPARE(DriverCatalog::odbcQtDriver(), QStringLiteral("QODBC"));
    }

    // QODBC takes a database text holding ".dsn" for a file DSN. The credentials stay out
    // of that text; a server or database holding it cannot be carried and is refused.
    void fileDsnInSettings_data()
    {
        QTest::addColumn<QString>("driverName");
        QTest::addColumn<QStringList>("params");
        // The expected refusal text quotes the offending value, so the check also proves which
        // line was refused.
        QTest::addColumn<QString>("refusalNames"); // empty: every attempt is made

        // The base settings hold no ".dsn" anywhere; with() swaps in one line by key.
        const QStringList base{"HostName=srv", "DataBase=vestra", "User_Name=KVO", "Password=pw"};
        auto with = [&](const QString &line) {
            QStringList p = base;
            // The key includes its '=', so "HostName=" matches only that line and not another
            // whose key merely begins the same way.
            const QString key = line.left(line.indexOf(u'=') + 1);
            for (QString &l : p)
                if (l.startsWith(key))
                    l = line;
            return p;
        };
        // For each driver kind, ".dsn" inside a credential, in any case, is harmless because
        // credentials travel apart from the database text. A database holding it is refused.
        for (const char *driver : {"DevartSQLServer", "MSSQL", "DevartOracle"}) {
            QTest::addRow("%s: password abc.dsn1", driver) << driver << with("Password=abc.dsn1") << "";
            QTest::addRow("%s: password a;b.DsN{x}", driver) << driver << with("Password=a;b.DsN{x}") << "";
            QTest::addRow("%s: user kvo.dsn", driver) << driver << with("User_Name=kvo.dsn") << "";
            QTest::addRow("%s: database vendas.DSN", driver) << driver << with("DataBase=vendas.DSN")
                                                            << "\"vendas.DSN\"";
        }
        // SQL Server puts the host into the string, so a host holding ".dsn" is refused too, and
        // the message quotes the whole host line with its port.
        QTest::newRow("SQL Server: server srv.dsn.local") << "MSSQL" << with("HostName=srv.dsn.local,1433")
                                                         << "\"srv.dsn.local,1433\"";
        // Oracle strings take only DataBase, as DBQ, so a host holding ".dsn" never enters the
        // text and nothing is refused.
        QTest::newRow("Oracle: the server line is not used") << "DevartOracle" << with("HostName=x.dsn") << "";
    }
    void fileDsnInSettings()
    {
        QFETCH(QString, driverName);
        QFETCH(QStringList, params);
        QFETCH(QString, refusalNames);
        // A refusal must come as a thrown KvoError, not as attempts carrying a refusal text. QFAIL
        // marks a call that returned, and the message must quote both the value and ".dsn".
        if (!refusalNames.isEmpty()) {
            try {
                DriverCatalog::attempts(driverName, params);
                QFAIL("opened with a file DSN text");
            } catch (const KvoError &e) {
                QVERIFY2(e.message().contains(refusalNames), qPrintable(e.message()));
                QVERIFY2(e.message().contains(QStringLiteral("\".dsn\"")), qPrintable(e.message()));
            }
            return;
        }
        // Other rows need at least one attempt, none refused, no ".dsn" in any case in the
        // database text, and DRIVER= in each. That holds because init cleared every
        // GERLOCK_DRIVER_ override, so the ODBC defaults apply.
        const QVector<ConnectAttempt> attempts = DriverCatalog::attempts(driverName, params);
        QVERIFY(!attempts.isEmpty());
        for (const ConnectAttempt &a : attempts) {
            QVERIFY2(a.refusal.isEmpty(), qPrintable(a.refusal));
            QVERIFY2(!a.databaseName.contains(QStringLiteral(".dsn"), Qt::CaseInsensitive), qPrintable(a.databaseName));
            QVERIFY2(a.databaseName.contains(QStringLiteral("DRIVER=")), qPrintable(a.databaseName));
        }
    }

    // ODBC doubles "}" inside braces; FreeTDS reads braces its own way and cannot carry "};".
    void escapingPerDriver_data()
    {
        // Each row gives a raw value, its ODBC-escaped form and its FreeTDS form.
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("odbc");
        QTest::addColumn<QString>("freeTds"); // empty: refused
        // Plain values stay bare; a ';', '=', brace or blank at an end puts the value in braces
        // for both drivers.
        QTest::newRow("plain") << "abc" << "abc" << "abc";
        QTest::newRow("semicolon") << "a;b" << "{a;b}" << "{a;b}";
        // ODBC doubles each '}' inside the braces, p;w{d} giving {p;w{d}}}; FreeTDS leaves it
        // single, giving {p;w{d}}.
        QTest::newRow("braces") << "p;w{d}" << "{p;w{d}}}" << "{p;w{d}}";
        QTest::newRow("closing brace at the end") << "x}" << "{x}}}" << "{x}}";
        QTest::newRow("equals sign") << "a=b" << "{a=b}" << "{a=b}";
        QTest::newRow("blank at an end") << " a" << "{ a}" << "{ a}";
        // ODBC still carries this one as {a}};b}, but FreeTDS has no form for it, marked by the
        // empty column.
        QTest::newRow("brace then semicolon") << "a};b" << "{a}};b}" << "";
    }
    void escapingPerDriver()
    {
        QFETCH(QString, value);
        // QTEST compares the result with this row's "odbc" column.
        QTEST(DriverCatalog::odbcValue(value), "odbc");
        QFETCH(QString, freeTds);
        if (freeTds.isEmpty()) {
            // The refusal shows in the escaping function itself and also when such a password
            // reaches attempts() for MSSQL, as a thrown KvoError rather than an attempt.
            QVERIFY_THROWS_EXCEPTION(KvoError, DriverCatalog::freeTdsValue(value));
            QVERIFY_THROWS_EXCEPTION(KvoError, DriverCatalog::attempts(
                QStringLiteral("MSSQL"), {QStringLiteral("HostName=srv"), QStringLiteral("Password=") + value}));
        } else {
            QCOMPARE(DriverCatalog::freeTdsValue(value), freeTds);
        }
    }
};

// The catalog needs no widgets, so the runner starts without a GUI application.
QTEST_GUILESS_MAIN(tst_DriverCatalog)
#include "tst_drivercatalog.moc"
