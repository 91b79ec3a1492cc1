#include "SQLConnection.h"

#include "BusyLoop.h"
#include "ConnectFailure.h"
#include "DriverCatalog.h"
#include "Error.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutex>
#include <QWaitCondition>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <deque>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>

#include <libpq-fe.h>
#include <sys/socket.h>
#include <unistd.h>

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

namespace {

// Set once the program is ending: a thread given up on that comes back then touches
// nothing more. One that came back before closes its database; the end waits for it (a
// bounded while), so that the program's teardown does not free what it is using.
std::atomic<bool> g_exiting{false};
QMutex g_exitMutex;
QWaitCondition g_closingDone;
int g_closing = 0; // given-up threads closing their database now

void noteExit()
{
    QMutexLocker lock(&g_exitMutex);
    g_exiting = true;
    const QDeadlineTimer bound(std::chrono::seconds(2));
    while (g_closing > 0)
        if (!g_closingDone.wait(&g_exitMutex, bound))
            break;
}

// For a thread given up on: false when the program is ending (touch nothing), else true and
// the end waits until closingDone().
bool startClosing()
{
    QMutexLocker lock(&g_exitMutex);
    if (g_exiting)
        return false;
    ++g_closing;
    return true;
}

void closingDone()
{
    QMutexLocker lock(&g_exitMutex);
    --g_closing;
    g_closingDone.wakeAll();
}

void watchExit()
{
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(noteExit); });
    static QCoreApplication *watched = nullptr;
    if (QCoreApplication::instance() && watched != QCoreApplication::instance()) {
        watched = QCoreApplication::instance();
        qAddPostRoutine(noteExit);
    }
}

// A database of its own, outside Qt's process-wide list of named connections: a thread
// given up on keeps it, and nothing else ever touches it (not even the list's clean-up
// when the program ends).
class OwnDatabase : public QSqlDatabase
{
public:
    OwnDatabase() = default;
    explicit OwnDatabase(const QString &type) : QSqlDatabase(type) {}
};

QString errorText(const QSqlError &error)
{
    QString text = error.databaseText().trimmed();
    const QString driver = error.driverText().trimmed();
    if (text.isEmpty())
        text = driver;
    else if (!driver.isEmpty() && !text.contains(driver))
        text += u'\n' + driver;
    if (text.isEmpty())
        text = QStringLiteral("Erro desconhecido do banco de dados.");
    return text;
}

// ODBC SQL type numbers as Qt reports them in QSqlField::typeID().
FieldType fieldTypeOf(const QSqlField &field)
{
    const int native = field.typeID();
    switch (field.metaType().id()) {
    case QMetaType::QString:
        if (native == SQL_CHAR || native == SQL_WCHAR)
            return FieldType::FixedChar;
        if (native == SQL_WVARCHAR)
            return FieldType::WideString;
        if (native == SQL_LONGVARCHAR || native == SQL_WLONGVARCHAR)
            return FieldType::Memo;
        if (native == SQL_DECIMAL || native == SQL_NUMERIC)
            return FieldType::FMTBcd;
        return FieldType::String;
    case QMetaType::Short:
    case QMetaType::UShort:
        return FieldType::SmallInt;
    case QMetaType::Int:
    case QMetaType::UInt:
        return native == SQL_SMALLINT ? FieldType::SmallInt : FieldType::Integer;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return FieldType::LargeInt;
    case QMetaType::Double:
    case QMetaType::Float:
        return (native == SQL_DECIMAL || native == SQL_NUMERIC) ? FieldType::FMTBcd : FieldType::Float;
    case QMetaType::Bool:
        return FieldType::Boolean;
    case QMetaType::QDate:
        return FieldType::Date;
    case QMetaType::QTime:
        return FieldType::Time;
    case QMetaType::QDateTime:
        return FieldType::DateTime;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    default:
        return FieldType::Unknown;
    }
}

