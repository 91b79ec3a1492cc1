/*
 * Runs a small HTTP server on the Qt event loop that answers each scrape with freshly listed
 * metrics from every target. novaConexao accepts sockets up to the connection limit and gives each
 * a read deadline. leu gathers the request head in m_abertos until a blank line ends it, then
 * sends GET /metrics to coleta and anything else to responde. coleta queues the socket in
 * m_esperando and starts at most one background listing thread, whose result comes back through a
 * queued call to coletaTerminou; that call answers every queued socket with the same body. serve
 * ties all this to SIGTERM and SIGINT through a flag polled every 100 ms.
 */
#include "ExportadorMetricas.h"

#include "Error.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

#include <csignal>

namespace {

// Written by the signal handler and reset by SinaisDeEncerramento; a volatile sig_atomic_t is the
// type a handler may portably store into, and serve's timer polls it.
volatile std::sig_atomic_t g_encerrar = 0;

extern "C" void pedeEncerramento(int)
{
    g_encerrar = 1;
}

// SIGTERM and SIGINT set a flag the event loop looks at, while it lives.
class SinaisDeEncerramento
{
public:
    SinaisDeEncerramento()
    {
        // Reset so that a flag left set by an earlier serve does not end the new loop at once.
        g_encerrar = 0;
        // The previous handlers are kept so the destructor can restore them, leaving the process
        // as it was once serve returns or throws.
        m_term = std::signal(SIGTERM, pedeEncerramento);
        m_int = std::signal(SIGINT, pedeEncerramento);
    }
    ~SinaisDeEncerramento()
    {
        std::signal(SIGTERM, m_term);
        std::signal(SIGINT, m_int);
    }

private:
    void (*m_term)(int);
    void (*m_int)(int);
};

// Returns the offset where the request head ends, trying CRLF CRLF first and then bare LF LF, or
// -1 when neither has arrived yet; for "GET / HTTP/1.1\r\n\r\n" it returns 14.
qsizetype fimDoCabecalho(const QByteArray &b)
{
    const qsizetype crlf = b.indexOf("\r\n\r\n");
    if (crlf >= 0)
        return crlf;
    return b.indexOf("\n\n");
}

} // namespace

// paralelo is raised to at least 1, so 0 or a negative count still lists one server at a time; the
// server is a child of this object and dies with it.
ExportadorMetricas::ExportadorMetricas(std::vector<std::unique_ptr<AlvoLista>> alvos, int paralelo, QTextStream &log,
                                       Limites limites, QObject *parent)
    : QObject(parent), m_alvos(std::move(alvos)), m_paralelo(qMax(1, paralelo)), m_log(log), m_limites(limites),
      m_servidor(new QTcpServer(this))
{
    m_servidor->setMaxPendingConnections(m_limites.conexoes);
    connect(m_servidor, &QTcpServer::newConnection, this, &ExportadorMetricas::novaConexao);
}

// Joins the listing thread so that it never outlives the object it captured and posts its result
// back to.
ExportadorMetricas::~ExportadorMetricas()
{
    if (m_coleta.joinable())
        m_coleta.join();
}

bool ExportadorMetricas::escuta(const QHostAddress &endereco, quint16 porta, QString *erro)
{
    if (m_servidor->listen(endereco, porta))
        return true;
    if (erro)
        *erro = m_servidor->errorString();
    return false;
}

quint16 ExportadorMetricas::porta() const
{
    return m_servidor->serverPort();
}

