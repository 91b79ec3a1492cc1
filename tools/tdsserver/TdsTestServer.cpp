/*
 * Runs a small TDS server on its own thread for tests. ServerThread listens on loopback and
 * creates a Session per connection. Each Session joins packets into messages, goes through
 * prelogin and login, then answers SQL batches, RPC calls and transaction requests. A statement is
 * answered first from a script keyed by its trimmed text, then from the optional responder, else
 * with an empty done. TestServer::Private holds the state shared between the caller's thread and
 * the server thread (scripts, statement log, counters), and each access takes its mutex. start
 * blocks until the listener is up or has failed; stop ends the thread and every session with it.
 */
#include "TdsTestServer.h"

#include "TdsWire.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

#include <optional>

namespace tds {

namespace {

// One canned answer. Results sends result sets, Error sends a server error, Drop sends a cut-off
// reply and closes, and Delay holds the results back until a timer fires or the next message
// arrives.
struct Script {
    enum class Kind { Results, Error, Drop, Delay };
    Kind kind = Kind::Results;
    QVector<ResultSet> results;
    int number = 0;
    QString message;
    int severity = 16;
    int rowsBeforeDrop = 0;
    // A negative delayMs never starts the timer, so the held reply goes out only when the next
    // message arrives.
    int delayMs = 0;
};

// Upper bound for one client message; anything larger is treated as garbage.
constexpr qsizetype kMaxMessageSize = 64 * 1024 * 1024;

} // namespace

struct TestServer::Private {
    mutable QMutex mutex;
    // Woken by record on each new statement, for waitForStatements.
    mutable QWaitCondition statementAdded;
    // Lookup is an exact match on the trimmed statement text.
    QHash<QString, Script> scripts;
    std::function<std::optional<Reply>(const QString&)> responder;
    bool loginHangs = false;
    QStringList statements;
    QVector<qint64> times;
    LoginInfo lastLogin;
    int logins = 0;
    int attentions = 0;
    int connections = 0;
    // Each new connection takes the next spid, starting at 51. The session writes its spid into
    // the headers of its reply packets.
    quint16 nextSpid = 51;

    QThread* thread = nullptr;
    quint16 port = 0;

    void setScript(const QString& sql, Script s)
    {
        QMutexLocker lock(&mutex);
        // Trimmed to match answer, which trims each statement before the lookup.
        scripts.insert(sql.trimmed(), std::move(s));
    }

    std::optional<Script> lookup(const QString& key) const
    {
        QMutexLocker lock(&mutex);
        const auto it = scripts.constFind(key);
        if (it == scripts.cend())
            return std::nullopt;
        // Returns a copy, so the caller uses it after the lock is released.
        return *it;
    }

    // Appends the statement and its time in ms since the epoch under the lock, so statements and
    // times keep the same length. Then it wakes any waiter.
    void record(const QString& statement)
    {
        QMutexLocker lock(&mutex);
        statements << statement;
        times << QDateTime::currentMSecsSinceEpoch();
        statementAdded.wakeAll();
    }
};

namespace {

// One client connection, living on the server thread.
class Session : public QObject {
public:
    // Takes ownership of the socket. The session deletes itself on disconnect, or on an error that
    // leaves the socket unconnected.
    Session(QTcpSocket* socket, TestServer::Private* d, quint16 spid, QObject* parent)
        : QObject(parent), m_socket(socket), m_d(d), m_spid(spid)
    {
        m_socket->setParent(this);
        connect(m_socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
        connect(m_socket, &QTcpSocket::disconnected, this, [this] {
            m_phase = Phase::Closed;
            deleteLater();
        });
        connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
            if (m_socket->state() == QAbstractSocket::UnconnectedState) {
                m_phase = Phase::Closed;
                deleteLater();
            }
        });
    }

private:
    // PreLogin, then Login, then Ready. Hung follows a login received while loginHangs is set.
    // Closed marks a session that is shutting down.
    enum class Phase { PreLogin, Login, Ready, Hung, Closed };

