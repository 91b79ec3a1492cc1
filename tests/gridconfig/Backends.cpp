/*
 * Builds one of three test databases per Backend and sends the test's own SQL to it. The
 * constructor sets skip and returns early when no PostgreSQL server can be had. Otherwise it opens
 * connection, and for Remote it also starts a TestAppServer over the same SQLite file and opens
 * remote on that server's port. exec and query go through the server for Remote and through
 * connection otherwise. createTables feeds a script to exec one statement at a time, and
 * dropConnection and restoreConnection break and then mend the path the code under test uses.
 */
#include "Backends.h"

#include "Error.h"

#include <QFile>

Backend::Backend(Kind k) : kind(k)
{
    dir = std::make_unique<QTemporaryDir>();
    connection = std::make_unique<SQLConnection>();
    if (k == Postgres) {
        // Any text here goes into skip and the constructor returns with connection unopened, so
        // callers must check skip before using the Backend.
        skip = PgTestServer::unavailableReason();
        if (!skip.isEmpty())
            return;
        pg = std::make_unique<PgTestServer>();
        if (!pg->error().isEmpty()) {
            skip = pg->error();
            return;
        }
        connection->driverName = QStringLiteral("QPSQL");
        connection->Params = QStringList{QStringLiteral("DataBase=") + pg->database(),
                                         QStringLiteral("HostName=127.0.0.1"),
                                         QStringLiteral("User_Name=") + pg->user(), QStringLiteral("Password=x"),
                                         QStringLiteral("Port=%1").arg(pg->port())};
        connection->open();
        return;
    }
    // Sqlite and Remote share this path: the database is a file inside the temporary directory and
    // goes away with dir.
    const QString file = dir->filePath(QStringLiteral("layouts.db"));
    connection->driverName = QStringLiteral("QSQLITE");
    connection->Params = QStringList{QStringLiteral("DataBase=") + file};
    connection->open();
    if (k == Remote) {
        // The server is given the file connection already opened, so the grid's connection and the
        // server's providers see one database.
        server = std::make_unique<TestAppServer>(file);
        remote = std::make_unique<RemoteServerConnection>();
        remote->Port = server->port();
        remote->open();
    }
}

Backend::~Backend()
{
    // Teardown runs in reverse of set-up: the client before the server it talks to, and connection
    // closed before pg, so no session is left open when the PostgreSQL server goes.
    remote.reset();
    server.reset();
    if (connection)
        connection->close();
    connection.reset();
    pg.reset(); // stops the server
}

QString Backend::name(Kind k)
{
    return k == Sqlite ? QStringLiteral("sqlite") : k == Postgres ? QStringLiteral("postgresql") : QStringLiteral("appserver");
}

void Backend::exec(const QString &sql)
{
    if (kind == Remote)
        server->exec(sql);
    else
        connection->executeDirect(sql);
}

RecordData Backend::query(const QString &sql)
{
    return kind == Remote ? server->query(sql) : connection->query(sql);
}

void Backend::createTables()
{
    QFile f(QStringLiteral(KVO_SQL_DIR "/") + (kind == Postgres ? "postgresql.sql" : "sqlite.sql"));
    if (!f.open(QIODevice::ReadOnly))
        throw KvoError(QStringLiteral("script not found: ") + f.fileName());
    QString text;
    // Whole comment lines are dropped before splitting on ';', so a ';' inside such a line cannot
    // cut a statement in two; the script must otherwise use ';' only to end statements.
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
        if (!line.trimmed().startsWith(QLatin1String("--")))
            text += line + QLatin1Char('\n');
    for (const QString &st : text.split(QLatin1Char(';')))
        if (!st.trimmed().isEmpty())
            exec(st.trimmed());
}

void Backend::dropConnection(int timeoutMs)
{
    if (kind == Remote) {
        // Nothing is ended for Remote: the client's wait is cut to timeoutMs and the server stays
        // silent until restoreConnection.
        remote->TimeoutMs = timeoutMs;
        server->setSilent(true);
        return;
    }
    if (kind != Postgres)
        throw KvoError(QStringLiteral("dropConnection: PostgreSQL or the application server only"));
    // The pid names the session that connection holds; a second session opened with the same
    // parameters ends it.
    const QString pid = connection->query(QStringLiteral("select pg_backend_pid()")).at(0, 0).toString();
    SQLConnection other;
    other.driverName = connection->driverName;
    other.Params = connection->Params;
    other.open();
    const RecordData ended = other.query(QStringLiteral("select pg_terminate_backend(%1)").arg(pid));
    other.close();
    // A false answer means no session was ended; throwing stops a test from running against a
    // session it believes dropped.
    if (!ended.at(0, 0).toBool())
        throw KvoError(QStringLiteral("pg_terminate_backend(%1) did not end the session").arg(pid));
}

void Backend::restoreConnection()
{
    if (kind == Remote) {
        server->setSilent(false);
        return;
    }
    // Closing and opening again gives connection a fresh session after the old one was ended.
    connection->close();
    connection->open();
}
