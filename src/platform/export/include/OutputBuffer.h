#pragma once

#include <QByteArray>
#include <QString>

#include <cstring>
#include <memory>
#include <vector>

class QIODevice;

// A file written through a large buffer, with little-endian helpers.
//
// The file is written under a temporary name in the target's folder and renamed over the
// target only when close() succeeds, so a failed export (disk full, an error midway, the
// program ended) never leaves a half-written file in place of a good one: discard(), an
// error or the destructor removes the temporary file and leaves what was there. The file is
// not synced to disk before the rename: an export can simply be written again, and waiting
// for the disk would cost more than writing the file. Errors throw KvoError naming the
// target.
//
// The temporary file ("<target>.<8 hex digits>.tmp") stays locked while the export runs. A
// run killed midway leaves its temporary file behind, unlocked: open() removes such
// leftovers from the target's folder, never a file whose export is still running, in this
// process or another.
class OutputBuffer
{
public:
    explicit OutputBuffer(std::size_t capacity = 1 << 18);
    ~OutputBuffer();
    OutputBuffer(const OutputBuffer &) = delete;
    OutputBuffer &operator=(const OutputBuffer &) = delete;

    // Opens `path` for writing.
    void open(const QString &path);
    // Writes to an already open device (not owned).
    void attach(QIODevice *device) { m_dev = device; }
    bool isOpen() const { return m_dev != nullptr || m_file != nullptr; }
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
        if (m_used + n > m_buf.size())
            makeRoom(n);
        return m_buf.data() + m_used;
    }
    void advance(std::size_t n) { m_used += n; }
    void put(const QByteArray &bytes) { put(bytes.constData(), std::size_t(bytes.size())); }
    // Bytes made elsewhere, after those written so far: many of them go to the file as they
    // are, without a copy through the buffer.
    void putBlock(const void *data, std::size_t n)
    {
        if (n < m_buf.size() / 2) {
            put(data, n);
            return;
        }
        flush();
        writeRaw(data, n);
    }
    void u8(quint8 v) { put(&v, 1); }
    void u16(quint16 v) { const quint8 b[2] = {quint8(v), quint8(v >> 8)}; put(b, 2); }
    void u32(quint32 v) { const quint8 b[4] = {quint8(v), quint8(v >> 8), quint8(v >> 16), quint8(v >> 24)}; put(b, 4); }
    void zeros(std::size_t n);
    void flush();
    // Bytes written so far (flushed or buffered).
    qint64 written() const { return m_flushed + qint64(m_used); }

private:
    class File;

    void writeRaw(const void *data, std::size_t n);
    void makeRoom(std::size_t n);

    std::vector<char> m_buf; // its whole size is the block written at once
    std::size_t m_used = 0;
    QIODevice *m_dev = nullptr;   // attached
    std::unique_ptr<File> m_file; // opened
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