    // Cuts whole packets from the buffered bytes. The length in header bytes 2–3 is big-endian and
    // includes the header, and a packet shorter than its own header aborts the session. Payloads
    // of one message type are joined until a packet carries the EOM status bit. A batch spread
    // over three packets is handled only when the third arrives.
    void onReadyRead()
    {
        if (m_phase == Phase::Hung || m_phase == Phase::Closed)
            return; // a hung login reads nothing more
        m_in.append(m_socket->readAll());
        while (m_phase != Phase::Hung && m_phase != Phase::Closed && m_in.size() >= wire::HeaderSize) {
            const quint8 type = quint8(m_in.at(0));
            const quint8 status = quint8(m_in.at(1));
            const int length = (quint8(m_in.at(2)) << 8) | quint8(m_in.at(3));
            if (length < wire::HeaderSize) {
                abort();
                return;
            }
            // The packet is not complete yet; wait for more bytes.
            if (m_in.size() < length)
                return;
            const QByteArray payload = m_in.mid(wire::HeaderSize, length - wire::HeaderSize);
            m_in.remove(0, length);

            // An attention is handled at once, whatever its EOM bit, and drops the message being
            // assembled.
            if (type == wire::Attention) {
                m_message.clear();
                m_messageType = 0;
                onAttention();
                continue;
            }
            if (!m_message.isEmpty() && type != m_messageType)
                m_message.clear(); // a new message replaces an unfinished one
            m_messageType = type;
            m_message.append(payload);
            // A message past kMaxMessageSize aborts the connection.
            if (m_message.size() > kMaxMessageSize) {
                abort();
                return;
            }
            if (status & wire::StatusEom) {
                const QByteArray message = std::exchange(m_message, {});
                // A message flagged Ignore is dropped once complete.
                if (!(status & wire::StatusIgnore))
                    handleMessage(type, message);
            }
        }
    }

    void handleMessage(quint8 type, const QByteArray& payload)
    {
        if (m_delay)
            flushDelayed(); // the client did not wait: answer in order

        switch (m_phase) {
        case Phase::PreLogin:
            if (type == wire::PreLogin) {
                // whatever the client asked for, encryption is not supported
                m_phase = Phase::Login;
                reply(wire::preLoginReply());
                return;
            }
            // Login7 is also accepted without a prelogin first.
            if (type == wire::Login7) {
                handleLogin(payload);
                return;
            }
            abort();
            return;
        case Phase::Login:
            if (type == wire::Login7)
                handleLogin(payload);
            else
                abort(); // no TLS, SSPI or anything else before the login
            return;
        case Phase::Ready:
            break;
        case Phase::Hung:
        case Phase::Closed:
            return;
        }

        // Batch and RPC text is trimmed before it is recorded and looked up, so scripts match
        // regardless of surrounding whitespace.
        switch (type) {
        case wire::SqlBatch:
            answer(wire::parseSqlBatch(payload, m_version).trimmed(), false);
            break;
        case wire::Rpc:
            answer(wire::parseRpc(payload, m_version).trimmed(), true);
            break;
        case wire::TransactionManager:
            handleTransaction(payload);
            break;
        default:
            // bulk load and anything unknown: acknowledge and move on
            reply(wire::done(wire::Done, wire::DoneFinal, 0, 0, m_version));
            break;
        }
    }

    void handleLogin(const QByteArray& payload)
    {
        const auto login = wire::parseLogin7(payload);
        if (!login) {
            abort();
            return;
        }
        bool hang;
        {
            // The login and the counter are recorded even when the login then hangs.
            QMutexLocker lock(&m_d->mutex);
            m_d->lastLogin = *login;
            ++m_d->logins;
            hang = m_d->loginHangs;
        }
        // A hung session never replies, and onReadyRead ignores everything after this.
        if (hang) {
            m_phase = Phase::Hung;
            return;
        }
        const quint32 requested = login->tdsVersion;
        // A top version byte below 0x71 gets error 18452 and a done. The connection is closed
        // after the reply is written.
        if ((requested >> 24) < 0x71) {
            m_version = wire::Tds71;
            QByteArray tokens = wire::message(wire::Error, 18452, 1, 14,
                                              QStringLiteral("TDS versions before 7.1 are not supported."),
                                              {}, 1, m_version);
            tokens += wire::done(wire::Done, wire::DoneError, 0, 0, m_version);
            reply(tokens);
            close();
            return;
        }
        // A requested version above Tds74 is capped at Tds74; any other is echoed back.
        m_version = (requested >> 24) > 0x74 ? wire::Tds74 : requested;
        const quint32 asked = login->packetSize;
        // A packet size of 0 selects the default. Any other is clamped: 100 gives 512 and 65535
        // gives 32767.
        m_packetSize = asked == 0 ? wire::DefaultPacketSize : int(qBound<quint32>(512, asked, 32767));
        reply(wire::loginReply(*login, m_version, m_packetSize));
        m_phase = Phase::Ready;
    }

