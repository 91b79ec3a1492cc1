/*
 * Parses one HTTP/1.x answer as its bytes arrive, enforcing a body size limit. feed appends to a
 * buffer and runs the parser. The parser moves from the head to a body framed by Content-Length,
 * chunked coding or the connection's close. It stops at Done with Complete, Failed or TooLarge.
 * closed reports the end of the connection and settles an answer still being read. Once the
 * outcome leaves Reading, later feeds and closes change nothing and buffered input is dropped.
 */
#include "HttpAnswerReader.h"

#include <QList>

#include <utility>

namespace {
// A head with no blank line within this many bytes fails instead of buffering without end.
constexpr qsizetype kMaxHeadBytes = 64 * 1024; // status line and headers of one answer
constexpr qsizetype kMaxChunkLine = 4 * 1024;  // a chunk's size line, extensions included
} // namespace

// A negative limit acts as 0, allowing only empty bodies.
HttpAnswerReader::HttpAnswerReader(qint64 maxBodyBytes, bool headRequest)
    : m_limit(qMax<qint64>(0, maxBodyBytes)), m_headRequest(headRequest)
{
}

HttpAnswerReader::Outcome HttpAnswerReader::feed(const QByteArray &bytes)
{
    // Empty input is ignored, so m_anyByte records whether any byte of the answer ever came.
    if (m_outcome != Outcome::Reading || bytes.isEmpty())
        return m_outcome;
    m_anyByte = true;
    m_in += bytes;
    parse();
    return m_outcome;
}

HttpAnswerReader::Outcome HttpAnswerReader::closed(const QString &reason)
{
    if (m_outcome != Outcome::Reading)
        return m_outcome;
    switch (m_part) {
    case Part::UntilClose: // the close is what ends such an answer
        complete();
        break;
    case Part::Head:
        // A close before any byte reports the transport's reason, or a generic one when it has
        // none.
        fail(m_anyByte ? QStringLiteral("resposta interrompida no cabeçalho")
                       : (reason.isEmpty() ? QStringLiteral("conexão encerrada sem resposta") : reason));
        break;
    case Part::Length:
        fail(QStringLiteral("resposta interrompida depois de %1 de %2 bytes").arg(m_received).arg(m_declared));
        break;
    default:
        fail(QStringLiteral("resposta interrompida depois de %1 bytes, antes do último bloco").arg(m_received));
        break;
    }
    return m_outcome;
}

QByteArray HttpAnswerReader::takeBody()
{
    return std::exchange(m_body, QByteArray());
}

void HttpAnswerReader::parse()
{
    // Each pass handles one part and either advances m_part or returns to wait for more bytes, so
    // several parts can finish in one feed.
    while (m_outcome == Outcome::Reading) {
        switch (m_part) {
        case Part::Head:
            if (!parseHead())
                return;
            break;
        case Part::Length: {
            // Only what is still owed is taken: with 100 declared, 60 received and 50 buffered, 40
            // are taken and the answer completes.
            takeBody(qMin<qint64>(m_declared - m_received, m_in.size()));
            if (m_outcome != Outcome::Reading || m_received < m_declared)
                return;
            complete();
            break;
        }
        case Part::ChunkSize: {
            QByteArray line;
            if (!takeLine(line, kMaxChunkLine))
                return;
            // Extensions after ';' are dropped: "1A;x=y" gives 26.
            const qsizetype extension = line.indexOf(';');
            if (extension >= 0)
                line.truncate(extension);
            line = line.trimmed();
            bool ok = false;
            const qint64 size = line.toLongLong(&ok, 16);
            // Signs are refused even where toLongLong would accept them; an empty line or non-hex
            // text fails too.
            if (!ok || size < 0 || line.isEmpty() || line.startsWith('+') || line.startsWith('-')) {
                fail(QStringLiteral("bloco de resposta inválido"));
                return;
            }
            // Compared as remaining room rather than as m_received + size, which a huge declared
            // size could overflow.
            if (size > m_limit - m_received) {
                tooLarge();
                return;
            }
            m_chunkLeft = size;
            // A zero-size chunk ends the data; trailer lines follow.
            m_part = size == 0 ? Part::Trailer : Part::ChunkData;
            break;
        }
        case Part::ChunkData: {
            const qint64 n = qMin<qint64>(m_chunkLeft, m_in.size());
            takeBody(n);
            if (m_outcome != Outcome::Reading)
                return;
            m_chunkLeft -= n;
            if (m_chunkLeft > 0)
                return;
            m_part = Part::ChunkEnd;
            break;
        }
        case Part::ChunkEnd:
            // Each chunk's data must be followed by exactly CRLF.
            if (m_in.size() < 2)
                return;
            if (!m_in.startsWith("\r\n")) {
                fail(QStringLiteral("bloco de resposta inválido"));
                return;
            }
            m_in.remove(0, 2);
            m_part = Part::ChunkSize;
            break;
        case Part::Trailer: {
            QByteArray line;
            if (!takeLine(line, kMaxHeadBytes))
                return;
            // The empty line after the trailers ends the answer; trailer contents are discarded.
            if (line.isEmpty())
                complete();
            break;
        }
        case Part::UntilClose:
            // An answer with no length is read until the connection closes; the limit still
            // applies through takeBody.
            takeBody(m_in.size());
            return;
        case Part::Done:
            return;
        }
    }
}