// Reads every row; false when reading failed (the error is the query's).
bool readAll(QSqlQuery &query, RecordData &data)
{
    data = RecordData();
    if (!query.isSelect())
        return true;
    const QSqlRecord record = query.record();
    QVector<FieldDef> fields;
    fields.reserve(record.count());
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField f = record.field(i);
        FieldDef def;
        def.name = f.name();
        def.type = fieldTypeOf(f);
        def.size = isTextType(def.type) && f.length() > 0 ? f.length() : 0;
        fields << def;
    }
    data.fields = RecordData::uniqueNames(fields);
    const int n = int(fields.size());
    while (query.next()) {
        for (int i = 0; i < n; ++i) {
            QVariant v = query.value(i);
            data.cells.push_back(v.isNull() ? QVariant() : std::move(v));
        }
    }
    return !query.lastError().isValid();
}

// QODBC hands out its connection and statement handles as SQLHANDLE, which is void*:
// that is the type Qt's variant names.
SQLHANDLE odbcHandle(const QVariant &handle)
{
    if (!handle.isValid() || handle.metaType() != QMetaType::fromType<SQLHANDLE>())
        return nullptr;
    return *static_cast<const SQLHANDLE *>(handle.data());
}

void setReadCommitted(QSqlDatabase &db)
{
    if (SQLHANDLE hdbc = odbcHandle(db.driver()->handle()))
        SQLSetConnectAttr(hdbc, SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(SQL_TXN_READ_COMMITTED), 0);
}


// Runs one statement; values bound by name go through a prepared statement.
bool execute(QSqlQuery &query, const QString &sql, const QVector<QPair<QString, QVariant>> *params)
{
    query.setForwardOnly(true);
    if (!params)
        return query.exec(sql);
    if (!query.prepare(sql))
        return false;
    for (const auto &p : *params)
        query.bindValue(p.first.startsWith(u':') ? p.first : u':' + p.first, p.second);
    return query.exec();
}



// QPSQL hands out its connection as PGconn*, which Qt names by the structure's tag.
PGconn *pgConnection(const QVariant &handle)
{
    if (handle.isValid() && (qstrcmp(handle.typeName(), "pg_conn*") == 0 || qstrcmp(handle.typeName(), "PGconn*") == 0))
        return *static_cast<PGconn *const *>(handle.constData());
    return nullptr;
}

// The SQLSTATE of an ODBC handle's first diagnostic record.
QString odbcState(SQLSMALLINT type, SQLHANDLE handle)
{
    if (!handle)
        return QString();
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR text[8];
    SQLSMALLINT length = 0;
    const SQLRETURN r = SQLGetDiagRecA(type, handle, 1, state, &native, text, sizeof text, &length);
    if (!SQL_SUCCEEDED(r))
        return QString();
    return QString::fromLatin1(reinterpret_cast<const char *>(state), 5);
}

constexpr int kPollMs = 50;

} // namespace

QueryTimeout::QueryTimeout(int seconds, bool connectionClosed)
    : KvoError(connectionClosed
                   ? QStringLiteral("O comando não terminou dentro do limite de %1 segundos e o servidor não "
                                    "respondeu nem ao cancelamento em %2 segundos: a conexão com o banco de dados "
                                    "foi abandonada e fechada. Abra o banco de dados de novo. "
                                    "(GERLOCK_QUERY_TIMEOUT muda o limite, em segundos.)")
                         .arg(seconds)
                         .arg(DriverCatalog::cancelWaitSeconds())
                   : QStringLiteral("O comando não terminou dentro do limite de %1 segundos e foi cancelado. O "
                                    "servidor pode estar sobrecarregado ou o comando preso atrás de um bloqueio. "
                                    "(GERLOCK_QUERY_TIMEOUT muda o limite, em segundos.)")
                         .arg(seconds)),
      m_seconds(seconds),
      m_connectionClosed(connectionClosed)
{
}

DatabaseError::DatabaseError(const QString &message, Kind kind, const QString &sqlState, const QString &nativeCode)
    : KvoError(message), m_kind(kind), m_sqlState(sqlState), m_nativeCode(nativeCode)
{
}

