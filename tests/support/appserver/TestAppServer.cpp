/*
 * Plays a JSON application server for tests: a Worker on its own QThread accepts loopback HTTP
 * requests, records each one, and answers from a SQLite connection opened on that thread.
 * dispatch() routes by method and path to ping, server methods (test handlers first, then the
 * built-in ExecutaDML and ExecutaSQLInteger), provider queries and statements, or applyUpdates,
 * which builds statements with UpdateSql inside one transaction. Since a QSqlDatabase connection
 * may only be used on the thread that made it, exec() and query() also run on the worker thread
 * through blocking queued calls; otherwise the test thread shares only the mutex-guarded requests
 * and handlers and the atomic silent flag.
 */
#include "TestAppServer.h"

#include "Error.h"
#include "RemoteValue.h"
#include "UpdateDelta.h"

#include <QHash>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUuid>
#include <atomic>

struct TestAppServer::Worker : QObject
{
    QString databasePath;
    // A connection name unique to each server, so several servers can have connections registered
    // at once.
    QString connectionName = QStringLiteral("appserver-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QTcpServer *server = nullptr;
    QHash<QTcpSocket *, QByteArray> buffers;

    mutable QMutex mutex; // guards what tests read and set from their thread
    QList<Request> requests;
    QHash<QString, Handler> handlers;
    std::atomic<bool> silent{false};

    quint16 start()
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        // An empty path gives an in-memory database, which is lost when stop() closes it.
        db.setDatabaseName(databasePath.isEmpty() ? QStringLiteral(":memory:") : databasePath);
        if (!db.open())
            qFatal("appserver: %s", qPrintable(db.lastError().text()));
        server = new QTcpServer(this);
        if (!server->listen(QHostAddress::LocalHost, 0))
            qFatal("appserver: %s", qPrintable(server->errorString()));
        connect(server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server->nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    buffers.remove(socket);
                    socket->deleteLater();
                });
            }
        });
        return server->serverPort();
    }

    void stop()
    {
        delete server;
        server = nullptr;
        {
            // The handle is released at the end of this block so removeDatabase() finds no copy
            // still in use.
            QSqlDatabase db = QSqlDatabase::database(connectionName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(connectionName);
    }

    QSqlDatabase db() const { return QSqlDatabase::database(connectionName, false); }

    void onData(QTcpSocket *socket)
    {
        QByteArray &buf = buffers[socket];
        buf += socket->readAll();
        const qsizetype headerEnd = buf.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buf.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        qsizetype length = 0;
        for (const QByteArray &line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
                length = line.mid(colon + 1).trimmed().toLongLong();
        }
        // Waits until the whole body has arrived, as counted by Content-Length, taken as 0 when
        // the header is absent.
        if (buf.size() < headerEnd + 4 + length)
            return;
        const QByteArray body = buf.mid(headerEnd + 4, length);
        buf.clear();

        Request request;
        request.method = QString::fromLatin1(requestLine.value(0));
        request.path = QString::fromUtf8(requestLine.value(1));
        // Strips the seven-character prefix so "/kvo/v1/ping" and "/ping" are both routed as
        // "/ping".
        if (request.path.startsWith(QLatin1String("/kvo/v1")))
            request.path = request.path.mid(7);
        // A body that is empty or not a JSON object yields an empty object.
        request.body = QJsonDocument::fromJson(body).object();
        {
            QMutexLocker lock(&mutex);
            // Recorded before the silent check, so requests that get no answer still show up in
            // requests().
            requests.append(request);
        }
        // A silent server sends nothing and leaves the connection open.
        if (silent)
            return;

        int status = 200;
        QJsonObject answer;
        try {
            // Any std::exception from dispatch becomes a 500 answer whose JSON carries the message
            // under "error".
            answer = dispatch(request);
        } catch (const std::exception &e) {
            status = 500;
            answer = {{QStringLiteral("error"), QString::fromUtf8(e.what())}};
        }
        const QByteArray json = QJsonDocument(answer).toJson(QJsonDocument::Compact);
        QByteArray response = "HTTP/1.1 " + QByteArray::number(status)
            + (status == 200 ? " OK" : " Internal Server Error") + "\r\n"
            + "Content-Type: application/json; charset=utf-8\r\n"
            + "Content-Length: " + QByteArray::number(json.size()) + "\r\n"
            + "Connection: close\r\n\r\n" + json;
        socket->write(response);
        // Every answer is closed after it, matching its Connection: close header.
        socket->disconnectFromHost();
    }

    QJsonObject dispatch(const Request &request)
    {
        // GET /ping is the only request answered without a POST.
        if (request.method == QLatin1String("GET") && request.path == QLatin1String("/ping"))
            return {{QStringLiteral("server"), QStringLiteral("TdmConexaoServer")}};
        if (request.method != QLatin1String("POST"))
            throw KvoError(QStringLiteral("Pedido não suportado: %1 %2").arg(request.method, request.path));
        if (request.path == QLatin1String("/servermethod"))
            return {{QStringLiteral("params"), serverMethod(request.body)}};
        if (request.path == QLatin1String("/provider/records")) {
            QSqlQuery q = run(request.body);
            return {{QStringLiteral("dataset"), RemoteValue::fromRecordData(read(q))}};
        }
        if (request.path == QLatin1String("/provider/applyupdates"))
            return applyUpdates(request.body);
        if (request.path == QLatin1String("/provider/execute")) {
            QSqlQuery q = run(request.body);
            return {{QStringLiteral("rowsAffected"), q.numRowsAffected()}};
        }
        throw KvoError(QStringLiteral("Caminho desconhecido: %1").arg(request.path));
    }

    QJsonArray serverMethod(const QJsonObject &body)
    {
        const QString command = body.value(QStringLiteral("command")).toString();
        const QJsonArray params = body.value(QStringLiteral("params")).toArray();
        const QString prefix = QStringLiteral("TdmConexaoServer.");
        if (!command.startsWith(prefix))
            throw KvoError(QStringLiteral("Classe de servidor desconhecida em '%1'.").arg(command));
        // E.g. "TdmConexaoServer.ExecutaDML" gives "ExecutaDML".
        const QString method = command.mid(prefix.size());
        Handler handler;
        {
            QMutexLocker lock(&mutex);
            // The handler is copied under the lock and called after it is released, so a handler
            // that takes long or calls setHandler() neither holds up nor deadlocks on the mutex.
            handler = handlers.value(method);
        }
        if (handler)
            return handler(params);

        // Built-in methods answer an array as long as params, with every slot null except the
        // output ones.
        QJsonArray values;
        for (qsizetype i = 0; i < params.size(); ++i)
            values.append(QJsonValue::Null);
        // Param i is an object whose "value" holds the text, here the SQL.
        auto text = [&](int ordinal) { return params.at(ordinal).toObject().value(QStringLiteral("value")).toString(); };
        if (method == QLatin1String("ExecutaDML") && params.size() == 3) {
            QSqlQuery q(db());
            if (!q.exec(text(0)))
                throw KvoError(q.lastError().text());
            // With three params the SQL is the first and the third slot reports success as true.
            values[2] = true;
            return values;
        }
        if (method == QLatin1String("ExecutaSQLInteger") && params.size() == 2) {
            QSqlQuery q(db());
            q.setForwardOnly(true);
            if (!q.exec(text(0)))
                throw KvoError(q.lastError().text());
            // First column of the first row, 0 when the statement returns no rows.
            const int n = q.next() ? q.value(0).toInt() : 0;
            values[1] = RemoteValue::fromVariant(n);
            return values;
        }
        throw KvoError(QStringLiteral("Método %1 não implementado neste servidor.").arg(command));
    }

    QSqlQuery run(const QJsonObject &body)
    {
        const QString provider = body.value(QStringLiteral("provider")).toString();
        static const QStringList providers{QStringLiteral("dspDBGridKVO"), QStringLiteral("dspConfigGrade"),
                                           QStringLiteral("dspConfigGradeAux")};
        // Only these three provider names are accepted.
        if (!providers.contains(provider))
            throw KvoError(QStringLiteral("Provedor '%1' não encontrado.").arg(provider));
        QSqlQuery q(db());
        q.setForwardOnly(true);
        if (!q.prepare(body.value(QStringLiteral("commandText")).toString()))
            throw KvoError(q.lastError().text());
        for (const QJsonValue &p : body.value(QStringLiteral("params")).toArray()) {
            const QJsonObject o = p.toObject();
            QVariant value = RemoteValue::toVariant(o.value(QStringLiteral("value")));
            // Each param name gets a leading colon, so "ID" binds ":ID".
            q.bindValue(QLatin1Char(':') + o.value(QStringLiteral("name")).toString(), value);
        }
        if (!q.exec())
            throw KvoError(q.lastError().text());
        // Returned executed and positioned before the first row, for read() or numRowsAffected().
        return q;
    }

    // The layout providers write GER_GRID_USUARIO, its rows located by the layout key.
    QJsonObject applyUpdates(const QJsonObject &body)
    {
        const QString provider = body.value(QStringLiteral("provider")).toString();
        if (provider != QLatin1String("dspConfigGrade") && provider != QLatin1String("dspConfigGradeAux"))
            throw KvoError(QStringLiteral("Provedor '%1' não aceita alterações.").arg(provider));
        const RecordData shape = RemoteValue::toRecordData(body.value(QStringLiteral("fields")));
        const QStringList keys{QStringLiteral("USUARIO"), QStringLiteral("NOME_UNIT"), QStringLiteral("NOME_GRID"),
                               QStringLiteral("CONTADOR")};
        QStringList updatable;
        // Every field sent in "fields" may be written.
        for (const FieldDef &f : shape.fields)
            updatable << f.name;
        const int maxErrors = body.value(QStringLiteral("maxErrors")).toInt(-1);
        auto row = [](const QJsonValue &v) {
            QVector<QVariant> out;
            for (const QJsonValue &x : v.toArray())
                out << RemoteValue::toVariant(x);
            return out;
        };
        QSqlDatabase database = db();
        database.transaction();
        QJsonArray errors;
        bool failed = false;
        for (const QJsonValue &c : body.value(QStringLiteral("changes")).toArray()) {
            const QJsonObject o = c.toObject();
            // After the first failure the remaining changes are not run and report null, and the
            // whole batch is rolled back; a failure at the second of four changes gives [null,
            // error, null, null].
            if (failed) {
                errors.append(QJsonValue::Null);
                continue;
            }
            UpdateChange change;
            const QString kind = o.value(QStringLiteral("kind")).toString();
            // Any kind other than insert or modify is treated as a delete.
            change.kind = kind == QLatin1String("insert") ? UpdateKind::Insert
                : kind == QLatin1String("modify")         ? UpdateKind::Modify
                                                          : UpdateKind::Delete;
            change.oldValues = row(o.value(QStringLiteral("old")));
            change.newValues = row(o.value(QStringLiteral("new")));
            QString error;
            try {
                const UpdateSql::Statement st =
                    UpdateSql::build(QStringLiteral("GER_GRID_USUARIO"), shape.fields, change, updatable, keys);
                // An empty statement runs nothing and counts as success.
                if (!st.empty()) {
                    QSqlQuery q(database);
                    q.prepare(st.sql);
                    for (const auto &p : st.params)
                        q.bindValue(QLatin1Char(':') + p.first, p.second);
                    if (!q.exec())
                        error = q.lastError().text();
                    else if (change.kind != UpdateKind::Insert && q.numRowsAffected() != 1)
                        error = UpdateSql::rowsAffectedError(q.numRowsAffected());
                }
            } catch (const KvoError &e) {
                error = e.message();
            }
            errors.append(error.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(error));
            if (!error.isEmpty())
                failed = true;
        }
        Q_UNUSED(maxErrors);
        if (failed)
            database.rollback();
        else
            database.commit();
        // errors has one entry per change, null for each that succeeded or was skipped; applied
        // tells whether the transaction was committed.
        return {{QStringLiteral("errors"), errors}, {QStringLiteral("applied"), !failed}};
    }

    static FieldType fieldType(const QSqlField &f)
    {
        // Maps the column's reported type; any type not listed, text included, is sent as String.
        switch (f.metaType().id()) {
        case QMetaType::Int: return FieldType::Integer;
        case QMetaType::LongLong: return FieldType::LargeInt;
        case QMetaType::Double: return FieldType::Float;
        case QMetaType::Bool: return FieldType::Boolean;
        case QMetaType::QByteArray: return FieldType::Blob;
        case QMetaType::QDateTime: return FieldType::DateTime;
        case QMetaType::QDate: return FieldType::Date;
        default: return FieldType::String;
        }
    }

    static RecordData read(QSqlQuery &q)
    {
        RecordData data;
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            data.fields.append({rec.fieldName(i), fieldType(rec.field(i)), 0});
        while (q.next())
            for (int i = 0; i < rec.count(); ++i)
                data.cells.append(q.value(i));
        return data;
    }
};

TestAppServer::TestAppServer(const QString &databasePath)
{
    m_thread = new QThread;
    m_worker = new Worker;
    m_worker->databasePath = databasePath;
    m_worker->moveToThread(m_thread);
    m_thread->start();
    // Blocks until the worker listens, so port() is valid once the constructor returns.
    QMetaObject::invokeMethod(m_worker, [this] { m_port = m_worker->start(); }, Qt::BlockingQueuedConnection);
}

TestAppServer::~TestAppServer()
{
    QMetaObject::invokeMethod(m_worker, [this] {
        m_worker->stop();
        delete m_worker;
    }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

void TestAppServer::exec(const QString &sql)
{
    QString error;
    // Runs on the worker thread, which owns the connection; capturing by reference works because
    // the call blocks until the lambda has run.
    QMetaObject::invokeMethod(m_worker, [&] {
        QSqlQuery q(m_worker->db());
        if (!q.exec(sql))
            error = q.lastError().text();
    }, Qt::BlockingQueuedConnection);
    // The error is thrown on the caller's thread, after the blocking call returns.
    if (!error.isEmpty())
        throw KvoError(error);
}

RecordData TestAppServer::query(const QString &sql)
{
    QString error;
    RecordData data;
    QMetaObject::invokeMethod(m_worker, [&] {
        QSqlQuery q(m_worker->db());
        q.setForwardOnly(true);
        if (!q.exec(sql))
            error = q.lastError().text();
        else
            data = Worker::read(q);
    }, Qt::BlockingQueuedConnection);
    if (!error.isEmpty())
        throw KvoError(error);
    return data;
}

void TestAppServer::setHandler(const QString &methodName, Handler handler)
{
    QMutexLocker lock(&m_worker->mutex);
    m_worker->handlers.insert(methodName, std::move(handler));
}

void TestAppServer::setSilent(bool silent)
{
    m_worker->silent = silent;
}

QList<TestAppServer::Request> TestAppServer::requests() const
{
    QMutexLocker lock(&m_worker->mutex);
    // Returns a copy taken under the lock, so callers may iterate while the worker keeps
    // appending.
    return m_worker->requests;
}

QList<QJsonObject> TestAppServer::calls(const QString &methodName) const
{
    // Matches the full command: methodName "ExecutaDML" selects bodies whose command is
    // "TdmConexaoServer.ExecutaDML".
    QList<QJsonObject> list;
    for (const Request &r : requests())
        if (r.path == QLatin1String("/servermethod")
            && r.body.value(QStringLiteral("command")).toString() == QStringLiteral("TdmConexaoServer.") + methodName)
            list.append(r.body);
    return list;
}

void TestAppServer::clearRequests()
{
    // Only the recorded requests are cleared; handlers stay.
    QMutexLocker lock(&m_worker->mutex);
    m_worker->requests.clear();
}
