#pragma once

#include <QByteArray>
#include <QString>

class QThread;

// An HTTP server for tests, on its own thread, listening on 127.0.0.1 on a free port, that
// answers each request with the bytes a test scripts for its path: answers cut off, answers
// that never end, answers larger than a client takes. It counts the connections the client
// dropped while the server still had something to send.
class RawHttpServer
{
public:
    struct Answer
    {
        QByteArray head; // status line and headers, "\r\n\r\n" included, written as they are
        QByteArray body; // written after the head
        enum class Then {
            Close,         // close the connection after the body
            Endless,       // go on writing body bytes ("x") until the client goes
            EndlessChunks, // go on writing chunks of the chunked encoding until the client goes
        } then = Then::Close;
    };

    // A complete JSON answer with its Content-Length, closed after it.
    static Answer json(int status, const QByteArray &json);

    RawHttpServer();
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer &) = delete;
    RawHttpServer &operator=(const RawHttpServer &) = delete;

    quint16 port() const { return m_port; }

    // The answer to requests whose path ends with `pathEnd` ("/ping", "/servermethod"); a
    // path without one gets a 404.
    void setAnswer(const QString &pathEnd, const Answer &answer);

    // Requests received whose path ends with `pathEnd`.
    int requests(const QString &pathEnd) const;
    // Connections the client closed before the server was done with its answer.
    int droppedByClient() const;
    // Bytes written to all connections so far.
    qint64 bytesWritten() const;

    struct Worker;

private:
    QThread *m_thread = nullptr;
    Worker *m_worker = nullptr;
    quint16 m_port = 0;
};
