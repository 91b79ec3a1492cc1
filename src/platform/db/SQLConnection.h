#pragma once

#include "Error.h"
#include "RecordData.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

class QSqlDatabase;

// A statement that ran past the time limit (DriverCatalog::queryTimeoutSeconds) and was
// cancelled. When even the cancel got no answer within DriverCatalog::cancelWaitSeconds(),
// the connection was given up: connectionClosed() is true and the SQLConnection is closed.
class QueryTimeout : public KvoError
{
public:
    explicit QueryTimeout(int seconds, bool connectionClosed = false);
    int seconds() const { return m_seconds; }
    bool connectionClosed() const { return m_connectionClosed; }

private:
    int m_seconds;
    bool m_connectionClosed;
};

// A statement or call the database refused. The message is the driver's text; a lost
// connection gets a Portuguese line before it.
class DatabaseError : public KvoError
{
public:
    enum class Kind {
        Other,
        MissingTable,  // the database's own "no such table" (DriverCatalog::isMissingTable)
        ConnectionLost // the connection is gone; the SQLConnection has closed itself
    };
    DatabaseError(const QString &message, Kind kind, const QString &sqlState = QString(),
                  const QString &nativeCode = QString());
    Kind kind() const { return m_kind; }
    QString sqlState() const { return m_sqlState; }     // "42P01", "08S01" ...; empty when unknown
    QString nativeCode() const { return m_nativeCode; } // the database's own number ("208", "942")

private:
    Kind m_kind;
    QString m_sqlState;
    QString m_nativeCode;
};

// One database connection, configured like the original program's connection component
// (driver name, connection name, entry function, driver library, client library and the
// parameter list of name=value lines) and mapped onto a Qt SQL driver by DriverCatalog.
//
// All database work runs on the connection's own thread; the calling thread waits in a
// BusyLoop, so the window keeps painting while user input is held off. No wait is without
// end: a connection attempt is given up after the login limit (plus a small margin), a
// statement is cancelled at its time limit and given up when the cancel gets no answer
// either. A thread given up on is left to itself (it never holds up the program's exit)
// and the connection is closed: connected() turns false and connectedChanged(false) is
// emitted. The same happens when a statement finds the connection lost (the server ended
// the session, the network dropped it): it throws DatabaseError of kind ConnectionLost.
class SQLConnection : public QObject
{
    Q_OBJECT
public:
    explicit SQLConnection(QObject *parent = nullptr);
    ~SQLConnection() override;

    // Settings assigned by the owner (kept as given, so they can be checked).
    QString driverName;
    QString connectionName;
    QString GetDriverFunc;
    QString LibraryName;
    QString VendorLib;
    QStringList Params;
    bool LoadParamsOnConnect = true;
    bool LoginPrompt = true;

    // Runs inside every successful open(), before it returns; an exception thrown here
    // makes that open() fail and closes the connection again.
    std::function<void()> AfterConnect;

    // Value of a "name=value" line of Params (first match, name without regard to case).
    QString paramValue(const QString &name) const;

    bool connected() const { return m_connected; }
    // Opens with the current settings, trying each driver candidate in turn; throws
    // ConnectFailure with the message of the most relevant candidate's failure. Each
    // candidate waits at most DriverCatalog::loginWaitSeconds(); a server that does not
    // answer the login within the login limit is named in a Portuguese message.
    void open();
    void close();

    // Every statement runs within DriverCatalog::queryTimeoutSeconds(): past it, it is
    // cancelled (ODBC: SQLCancel; PostgreSQL: the server's statement_timeout and libpq's
    // cancel request) and QueryTimeout is thrown. A failure throws DatabaseError.
    // Executes a statement without a result set; returns the rows affected (-1 unknown).
    int executeDirect(const QString &sql);
    // Executes a statement with values bound by name (":NAME" in the text).
    int executeWithParams(const QString &sql, const QVector<QPair<QString, QVariant>> &params);
    // Executes a query and reads all its rows, forward-only.
    RecordData query(const QString &sql);
    // Runs `job` on the connection's thread with the open database (advanced use). The job
    // waits without a time limit and must not be given up on: keep it to calls that do not
    // wait on the server.
    void run(const std::function<void(QSqlDatabase &db)> &job);

    // Transactions, where the driver supports them.
    bool supportsTransactions();
    void startTransaction();
    void commit();
    void rollback();

    // What the last successful or failed open actually used (diagnostics).
    QString lastQtDriver() const { return m_lastQtDriver; }
    QString lastConnectString() const { return m_lastConnectString; }

signals:
    void connectedChanged(bool connected);

private:
    struct Worker;
    struct Call;
    std::shared_ptr<Call> post(std::function<void()> work);
    // Waits for `call`; cancels the running statement after cancelMs and gives up after
    // giveUpMs (-1: never). False when it was given up on.
    bool await(const std::shared_ptr<Call> &call, qint64 cancelMs, qint64 giveUpMs);
    // Runs `work` on the thread within the statement limits; throws what it threw.
    void runStatementCall(std::function<void()> work);
    void rethrow(const std::shared_ptr<Call> &call);
    // The thread does not come back: a fresh one takes its place; the connection is closed.
    void abandonWorker();
    void markClosed();
    bool onWorkerThread() const;

    std::shared_ptr<Worker> m_worker;
    bool m_connected = false;
    QString m_lastQtDriver;
    QString m_lastConnectString;
};
