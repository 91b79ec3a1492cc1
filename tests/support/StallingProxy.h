#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>

// A TCP stand-in on 127.0.0.1 for servers that stop answering. Without a target it accepts
// every connection and never sends anything (a server that takes the connection and never
// answers the login). With a target port it passes both directions through until stall()
// is called; from then on what the server sends is dropped, closes included, while what the
// clients send still reaches the server. New connections are stalled the same way.
// Everything runs on a thread of its own; the destructor closes every socket.
class StallingProxy
{
public:
    explicit StallingProxy(quint16 targetPort = 0);
    ~StallingProxy();
    StallingProxy(const StallingProxy &) = delete;
    StallingProxy &operator=(const StallingProxy &) = delete;

    quint16 port() const; // 0 when it could not listen
    void stall();
    // Stalls as soon as a client sends `marker` (e.g. a word of the statement to hold up).
    void stallOn(const QByteArray &marker);
    int connectionCount() const; // connections accepted so far

    struct Private;

private:
    std::unique_ptr<Private> d;
};
