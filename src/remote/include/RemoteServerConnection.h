#pragma once

#include "RecordData.h"
#include "UpdateDelta.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPair>
#include <QVariant>
#include <QVector>

#include <memory>

class HttpTransport;
class RemoteCommand;

// Named parameters of a provider command (":NAME" in the command text).
using RemoteParams = QVector<QPair<QString, QVariant>>;

// The connection to the application server (docs/remote-protocol.md): HTTP with JSON
// bodies, one request per call. It carries the server-method calls of the module client
// and offers client data sets what they need of a remote provider.
//
// Every call waits in a BusyLoop (the window paints, user input is held off) at most
// TimeoutMs; a server that does not answer by then makes the call fail. An answer longer
// than MaxAnswerBytes is dropped as soon as it shows, with the network connection it came
// on, and the call fails. Errors are KvoError: the server's own text for an error it
// reports (at most MaxErrorTextChars characters of it, then an ellipsis), a message of ours
// for a transport failure: a transport failure is one whatever the status line said.
// Use from the thread the connection lives in.
class RemoteServerConnection : public QObject
{
    Q_OBJECT
public:
    explicit RemoteServerConnection(QObject *parent = nullptr);
    ~RemoteServerConnection() override;

    QString Host = QStringLiteral("127.0.0.1");
    int Port = 8211;
    QString UrlPath = QStringLiteral("/kvo/v1"); // the protocol's base path on the server
    int TimeoutMs = 30000;                      // per request, waiting included
    // Longest answer body taken; 64 MB unless GERLOCK_REMOTE_MAX_ANSWER_MB says otherwise.
    qint64 MaxAnswerBytes = defaultMaxAnswerBytes();
    // Longest server error text passed on to the user.
    static constexpr int MaxErrorTextChars = 4000;

    // 64 MB, or GERLOCK_REMOTE_MAX_ANSWER_MB megabytes when that holds a positive number.
    static qint64 defaultMaxAnswerBytes();

    // open() asks the server whether it serves the module (GET <base>/ping); throws
    // KvoError when it does not answer or answers otherwise.
    void open();
    void close();
    bool connected() const { return m_connected; }
    void setConnected(bool connected) { connected ? open() : close(); }

    // "http://Host:Port" + UrlPath, for messages.
    QString baseUrl() const;

    // A new, unprepared server-method command on this connection; the caller owns it.
    RemoteCommand *CreateCommand();

    // Remote provider: the rows `providerName` returns for `commandText` with `params`.
    RecordData getRecords(const QString &providerName, const QString &commandText,
                          const RemoteParams &params = {});
    // Remote provider: executes `commandText` with `params`; the rows affected (-1 unknown).
    int Execute(const QString &providerName, const QString &commandText, const RemoteParams &params = {});
    // Remote provider: writes the pending changes of a client data set (the provider's own
    // table and key); one message per change, empty for a change written.
    ApplyResult applyUpdates(const QString &providerName, const QString &commandText, const UpdateDelta &delta,
                             int maxErrors);

    // One server-method call: `commandText` "TdmConexaoServer.Method", one entry per
    // ordinal; returns the server's values by ordinal (as many as were sent).
    QJsonArray callServerMethod(const QString &commandText, const QJsonArray &params);

signals:
    void connectedChanged(bool connected);

private:
    QJsonObject request(const QByteArray &verb, const QString &path, const QJsonObject &body);
    void checkConnected() const;
    static QJsonArray namedParams(const RemoteParams &params);

    std::unique_ptr<HttpTransport> m_http; // made on the first request
    bool m_connected = false;
};
