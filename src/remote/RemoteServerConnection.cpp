/*
 * Client side of the application server protocol: each call sends JSON over HTTP and expects a
 * JSON object back. open checks the server with a GET to /ping and marks the connection open. The
 * provider calls, server methods and update application require that state. All of them go through
 * request, which sends, waits in a local event loop with a timeout, and turns any failure into
 * KvoError. That covers transport failures, oversized answers, server error messages, non-2xx
 * statuses and non-object bodies. The HTTP transport is created on the first request and discarded
 * after an oversized answer.
 */
#include "RemoteServerConnection.h"

#include "BusyLoop.h"
#include "Error.h"
#include "RemoteCommand.h"
#include "RemoteValue.h"

#include "HttpTransport.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

namespace {

// A size for messages: "64 MB", "512 KB", "100 bytes".
QString sizeText(qint64 bytes)
{
    constexpr qint64 KB = 1024;
    constexpr qint64 MB = 1024 * KB;
    // Only whole multiples use a unit: 67108864 gives "64 MB", while 1536 is not a multiple of
    // 1024 and gives "1536 bytes".
    if (bytes >= MB && bytes % MB == 0)
        return QStringLiteral("%1 MB").arg(bytes / MB);
    if (bytes >= KB && bytes % KB == 0)
        return QStringLiteral("%1 KB").arg(bytes / KB);
    return QStringLiteral("%1 bytes").arg(bytes);
}

// At most `max` characters of `text`, an ellipsis after a cut; never half a surrogate pair.
QString shortened(const QString &text, int max)
{
    if (text.size() <= max)
        return text;
    // With max 3 and text "ab" followed by a surrogate pair, index 2 is the high half, so only
    // "ab" is kept before the ellipsis.
    qsizetype keep = max;
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

} // namespace

RemoteServerConnection::RemoteServerConnection(QObject *parent) : QObject(parent) {}

qint64 RemoteServerConnection::defaultMaxAnswerBytes()
{
    constexpr qint64 MB = 1024 * 1024;
    bool ok = false;
    // The value is in megabytes: "16" gives 16777216 bytes. An empty, non-numeric, zero, negative
    // or over-1048576 value falls back to 64 MB.
    const qint64 mb = qEnvironmentVariable("GERLOCK_REMOTE_MAX_ANSWER_MB").trimmed().toLongLong(&ok);
    // Up to 1 TB: beyond that the number is surely a mistake, and would overflow in bytes.
    if (ok && mb > 0 && mb <= 1024 * 1024)
        return mb * MB;
    return 64 * MB;
}

RemoteServerConnection::~RemoteServerConnection() = default;

QString RemoteServerConnection::baseUrl() const
{
    QString path = UrlPath;
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return QStringLiteral("http://%1:%2%3").arg(Host).arg(Port).arg(path);
}

void RemoteServerConnection::open()
{
    if (m_connected)
        return;
    // There is no checkConnected here: this request is what establishes the state, and the answer
    // must name the expected server or opening fails.
    const QJsonObject answer = request("GET", QStringLiteral("/ping"), {});
    if (answer.value(QStringLiteral("server")).toString() != QLatin1String("TdmConexaoServer"))
        throw KvoError(QStringLiteral("%1 não é um servidor de aplicação do módulo TdmConexaoServer.").arg(baseUrl()));
    m_connected = true;
    emit connectedChanged(true);
}

void RemoteServerConnection::close()
{
    // Closing only clears the flag and signals; nothing is sent to the server.
    if (!m_connected)
        return;
    m_connected = false;
    emit connectedChanged(false);
}

void RemoteServerConnection::checkConnected() const
{
    if (!m_connected)
        throw KvoError(QStringLiteral("A conexão com o servidor de aplicação não está aberta."));
}

RemoteCommand *RemoteServerConnection::CreateCommand()
{
    // The command has no parent, so the caller owns it; it refers back to this connection.
    return new RemoteCommand(this);
}

QJsonArray RemoteServerConnection::namedParams(const RemoteParams &params)
{
    // Each pair becomes {name, value}, in the given order.
    QJsonArray list;
    for (const auto &p : params)
        list.append(QJsonObject{{QStringLiteral("name"), p.first},
                                {QStringLiteral("value"), RemoteValue::fromVariant(p.second)}});
    return list;
}

RecordData RemoteServerConnection::getRecords(const QString &providerName, const QString &commandText,
                                              const RemoteParams &params)
{
    checkConnected();
    const QJsonObject answer = request("POST", QStringLiteral("/provider/records"),
                                       {{QStringLiteral("provider"), providerName},
                                        {QStringLiteral("commandText"), commandText},
                                        {QStringLiteral("params"), namedParams(params)}});
    return RemoteValue::toRecordData(answer.value(QStringLiteral("dataset")));
}

int RemoteServerConnection::Execute(const QString &providerName, const QString &commandText,
                                    const RemoteParams &params)
{
    checkConnected();
    const QJsonObject answer = request("POST", QStringLiteral("/provider/execute"),
                                       {{QStringLiteral("provider"), providerName},
                                        {QStringLiteral("commandText"), commandText},
                                        {QStringLiteral("params"), namedParams(params)}});
    // -1 when the answer has no whole-number rowsAffected.
    return answer.value(QStringLiteral("rowsAffected")).toInt(-1);
}

ApplyResult RemoteServerConnection::applyUpdates(const QString &providerName, const QString &commandText,
                                                 const UpdateDelta &delta, int maxErrors)
{
    checkConnected();
    QJsonArray changes;
    for (const UpdateChange &c : delta.changes) {
        auto values = [](const QVector<QVariant> &row) {
            QJsonArray list;
            for (const QVariant &v : row)
                list.append(RemoteValue::fromVariant(v));
            return list;
        };
        // Any kind other than Insert or Modify is sent as "delete".
        const char *kind = c.kind == UpdateKind::Insert ? "insert" : c.kind == UpdateKind::Modify ? "modify" : "delete";
        changes.append(QJsonObject{{QStringLiteral("kind"), QLatin1String(kind)},
                                   {QStringLiteral("old"), values(c.oldValues)},
                                   {QStringLiteral("new"), values(c.newValues)}});
    }
    // Field definitions travel as a RecordData with no rows.
    const QJsonObject answer = request("POST", QStringLiteral("/provider/applyupdates"),
                                       {{QStringLiteral("provider"), providerName},
                                        {QStringLiteral("commandText"), commandText},
                                        {QStringLiteral("maxErrors"), maxErrors},
                                        {QStringLiteral("fields"), RemoteValue::fromRecordData(RecordData{delta.fields, {}})},
                                        {QStringLiteral("changes"), changes}});
    const QJsonValue errors = answer.value(QStringLiteral("errors"));
    // The server must return one entry per change, in order. A string entry becomes that change's
    // text, anything else an empty string, and "applied" defaults to true when absent.
    if (!errors.isArray() || errors.toArray().size() != delta.changes.size())
        throw KvoError(QStringLiteral("Resposta inválida do servidor de aplicação: %1 não devolveu um resultado "
                                      "por alteração.").arg(baseUrl()));
    ApplyResult result;
    for (const QJsonValue &e : errors.toArray())
        result.errors << (e.isString() ? e.toString() : QString());
    result.applied = answer.value(QStringLiteral("applied")).toBool(true);
    return result;
}

QJsonArray RemoteServerConnection::callServerMethod(const QString &commandText, const QJsonArray &params)
{
    checkConnected();
    const QJsonObject answer = request("POST", QStringLiteral("/servermethod"),
                                       {{QStringLiteral("command"), commandText},
                                        {QStringLiteral("params"), params}});
    const QJsonValue values = answer.value(QStringLiteral("params"));
    // Returned values are matched to parameters by position, so a count mismatch is refused here.
    if (!values.isArray() || values.toArray().size() != params.size())
        throw KvoError(QStringLiteral("Resposta inválida do servidor de aplicação: %1 devolveu %2 parâmetros, "
                                      "esperados %3.")
                           .arg(commandText)
                           .arg(values.isArray() ? values.toArray().size() : 0)
                           .arg(params.size()));
    return values.toArray();
}

QJsonObject RemoteServerConnection::request(const QByteArray &verb, const QString &path, const QJsonObject &body)
{
    // Loading the transport module may throw; m_http then stays empty and the next request tries
    // again.
    if (!m_http)
        m_http = createHttpTransport();

    bool timedOut = false;
    BusyLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // GET carries no body, and the callback only quits the loop. reply is declared after loop and
    // timer, so it is destroyed first, dropping any pending request while they still exist.
    std::unique_ptr<HttpReply> reply =
        m_http->send(verb, baseUrl() + path,
                     verb == "GET" ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact),
                     MaxAnswerBytes, [&] { loop.quit(); });
    connect(&timer, &QTimer::timeout, &timer, [&] {
        timedOut = true;
        loop.quit();
    });
    // A TimeoutMs of zero or less becomes 1 ms.
    timer.start(qMax(1, TimeoutMs));
    if (!reply->isFinished())
        loop.exec();