// One piece of work for the connection's thread. Everything it touches is its own or
// shared through the Worker: a call given up on may still run after its caller is gone.
struct SQLConnection::Call
{
    std::function<void()> work;
    std::exception_ptr error;
    bool done = false;          // under Worker::mutex
    BusyLoop *waiter = nullptr; // under Worker::mutex
};

// The connection's thread and what it owns; shared by the SQLConnection and the thread,
// so that a thread given up on keeps what it uses.
struct SQLConnection::Worker
{
    QMutex mutex;
    QWaitCondition changed; // a call arrived or ended, the thread was told to end or ended
    std::deque<std::shared_ptr<Call>> queue;
    bool started = false;
    bool quit = false;
    bool abandoned = false;
    bool finished = false;
    std::thread::id threadId;

    // The thread's own.
    QSqlDatabase db;
    QString qtDriver;

    // The statement running, so that the waiting thread can cancel it at its time limit.
    QMutex runningMutex;
    QSqlQuery *running = nullptr;
    bool cancelledAtLimit = false;
    std::shared_ptr<PGcancel> pgCancel; // of the open PostgreSQL connection
    int pgSocket = -1;

    static void main(std::shared_ptr<Worker> w)
    {
        {
            QMutexLocker lock(&w->mutex);
            w->threadId = std::this_thread::get_id();
        }
        for (;;) {
            std::shared_ptr<Call> call;
            {
                QMutexLocker lock(&w->mutex);
                while (w->queue.empty() && !w->quit && !w->abandoned)
                    w->changed.wait(&w->mutex);
                if (w->abandoned || w->queue.empty())
                    break;
                call = w->queue.front();
                w->queue.pop_front();
            }
            std::exception_ptr error;
            try {
                call->work();
            } catch (...) {
                error = std::current_exception();
            }
            QMutexLocker lock(&w->mutex);
            call->error = error;
            call->done = true;
            if (call->waiter)
                call->waiter->quit();
            w->changed.wakeAll();
            if (w->abandoned)
                break;
        }
        bool abandoned;
        {
            QMutexLocker lock(&w->mutex);
            abandoned = w->abandoned;
        }
        // Given up on and back only while the program ends: touch nothing, wait for the end.
        if (abandoned && !startClosing())
            for (;;)
                ::pause();
        w->closeDatabase();
        if (abandoned)
            closingDone();
        QMutexLocker lock(&w->mutex);
        w->finished = true;
        w->changed.wakeAll();
    }

    void closeDatabase()
    {
        {
            QMutexLocker lock(&runningMutex);
            pgCancel.reset();
            pgSocket = -1;
        }
        if (db.isValid()) {
            db.close();
            db = QSqlDatabase();
        }
        qtDriver.clear();
    }

    // On the thread: one attempt to connect. Throws KvoError with the driver's text.
    void open(const ConnectAttempt &a)
    {
        closeDatabase();
        {
            OwnDatabase attempt(a.qtDriver);
            attempt.setDatabaseName(a.databaseName);
            if (!a.hostName.isEmpty())
                attempt.setHostName(a.hostName);
            if (a.port > 0)
                attempt.setPort(a.port);
            if (!a.userName.isEmpty())
                attempt.setUserName(a.userName);
            if (!a.password.isEmpty())
                attempt.setPassword(a.password);
            attempt.setConnectOptions(a.connectOptions);
            if (!attempt.open())
                throw KvoError(errorText(attempt.lastError()));
            db = attempt;
        }
        qtDriver = a.qtDriver;
        if (a.readCommitted)
            setReadCommitted(db);
        if (PGconn *conn = pgConnection(db.driver()->handle())) {
            QMutexLocker lock(&runningMutex);
            pgCancel = std::shared_ptr<PGcancel>(PQgetCancel(conn), [](PGcancel *c) {
                if (c)
                    PQfreeCancel(c);
            });
            pgSocket = PQsocket(conn);
        }
    }