// Closing the server first stops new requests; after the join, a coletaTerminou call that is still
// queued finds m_esperando empty and answers nobody.
void ExportadorMetricas::encerra()
{
    m_servidor->close();
    if (m_coleta.joinable())
        m_coleta.join();
    m_coletando = false;
    m_esperando.clear();
    // Keys are copied before clearing; disconnecting each socket from this first keeps the
    // destroyed and readyRead lambdas from touching m_abertos or calling leu while the sockets are
    // torn down.
    const QList<QTcpSocket *> abertos = m_abertos.keys();
    m_abertos.clear();
    for (QTcpSocket *s : abertos) {
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
}

void ExportadorMetricas::novaConexao()
{
    // One newConnection signal may stand for several sockets, so the whole pending queue is
    // drained here.
    while (QTcpSocket *s = m_servidor->nextPendingConnection()) {
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        // With conexoes = 32 and 32 sockets already tracked, the 33rd gets the 503 and is never
        // added to m_abertos; the abort timer, parented to the socket, drops it if the client
        // never closes.
        if (m_abertos.size() >= m_limites.conexoes) {
            s->write("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            s->disconnectFromHost();
            QTimer::singleShot(m_limites.leituraMs, s, &QTcpSocket::abort);
            continue;
        }
        m_abertos.insert(s, QByteArray());
        // Removing the entry on destruction keeps the size of m_abertos equal to the open requests
        // that the limit counts.
        connect(s, &QObject::destroyed, this, [this, s] { m_abertos.remove(s); });
        connect(s, &QTcpSocket::readyRead, this, [this, s] { leu(s); });
        // The whole request line and headers within the read time.
        auto *prazo = new QTimer(s);
        // Named so that leu and responde can find and stop it through findChild; as a child of the
        // socket it goes away with it.
        prazo->setObjectName(QStringLiteral("prazo"));
        prazo->setSingleShot(true);
        connect(prazo, &QTimer::timeout, this, [this, s] {
            responde(s, "408 Request Timeout", "text/plain; charset=utf-8", "tempo esgotado\n");
        });
        prazo->start(m_limites.leituraMs);
        // Bytes that arrived with the connection would otherwise wait for a readyRead that may
        // already have been emitted.
        if (s->bytesAvailable() > 0)
            leu(s);
    }
}

void ExportadorMetricas::leu(QTcpSocket *s)
{
    auto it = m_abertos.find(s);
    if (it == m_abertos.end())
        return;
    // Reads only until the buffer holds cabecalho + 1 bytes in total, so with the default 8192 at
    // most 8193 are kept; exceeding 8192 with no blank line found is what triggers the 431.
    it->append(s->read(m_limites.cabecalho + 1 - it->size()));
    const qsizetype fim = fimDoCabecalho(*it);
    if (fim < 0) {
        if (it->size() > m_limites.cabecalho)
            responde(s, "431 Request Header Fields Too Large", "text/plain; charset=utf-8", "cabeçalho grande demais\n");
        return;
    }
    // The request is all here: what comes after it is not read.
    disconnect(s, &QTcpSocket::readyRead, this, nullptr);
    if (auto *prazo = s->findChild<QTimer *>(QStringLiteral("prazo")))
        prazo->stop();
    // Only the first line counts, and trimming drops its CR: "GET /metrics?x=1 HTTP/1.1" splits
    // into three parts, the query is cut off, and the path matches; "GET /metrics" with no version
    // has two parts and gets a 404.
    const QByteArray linha = it->left(fim).split('\n').value(0).trimmed();
    const QList<QByteArray> partes = linha.split(' ');
    const QByteArray caminho = partes.value(1).split('?').value(0);
    if (partes.size() == 3 && partes.at(0) == "GET" && caminho == "/metrics")
        coleta(s);
    else
        responde(s, "404 Not Found", "text/plain; charset=utf-8", "404 page not found\n");
}

// Every answer ends the connection: reading and the deadline stop, a complete response with
// Content-Length and Connection: close is written, and the socket asks to disconnect once the data
// is sent.
void ExportadorMetricas::responde(QTcpSocket *s, const QByteArray &status, const QByteArray &tipo,
                                  const QByteArray &corpo)
{
    disconnect(s, &QTcpSocket::readyRead, this, nullptr);
    if (auto *prazo = s->findChild<QTimer *>(QStringLiteral("prazo")))
        prazo->stop();
    QByteArray r = "HTTP/1.1 " + status + "\r\nContent-Type: " + tipo
        + "\r\nContent-Length: " + QByteArray::number(corpo.size()) + "\r\nConnection: close\r\n\r\n" + corpo;
    s->write(r);
    s->disconnectFromHost();
    // A client that does not take the answer is not waited for.
    QTimer::singleShot(m_limites.leituraMs, s, &QTcpSocket::abort);
}

// Only one listing runs at a time; a request that arrives during one joins m_esperando and later
// shares its result.
void ExportadorMetricas::coleta(QTcpSocket *s)
{
    m_esperando.append(QPointer<QTcpSocket>(s));
    if (m_coletando)
        return;
    m_coletando = true;
    // The previous thread has already posted its result by the time m_coletando is false again, so
    // this join only waits for the thread to return.
    if (m_coleta.joinable())
        m_coleta.join();
    // The thread receives plain pointers; m_alvos owns the targets, is not changed while the
    // thread runs, and the destructor joins before it is freed.
    QVector<AlvoLista *> alvos;
    for (const auto &a : m_alvos)
        alvos << a.get();
    const int paralelo = m_paralelo;
    m_coleta = std::thread([this, alvos, paralelo] {
        const QVector<Metricas::Leitura> leituras = ListaParalela::lista(alvos, paralelo);
        // The result returns by a queued call, so m_esperando, m_log and the sockets are only
        // touched on the event loop's thread.
        QMetaObject::invokeMethod(this, [this, leituras] { coletaTerminou(leituras); }, Qt::QueuedConnection);
    });
}

void ExportadorMetricas::coletaTerminou(const QVector<Metricas::Leitura> &leituras)
{
    m_coletando = false;
    for (const Metricas::Leitura &l : leituras)
        if (!l.up)
            m_log << "erro: " << l.banco << ' ' << l.base << ": " << l.erro.simplified() << Qt::endl;
    const QByteArray corpo = Metricas::exposicao(leituras).toUtf8();
    // Taken out before answering, so a request that arrives during the answers starts a new
    // listing; QPointer becomes null for sockets deleted meanwhile, and sockets no longer
    // connected are skipped.
    const QVector<QPointer<QTcpSocket>> esperando = std::exchange(m_esperando, {});
    for (const QPointer<QTcpSocket> &s : esperando)
        if (s && s->state() == QAbstractSocket::ConnectedState)
            responde(s, "200 OK", Metricas::tipoConteudo(), corpo);
}

// Splits at the last colon: "[::1]:9100" gives host "[::1]", then "::1"; "9100" alone leaves the
// host empty, and an empty host or "localhost" listens on loopback.
std::pair<QHostAddress, quint16> ExportadorMetricas::leEndereco(const QString &texto)
{
    const QString t = texto.trimmed();
    QString host;
    QString porta = t;
    const qsizetype doisPontos = t.lastIndexOf(u':');
    if (doisPontos >= 0) {
        host = t.left(doisPontos);
        porta = t.mid(doisPontos + 1);
    }
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    // An empty port, as in "host:", fails toUInt and throws; port 0 passes, the system then picks
    // a free port, and porta() reports it.
    const uint p = porta.toUInt(&ok);
    if (!ok || p > 65535)
        throw KvoError(QStringLiteral("--servir-metricas pede ENDEREÇO:PORTA, não \"%1\".").arg(texto));
    QHostAddress endereco(QHostAddress::LocalHost);
    if (!host.isEmpty() && host != u"localhost" && !endereco.setAddress(host))
        throw KvoError(QStringLiteral("Endereço inválido em --servir-metricas: %1").arg(host));
    return {endereco, quint16(p)};
}

int ExportadorMetricas::serve(std::vector<std::unique_ptr<AlvoLista>> alvos, const QString &endereco, int paralelo,
                              QTextStream &log)
{
    const auto [host, porta] = leEndereco(endereco);
    if (!QCoreApplication::instance())
        throw KvoError(QStringLiteral("O exportador de métricas precisa de uma aplicação Qt."));
    // Counted before alvos is moved into the exporter.
    const qsizetype servidores = qsizetype(alvos.size());
    SinaisDeEncerramento sinais;
    ExportadorMetricas exportador(std::move(alvos), paralelo, log);
    QString erro;
    if (!exportador.escuta(host, porta, &erro)) {
        log << "erro: não foi possível escutar em " << endereco << ": " << erro << Qt::endl;
        return 3;
    }
    // An IPv6 address is bracketed so that the printed URL can be parsed.
    const QString h = host.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + host.toString() + u']' : host.toString();
    log << "métricas em http://" << h << ':' << exportador.porta() << "/metrics (" << servidores
        << (servidores == 1 ? " servidor" : " servidores") << ")" << Qt::endl;
    QEventLoop loop;
    // A signal handler cannot call into Qt, so a timer checks the flag every 100 ms and quits the
    // loop from the event thread.
    QTimer sinal;
    QObject::connect(&sinal, &QTimer::timeout, &loop, [&loop] {
        if (g_encerrar)
            loop.quit();
    });
    sinal.start(100);
    loop.exec();
    // Stops listening and waits for a listing under way before the end is logged.
    exportador.encerra();
    log << "encerrado" << Qt::endl;
    return 0;
}
