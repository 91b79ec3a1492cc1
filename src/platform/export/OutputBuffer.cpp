#include "OutputBuffer.h"

#include "Error.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>

namespace {

[[noreturn]] void writeFailure(const QString &path, const QString &why)
{
    throw KvoError(QStringLiteral("Erro ao gravar o arquivo \"%1\": %2").arg(path, why));
}

// Writes all `n` bytes; the reason when that fails. A short write is followed by another, so
// that the reason is the system's (a full disk, a file too large).
QString writeAll(QFile &file, const char *data, std::size_t n)
{
    while (n > 0) {
        const qint64 done = file.write(data, qint64(n));
        if (done <= 0)
            return file.errorString();
        data += done;
        n -= std::size_t(done);
    }
    return QString();
}

std::filesystem::path fsPath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

} // namespace

// The temporary file beside the target.
class OutputBuffer::File
{
public:
    explicit File(const QString &path)
    {
        // a link is followed, as the file it names is the one the user means
        const QFileInfo info(path);
        m_target = info.isSymLink() ? info.symLinkTarget() : path;
        for (int attempt = 0;; ++attempt) {
            m_file.setFileName(m_target + QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16,
                                                                         QLatin1Char('0')));
            if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
                break;
            if (attempt == 20 || !m_file.exists())
                throw KvoError(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(path, m_file.errorString()));
        }
        if (info.exists())
            m_file.setPermissions(QFile::permissions(m_target));
    }

    ~File()
    {
        if (!m_committed) {
            m_file.close();
            m_file.remove();
        }
    }

    void write(const void *data, std::size_t n)
    {
        const QString error = writeAll(m_file, static_cast<const char *>(data), n);
        if (!error.isEmpty())
            writeFailure(m_target, error);
    }

    // Everything written: the file replaces the target.
    void commit()
    {
        m_file.unsetError();
        m_file.close(); // a file system may report a failed write only here
        if (m_file.error() != QFileDevice::NoError)
            writeFailure(m_target, m_file.errorString());
        std::error_code failed;
        std::filesystem::rename(fsPath(m_file.fileName()), fsPath(m_target), failed);
        if (failed)
            writeFailure(m_target, QString::fromLocal8Bit(failed.message()));
        m_committed = true;
    }

private:
    QString m_target;
    QFile m_file;
    bool m_committed = false;
};

OutputBuffer::OutputBuffer(std::size_t capacity) : m_buf(capacity) {}

OutputBuffer::~OutputBuffer() = default;

void OutputBuffer::open(const QString &path)
{
    m_file = std::make_unique<File>(path);
    m_dev = nullptr;
    m_used = 0;
    m_flushed = 0;
}

void OutputBuffer::writeRaw(const void *data, std::size_t n)
{
    if (m_file) {
        m_file->write(data, n);
    } else {
        if (!m_dev)
            throw KvoError(QStringLiteral("Arquivo de exportação não aberto."));
        if (m_dev->write(static_cast<const char *>(data), qint64(n)) != qint64(n))
            writeFailure(QString(), m_dev->errorString());
    }
    m_flushed += qint64(n);
}

void OutputBuffer::flush()
{
    if (!m_used)
        return;
    writeRaw(m_buf.data(), m_used);
    m_used = 0;
}

void OutputBuffer::makeRoom(std::size_t n)
{
    flush();
    if (n > m_buf.size())
        m_buf.resize(n);
}

void OutputBuffer::zeros(std::size_t n)
{
    static const char z[512] = {};
    while (n > 0) {
        const std::size_t k = n < sizeof z ? n : sizeof z;
        put(z, k);
        n -= k;
    }
}

void OutputBuffer::close()
{
    flush();
    if (m_file) {
        m_file->commit();
        m_file.reset();
    }
    m_dev = nullptr;
}

void OutputBuffer::discard()
{
    m_used = 0;
    m_file.reset(); // removes the temporary file
    m_dev = nullptr;
}
