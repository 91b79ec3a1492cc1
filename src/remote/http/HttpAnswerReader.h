#pragma once

#include <QByteArray>
#include <QString>

// Reads one HTTP/1.x answer from the bytes of its connection, as they come: the status line,
// the headers and the body, framed by Content-Length, by the chunked transfer coding (chunk
// extensions and trailers are read and ignored) or, with neither, by the close of the
// connection. Interim 1xx answers are skipped. The answer is whole only when its framing
// says so; a connection that ends before that gives a failure with the reason. A body that
// declares or reaches more than the limit stops the reading (tooLarge).
class HttpAnswerReader
{
public:
    enum class Outcome { Reading, Complete, Failed, TooLarge };

    // `headRequest`: the answer to a HEAD request, which has no body whatever it declares.
    explicit HttpAnswerReader(qint64 maxBodyBytes, bool headRequest = false);

    // Takes the next bytes of the connection; bytes after a complete answer are ignored.
    Outcome feed(const QByteArray &bytes);
    // The connection ended (closed or failed); `reason` is the transport's word for it.
    Outcome closed(const QString &reason);

    Outcome outcome() const { return m_outcome; }
    // The status of the answer; 0 before its status line was read.
    int status() const { return m_status; }
    // The body read so far (all of it once Complete); nothing after TooLarge.
    QByteArray takeBody();
    // Why the answer failed; empty unless Failed.
    QString error() const { return m_error; }

private:
    enum class Part { Head, Length, ChunkSize, ChunkData, ChunkEnd, Trailer, UntilClose, Done };

    void parse();
    bool parseHead();
    // The next line of the chunked body, taken out without its CR LF; false while it has not
    // all arrived (failing the answer when what has arrived is over `limit` bytes).
    bool takeLine(QByteArray &line, qsizetype limit);
    void takeBody(qint64 n);
    void complete();
    void fail(const QString &reason);
    void tooLarge();

    qint64 m_limit;
    bool m_headRequest;
    Outcome m_outcome = Outcome::Reading;
    Part m_part = Part::Head;
    QByteArray m_in; // received, not yet read
    QByteArray m_body;
    bool m_anyByte = false;
    int m_status = 0;
    qint64 m_declared = 0;  // Content-Length
    qint64 m_received = 0;  // body bytes taken
    qint64 m_chunkLeft = 0;
    QString m_error;
};
