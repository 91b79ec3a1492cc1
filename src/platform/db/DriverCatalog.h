#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// How a connection's driver name and parameter list reach a real Qt SQL driver.
//
// The original driver names map as follows (first candidate first):
//   DevartSQLServer  ODBC "ODBC Driver 18 for SQL Server", then "ODBC Driver 17 for SQL Server"
//   MSSQL            ODBC "FreeTDS" ("SQL Server" on Windows)
//   DevartOracle     ODBC "Oracle 23 ODBC driver", "Oracle 21 ODBC driver", "Oracle 19 ODBC driver"
//   ORACLE           Qt's QOCI where the Qt build has it, else ODBC "Oracle ODBC Driver"
// Any other driver name is taken as a Qt driver name (QSQLITE, QPSQL, QODBC ...).
//
// Environment variables change this without touching the settings files:
//   GERLOCK_DRIVER_<DRIVER NAME IN CAPITALS>  candidates separated by "|": an ODBC driver
//                                            name, or "qt:" and a Qt driver name
//   GERLOCK_ODBC_OPTIONS                     extra "key=value;..." for every ODBC string
//   GERLOCK_LOGIN_TIMEOUT                    seconds to wait for the login (default 10)
//   GERLOCK_QUERY_TIMEOUT                    time limit of every statement in seconds
//                                            (default 60, 0 for none); PostgreSQL gets
//                                            it also as the session's statement_timeout
struct ConnectAttempt
{
    QString qtDriver;         // "QODBC", "QOCI", "QSQLITE" ...
    QString databaseName;     // an ODBC connection string for QODBC, without user and password
    QString hostName;
    int port = -1;
    QString userName;         // for QODBC escaped as connection-string values: QODBC
    QString password;         // appends them to the string as ";UID=" and ";PWD="
    QString connectOptions;   // QSqlDatabase::setConnectOptions
    bool readCommitted = false;
    QString description;      // for error messages
    QString server;           // the server as the user named it ("host,port", "host:port",
                              // the Oracle service); empty for the local default
    QString refusal;          // not empty: this attempt cannot be made, and why
};

class DriverCatalog
{
public:
    enum class Family { SqlServer, Oracle, Other };
    static Family family(const QString &driverName);

    // The attempts for one open, in order; an open tries each until one succeeds.
    // A value an attempt's driver cannot carry (FreeTDS and "};", any ODBC connection
    // string and ".dsn" in the server, database or options) marks that attempt refused;
    // when every attempt is refused this throws ConnectFailure with the reason.
    static QVector<ConnectAttempt> attempts(const QString &driverName, const QStringList &params);

    // Escapes one ODBC connection-string value: braces around it when it holds
    // ; { } = or blanks at an end, with "}" doubled inside.
    static QString odbcValue(const QString &value);
    // The same for FreeTDS, which reads braced values its own way: braces without
    // doubling. Throws KvoError for a value holding "};", which FreeTDS cannot carry.
    static QString freeTdsValue(const QString &value);

    // The Qt driver that carries ODBC connection strings ("QODBC"); tests put a
    // scripted driver in its place.
    static void setOdbcQtDriver(const QString &qtDriver);
    static QString odbcQtDriver();

    static int loginTimeoutSeconds();
    static int queryTimeoutSeconds(); // 0: no limit
    // How long one connection attempt is waited for: the login limit and a small margin,
    // so that a driver keeping to the limit reports its own failure first. Past it the
    // attempt is given up on, whatever the driver does.
    static int loginWaitSeconds();
    // How long a cancelled statement (or a closing connection) is waited for before the
    // connection is given up.
    static int cancelWaitSeconds();
    // "O servidor X não respondeu ao login em N segundos." and the driver's text, if any.
    static QString noAnswerText(const ConnectAttempt &attempt, int seconds, const QString &driverText);

    // Whether a failure is the database's own "no such table": PostgreSQL's SQLSTATE 42P01,
    // ODBC's 42S02 (S0002 in ODBC 2), SQL Server's error 208, Oracle's ORA-00942, SQLite's "no such table".
    // qtDriver is the Qt driver that reported it; sqlState may be empty.
    static bool isMissingTable(const QString &qtDriver, const QString &sqlState, const QString &nativeCode,
                               const QString &text);
};
