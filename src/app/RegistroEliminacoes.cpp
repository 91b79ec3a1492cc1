#include "RegistroEliminacoes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUuid>

#include <utility>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <lmcons.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// A line cut short at the end of the file is moved into a line of its own only up to this
// size; a longer run of text without a line break is no line of ours.
constexpr qint64 kMaiorFragmento = 64 * 1024;

QString usuarioSistema()
{
    for (const char *nome : {"USER", "USERNAME", "LOGNAME"}) {
        const QString valor = qEnvironmentVariable(nome);
        if (!valor.isEmpty())
            return valor;
    }
#ifdef Q_OS_WIN
    wchar_t nome[UNLEN + 1];
    DWORD tamanho = UNLEN + 1;
    if (GetUserNameW(nome, &tamanho) && tamanho > 1)
        return QString::fromWCharArray(nome, int(tamanho) - 1);
    return QString();
#else
    const uid_t uid = geteuid();
    if (const passwd *conta = getpwuid(uid); conta && conta->pw_name && *conta->pw_name)
        return QString::fromLocal8Bit(conta->pw_name);
    // An account without a name (a container's user): its number.
    return QString::number(uid);
#endif
}

QString agora()
{
    const QDateTime agora = QDateTime::currentDateTime();
    return agora.toOffsetFromUtc(agora.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

// The JSON text of a string, quotes included.
QByteArray json(const QString &texto)
{
    const QByteArray a = QJsonDocument(QJsonArray{texto}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2);
}

// One line of name/value pairs in the given order (QJsonObject would sort the names).
QByteArray linha(std::initializer_list<std::pair<const char *, QString>> campos)
{
    QByteArray out("{");
    for (const auto &[nome, valor] : campos) {
        if (out.size() > 1)
            out += ',';
        out += '"';
        out += nome;
        out += "\":";
        out += json(valor);
    }
    out += "}\n";
    return out;
}

// A line that holds the text of a line cut short by an earlier run.
QByteArray linhaDoFragmento(const QByteArray &fragmento)
{
    return linha({{"data_hora", agora()},
                  {"resultado", QStringLiteral("fragmento")},
                  {"mensagem", QStringLiteral("linha incompleta encontrada no fim do arquivo")},
                  {"fragmento", QString::fromUtf8(fragmento)}});
}

// The file of the record, opened for one line and locked against other writers of it.
// Every call answers the system's reason for a failure, or an empty text.
class Arquivo
{
public:
    Arquivo(const Arquivo &) = delete;
    Arquivo &operator=(const Arquivo &) = delete;
#ifdef Q_OS_WIN
    Arquivo() = default;
    ~Arquivo()
    {
        if (m_h != INVALID_HANDLE_VALUE)
            CloseHandle(m_h);
    }
    QString abre(const QString &caminho)
    {
        m_h = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(caminho).utf16()),
                          GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_h == INVALID_HANDLE_VALUE)
            return erro();
        OVERLAPPED ov{};
        LockFileEx(m_h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &ov); // released on close
        return QString();
    }
    QString tamanho(qint64 &bytes)
    {
        LARGE_INTEGER t;
        if (!GetFileSizeEx(m_h, &t))
            return erro();
        bytes = t.QuadPart;
        return QString();
    }
    QString le(qint64 posicao, QByteArray &bytes)
    {
        OVERLAPPED ov = em(posicao);
        DWORD lidos = 0;
        if (!ReadFile(m_h, bytes.data(), DWORD(bytes.size()), &lidos, &ov))
            return erro();
        bytes.truncate(lidos);
        return QString();
    }
    QString escreve(qint64 posicao, const QByteArray &bytes)
    {
        qint64 feito = 0;
        while (feito < bytes.size()) {
            OVERLAPPED ov = em(posicao + feito);
            DWORD escritos = 0;
            if (!WriteFile(m_h, bytes.constData() + feito, DWORD(bytes.size() - feito), &escritos, &ov))
                return erro();
            if (escritos == 0)
                return qt_error_string(ERROR_DISK_FULL);
            feito += escritos;
        }
        return QString();
    }
    QString sincroniza() { return FlushFileBuffers(m_h) ? QString() : erro(); }
    QString trunca(qint64 bytes)
    {
        LARGE_INTEGER p;
        p.QuadPart = bytes;
        if (!SetFilePointerEx(m_h, p, nullptr, FILE_BEGIN) || !SetEndOfFile(m_h))
            return erro();
        return QString();
    }

private:
    static QString erro() { return qt_error_string(int(GetLastError())); }
    static OVERLAPPED em(qint64 posicao)
    {
        OVERLAPPED ov{};
        ov.Offset = DWORD(posicao & 0xffffffff);
        ov.OffsetHigh = DWORD(posicao >> 32);
        return ov;
    }
    HANDLE m_h = INVALID_HANDLE_VALUE;
#else
    Arquivo() = default;
    ~Arquivo()
    {
        if (m_fd >= 0)
            ::close(m_fd); // also releases the lock
    }
    QString abre(const QString &caminho)
    {
        m_fd = ::open(QFile::encodeName(caminho).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd < 0)
            return erro();
        // Another run writing at the same time waits for this line. A file system without
        // locks still gets the line.
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        return QString();
    }
    QString tamanho(qint64 &bytes)
    {
        struct stat st;
        if (::fstat(m_fd, &st) != 0)
            return erro();
        bytes = st.st_size;
        return QString();
    }
    QString le(qint64 posicao, QByteArray &bytes)
    {
        qint64 lidos = 0;
        while (lidos < bytes.size()) {
            const ssize_t n = ::pread(m_fd, bytes.data() + lidos, size_t(bytes.size() - lidos), off_t(posicao + lidos));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return erro();
            if (n == 0)
                break;
            lidos += n;
        }
        bytes.truncate(lidos);
        return QString();
    }
    QString escreve(qint64 posicao, const QByteArray &bytes)
    {
        qint64 feito = 0;
        while (feito < bytes.size()) {
            const ssize_t n =
                ::pwrite(m_fd, bytes.constData() + feito, size_t(bytes.size() - feito), off_t(posicao + feito));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return erro();
            if (n == 0)
                return qt_error_string(ENOSPC);
            feito += n;
        }
        return QString();
    }
    QString sincroniza()
    {
        while (::fdatasync(m_fd) != 0) {
            if (errno != EINTR)
                return erro();
        }
        return QString();
    }
    QString trunca(qint64 bytes)
    {
        while (::ftruncate(m_fd, off_t(bytes)) != 0) {
            if (errno != EINTR)
                return erro();
        }
        return QString();
    }

private:
    static QString erro() { return qt_error_string(errno); }
    int m_fd = -1;
#endif
};