    // Whether the open connection is gone, from the driver's own state and the failure.
    bool connectionLost(const QString &sqlState)
    {
        if (sqlState.startsWith(QStringLiteral("08")) || sqlState == u"57P01" || sqlState == u"57P02"
            || sqlState == u"57P03")
            return true;
        if (!db.isValid() || !db.isOpen())
            return true;
        const QVariant handle = db.driver()->handle();
        if (PGconn *conn = pgConnection(handle))
            return PQstatus(conn) == CONNECTION_BAD;
        if (SQLHANDLE hdbc = odbcHandle(handle)) {
            SQLUINTEGER dead = SQL_CD_FALSE;
            if (SQL_SUCCEEDED(SQLGetConnectAttr(hdbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)))
                return dead == SQL_CD_TRUE;
        }
        return false;
    }

    // The failure of a statement (or of a call on the connection, `query` null) as thrown.
    DatabaseError failure(const QSqlError &error, QSqlQuery *query)
    {
        QString state;
        const QVariant handle = query && query->result() ? query->result()->handle() : QVariant();
        if (SQLHANDLE hstmt = odbcHandle(handle))
            state = odbcState(SQL_HANDLE_STMT, hstmt);
        else if (db.isValid() && odbcHandle(db.driver()->handle()))
            state = odbcState(SQL_HANDLE_DBC, odbcHandle(db.driver()->handle()));
        if (state.isEmpty() && db.isValid() && pgConnection(db.driver()->handle()))
            state = error.nativeErrorCode(); // QPSQL reports the SQLSTATE there
        const QString text = errorText(error);
        if (connectionLost(state)) {
            return DatabaseError(QStringLiteral("A conexão com o banco de dados foi perdida (o servidor encerrou a "
                                                "sessão ou a rede caiu) e foi fechada. Abra o banco de dados de "
                                                "novo.\n")
                                     + text,
                                 DatabaseError::Kind::ConnectionLost, state, error.nativeErrorCode());
        }
        const bool missing = DriverCatalog::isMissingTable(qtDriver, state, error.nativeErrorCode(), text);
        return DatabaseError(text, missing ? DatabaseError::Kind::MissingTable : DatabaseError::Kind::Other, state,
                             error.nativeErrorCode());
    }

    // On the thread: runs `exec` as the running statement. A failure after the cancel at
    // the time limit, or the server's own statement_timeout, becomes QueryTimeout.
    void runStatement(QSqlQuery &query, const std::function<bool()> &exec)
    {
        const int limit = DriverCatalog::queryTimeoutSeconds();
        QElapsedTimer clock;
        clock.start();
        {
            QMutexLocker lock(&runningMutex);
            running = &query;
            cancelledAtLimit = false;
        }
        const bool ok = exec();
        bool cancelled;
        {
            QMutexLocker lock(&runningMutex);
            running = nullptr;
            cancelled = cancelledAtLimit;
        }
        if (ok)
            return;
        DatabaseError e = failure(query.lastError(), &query);
        if (e.kind() == DatabaseError::Kind::ConnectionLost)
            throw e;
        // 57014: PostgreSQL's "canceling statement due to statement timeout".
        const bool serverLimit = limit > 0 && e.sqlState() == u"57014" && clock.elapsed() >= limit * 1000 - 500;
        if (cancelled || serverLimit)
            throw QueryTimeout(limit);
        throw e;
    }

    // On the waiting thread, at the time limit: cancels the running statement through its
    // driver. The cancel itself may wait on the server, so it runs on a thread of its own.
    void cancelRunning(const std::shared_ptr<Worker> &self)
    {
        {
            QMutexLocker lock(&runningMutex);
            if (!running)
                return;
            cancelledAtLimit = true;
        }
        std::thread([self] {
            std::shared_ptr<PGcancel> pg;
            {
                QMutexLocker lock(&self->runningMutex);
                if (!self->running)
                    return;
                pg = self->pgCancel;
                if (!pg && self->running->result()) {
                    if (SQLHANDLE statement = odbcHandle(self->running->result()->handle()))
                        SQLCancel(statement); // the statement stays valid while the mutex is held
                    return;
                }
            }
            if (pg) {
                char error[256];
                PQcancel(pg.get(), error, int(sizeof error));
            }
        }).detach();
    }

