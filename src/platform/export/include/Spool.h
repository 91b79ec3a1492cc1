#pragma once

#include <QByteArray>
#include <QTemporaryFile>

#include <memory>

class OutputBuffer;

// Bytes appended in order and read back once: kept in memory up to a limit, then moved to
// a temporary file, so a large sheet costs disk, not memory.
class Spool
{
public:
    explicit Spool(qint64 memoryLimit = 4 << 20) : m_limit(memoryLimit) {}

    void append(const char *data, qint64 n)
    {
        if (!m_file && m_mem.size() + n <= m_limit) {
            m_mem.append(data, n);
        } else {
            appendSlow(data, n);
        }
        m_size += n;
    }
    void append(const QByteArray &b) { append(b.constData(), b.size()); }
    qint64 size() const { return m_size; }
    // Overwrites bytes already appended.
    void patch(qint64 offset, const QByteArray &bytes);
    // Writes bytes [from, from + n) to `out`.
    void copyTo(OutputBuffer &out, qint64 from = 0, qint64 n = -1);

private:
    void appendSlow(const char *data, qint64 n);

    qint64 m_limit;
    qint64 m_size = 0;
    QByteArray m_mem;   // the first bytes, and the tail not yet written to the file
    std::unique_ptr<QTemporaryFile> m_file;
};