// Appends `bytes` (whole lines) to the file, flushed to the disk. On failure the file is as it
// was and the answer is the system's reason.
QString anexa(const QString &caminho, const QByteArray &bytes)
{
    const QFileInfo info(caminho);
    if (!info.dir().exists())
        QDir().mkpath(info.absolutePath()); // when it cannot, opening the file says why

    Arquivo arquivo;
    QString erro = arquivo.abre(caminho);
    if (!erro.isEmpty())
        return erro;
    qint64 tamanho = 0;
    erro = arquivo.tamanho(tamanho);
    if (!erro.isEmpty())
        return erro;

    // A line cut short by an earlier run (killed in the middle of a write, a disk that filled
    // up under an older version) gets a line of its own, written over it.
    qint64 inicio = tamanho;
    QByteArray fragmento;
    QByteArray texto = bytes;
    if (tamanho > 0) {
        QByteArray fim(int(qMin(tamanho, kMaiorFragmento + 1)), Qt::Uninitialized);
        erro = arquivo.le(tamanho - fim.size(), fim);
        if (!erro.isEmpty())
            return erro;
        if (!fim.endsWith('\n')) {
            const qsizetype quebra = fim.lastIndexOf('\n');
            if (quebra >= 0 || fim.size() == tamanho) {
                fragmento = fim.mid(quebra + 1);
                inicio = tamanho - fragmento.size();
                texto = linhaDoFragmento(fragmento) + bytes;
            } else {
                texto = '\n' + bytes;
            }
        }
    }

    erro = arquivo.escreve(inicio, texto);
    if (erro.isEmpty())
        erro = arquivo.sincroniza();
    if (erro.isEmpty())
        return QString();

    // Back to the file as it was: the fragment in its place (inside the old size, so it needs
    // no new room), then the old size.
    QString desfaz = fragmento.isEmpty() ? QString() : arquivo.escreve(inicio, fragmento);
    if (desfaz.isEmpty())
        desfaz = arquivo.trunca(tamanho);
    if (desfaz.isEmpty())
        desfaz = arquivo.sincroniza();
    if (!desfaz.isEmpty())
        erro += QStringLiteral(" (e o arquivo não voltou ao tamanho anterior: %1)").arg(desfaz);
    return erro;
}

} // namespace