// Reads the status line and headers once they are all in; false while they are not.
bool HttpAnswerReader::takeLine(QByteArray &line, qsizetype limit)
{
    // Takes one line without its CRLF. With no CRLF yet it waits, unless the buffer is already
    // longer than limit, which fails.
    const qsizetype end = m_in.indexOf("\r\n");
    if (end < 0) {
        if (m_in.size() > limit)
            fail(QStringLiteral("bloco de resposta inválido"));
        return false;
    }
    line = m_in.left(end);
    m_in.remove(0, end + 2);
    return true;
}

bool HttpAnswerReader::parseHead()
{
    const qsizetype end = m_in.indexOf("\r\n\r\n");
    // An end beyond the limit means the buffer is too, so that case fails; a shorter partial head
    // just waits.
    if (end < 0 || end > kMaxHeadBytes) {
        if (m_in.size() > kMaxHeadBytes)
            fail(QStringLiteral("cabeçalho da resposta grande demais"));
        return false;
    }
    const QList<QByteArray> lines = m_in.left(end).split('\n');
    m_in.remove(0, end + 4);
    // The status line must start with "HTTP/1." and carry a three-digit code: "HTTP/1.1 200 OK"
    // gives 200.
    const QList<QByteArray> parts = lines.first().trimmed().split(' ');
    bool ok = false;
    const int status = parts.size() >= 2 && parts.first().startsWith("HTTP/1.") && parts.at(1).size() == 3
        ? parts.at(1).toInt(&ok)
        : 0;
    if (!ok || status < 100) {
        fail(QStringLiteral("resposta HTTP inválida"));
        return false;
    }
    // A 1xx other than 101 is skipped: the part stays Head, and the loop in parse reads the next
    // head from the remaining bytes.
    if (status < 200 && status != 101)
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
            // Repeated Content-Length headers must agree; a sign or negative value fails.
            if (!ok || n < 0 || value.startsWith('+') || (length >= 0 && n != length)) {
                fail(QStringLiteral("resposta HTTP inválida"));
                return false;
            }
            length = n;
        } else if (name == "transfer-encoding") {
            // Only the last listed coding counts, so "gzip, chunked" is chunked; chunked then wins
            // over Content-Length below.
            chunked = value.endsWith("chunked");
        }
    }
    // These answers have no body, whatever their headers say.
    if (m_headRequest || status == 204 || status == 304) {
        complete();
    } else if (chunked) {
        m_part = Part::ChunkSize;
    } else if (length >= 0) {
        // A declared length over the limit is refused before any body byte is read.
        if (length > m_limit) {
            tooLarge();
            return false;
        }
        m_declared = length;
        m_part = Part::Length;
    } else {
        m_part = Part::UntilClose;
    }
    return true;
}

void HttpAnswerReader::takeBody(qint64 n)
{
    // Checked before copying, so the body never holds more than the limit; going over drops what
    // was read.
    if (m_received + n > m_limit) {
        tooLarge();
        return;
    }
    m_body.append(m_in.constData(), n);
    m_in.remove(0, n);
    m_received += n;
}

void HttpAnswerReader::complete()
{
    m_part = Part::Done;
    m_outcome = Outcome::Complete;
    // Bytes past the end of the answer are discarded.
    m_in = QByteArray();
}

void HttpAnswerReader::fail(const QString &reason)
{
    m_part = Part::Done;
    m_outcome = Outcome::Failed;
    m_error = reason;
    m_in = QByteArray();
}

void HttpAnswerReader::tooLarge()
{
    m_part = Part::Done;
    m_outcome = Outcome::TooLarge;
    m_body = QByteArray();
    m_in = QByteArray();
}