    // On the waiting thread, when giving up on a statement: a PostgreSQL connection's
    // socket is shut down, so that the thread comes back with an error instead of waiting
    // for the server forever.
    void interruptRunning()
    {
        QMutexLocker lock(&runningMutex);
        if (running && pgSocket >= 0)
            ::shutdown(pgSocket, SHUT_RDWR);
    }
};

SQLConnection::SQLConnection(QObject *parent) : QObject(parent), m_worker(std::make_shared<Worker>()) {}

SQLConnection::~SQLConnection()
{
    std::shared_ptr<Worker> w = m_worker;
    QMutexLocker lock(&w->mutex);
    if (!w->started)
        return;
    // The thread closes the database and ends; a thread that does not, within the bound,
    // is left to itself.
    w->quit = true;
    w->changed.wakeAll();
    const QDeadlineTimer bound(std::chrono::seconds(DriverCatalog::cancelWaitSeconds()));
    while (!w->finished)
        if (!w->changed.wait(&w->mutex, bound))
            break;
    if (!w->finished)
        w->abandoned = true;
}

std::shared_ptr<SQLConnection::Call> SQLConnection::post(std::function<void()> work)
{
    auto call = std::make_shared<Call>();
    call->work = std::move(work);
    std::shared_ptr<Worker> w = m_worker;
    QMutexLocker lock(&w->mutex);
    if (!w->started) {
        watchExit();
        w->started = true;
        std::thread(&Worker::main, w).detach();
    }
    w->queue.push_back(call);
    w->changed.wakeAll();
    return call;
}

bool SQLConnection::await(const std::shared_ptr<Call> &call, qint64 cancelMs, qint64 giveUpMs)
{
    std::shared_ptr<Worker> w = m_worker;
    const bool onMainThread
        = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    if (onMainThread) {
        BusyLoop loop;
        {
            QMutexLocker lock(&w->mutex);
            if (call->done)
                return true;
            call->waiter = &loop;
        }
        QTimer cancel;
        QTimer giveUp;
        if (cancelMs >= 0) {
            cancel.setSingleShot(true);
            QObject::connect(&cancel, &QTimer::timeout, [w] { w->cancelRunning(w); });
            cancel.start(std::chrono::milliseconds(cancelMs));
        }
        if (giveUpMs >= 0) {
            giveUp.setSingleShot(true);
            QObject::connect(&giveUp, &QTimer::timeout, [&loop] { loop.quit(); });
            giveUp.start(std::chrono::milliseconds(giveUpMs));
        }
        loop.exec();
        QMutexLocker lock(&w->mutex);
        call->waiter = nullptr;
        return call->done;
    }
    QElapsedTimer clock;
    clock.start();
    bool cancelled = cancelMs < 0;
    QMutexLocker lock(&w->mutex);
    while (!call->done) {
        if (!cancelled && clock.elapsed() >= cancelMs) {
            cancelled = true;
            lock.unlock();
            w->cancelRunning(w);
            lock.relock();
            continue;
        }
        if (giveUpMs >= 0 && clock.elapsed() >= giveUpMs)
            return false;
        qint64 next = -1;
        if (!cancelled)
            next = cancelMs - clock.elapsed();
        if (giveUpMs >= 0)
            next = next < 0 ? giveUpMs - clock.elapsed() : std::min(next, giveUpMs - clock.elapsed());
        if (next < 0)
            w->changed.wait(&w->mutex);
        else
            w->changed.wait(&w->mutex, QDeadlineTimer(std::max<qint64>(next, 1)));
    }
    return true;
}

bool SQLConnection::onWorkerThread() const
{
    QMutexLocker lock(&m_worker->mutex);
    return m_worker->started && m_worker->threadId == std::this_thread::get_id();
}

void SQLConnection::rethrow(const std::shared_ptr<Call> &call)
{
    if (!call->error)
        return;
    try {
        std::rethrow_exception(call->error);
    } catch (const DatabaseError &e) {
        // A lost connection closes itself, so that opening again starts afresh.
        if (e.kind() == DatabaseError::Kind::ConnectionLost)
            close();
        throw;
    }
}