    // Records the statement first, so even unanswered statements appear in the log. A script wins
    // over the responder.
    void answer(const QString& statement, bool rpc)
    {
        m_d->record(statement);
        const auto script = m_d->lookup(statement);
        const quint8 doneToken = rpc ? wire::DoneProc : wire::Done;
        // For RPC, the done is preceded by a return status of -6 on error or 0 otherwise. A batch
        // gets only the done token.
        auto finish = [&](quint16 status) {
            QByteArray t;
            if (rpc)
                t += wire::returnStatus(status & wire::DoneError ? -6 : 0);
            t += wire::done(doneToken, status, 0, 0, m_version);
            return t;
        };

        if (!script) {
            // The responder is copied under the lock and called without it, so it may call
            // TestServer methods that lock the same mutex.
            std::function<std::optional<Reply>(const QString&)> responder;
            {
                QMutexLocker lock(&m_d->mutex);
                responder = m_d->responder;
            }
            if (const std::optional<Reply> r = responder ? responder(statement) : std::nullopt) {
                // An error number takes precedence over result sets, and result sets over a row
                // count.
                if (r->errorNumber != 0) {
                    reply(wire::message(wire::Error, r->errorNumber, 1, 16, r->errorMessage, {}, 1, m_version)
                          + finish(wire::DoneError));
                } else if (!r->results.isEmpty()) {
                    reply(results(r->results, rpc));
                } else {
                    // A negative rowsAffected sends no count flag. A value of 3 sends DoneCount
                    // with 3 rows.
                    const quint16 counted = r->rowsAffected >= 0 ? wire::DoneCount : 0;
                    const quint64 rows = quint64(qMax<qint64>(0, r->rowsAffected));
                    if (rpc)
                        reply(wire::done(wire::DoneInProc, counted | wire::DoneMore, 0, rows, m_version) + wire::returnStatus(0)
                              + wire::done(wire::DoneProc, wire::DoneFinal, 0, 0, m_version));
                    else
                        reply(wire::done(wire::Done, counted, 0, rows, m_version));
                }
                return;
            }
            // Nobody answered: a batch gets a done counting 0 rows, and an RPC gets return status
            // 0 and a final DoneProc.
            reply(rpc ? finish(wire::DoneFinal)
                      : wire::done(wire::Done, wire::DoneCount, 0, 0, m_version));
            return;
        }

        switch (script->kind) {
        case Script::Kind::Results:
        case Script::Kind::Delay: {
            QByteArray tokens = results(script->results, rpc);
            // The tokens are built now and sent when the delay ends.
            if (script->kind == Script::Kind::Delay) {
                delay(tokens, script->delayMs);
                return;
            }
            reply(tokens);
            return;
        }
        case Script::Kind::Error: {
            // Severity is clamped to 0–25.
            QByteArray tokens = wire::message(wire::Error, script->number, 1,
                                              quint8(qBound(0, script->severity, 25)), script->message,
                                              {}, 1, m_version);
            tokens += finish(wire::DoneError);
            reply(tokens);
            return;
        }
        case Script::Kind::Drop: {
            // The first scripted set, or an empty one if there is none. Its output is limited by
            // rowsBeforeDrop, never below 0, and written without the end-of-message flag before
            // the close.
            const ResultSet partial = script->results.value(0);
            reply(wire::resultSet(partial, m_version, doneToken, false, qMax(0, script->rowsBeforeDrop),
                                  false),
                  false);
            close();
            return;
        }
        }
    }

    // In a batch, each set ends with Done, flagged as more on all but the last; an empty list
    // gives a single done counting 0. In an RPC, each set ends with DoneInProc, then come return
    // status 0 and a final DoneProc.
    QByteArray results(const QVector<ResultSet>& sets, bool rpc) const
    {
        QByteArray tokens;
        if (!rpc) {
            for (int i = 0; i < sets.size(); ++i)
                tokens += wire::resultSet(sets.at(i), m_version, wire::Done, i + 1 < sets.size());
            if (sets.isEmpty())
                tokens += wire::done(wire::Done, wire::DoneCount, 0, 0, m_version);
            return tokens;
        }
        for (const ResultSet& rs : sets)
            tokens += wire::resultSet(rs, m_version, wire::DoneInProc, true);
        tokens += wire::returnStatus(0);
        tokens += wire::done(wire::DoneProc, wire::DoneFinal, 0, 0, m_version);
        return tokens;
    }

