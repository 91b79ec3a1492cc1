#include "OutputBuffer.h"

#include "Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <filesystem>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

// While an export runs, its temporary file is locked (an exclusive flock() held on a
// descriptor of its own, which outlives the writing descriptor until the file has its final
// name): a temporary file nobody holds the lock of is the leftover of an export that ended
// without finishing, its program killed or crashed. The lock goes with the process, so the
// leftovers of a dead run can be told from the files of runs still writing, in this process
// or another. Where there are no such locks (Windows), an open file cannot be removed, which
// tells the same.
class TempLock
{
public:
    enum Result {
        Held,        // taken: nobody else holds it, and the path still names the file locked
        Busy,        // held by another export, or the file is gone or replaced
        Unavailable, // the file system keeps no such locks
    };

    TempLock() = default;
    TempLock(const TempLock &) = delete;
    TempLock &operator=(const TempLock &) = delete;
    ~TempLock() { release(); }

    // Takes the lock of the file at `path`, without waiting.
    Result take(const QString &path)
    {
        release();
#ifdef Q_OS_UNIX
        const QByteArray name = QFile::encodeName(path);
        m_fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (m_fd < 0)
            return errno == ENOENT ? Busy : Unavailable;
        if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            release();
            return error == EWOULDBLOCK || error == EINTR ? Busy : Unavailable;
        }
        struct stat held, named;
        if (::fstat(m_fd, &held) != 0 || ::lstat(name.constData(), &named) != 0 || held.st_dev != named.st_dev
            || held.st_ino != named.st_ino) {
            release();
            return Busy;
        }
        return Held;
#else
        Q_UNUSED(path);
        return Held;
#endif
    }

    void release()
    {
#ifdef Q_OS_UNIX
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
#endif
    }

private:
#ifdef Q_OS_UNIX
    int m_fd = -1;
#endif
};

// The name of a temporary file beside `target`.
QString temporaryName(const QString &target)
{
    return target + QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

// Removes from `folder` the temporary files of exports that ended without finishing: every
// "<name>.<8 hex digits>.tmp" whose lock nobody holds, `own` aside. Errors are ignored:
// a file that cannot be removed stays for a later export.
void removeLeftovers(const QString &folder, const QString &own)
{
    static const QRegularExpression pattern(QStringLiteral("^.+\\.[0-9a-f]{8}\\.tmp$"));
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral("*.tmp")},
                                            QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    const QString ownName = QFileInfo(own).fileName();
    for (const QString &name : names) {
        if (name == ownName || !pattern.match(name).hasMatch())
            continue;
        const QString path = dir.filePath(name);
        TempLock lock;
        if (lock.take(path) == TempLock::Held)
            QFile::remove(path); // removed while locked: no export can be taking the name
    }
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
            m_file.setFileName(temporaryName(m_target));
            if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
                if (m_lock.take(m_file.fileName()) != TempLock::Busy)
                    break;
                // another export's clean-up took the new file for a leftover: a new name
                m_file.close();
            } else if (!m_file.exists()) {
                attempt = 20; // not a name already taken: the folder cannot be written
            }
            if (attempt >= 20)
                throw KvoError(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(path, m_file.errorString()));
        }
        if (info.exists())
            m_file.setPermissions(QFile::permissions(m_target));
        removeLeftovers(QFileInfo(m_file.fileName()).path(), m_file.fileName());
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
    TempLock m_lock; // held until the file is in place or removed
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
