#include "OutputBuffer.h"

#include "Error.h"


OutputBuffer::~OutputBuffer()
{
    delete m_file;
}

void OutputBuffer::open(const QString &path)
{
    m_file = new QSaveFile(path);
    if (!m_file->open(QIODevice::WriteOnly)) {
        const QString why = m_file->errorString();
        delete m_file;
        m_file = nullptr;
        throw KvoError(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(path, why));
    }
    m_dev = m_file;
}

void OutputBuffer::writeRaw(const void *data, std::size_t n)
{
    if (!m_dev)
        throw KvoError(QStringLiteral("Arquivo de exportação não aberto."));
    if (m_dev->write(static_cast<const char *>(data), qint64(n)) != qint64(n)) {
        const QString name = m_file ? m_file->fileName() : QString();
        throw KvoError(QStringLiteral("Erro ao gravar o arquivo \"%1\": %2").arg(name, m_dev->errorString()));
    }
    m_flushed += qint64(n);
}

void OutputBuffer::flush()
{
    if (m_used) {
        writeRaw(m_buf.data(), m_used);
        m_used = 0;
    }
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
        if (!m_file->commit())
            throw KvoError(QStringLiteral("Erro ao gravar o arquivo \"%1\": %2").arg(m_file->fileName(), m_file->errorString()));
        delete m_file;
        m_file = nullptr;
    }
    m_dev = nullptr;
}

void OutputBuffer::discard()
{
    m_used = 0;
    if (m_file) {
        m_file->cancelWriting();
        delete m_file;
        m_file = nullptr;
    }
    m_dev = nullptr;
}