    void handleTransaction(const QByteArray& payload)
    {
        const auto req = wire::parseTransactionRequest(payload, m_version);
        if (!req) {
            abort();
            return;
        }
        QByteArray tokens;
        // The current transaction id as 8 bytes.
        auto descriptor = [this] {
            wire::Writer w;
            w.u64(m_transaction);
            return w.data;
        };
        // Ids come from a per-session counter, so they start at 1 and never repeat within a
        // session.
        auto begin = [&] {
            m_transaction = ++m_transactionCounter;
            tokens += wire::envChangeBinary(wire::EnvBeginTran, descriptor(), {});
        };
        QString name;
        switch (req->type) {
        case 5:
            name = QStringLiteral("TM_BEGIN_XACT");
            begin();
            break;
        case 7:
        case 8:
            name = req->type == 7 ? QStringLiteral("TM_COMMIT_XACT") : QStringLiteral("TM_ROLLBACK_XACT");
            // Commit or rollback with no open transaction sends no envchange but still ends with a
            // done. beginNext then opens a fresh transaction.
            if (m_transaction) {
                tokens += wire::envChangeBinary(req->type == 7 ? wire::EnvCommitTran : wire::EnvRollbackTran,
                                                {}, descriptor());
                m_transaction = 0;
            }
            if (req->beginNext)
                begin();
            break;
        case 9:
            name = QStringLiteral("TM_SAVE_XACT");
            break;
        default:
            name = QStringLiteral("TM_REQUEST_%1").arg(req->type);
            break;
        }
        // Logged under a TM_ name, so tests see transaction requests in statements() alongside
        // SQL.
        m_d->record(name);
        tokens += wire::done(wire::Done, wire::DoneFinal, 0, 0, m_version);
        reply(tokens);
    }

    // Counted in every phase, but answered only when Ready. A held delayed reply is discarded, and
    // the client gets a Done with DoneAttn instead.
    void onAttention()
    {
        {
            QMutexLocker lock(&m_d->mutex);
            ++m_d->attentions;
        }
        if (m_phase != Phase::Ready)
            return;
        if (m_delay) {
            m_delay->stop();
            m_delay->deleteLater();
            m_delay = nullptr;
            m_delayed.clear();
        }
        reply(wire::done(wire::Done, wire::DoneAttn, 0, 0, m_version));
    }

    // Only one reply is held per session. handleMessage flushes any held reply before answering
    // the next message, so m_delay is null whenever a new delay is set.
    void delay(const QByteArray& tokens, int delayMs)
    {
        m_delayed = tokens;
        m_delay = new QTimer(this);
        m_delay->setSingleShot(true);
        connect(m_delay, &QTimer::timeout, this, [this] { flushDelayed(); });
        if (delayMs >= 0)
            m_delay->start(delayMs);
    }

    void flushDelayed()
    {
        if (!m_delay)
            return;
        m_delay->stop();
        m_delay->deleteLater();
        m_delay = nullptr;
        reply(std::exchange(m_delayed, {}));
    }

    // Nothing is written once the session is closed or the socket is no longer connected. With eom
    // false, the last packet goes out without the end-of-message flag.
    void reply(const QByteArray& tokens, bool eom = true)
    {
        if (m_phase == Phase::Closed || m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        m_socket->write(wire::packetize(tokens, wire::TabularResult, m_packetSize, m_spid, m_packetId, eom));
    }

    // Lets the written bytes go out, then closes.
    void close()
    {
        // Closed is set first, so reply and onReadyRead stop at once. The disconnected signal then
        // deletes the session.
        m_phase = Phase::Closed;
        m_socket->disconnectFromHost();
    }

    // Drops unsent bytes and deletes the session. Used on malformed or oversized input.
    void abort()
    {
        m_phase = Phase::Closed;
        m_socket->abort();
        deleteLater();
    }

    QTcpSocket* m_socket;
    TestServer::Private* m_d;
    quint16 m_spid;
    Phase m_phase = Phase::PreLogin;
    // Bytes received that do not yet form a whole packet.
    QByteArray m_in;
    // Payload of the message still being assembled, of type m_messageType.
    QByteArray m_message;
    quint8 m_messageType = 0;
    quint32 m_version = wire::Tds74;
    int m_packetSize = wire::DefaultPacketSize;
    quint8 m_packetId = 1;
    // 0 means no open transaction.
    quint64 m_transaction = 0;
    quint64 m_transactionCounter = 0;
    QTimer* m_delay = nullptr;
    QByteArray m_delayed;
};

class ServerThread : public QThread {
public:
    explicit ServerThread(TestServer::Private* d) : m_d(d) {}

    // Released once, whether listen succeeds or fails, so start never waits forever.
    QSemaphore ready;
    quint16 wanted = 0;
    // Still 0 after run when listen failed.
    quint16 port = 0;

protected:
    // The listener lives on this thread's stack, so it and its sessions belong to this thread and
    // are destroyed when run returns.
    void run() override
    {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, wanted)) {
            ready.release();
            return;
        }
        port = server.serverPort();
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
            // Takes every pending connection on each signal, giving each the next spid and
            // counting it.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                quint16 spid;
                {
                    QMutexLocker lock(&m_d->mutex);
                    ++m_d->connections;
                    spid = m_d->nextSpid++;
                }
                // Disables Nagle's algorithm, so small replies are not held back.
                socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                new Session(socket, m_d, spid, &server);
            }
        });
        ready.release();
        // Runs until stop calls quit.
        exec();
        server.close();
        // Sessions are children of the listener and go with it, closing their sockets.
    }

