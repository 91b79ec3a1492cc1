#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <cstring>
#include <vector>

// A file written through a large buffer, with little-endian helpers. The file appears
// (replacing an older one) only when close() succeeds; discard() or an error leaves what
// was there. Errors throw KvoError naming the file.
class OutputBuffer
{
public:
    explicit OutputBuffer(std::size_t capacity = 1 << 18) : m_buf(capacity) {}
    ~OutputBuffer();

    // Opens `path` for writing.
    void open(const QString &path);
    // Writes to an already open device (not owned).
    void attach(QIODevice *device) { m_dev = device; }
    bool isOpen() const { return m_dev != nullptr; }
    // Flushes and puts the file in place.
    void close();
    // Drops what was written.
    void discard();

    void put(const void *data, std::size_t n)
    {
        if (m_used + n > m_buf.size()) {
            flush();
            if (n > m_buf.size()) {
                writeRaw(data, n);
                return;
            }
        }
        std::memcpy(m_buf.data() + m_used, data, n);
        m_used += n;
    }
    // Room for at least `n` more bytes at the end of the buffer, to be filled and then
    // counted with advance().
    char *space(std::size_t n)
    {
        if (m_used + n > m_buf.size()) {
            flush();
            if (n > m_buf.size())
                m_buf.resize(n);
        }
        return m_buf.data() + m_used;
    }
    void advance(std::size_t n) { m_used += n; }
    void put(const QByteArray &bytes) { put(bytes.constData(), std::size_t(bytes.size())); }
    void u8(quint8 v) { put(&v, 1); }
    void u16(quint16 v) { const quint8 b[2] = {quint8(v), quint8(v >> 8)}; put(b, 2); }
    void u32(quint32 v) { const quint8 b[4] = {quint8(v), quint8(v >> 8), quint8(v >> 16), quint8(v >> 24)}; put(b, 4); }
    void zeros(std::size_t n);
    void flush();
    // Bytes written so far (flushed or buffered).
    qint64 written() const { return m_flushed + qint64(m_used); }

private:
    void writeRaw(const void *data, std::size_t n);

    std::vector<char> m_buf; // its whole size is the block written at once
    std::size_t m_used = 0;
    QIODevice *m_dev = nullptr;
    QSaveFile *m_file = nullptr;
    qint64 m_flushed = 0;
};

// Little-endian appends to a byte array.
inline void le16(QByteArray &b, quint16 v) { b.append(char(v)); b.append(char(v >> 8)); }
inline void le32(QByteArray &b, quint32 v) { le16(b, quint16(v)); le16(b, quint16(v >> 16)); }
inline void leDouble(QByteArray &b, double d)
{
    quint64 u;
    std::memcpy(&u, &d, 8);
    le32(b, quint32(u));
    le32(b, quint32(u >> 32));
}