QString RegistroEliminacoes::caminhoPadrao()
{
    const QString escolhido = qEnvironmentVariable("GERLOCK_LOG_ELIMINACOES");
    if (!escolhido.isEmpty())
        return escolhido;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/eliminacoes.jsonl");
}

RegistroEliminacoes::RegistroEliminacoes(QString caminho) : m_caminho(std::move(caminho)) {}

bool RegistroEliminacoes::grava(const QString &id, const Entrada &entrada, const QString &resultado,
                                const QString &mensagem)
{
    const QByteArray bytes = linha({{"data_hora", agora()},
                                    {"id", id},
                                    {"usuario_sistema", usuarioSistema()},
                                    {"maquina_sistema", QSysInfo::machineHostName()},
                                    {"banco", entrada.banco},
                                    {"base", entrada.base},
                                    {"login_banco", entrada.loginBanco},
                                    {"comando", entrada.comando},
                                    {"sessao", entrada.sessao},
                                    {"login", entrada.login},
                                    {"maquina", entrada.maquina},
                                    {"programa", entrada.programa},
                                    {"resultado", resultado},
                                    {"mensagem", mensagem}});
    m_erro = anexa(m_caminho, bytes);
    return m_erro.isEmpty();
}

QString RegistroEliminacoes::antes(const Entrada &entrada)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!grava(id, entrada, QStringLiteral("enviado"), QString()))
        throw RegistroNaoGravado(QStringLiteral("Não foi possível gravar o registro de eliminações em %1: %2")
                                     .arg(QDir::toNativeSeparators(m_caminho), m_erro));
    m_enviadas.insert(id, entrada);
    return id;
}

bool RegistroEliminacoes::depois(const QString &id, Resultado resultado, const QString &mensagem)
{
    const auto enviada = m_enviadas.constFind(id);
    if (enviada == m_enviadas.constEnd()) {
        m_erro = QStringLiteral("a eliminação %1 não foi registrada antes do envio").arg(id);
        return false;
    }
    const QString texto = resultado == Resultado::Feito      ? QStringLiteral("feito")
                          : resultado == Resultado::Recusado ? QStringLiteral("recusado")
                                                             : QStringLiteral("ignorado");
    if (!grava(id, *enviada, texto, mensagem))
        return false;
    m_enviadas.erase(enviada);
    return true;
}

bool RegistroEliminacoes::registraIgnorado(const Entrada &entrada, const QString &motivo)
{
    return grava(QUuid::createUuid().toString(QUuid::WithoutBraces), entrada, QStringLiteral("ignorado"), motivo);
}

bool RegistroEliminacoes::registraProtegida(const Entrada &entrada, const QString &motivo)
{
    return grava(QUuid::createUuid().toString(QUuid::WithoutBraces), entrada, QStringLiteral("protegida"), motivo);
}
