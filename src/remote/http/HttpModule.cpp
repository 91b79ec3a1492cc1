// The gerlock-http module: HTTP/1.1 over a TCP socket for the connection to the application
// server, loaded on first use.
//
// The answer is read here rather than by QNetworkAccessManager because the client must know
// that an answer came whole: Qt's reader takes a chunked body that breaks off inside a chunk
// as complete. Here an answer is whole only when its framing says so (all Content-Length
// bytes, the last chunk and its trailer, or the close that ends an answer without a length);
// anything else is a transport error, whatever the status line said.
//
// Each call has a connection of its own, closed with its answer: a request is never sent
// twice, as a client that keeps connections open must do when the server closed one just as
// the request went out (a command that kills a session must not run twice).
#include "HttpTransport.h"

#include <QTcpSocket>
#include <QUrl>

#include <memory>
#include <utility>

namespace {

constexpr qsizetype kMaxHeadBytes = 64 * 1024;  // status line and headers of one answer
constexpr qsizetype kMaxChunkLine = 4 * 1024;   // a chunk's size line, extensions included

class SocketReply final : public HttpReply
{
public:
    SocketReply(const QUrl &url, QByteArray request, bool headRequest, qint64 limit, std::function<void()> finished)
        : m_request(std::move(request)), m_headRequest(headRequest), m_limit(qMax<qint64>(0, limit)),
          m_finished(std::move(finished)), m_socket(std::make_unique<QTcpSocket>())
    {
        QTcpSocket *s = m_socket.get();
        QObject::connect(s, &QTcpSocket::connected, s, [this] { m_socket->write(m_request); });
        QObject::connect(s, &QTcpSocket::readyRead, s, [this] { onReadyRead(); });
        QObject::connect(s, &QTcpSocket::errorOccurred, s, [this](QAbstractSocket::SocketError) { onClosed(); });
        QObject::connect(s, &QTcpSocket::disconnected, s, [this] { onClosed(); });
        s->connectToHost(url.host(), quint16(url.port(80)));
    }
    ~SocketReply() override { closeSocket(); }

    bool isFinished() const override { return m_state == State::Done; }
    int status() const override { return m_status; }
    QByteArray readAll() override { return std::exchange(m_body, QByteArray()); }
    QString transportError() const override { return m_error; }
    bool tooLarge() const override { return m_tooLarge; }

private:
    enum class State { Head, Length, ChunkSize, ChunkData, ChunkEnd, Trailer, UntilClose, Done };

    void closeSocket()
    {
        if (!m_socket)
            return;
        m_socket->disconnect();
        m_socket->abort();
        // Not deleted here: this may run inside one of the socket's own signals.
        m_socket.release()->deleteLater();
    }

    void onReadyRead()
    {
        if (m_state == State::Done)
            return;
        m_in += m_socket->readAll();
        m_anyAnswer = m_anyAnswer || !m_in.isEmpty();
        parse();
    }

    // The connection ended (closed by the server or failed) before this call was done.
    void onClosed()
    {
        if (m_state == State::Done || !m_socket)
            return;
        if (m_socket->bytesAvailable() > 0) {
            m_in += m_socket->readAll();
            m_anyAnswer = m_anyAnswer || !m_in.isEmpty();
            parse();
            if (m_state == State::Done)
                return;
        }
        if (m_state == State::UntilClose) { // the close is what ends such an answer
            complete();
            return;
        }
        QString reason;
        switch (m_state) {
        case State::Head:
            reason = m_anyAnswer ? QStringLiteral("resposta interrompida no cabeçalho") : m_socket->errorString();
            break;
        case State::Length:
            reason = QStringLiteral("resposta interrompida depois de %1 de %2 bytes").arg(m_received).arg(m_declared);
            break;
        default:
            reason = QStringLiteral("resposta interrompida depois de %1 bytes, antes do último bloco").arg(m_received);
            break;
        }
        fail(reason.isEmpty() ? QStringLiteral("conexão encerrada") : reason);
    }

