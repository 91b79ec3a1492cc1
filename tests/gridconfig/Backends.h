#pragma once

// The three places the layout rows can live in the tests: a SQLite file, a PostgreSQL
// server started for the test on loopback, and the test application server (over SQLite)
// reached through its providers. Each offers plain SQL for the test's own checks and
// set-up, and an open SQLConnection or RemoteServerConnection for the code under test.
#include "PgTestServer.h"
#include "RecordData.h"
#include "RemoteServerConnection.h"
#include "SQLConnection.h"
#include "TestAppServer.h"

#include <QTemporaryDir>

#include <memory>

struct Backend
{
    enum Kind { Sqlite, Postgres, Remote };
    Kind kind = Sqlite;
    QString skip; // why it cannot run here; empty when it runs

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<PgTestServer> pg;
    std::unique_ptr<SQLConnection> connection;     // Sqlite, Postgres; also Remote (the grid wants one)
    std::unique_ptr<TestAppServer> server;         // Remote
    std::unique_ptr<RemoteServerConnection> remote; // Remote

    explicit Backend(Kind k);
    ~Backend();

    void exec(const QString &sql);
    RecordData query(const QString &sql);
    // The path to the rows breaks under the code under test: PostgreSQL ends the session of
    // `connection` (pg_terminate_backend, from a session of its own); the application server
    // stops answering (and the client waits at most timeoutMs for it).
    void dropConnection(int timeoutMs = 1500);
    // The path works again: a new session on `connection`, or the server answers again.
    void restoreConnection();
    // Creates GER_GRID_USUARIO as the script in sql/ for this database does.
    void createTables();
    static QString name(Kind k);
};
