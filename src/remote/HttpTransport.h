#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// The HTTP side of the connection to the application server. It lives in a module of its
// own (gerlock-http), loaded the first time a remote call is made, so that the program
// starts without loading the network libraries.

// One request in flight. Destroying it drops the request if no answer came yet.
class HttpReply
{
public:
    virtual ~HttpReply() = default;
    virtual bool isFinished() const = 0;
    // The HTTP status of the answer; 0 when none came (refused, unreachable, dropped).
    virtual int status() const = 0;
    // The body received (once finished: all of it).
    virtual QByteArray readAll() = 0;
    // What went wrong on the way (refused, unreachable, cut off, dropped), for messages;
    // empty when the whole answer came, whatever its status.
    virtual QString transportError() const = 0;
    // The answer grew past the limit given to send(): it was dropped, with its connection.
    virtual bool tooLarge() const = 0;
};

class HttpTransport
{
public:
    virtual ~HttpTransport() = default;
    // Sends `verb` ("GET" or "POST", with `body` as JSON) to `url`, following no redirect.
    // An answer that declares or reaches more than `maxAnswerBytes` bytes of body is dropped
    // as soon as that shows (tooLarge()). `finished` runs on this thread's event loop once the
    // reply is complete or dropped.
    virtual std::unique_ptr<HttpReply> send(const QByteArray &verb, const QString &url, const QByteArray &body,
                                            qint64 maxAnswerBytes, std::function<void()> finished) = 0;
};

// A transport of the module (see moduleFunction: throws KvoError when the module cannot
// be loaded; a later call tries again).
std::unique_ptr<HttpTransport> createHttpTransport();

// The name of the module's factory function (extern "C", no arguments, returns a new
// HttpTransport owned by the caller).
inline constexpr char kHttpTransportFactory[] = "gerlock_http_transport_create";
