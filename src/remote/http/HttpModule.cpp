// The gerlock-http module: HTTP/1.1 over a TCP socket for the connection to the application
// server, loaded on first use.
//
// The answer is read here (HttpAnswerReader) rather than by QNetworkAccessManager because the
// client must know that an answer came whole: Qt's reader takes a chunked body that breaks off
// inside a chunk as complete. Anything short of a whole answer is a transport error, whatever
// the status line said.
//
// Each call has a connection of its own, closed with its answer: a request is never sent
// twice, as a client that keeps connections open must do when the server closed one just as
// the request went out (a command that kills a session must not run twice).
#include "HttpAnswerReader.h"
#include "HttpTransport.h"

#include <QTcpSocket>
#include <QUrl>

#include <memory>
#include <utility>

namespace {

class SocketReply final : public HttpReply
{
public:
    SocketReply(const QUrl &url, QByteArray request, bool headRequest, qint64 limit, std::function<void()> finished)
        : m_request(std::move(request)), m_reader(limit, headRequest), m_finished(std::move(finished)),
          m_socket(std::make_unique<QTcpSocket>())
    {
        QTcpSocket *s = m_socket.get();
        QObject::connect(s, &QTcpSocket::connected, s, [this] { m_socket->write(m_request); });
        QObject::connect(s, &QTcpSocket::readyRead, s, [this] { handle(m_reader.feed(m_socket->readAll())); });
        QObject::connect(s, &QTcpSocket::errorOccurred, s, [this](QAbstractSocket::SocketError) { onClosed(); });
        QObject::connect(s, &QTcpSocket::disconnected, s, [this] { onClosed(); });
        s->connectToHost(url.host(), quint16(url.port(80)));
    }
    ~SocketReply() override { closeSocket(); }

    bool isFinished() const override { return m_reader.outcome() != HttpAnswerReader::Outcome::Reading; }
    int status() const override { return m_reader.status(); }
    QByteArray readAll() override { return m_reader.takeBody(); }
    QString transportError() const override { return m_reader.error(); }
    bool tooLarge() const override { return m_reader.outcome() == HttpAnswerReader::Outcome::TooLarge; }

private:
    void onClosed()
    {
        if (!m_socket || isFinished())
            return;
        // What came with the close is part of the answer.
        if (m_socket->bytesAvailable() > 0 && m_reader.feed(m_socket->readAll()) != HttpAnswerReader::Outcome::Reading) {
            handle(m_reader.outcome());
            return;
        }
        const QString reason = m_socket->error() == QAbstractSocket::UnknownSocketError ? QString() : m_socket->errorString();
        handle(m_reader.closed(reason));
    }

    void handle(HttpAnswerReader::Outcome outcome)
    {
        if (outcome == HttpAnswerReader::Outcome::Reading || !m_socket)
            return;
        closeSocket(); // a dropped answer closes its connection with it
        m_finished();
    }

    void closeSocket()
    {
        if (!m_socket)
            return;
        m_socket->disconnect();
        m_socket->abort();
        // Not deleted here: this may run inside one of the socket's own signals.
        m_socket.release()->deleteLater();
    }

    QByteArray m_request;
    HttpAnswerReader m_reader;
    std::function<void()> m_finished;
    std::unique_ptr<QTcpSocket> m_socket;
};

class SocketTransport final : public HttpTransport
{
public:
    std::unique_ptr<HttpReply> send(const QByteArray &verb, const QString &url, const QByteArray &body,
                                    qint64 maxAnswerBytes, std::function<void()> finished) override
    {
        const QUrl target(url);
        QByteArray host = target.host(QUrl::FullyEncoded).toLatin1();
        if (host.contains(':'))
            host = '[' + host + ']';
        if (target.port(80) != 80)
            host += ':' + QByteArray::number(target.port());
        QByteArray path = target.path(QUrl::FullyEncoded).toLatin1();
        if (path.isEmpty())
            path = "/";
        if (target.hasQuery())
            path += '?' + target.query(QUrl::FullyEncoded).toLatin1();
        QByteArray request = verb + ' ' + path + " HTTP/1.1\r\nHost: " + host
            + "\r\nAccept: application/json\r\nConnection: close\r\n";
        if (verb != "GET" && verb != "HEAD")
            request += "Content-Type: application/json; charset=utf-8\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\n";
        request += "\r\n" + body;
        return std::make_unique<SocketReply>(target, std::move(request), verb == "HEAD", maxAnswerBytes,
                                             std::move(finished));
    }
};

} // namespace

extern "C" Q_DECL_EXPORT HttpTransport *gerlock_http_transport_create()
{
    return new SocketTransport;
}