private:
    TestServer::Private* m_d;
};

} // namespace

TestServer::TestServer() : d(std::make_unique<Private>()) {}

TestServer::~TestServer() { stop(); }

// Listens on any free port chosen by the system.
quint16 TestServer::start()
{
    return start(0);
}

// A second call returns the existing port without restarting. Blocks until the thread reports. If
// listening fails, it joins the thread and returns 0.
quint16 TestServer::start(quint16 port)
{
    if (d->thread)
        return d->port;
    auto* thread = new ServerThread(d.get());
    thread->wanted = port;
    thread->setObjectName(QStringLiteral("tds-test-server"));
    thread->start();
    thread->ready.acquire();
    if (thread->port == 0) {
        thread->wait();
        delete thread;
        return 0;
    }
    d->thread = thread;
    d->port = thread->port;
    return d->port;
}

// Does nothing when not started. The destructor calls it. Scripts, the log and counters survive a
// stop.
void TestServer::stop()
{
    if (!d->thread)
        return;
    d->thread->quit();
    d->thread->wait();
    delete d->thread;
    d->thread = nullptr;
    d->port = 0;
}

quint16 TestServer::port() const { return d->port; }

// Replaces any earlier script for the same trimmed text.
void TestServer::script(const QString& sql, const QVector<ResultSet>& results)
{
    Script s;
    s.kind = Script::Kind::Results;
    s.results = results;
    d->setScript(sql, std::move(s));
}

void TestServer::scriptError(const QString& sql, int number, const QString& message, int severity)
{
    Script s;
    s.kind = Script::Kind::Error;
    s.number = number;
    s.message = message;
    s.severity = severity;
    d->setScript(sql, std::move(s));
}

void TestServer::scriptDrop(const QString& sql, const ResultSet& partial, int rowsBeforeDrop)
{
    Script s;
    s.kind = Script::Kind::Drop;
    s.results = {partial};
    s.rowsBeforeDrop = rowsBeforeDrop;
    d->setScript(sql, std::move(s));
}

void TestServer::scriptDelay(const QString& sql, const QVector<ResultSet>& results, int delayMs)
{
    Script s;
    s.kind = Script::Kind::Delay;
    s.results = results;
    s.delayMs = delayMs;
    d->setScript(sql, std::move(s));
}

// Consulted only for statements with no script.
void TestServer::setResponder(std::function<std::optional<Reply>(const QString& statement)> responder)
{
    QMutexLocker lock(&d->mutex);
    d->responder = std::move(responder);
}

// Leaves the responder and the statement log in place.
void TestServer::clearScripts()
{
    QMutexLocker lock(&d->mutex);
    d->scripts.clear();
}

// Affects only logins received after the call.
void TestServer::setLoginHangs(bool hang)
{
    QMutexLocker lock(&d->mutex);
    d->loginHangs = hang;
}

QStringList TestServer::statements() const
{
    QMutexLocker lock(&d->mutex);
    return d->statements;
}

QVector<qint64> TestServer::statementTimes() const
{
    QMutexLocker lock(&d->mutex);
    return d->times;
}

LoginInfo TestServer::lastLogin() const
{
    QMutexLocker lock(&d->mutex);
    return d->lastLogin;
}

int TestServer::loginCount() const
{
    QMutexLocker lock(&d->mutex);
    return d->logins;
}

int TestServer::attentionCount() const
{
    QMutexLocker lock(&d->mutex);
    return d->attentions;
}

int TestServer::connectionCount() const
{
    QMutexLocker lock(&d->mutex);
    return d->connections;
}

// Counts every statement since the last clearStatements, not only new ones: with two already
// recorded, a count of 3 waits for one more. Spurious wakeups loop back, and on timeout the count
// is checked one last time.
bool TestServer::waitForStatements(int count, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&d->mutex);
    while (d->statements.size() < count) {
        if (!d->statementAdded.wait(&d->mutex, deadline))
            return d->statements.size() >= count;
    }
    return true;
}

void TestServer::clearStatements()
{
    QMutexLocker lock(&d->mutex);
    d->statements.clear();
    // Times are cleared together with the statements so the two lists stay aligned.
    d->times.clear();
}

} // namespace tds
