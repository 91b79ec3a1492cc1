/*
 * Serves scripted HTTP answers from a Worker QObject that lives on its own QThread, where every
 * socket signal is handled. The constructor and destructor run start() and stop() on that thread
 * with blocking queued calls, so port() is set before the constructor returns. The test thread
 * reaches the worker only through setAnswer() and requests(), which share the mutex with onData(),
 * and through the atomic counters.
 */
#include "RawHttpServer.h"

#include <QHash>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>

namespace {
// Piece is 65536 bytes and Queued four pieces, 262144 bytes.
constexpr qint64 Piece = 64 * 1024;        // written at a time by the endless answers
constexpr qint64 Queued = 4 * Piece;       // written ahead of what the socket has sent
} // namespace

struct RawHttpServer::Worker : QObject
{
    QTcpServer *server = nullptr;
    QHash<QTcpSocket *, QByteArray> buffers;
    QHash<QTcpSocket *, Answer::Then> endless; // connections still being written to

    mutable QMutex mutex;
    QHash<QString, Answer> answers;
    QStringList paths; // of the requests received
    std::atomic<int> dropped{0};
    std::atomic<qint64> written{0};

    quint16 start()
    {
        server = new QTcpServer(this);
        if (!server->listen(QHostAddress::LocalHost, 0))
            qFatal("rawhttp: %s", qPrintable(server->errorString()));
        connect(server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server->nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
                // Each write the socket completes is counted and refills an endless answer, so the
                // server writes only as fast as the client reads.
                connect(socket, &QTcpSocket::bytesWritten, this, [this, socket](qint64 n) {
                    written += n;
                    feed(socket);
                });
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    // Only connections still in endless count as dropped; a Close answer is never
                    // put there.
                    if (endless.remove(socket))
                        ++dropped;
                    buffers.remove(socket);
                    socket->deleteLater();
                });
            }
        });
        return server->serverPort();
    }

    void stop()
    {
        // Accepted sockets are children of the QTcpServer, so they are aborted here and then
        // deleted with it.
        for (QTcpSocket *socket : server->findChildren<QTcpSocket *>())
            socket->abort();
        delete server;
        server = nullptr;
    }

    void onData(QTcpSocket *socket)
    {
        QByteArray &buf = buffers[socket];
        buf += socket->readAll();
        const qsizetype headerEnd = buf.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buf.left(headerEnd).split('\n');
        qsizetype length = 0;
        // Skips the request line; header names are compared without case and surrounding blanks,
        // so "content-length:  12\r" gives 12.
        for (const QByteArray &line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
                length = line.mid(colon + 1).trimmed().toLongLong();
        }
        // Waits for the whole body: with the blank line at offset 100 and a length of 20, 124
        // bytes are needed.
        if (buf.size() < headerEnd + 4 + length)
            return;
        // The second word of the request line, so "GET /api/ping HTTP/1.1" gives "/api/ping".
        const QString path = QString::fromLatin1(lines.value(0).trimmed().split(' ').value(1));
        // Anything past this request's body is discarded with the rest of the buffer.
        buf.clear();

        Answer answer = json(404, R"({"error": "no answer scripted"})");
        {
            QMutexLocker lock(&mutex);
            paths.append(path);
            // Every matching end replaces the answer, so with several matches the last one in the
            // hash's iteration order is used.
            for (auto it = answers.cbegin(); it != answers.cend(); ++it)
                if (path.endsWith(it.key()))
                    answer = it.value();
        }
        socket->write(answer.head + answer.body);
        if (answer.then == Answer::Then::Close) {
            socket->disconnectFromHost();
            return;
        }
        // Endless answers stay registered and are fed until the client disconnects.
        endless.insert(socket, answer.then);
        feed(socket);
    }

    // Keeps an endless answer going, a piece at a time, while the client reads.
    void feed(QTcpSocket *socket)
    {
        const auto it = endless.constFind(socket);
        if (it == endless.cend() || socket->state() != QAbstractSocket::ConnectedState)
            return;
        // Tops the socket's queue up to at least Queued bytes; from an empty queue that is four
        // pieces.
        while (socket->bytesToWrite() < Queued) {
            const QByteArray piece(Piece, 'x');
            if (*it == Answer::Then::EndlessChunks)
                socket->write(QByteArray::number(Piece, 16) + "\r\n" + piece + "\r\n");
            else
                socket->write(piece);
        }
    }
};

RawHttpServer::Answer RawHttpServer::json(int status, const QByteArray &json)
{
    Answer a;
    // Only 200 reads OK; json(404, "{}") gives the status line "HTTP/1.1 404 Error" and
    // Content-Length: 2.
    a.head = "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Error") + "\r\n"
        + "Content-Type: application/json; charset=utf-8\r\n"
        + "Content-Length: " + QByteArray::number(json.size()) + "\r\n"
        + "Connection: close\r\n\r\n";
    a.body = json;
    return a;
}

RawHttpServer::RawHttpServer()
{
    m_thread = new QThread;
    m_worker = new Worker;
    m_worker->moveToThread(m_thread);
    m_thread->start();
    QMetaObject::invokeMethod(m_worker, [this] { m_port = m_worker->start(); }, Qt::BlockingQueuedConnection);
}

RawHttpServer::~RawHttpServer()
{
    // The worker and its sockets belong to the worker thread, so they are stopped and deleted
    // there before the thread quits.
    QMetaObject::invokeMethod(m_worker, [this] {
        m_worker->stop();
        delete m_worker;
    }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

void RawHttpServer::setAnswer(const QString &pathEnd, const Answer &answer)
{
    QMutexLocker lock(&m_worker->mutex);
    m_worker->answers.insert(pathEnd, answer);
}

int RawHttpServer::requests(const QString &pathEnd) const
{
    QMutexLocker lock(&m_worker->mutex);
    int n = 0;
    for (const QString &path : std::as_const(m_worker->paths))
        n += path.endsWith(pathEnd) ? 1 : 0;
    return n;
}

int RawHttpServer::droppedByClient() const
{
    // Read without the mutex because the counters are atomic.
    return m_worker->dropped;
}

qint64 RawHttpServer::bytesWritten() const
{
    return m_worker->written;
}