void SQLConnection::markClosed()
{
    const bool was = m_connected;
    m_connected = false;
    if (was)
        emit connectedChanged(false);
}

void SQLConnection::abandonWorker()
{
    std::shared_ptr<Worker> old = m_worker;
    old->interruptRunning();
    {
        QMutexLocker lock(&old->mutex);
        old->abandoned = true;
        old->queue.clear();
        old->changed.wakeAll();
    }
    m_worker = std::make_shared<Worker>();
}

void SQLConnection::runStatementCall(std::function<void()> work)
{
    if (onWorkerThread()) {
        work();
        return;
    }
    const int limit = DriverCatalog::queryTimeoutSeconds();
    const std::shared_ptr<Call> call = post(std::move(work));
    const qint64 cancelMs = limit > 0 ? qint64(limit) * 1000 : -1;
    const qint64 giveUpMs = limit > 0 ? cancelMs + qint64(DriverCatalog::cancelWaitSeconds()) * 1000 : -1;
    if (!await(call, cancelMs, giveUpMs)) {
        abandonWorker();
        markClosed();
        throw QueryTimeout(limit, true);
    }
    rethrow(call);
}

QString SQLConnection::paramValue(const QString &name) const
{
    for (const QString &line : Params) {
        const int eq = line.indexOf(u'=');
        const QString key = eq < 0 ? line : line.left(eq);
        if (key.trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return eq < 0 ? QString() : line.mid(eq + 1);
    }
    return QString();
}

void SQLConnection::open()
{
    if (m_connected)
        return;
    const QVector<ConnectAttempt> attempts = DriverCatalog::attempts(driverName, Params);
    if (attempts.isEmpty())
        throw KvoError(QStringLiteral("Nenhum driver configurado para '%1'.").arg(driverName));

    // Whatever was open before goes first.
    close();
    const int loginSeconds = DriverCatalog::loginTimeoutSeconds();
    const qint64 waitMs = qint64(DriverCatalog::loginWaitSeconds()) * 1000;
    QVector<AttemptFailure> failures;
    ConnectAttempt opened;
    bool connected = false;
    for (const ConnectAttempt &a : attempts) {
        if (!a.refusal.isEmpty()) {
            failures << AttemptFailure{a.description, a.refusal, AttemptFailure::Kind::Refused};
            continue;
        }
        m_lastQtDriver = a.qtDriver;
        m_lastConnectString = a.databaseName;
        if (!QSqlDatabase::isDriverAvailable(a.qtDriver)) {
            failures << AttemptFailure{a.description, QStringLiteral("driver Qt '%1' não disponível.").arg(a.qtDriver),
                                       AttemptFailure::Kind::DriverMissing};
            continue;
        }
        std::shared_ptr<Worker> w = m_worker;
        QElapsedTimer clock;
        clock.start();
        const std::shared_ptr<Call> call = post([w, a] { w->open(a); });
        if (!await(call, -1, waitMs)) {
            // The driver does not come back: its thread is left to itself.
            abandonWorker();
            failures << AttemptFailure{a.description, DriverCatalog::noAnswerText(a, loginSeconds, QString()),
                                       AttemptFailure::Kind::Answer};
            continue;
        }
        if (!call->error) {
            opened = a;
            connected = true;
            break;
        }
        try {
            std::rethrow_exception(call->error);
        } catch (const KvoError &e) {
            AttemptFailure f = AttemptFailure::fromDriver(a.description, e.message());
            // The driver's own login timeout: the server is named, in Portuguese.
            if (f.kind == AttemptFailure::Kind::Answer && clock.elapsed() >= qint64(loginSeconds) * 1000 - 500)
                f.text = DriverCatalog::noAnswerText(a, loginSeconds, e.message());
            failures << f;
        }
    }
    if (!connected)
        throw ConnectFailure(failures);
    m_connected = true;
    if (AfterConnect) {
        try {
            AfterConnect();
        } catch (const KvoError &e) {
            // The server answered the open with an error: as relevant as a refused login.
            const bool stillOpen = m_connected;
            m_connected = false;
            if (stillOpen)
                close();
            throw ConnectFailure({AttemptFailure{opened.description, e.message(), AttemptFailure::Kind::Answer}});
        } catch (...) {
            m_connected = false;
            close();
            throw;
        }
    }
    emit connectedChanged(true);
}

void SQLConnection::close()
{
    const bool was = m_connected;
    m_connected = false;
    bool started;
    {
        QMutexLocker lock(&m_worker->mutex);
        started = m_worker->started;
    }
    if (started) {
        std::shared_ptr<Worker> w = m_worker;
        const std::shared_ptr<Call> call = post([w] { w->closeDatabase(); });
        // Closing may say goodbye to a server that no longer answers: bounded too.
        if (!await(call, -1, qint64(DriverCatalog::cancelWaitSeconds()) * 1000))
            abandonWorker();
    }
    if (was)
        emit connectedChanged(false);
}

namespace {
void requireOpen(bool connected)
{
    if (!connected)
        throw KvoError(QStringLiteral("A conexão com o banco de dados não está aberta."));
}
} // namespace

void SQLConnection::run(const std::function<void(QSqlDatabase &)> &job)
{
    requireOpen(m_connected);
    std::shared_ptr<Worker> w = m_worker;
    const std::shared_ptr<Call> call = post([w, &job] { job(w->db); });
    await(call, -1, -1);
    rethrow(call);
}

int SQLConnection::executeDirect(const QString &sql)
{
    requireOpen(m_connected);
    auto affected = std::make_shared<int>(-1);
    std::shared_ptr<Worker> w = m_worker;
    runStatementCall([w, sql, affected] {
        QSqlQuery query(w->db);
        w->runStatement(query, [&] { return execute(query, sql, nullptr); });
        *affected = query.numRowsAffected();
    });
    return *affected;
}

int SQLConnection::executeWithParams(const QString &sql, const QVector<QPair<QString, QVariant>> &params)
{
    requireOpen(m_connected);
    auto affected = std::make_shared<int>(-1);
    std::shared_ptr<Worker> w = m_worker;
    runStatementCall([w, sql, params, affected] {
        QSqlQuery query(w->db);
        w->runStatement(query, [&] { return execute(query, sql, &params); });
        *affected = query.numRowsAffected();
    });
    return *affected;
}

RecordData SQLConnection::query(const QString &sql)
{
    requireOpen(m_connected);
    auto data = std::make_shared<RecordData>();
    std::shared_ptr<Worker> w = m_worker;
    runStatementCall([w, sql, data] {
        QSqlQuery query(w->db);
        w->runStatement(query, [&] { return execute(query, sql, nullptr) && readAll(query, *data); });
    });
    return std::move(*data);
}

bool SQLConnection::supportsTransactions()
{
    requireOpen(m_connected);
    auto supported = std::make_shared<bool>(false);
    std::shared_ptr<Worker> w = m_worker;
    runStatementCall([w, supported] { *supported = w->db.driver()->hasFeature(QSqlDriver::Transactions); });
    return *supported;
}

void SQLConnection::startTransaction()
{
    requireOpen(m_connected);
    std::shared_ptr<Worker> w = m_worker;
    runStatementCall([w] {
        if (!w->db.transaction())
            throw w->failure(w->db.lastError(), nullptr);
    });
}

void SQLConnection::commit()
{
    requireOpen(m_connected);
    std::shared_ptr<Worker> w = m_worker;
    runStatementCall([w] {
        if (!w->db.commit())
            throw w->failure(w->db.lastError(), nullptr);
    });
}

void SQLConnection::rollback()
{
    requireOpen(m_connected);
    std::shared_ptr<Worker> w = m_worker;
    runStatementCall([w] {
        if (!w->db.rollback())
            throw w->failure(w->db.lastError(), nullptr);
    });
}