    // A reply that finished along with the timer is still used. The message gives seconds to three
    // significant digits: 30000 ms reads as "30".
    if (timedOut && !reply->isFinished())
        throw KvoError(QStringLiteral("O servidor de aplicação %1 não respondeu em %2 s.")
                           .arg(baseUrl())
                           .arg(TimeoutMs / 1000.0, 0, 'g', 3));
    if (reply->tooLarge()) {
        // Nothing of the connection it came on is used again: the next call starts afresh.
        reply.reset();
        m_http.reset();
        throw KvoError(QStringLiteral("A resposta do servidor de aplicação %1 a %2 passou do limite de %3 e foi "
                                      "descartada; a conexão foi desfeita.")
                           .arg(baseUrl(), path, sizeText(MaxAnswerBytes)));
    }

    const int status = reply->status();
    const QByteArray bytes = reply->readAll();
    // Whatever the status line said: an answer cut off on the way is no answer.
    const QString failure = reply->transportError();
    // Status 0 with no error text still counts as a failure, reported as no answer.
    if (status == 0 || !failure.isEmpty())
        throw KvoError(QStringLiteral("Falha na comunicação com o servidor de aplicação %1: %2")
                           .arg(baseUrl(), failure.isEmpty() ? QStringLiteral("sem resposta") : failure));
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    // A string "error" member wins over the status, so the server's message is shown even with a
    // 500, cut to MaxErrorTextChars.
    if (doc.isObject()) {
        const QJsonValue error = doc.object().value(QStringLiteral("error"));
        if (error.isString())
            throw KvoError(shortened(error.toString(), MaxErrorTextChars));
    }
    // A non-2xx answer without such a message reports only the code.
    if (status < 200 || status > 299)
        throw KvoError(QStringLiteral("O servidor de aplicação %1 respondeu HTTP %2 a %3.")
                           .arg(baseUrl()).arg(status).arg(path));
    // A 2xx body that is not a JSON object reports the parse error, or that it parsed as JSON of
    // another kind.
    if (!doc.isObject())
        throw KvoError(QStringLiteral("Resposta inválida do servidor de aplicação %1 a %2: %3")
                           .arg(baseUrl(), path,
                                parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                              : QStringLiteral("não é um objeto JSON")));
    return doc.object();
}