    void parse()
    {
        while (m_state != State::Done) {
            switch (m_state) {
            case State::Head:
                if (!parseHead())
                    return;
                break;
            case State::Length: {
                const qint64 n = qMin<qint64>(m_declared - m_received, m_in.size());
                takeBody(n);
                if (m_state == State::Done)
                    return;
                if (m_received == m_declared)
                    complete();
                else
                    return;
                break;
            }
            case State::ChunkSize: {
                const qsizetype end = m_in.indexOf("\r\n");
                if (end < 0) {
                    if (m_in.size() > kMaxChunkLine)
                        fail(QStringLiteral("bloco de resposta inválido"));
                    return;
                }
                QByteArray line = m_in.left(end);
                m_in.remove(0, end + 2);
                const qsizetype extension = line.indexOf(';');
                if (extension >= 0)
                    line.truncate(extension);
                bool ok = false;
                const qint64 size = line.trimmed().toLongLong(&ok, 16);
                if (!ok || size < 0 || line.trimmed().isEmpty()) {
                    fail(QStringLiteral("bloco de resposta inválido"));
                    return;
                }
                if (size > m_limit - m_received) {
                    drop();
                    return;
                }
                m_chunkLeft = size;
                m_state = size == 0 ? State::Trailer : State::ChunkData;
                break;
            }
            case State::ChunkData: {
                const qint64 n = qMin<qint64>(m_chunkLeft, m_in.size());
                takeBody(n);
                if (m_state == State::Done)
                    return;
                m_chunkLeft -= n;
                if (m_chunkLeft > 0)
                    return;
                m_state = State::ChunkEnd;
                break;
            }
            case State::ChunkEnd:
                if (m_in.size() < 2)
                    return;
                if (!m_in.startsWith("\r\n")) {
                    fail(QStringLiteral("bloco de resposta inválido"));
                    return;
                }
                m_in.remove(0, 2);
                m_state = State::ChunkSize;
                break;
            case State::Trailer: {
                const qsizetype end = m_in.indexOf("\r\n");
                if (end < 0) {
                    if (m_in.size() > kMaxHeadBytes)
                        fail(QStringLiteral("bloco de resposta inválido"));
                    return;
                }
                m_in.remove(0, end + 2);
                if (end == 0)
                    complete();
                break;
            }
            case State::UntilClose:
                takeBody(m_in.size());
                return;
            case State::Done:
                return;
            }
        }
    }

    // Reads the status line and headers once they are all in; false while they are not.
    bool parseHead()
    {
        const qsizetype end = m_in.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_in.size() > kMaxHeadBytes)
                fail(QStringLiteral("cabeçalho da resposta grande demais"));
            return false;
        }
        const QList<QByteArray> lines = m_in.left(end).split('\n');
        m_in.remove(0, end + 4);
        const QByteArray statusLine = lines.first().trimmed();
        const QList<QByteArray> parts = statusLine.split(' ');
        bool ok = false;
        const int status = parts.size() >= 2 && parts.first().startsWith("HTTP/1.") ? parts.at(1).toInt(&ok) : 0;
        if (!ok || status < 100 || status > 999) {
            fail(QStringLiteral("resposta HTTP inválida"));
            return false;
        }
        if (status >= 100 && status < 200 && status != 101)
            return true; // an interim answer: the real one follows
        m_status = status;
        bool chunked = false;
        qint64 length = -1;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed().toLower();
            if (name == "content-length") {
                const qint64 n = value.toLongLong(&ok);
                if (!ok || n < 0 || (length >= 0 && n != length)) {
                    fail(QStringLiteral("resposta HTTP inválida"));
                    return false;
                }
                length = n;
            } else if (name == "transfer-encoding") {
                chunked = value.endsWith("chunked");
            }
        }
        if (m_headRequest || status == 204 || status == 304) {
            complete();
        } else if (chunked) {
            m_state = State::ChunkSize;
        } else if (length >= 0) {
            if (length > m_limit) {
                drop();
                return false;
            }
            m_declared = length;
            m_state = State::Length;
            if (length == 0)
                complete();
        } else {
            m_state = State::UntilClose;
        }
        return true;
    }

    void takeBody(qint64 n)
    {
        if (m_received + n > m_limit) {
            drop();
            return;
        }
        m_body.append(m_in.constData(), n);
        m_in.remove(0, n);
        m_received += n;
    }

    void complete()
    {
        m_state = State::Done;
        closeSocket();
        m_finished();
    }

    void fail(const QString &reason)
    {
        m_error = reason;
        m_state = State::Done;
        closeSocket();
        m_finished();
    }

    // Stops reading and closes the connection the answer came on.
    void drop()
    {
        m_tooLarge = true;
        m_body = QByteArray();
        m_in = QByteArray();
        m_state = State::Done;
        closeSocket();
        m_finished();
    }

    QByteArray m_request;
    bool m_headRequest;
    qint64 m_limit;
    std::function<void()> m_finished;
    std::unique_ptr<QTcpSocket> m_socket;
    bool m_anyAnswer = false; // a byte of the answer came

    State m_state = State::Head;
    QByteArray m_in;          // received, not yet parsed
    QByteArray m_body;
    int m_status = 0;
    qint64 m_declared = 0;    // Content-Length
    qint64 m_received = 0;    // body bytes taken
    qint64 m_chunkLeft = 0;
    bool m_tooLarge = false;
    QString m_error;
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
