// The gerlock-http module: HTTP over Qt Network for the connection to the application
// server, loaded on first use.
#include "HttpTransport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <utility>

namespace {

// Errors Qt derives from an answer's HTTP status (4xx, 5xx): the answer itself came whole.
bool isStatusError(QNetworkReply::NetworkError e)
{
    return (e >= QNetworkReply::ContentAccessDenied && e <= QNetworkReply::UnknownContentError)
        || (e >= QNetworkReply::InternalServerError && e <= QNetworkReply::UnknownServerError)
        || e == QNetworkReply::ProtocolInvalidOperationError     // 400
        || e == QNetworkReply::ProxyAuthenticationRequiredError; // 407
}

class NetworkReply final : public HttpReply
{
public:
    NetworkReply(QNetworkReply *reply, qint64 limit, std::function<void()> finished)
        : m_reply(reply), m_limit(qMax<qint64>(0, limit))
    {
        // The body is taken out as it comes (readyRead), so Qt holds little of it at a time
        // and an oversized answer is seen soon after the limit arrived. (A read buffer size
        // on the reply would bound that too, but stalls Qt's HTTP reading now and then.)
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] {
            bool known = false;
            const qint64 declared = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            if (known && declared > m_limit)
                drop();
        });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] { take(); });
        QObject::connect(reply, &QNetworkReply::finished, reply, std::move(finished));
    }
    ~NetworkReply() override
    {
        m_reply->disconnect();
        m_reply->abort();
        m_reply->deleteLater();
    }
    bool isFinished() const override { return m_reply->isFinished(); }
    int status() const override { return m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }
    QByteArray readAll() override
    {
        take();
        return std::exchange(m_body, QByteArray());
    }
    QString transportError() const override
    {
        const QNetworkReply::NetworkError e = m_reply->error();
        if (e != QNetworkReply::NoError && !(status() >= 400 && isStatusError(e)))
            return m_reply->errorString();
        // Qt reports an error status before it notices that the body broke off: the body must
        // be as long as the answer said (unless Qt unpacked it, which changes its length).
        bool known = false;
        const qint64 declared = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        const QByteArray encoding = m_reply->rawHeader("Content-Encoding").trimmed().toLower();
        if (m_reply->isFinished() && known && (encoding.isEmpty() || encoding == "identity") && m_received != declared)
            return QStringLiteral("resposta interrompida depois de %1 de %2 bytes").arg(m_received).arg(declared);
        return QString();
    }
    bool tooLarge() const override { return m_tooLarge; }

private:
    void take()
    {
        if (m_tooLarge)
            return;
        const QByteArray chunk = m_reply->readAll();
        if (m_body.size() + chunk.size() > m_limit) {
            drop();
            return;
        }
        m_body += chunk;
        m_received += chunk.size();
    }
    // Stops reading and closes the connection the answer came on (finished follows).
    void drop()
    {
        if (m_tooLarge)
            return;
        m_tooLarge = true;
        m_body = QByteArray();
        m_reply->abort();
    }

    QNetworkReply *m_reply;
    qint64 m_limit;
    QByteArray m_body;
    qint64 m_received = 0; // bytes of body taken in all
    bool m_tooLarge = false;
};

class NetworkTransport final : public HttpTransport
{
public:
    std::unique_ptr<HttpReply> send(const QByteArray &verb, const QString &url, const QByteArray &body,
                                    qint64 maxAnswerBytes, std::function<void()> finished) override
    {
        QNetworkRequest request{QUrl(url)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json; charset=utf-8"));
        request.setRawHeader("Accept", "application/json");
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = verb == "GET" ? m_network.get(request) : m_network.post(request, body);
        return std::make_unique<NetworkReply>(reply, maxAnswerBytes, std::move(finished));
    }

private:
    QNetworkAccessManager m_network;
};

} // namespace

extern "C" Q_DECL_EXPORT HttpTransport *gerlock_http_transport_create()
{
    return new NetworkTransport;
}
