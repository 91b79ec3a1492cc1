/*
 * Turns a driver name and "key=value" connection parameters into an ordered list of connection
 * attempts, each naming a Qt SQL driver with its database text, credentials and options.
 * Candidates come from an environment override or per-family defaults; a "qt:" candidate uses that
 * Qt driver with plain host and database, any other becomes a DSN-less ODBC connection string,
 * with escaped values, for the Qt ODBC driver. A candidate whose string cannot be built keeps its
 * refusal message, and attempts() throws only when every candidate is refused. The rest reads
 * timeouts from the environment and tells missing-table errors apart by driver.
 */
#include "DriverCatalog.h"

#include <QRegularExpression>
#include "ConnectFailure.h"
#include "Error.h"
#include "ProductName.h"

#include <QSqlDatabase>
#include <QtGlobal>

namespace {

// Shared by all later attempts() calls; setOdbcQtDriver replaces it.
QString g_odbcQtDriver = QStringLiteral("QODBC");

// Returns the untrimmed text after the first "=" of the first line whose trimmed key matches
// case-insensitively; a matching line without "=" gives an empty value, the same as an absent one,
// which hasParam tells apart.
QString param(const QStringList &params, const QString &name)
{
    for (const QString &line : params) {
        const int eq = line.indexOf(u'=');
        const QString key = eq < 0 ? line : line.left(eq);
        if (key.trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return eq < 0 ? QString() : line.mid(eq + 1);
    }
    return QString();
}

bool hasParam(const QStringList &params, const QString &name)
{
    for (const QString &line : params) {
        const int eq = line.indexOf(u'=');
        if ((eq < 0 ? line : line.left(eq)).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool isTrue(const QString &value)
{
    const QString v = value.trimmed().toLower();
    return v == u"true" || v == u"yes" || v == u"1";
}

// The order is the order of trying. An unknown name is taken as a Qt driver name, e.g. "QPSQL"
// gives "qt:QPSQL"; for ORACLE the native QOCI driver comes first only when its plugin can be
// loaded.
QStringList defaultCandidates(const QString &driverName)
{
    const QString name = driverName.toUpper();
    if (name == u"DEVARTSQLSERVER")
        return {QStringLiteral("ODBC Driver 18 for SQL Server"), QStringLiteral("ODBC Driver 17 for SQL Server")};
    if (name == u"MSSQL") {
#ifdef Q_OS_WIN
        return {QStringLiteral("SQL Server")};
#else
        return {QStringLiteral("FreeTDS")};
#endif
    }
    if (name == u"DEVARTORACLE")
        return {QStringLiteral("Oracle 23 ODBC driver"), QStringLiteral("Oracle 21 ODBC driver"),
                QStringLiteral("Oracle 19 ODBC driver")};
    if (name == u"ORACLE") {
        QStringList list;
        if (QSqlDatabase::isDriverAvailable(QStringLiteral("QOCI")))
            list << QStringLiteral("qt:QOCI");
        list << QStringLiteral("Oracle ODBC Driver");
        return list;
    }
    return {QStringLiteral("qt:") + driverName};
}

QStringList candidates(const QString &driverName)
{
    // The variable's name is built from the upper-cased driver name; its value is split on "|" and
    // trimmed, e.g. "A| B ||" gives A and B. A value holding only separators gives no candidates
    // at all.
    const QByteArray var = "GERLOCK_DRIVER_" + driverName.toUpper().toLatin1();
    const QString overridden = qEnvironmentVariable(var.constData());
    if (!overridden.trimmed().isEmpty()) {
        QStringList list;
        for (const QString &item : overridden.split(u'|', Qt::SkipEmptyParts))
            if (!item.trimmed().isEmpty())
                list << item.trimmed();
        return list;
    }
    return defaultCandidates(driverName);
}

QString joinOptions(const QStringList &options)
{
    return options.join(u';');
}

// "host,port" (SQL Server's own form) or "host\instance".
void splitServer(const QString &server, QString &host, QString &port, QString &instance)
{
    // The outputs are left as they are when there is no comma or backslash. Example:
    // "srv\inst,1433" gives port "1433", then host "srv" and instance "inst".
    host = server.trimmed();
    const int comma = host.indexOf(u',');
    if (comma >= 0) {
        port = host.mid(comma + 1).trimmed();
        host = host.left(comma).trimmed();
    }
    const int slash = host.indexOf(u'\\');
    if (slash >= 0) {
        instance = host.mid(slash + 1);
        host = host.left(slash);
    }
}


// Qt's ODBC driver reads a database text holding ".dsn" (any case) as the name of a file
// DSN and connects to nothing else, so no connection string may hold it.
bool holdsFileDsn(const QString &text)
{
    return text.contains(QStringLiteral(".dsn"), Qt::CaseInsensitive);
}

[[noreturn]] void refuseFileDsn(const QString &what, const QString &value)
{
    throw KvoError(QStringLiteral("%1 \"%2\" contém \".dsn\", que o driver ODBC do Qt toma pelo nome de um "
                                  "arquivo DSN: a conexão não pode ser feita com esse texto.")
                       .arg(what, value));
}

// The connection string of one ODBC candidate. The user and the password travel apart
// (QSqlDatabase's user name and password, which QODBC appends as ";UID=" and ";PWD="
// as given), so a password holding ".dsn" does not turn the string into a file DSN.
void buildOdbc(ConnectAttempt &a, const QString &candidate, DriverCatalog::Family fam, const QStringList &params,
               const QString &extra)
{
    const QString host = param(params, QStringLiteral("HostName"));
    const QString database = param(params, QStringLiteral("DataBase"));
    const QString user = param(params, QStringLiteral("User_Name"));
    const QString password = param(params, QStringLiteral("Password"));
    const bool osAuthentication = isTrue(param(params, QStringLiteral("OS Authentication")));

    // The Oracle string takes no host (DBQ comes from the database), so the host is not checked
    // there.
    if (holdsFileDsn(host) && fam != DriverCatalog::Family::Oracle)
        refuseFileDsn(QStringLiteral("O servidor"), host.trimmed());
    if (holdsFileDsn(database))
        refuseFileDsn(QStringLiteral("A base de dados"), database);

    QStringList parts;
    // The candidate is always braced, with "}" doubled, whatever the family.
    parts << QStringLiteral("DRIVER=") + u'{' + QString(candidate).replace(u'}', QStringLiteral("}}")) + u'}';
    bool credentials = true;
    // The same escaping is used for the user and password at the end, so FreeTDS gets its own form
    // there too.
    auto value = &DriverCatalog::odbcValue;
    if (fam == DriverCatalog::Family::SqlServer) {
        QString h, port, instance;
        splitServer(host, h, port, instance);
        const bool freeTds = candidate.contains(QStringLiteral("FreeTDS"), Qt::CaseInsensitive);
        if (freeTds)
            value = &DriverCatalog::freeTdsValue;
        if (freeTds) {
            // FreeTDS takes the port on its own; an instance goes with the host.
            parts << QStringLiteral("Server=") + value(instance.isEmpty() ? h : h + u'\\' + instance);
            if (!port.isEmpty())
                parts << QStringLiteral("Port=") + value(port);
        } else {
            // Drivers other than FreeTDS get the whole "host,port" or "host\instance" text.
            parts << QStringLiteral("Server=") + value(host.trimmed());
        }
        parts << QStringLiteral("Database=") + value(database);
        if (osAuthentication) {
            parts << QStringLiteral("Trusted_Connection=Yes");
            credentials = false;
        } else if (!freeTds) {
            parts << QStringLiteral("Trusted_Connection=No");
        }
        parts << QStringLiteral("APP=") + value(productName());
        // FreeTDS converts text with the process locale unless told the client's charset.
        if (freeTds)
            parts << QStringLiteral("ClientCharset=UTF-8");
    } else if (fam == DriverCatalog::Family::Oracle) {
        parts << QStringLiteral("DBQ=") + DriverCatalog::odbcValue(database);
    } else {
        if (!host.isEmpty())
            parts << QStringLiteral("Server=") + DriverCatalog::odbcValue(host);
        parts << QStringLiteral("Database=") + DriverCatalog::odbcValue(database);
    }
    if (!extra.isEmpty()) {
        if (holdsFileDsn(extra))
            refuseFileDsn(QStringLiteral("GERLOCK_ODBC_OPTIONS"), extra);
        parts << extra;
    }
    a.databaseName = parts.join(u';');
    // The check over the joined text also covers what was not checked one by one, such as the
    // driver name and the application name.
    if (holdsFileDsn(a.databaseName))
        refuseFileDsn(QStringLiteral("A conexão com o driver"), candidate);
    // QODBC appends the password after the user, so the trailing ";" goes on the password when
    // there is one and on the user otherwise.
    if (credentials) {
        // The last value ends with ";": FreeTDS reads a braced value up to "};" and
        // would take the closing brace of a last value into it.
        a.userName = user.isEmpty() ? QString() : value(user) + (password.isEmpty() ? QStringLiteral(";") : QString());
        a.password = password.isEmpty() ? QString() : value(password) + u';';
    }
    // With no credentials appended, the connection string itself must end with ";" for the same
    // reason.
    if (a.userName.isEmpty() && a.password.isEmpty())
        a.databaseName += u';';
}

} // namespace

// Case-insensitive; any other name, Qt drivers included, is Other.
DriverCatalog::Family DriverCatalog::family(const QString &driverName)
{
    const QString name = driverName.toUpper();
    if (name == u"DEVARTSQLSERVER" || name == u"MSSQL")
        return Family::SqlServer;
    if (name == u"DEVARTORACLE" || name == u"ORACLE")
        return Family::Oracle;
    return Family::Other;
}

// Braces only for values holding ";", "{", "}" or "=", or with a space at either end, doubling
// each "}": "a;b}" becomes "{a;b}}}".
QString DriverCatalog::odbcValue(const QString &value)
{
    const bool needsBraces = value.contains(u';') || value.contains(u'{') || value.contains(u'}')
        || value.contains(u'=') || value.startsWith(u' ') || value.endsWith(u' ');
    if (!needsBraces)
        return value;
    QString escaped = value;
    escaped.replace(QStringLiteral("}"), QStringLiteral("}}"));
    return u'{' + escaped + u'}';
}

// "a;b}" becomes "{a;b}}", while "x};y" cannot be written and throws.
QString DriverCatalog::freeTdsValue(const QString &value)
{
    const bool needsBraces = value.contains(u';') || value.contains(u'{') || value.contains(u'}')
        || value.contains(u'=') || value.startsWith(u' ') || value.endsWith(u' ');
    if (!needsBraces)
        return value;
    // FreeTDS ends a braced value at the first "}" followed by ";" and takes every other
    // character as written: "}" is not doubled, and "};" cannot be carried at all.
    if (value.contains(QStringLiteral("};")))
        throw KvoError(QStringLiteral("O driver FreeTDS não consegue transmitir um valor que contenha \"};\" "
                                      "(senha, usuário ou base). Troque a senha ou use o driver ODBC da Microsoft."));
    return u'{' + value + u'}';
}

void DriverCatalog::setOdbcQtDriver(const QString &qtDriver)
{
    // An empty name restores QODBC.
    g_odbcQtDriver = qtDriver.isEmpty() ? QStringLiteral("QODBC") : qtDriver;
}

QString DriverCatalog::odbcQtDriver()
{
    return g_odbcQtDriver;
}

int DriverCatalog::loginTimeoutSeconds()
{
    bool ok = false;
    // A missing, non-numeric, zero or negative value gives 10 seconds.
    const int seconds = qEnvironmentVariable("GERLOCK_LOGIN_TIMEOUT").toInt(&ok);
    return ok && seconds > 0 ? seconds : 10;
}

int DriverCatalog::queryTimeoutSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariable("GERLOCK_QUERY_TIMEOUT").trimmed().toInt(&ok);
    // Zero is kept (unlike the login timeout), and for QPSQL it leaves out the statement timeout;
    // anything unreadable or negative gives 60.
    return ok && seconds >= 0 ? seconds : 60;
}

int DriverCatalog::loginWaitSeconds()
{
    // The default 10 seconds gives a wait of 12.
    return loginTimeoutSeconds() + 2;
}

int DriverCatalog::cancelWaitSeconds()
{
    return 5;
}

QString DriverCatalog::noAnswerText(const ConnectAttempt &attempt, int seconds, const QString &driverText)
{
    QString text = QStringLiteral("O servidor %1 não respondeu ao login em %2 segundos (%3). "
                                  "(GERLOCK_LOGIN_TIMEOUT muda o limite, em segundos.)")
                       .arg(attempt.server.isEmpty() ? QStringLiteral("local") : attempt.server)
                       .arg(seconds)
                       .arg(attempt.description);
    // The driver's own message, when it has one, follows on a new line.
    if (!driverText.trimmed().isEmpty())
        text += u'\n' + driverText.trimmed();
    return text;
}

// The order matters: SQLite is judged by its text alone, PostgreSQL by SQLSTATE alone, and the
// ODBC native numbers 208 and 942 count only when the driver gave no SQLSTATE.
bool DriverCatalog::isMissingTable(const QString &qtDriver, const QString &sqlState, const QString &nativeCode,
                                   const QString &text)
{
    const QString driver = qtDriver.toUpper();
    if (driver == u"QSQLITE")
        return text.contains(QStringLiteral("no such table"), Qt::CaseInsensitive);
    // S0002: the same as 42S02 from a driver speaking ODBC 2 (FreeTDS).
    if (sqlState == u"42P01" || sqlState == u"42S02" || sqlState == u"S0002")
        return true;
    if (driver == u"QPSQL")
        return false;
    if (text.contains(QStringLiteral("ORA-00942")))
        return true;
    if (driver == u"QOCI")
        return nativeCode == u"942";
    // ODBC: SQL Server's and Oracle's own numbers, where the driver gives no SQLSTATE.
    return sqlState.isEmpty() && (nativeCode == u"208" || nativeCode == u"942");
}

QVector<ConnectAttempt> DriverCatalog::attempts(const QString &driverName, const QStringList &params)
{
    const Family fam = family(driverName);
    const QString host = param(params, QStringLiteral("HostName"));
    const QString database = param(params, QStringLiteral("DataBase"));
    const QString user = param(params, QStringLiteral("User_Name"));
    const QString password = param(params, QStringLiteral("Password"));
    const bool osAuthentication = isTrue(param(params, QStringLiteral("OS Authentication")));
    // Any line holding this text anywhere, case-insensitively, sets read-committed, not only a
    // TransIsolation key.
    bool readCommitted = false;
    for (const QString &line : params)
        if (line.contains(QStringLiteral("TransIsolation=ReadCommit"), Qt::CaseInsensitive))
            readCommitted = true;
    // Written as "a=1;b=2;" it must not leave an empty attribute in the string.
    QString extra = qEnvironmentVariable("GERLOCK_ODBC_OPTIONS");
    // Strips leading and trailing spaces and semicolons: " a=1;b=2; " becomes "a=1;b=2".
    extra.remove(QRegularExpression(QStringLiteral("^[\\s;]+|[\\s;]+$")));
    const int timeout = loginTimeoutSeconds();
    const int statementLimit = queryTimeoutSeconds();
    // For Oracle the database text names the server; this is what messages show.
    const QString server = fam == Family::Oracle ? database.trimmed() : host.trimmed();

    QVector<ConnectAttempt> result;
    for (const QString &candidate : candidates(driverName)) {
        ConnectAttempt a;
        a.readCommitted = readCommitted;
        a.server = server;
        if (candidate.startsWith(QStringLiteral("qt:"), Qt::CaseInsensitive)) {
            a.qtDriver = candidate.mid(3);
            a.description = a.qtDriver;
            a.databaseName = database;
            // With SQL Server OS authentication the Qt driver gets no credentials.
            a.userName = fam == Family::SqlServer && osAuthentication ? QString() : user;
            a.password = fam == Family::SqlServer && osAuthentication ? QString() : password;
            if (fam == Family::Other) {
                QString hostOnly = host;
                // "host:5432" splits into host and port 5432; a leading ":" is not split. A Port
                // parameter overrides, and a non-numeric port reads as 0, leaving the server shown
                // as the host alone.
                const int colon = hostOnly.lastIndexOf(u':');
                if (colon > 0) {
                    a.port = hostOnly.mid(colon + 1).toInt();
                    hostOnly = hostOnly.left(colon);
                }
                a.hostName = hostOnly;
                if (hasParam(params, QStringLiteral("Port")))
                    a.port = param(params, QStringLiteral("Port")).toInt();
                if (a.port > 0 && !a.hostName.isEmpty())
                    a.server = a.hostName + u':' + QString::number(a.port);
                // PostgreSQL's client waits for the server no longer than the login timeout,
                // and the server ends a statement at the time limit by itself.
                if (a.qtDriver.compare(QStringLiteral("QPSQL"), Qt::CaseInsensitive) == 0) {
                    // E.g. timeout 10 and limit 60 give "connect_timeout=10;options='-c
                    // statement_timeout=60000'" (milliseconds).
                    a.connectOptions = QStringLiteral("connect_timeout=%1").arg(timeout);
                    if (statementLimit > 0)
                        a.connectOptions += QStringLiteral(";options='-c statement_timeout=%1'")
                                                .arg(qint64(statementLimit) * 1000);
                }
            } else if (fam == Family::SqlServer) {
                // SQL Server through a Qt driver gets the host text unsplit.
                a.hostName = host;
            }
            result << a;
            continue;
        }

        // An ODBC driver: a DSN-less connection string with every value escaped.
        a.qtDriver = g_odbcQtDriver;
        a.description = candidate;
        // The refusal is kept, not thrown, so the other candidates are still built and tried.
        try {
            buildOdbc(a, candidate, fam, params, extra);
        } catch (const KvoError &refused) {
            a.refusal = refused.message();
        }
        a.connectOptions = joinOptions({QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(timeout)});
        result << a;
    }
    // Nothing left to try: the reason is the answer.
    QVector<AttemptFailure> refusals;
    // One buildable attempt is enough; the refused ones stay in the list, marked by their refusal.
    for (const ConnectAttempt &a : std::as_const(result)) {
        if (a.refusal.isEmpty())
            return result;
        refusals << AttemptFailure{a.description, a.refusal, AttemptFailure::Kind::Refused};
    }
    // With no candidates at all an empty list is returned without throwing.
    if (!refusals.isEmpty())
        throw ConnectFailure(refusals);
    return result;
}
