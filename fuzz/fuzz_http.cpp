// Feeds arbitrary bytes to the HTTP answer reader as the bytes of a connection, then closes
// it. The first input byte chooses the body limit; the rest is the connection's bytes. The
// answer read must not depend on how the bytes were split into reads: whole, byte by byte and
// in uneven pieces give the same outcome, status, body and error. A finished answer never
// holds more body than the limit; a closed connection always ends the reading.
#include "HttpAnswerReader.h"

#include <cstdint>
#include <cstdlib>

namespace {

struct Result
{
    HttpAnswerReader::Outcome outcome;
    int status;
    QByteArray body;
    QString error;
};

Result read(const QByteArray &bytes, qint64 limit, qsizetype piece)
{
    HttpAnswerReader reader(limit);
    QByteArray body;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        reader.feed(bytes.mid(at, piece));
        body += reader.takeBody();
    }
    reader.closed(QStringLiteral("closed"));
    body += reader.takeBody();
    if (reader.outcome() == HttpAnswerReader::Outcome::Reading)
        std::abort();
    return {reader.outcome(), reader.status(), body, reader.error()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const qint64 limit = qint64(data[0]) * 16;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const Result whole = read(bytes, limit, qMax<qsizetype>(1, bytes.size()));
    if (whole.outcome == HttpAnswerReader::Outcome::Complete && whole.body.size() > limit)
        std::abort();
    for (qsizetype piece : {qsizetype(1), qsizetype(7)}) {
        const Result split = read(bytes, limit, piece);
        // A too-large answer is seen as soon as it shows, so the body taken before it may
        // differ with the pieces; everything else must be the same.
        if (split.outcome != whole.outcome || split.status != whole.status || split.error != whole.error)
            std::abort();
        if (whole.outcome == HttpAnswerReader::Outcome::Complete && split.body != whole.body)
            std::abort();
    }
    return 0;
}
