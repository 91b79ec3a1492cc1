/*
 * Keeps a byte stream that may outgrow memory. Bytes gather in an in-memory tail and, once a
 * temporary file exists, move to it in blocks of at least 1 MiB. patch() rewrites bytes already
 * written wherever they lie, and copyTo() replays a range into an OutputBuffer, then leaves the
 * file position at the end so appending can go on.
 */
#include "Spool.h"

#include "Error.h"
#include "OutputBuffer.h"

#include <QDir>

namespace {
[[noreturn]] void tempFailure(const QString &why)
{
    throw KvoError(QStringLiteral("Erro no arquivo temporário da exportação: %1").arg(why));
}
} // namespace

void Spool::appendSlow(const char *data, qint64 n)
{
    if (!m_file) {
        // Created on the first slow append only; until then every byte stays in m_mem, so offsets
        // index it directly.
        m_file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/gerlock-export-XXXXXX"));
        if (!m_file->open())
            tempFailure(m_file->errorString());
    }
    m_mem.append(data, n);
    if (m_mem.size() >= (1 << 20)) {
        if (m_file->write(m_mem) != m_mem.size())
            tempFailure(m_file->errorString());
        m_mem.clear();
    }
}

void Spool::patch(qint64 offset, const QByteArray &bytes)
{
    if (!m_file) {
        m_mem.replace(offset, bytes.size(), bytes);
        return;
    }
    // Bytes before inFile are in the file and the rest in m_mem; e.g. m_size 5000 with 1000 in
    // memory puts offsets 4000 and on in memory.
    const qint64 inFile = m_size - m_mem.size();
    if (offset >= inFile) {
        m_mem.replace(offset - inFile, bytes.size(), bytes);
        return;
    }
    if (offset + bytes.size() > inFile) { // spans the file and the memory tail: do it byte-wise
        for (qint64 i = 0; i < bytes.size(); ++i)
            patch(offset + i, bytes.mid(i, 1));
        return;
    }
    // The end is restored so the next write of m_mem lands after the bytes already in the file.
    const qint64 end = m_file->pos();
    if (!m_file->seek(offset) || m_file->write(bytes) != bytes.size() || !m_file->seek(end))
        tempFailure(m_file->errorString());
}

void Spool::copyTo(OutputBuffer &out, qint64 from, qint64 n)
{
    if (n < 0)
        n = m_size - from;
    if (!m_file) {
        out.put(m_mem.constData() + from, std::size_t(n));
        return;
    }
    // The memory tail goes to the file first, so the whole range can be read from one place.
    if (!m_mem.isEmpty()) {
        if (m_file->write(m_mem) != m_mem.size())
            tempFailure(m_file->errorString());
        m_mem.clear();
    }
    if (!m_file->flush() || !m_file->seek(from))
        tempFailure(m_file->errorString());
    QByteArray chunk;
    while (n > 0) {
        chunk = m_file->read(qMin<qint64>(n, 1 << 20));
        if (chunk.isEmpty())
            tempFailure(m_file->errorString());
        out.put(chunk);
        n -= chunk.size();
    }
    m_file->seek(m_size);
}
