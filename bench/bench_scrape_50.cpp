// One scrape of the metrics exporter over HTTP: 50 servers listed with --paralelo 10 against
// one server alone, in the same run, connections already open (as between Prometheus's
// scrapes). Every server is the same throw-away PostgreSQL on loopback with one session
// blocking another, reached through a relay that holds each piece of traffic 5 ms each way on
// a timer of its own, so that each connection's delay is its own and none waits for another's:
// the servers an exporter watches are a network away, each with its own processors. Here one
// server answers all 50 lists, on the processors the exporter and the relay use too, so what
// each list costs the server adds up here where 50 servers would each pay their own share.
// That stays small because a connection that has listed before only executes the prepared
// statement (about 0.5 ms of the server against about 10 ms when it was planned at every
// list, which made this scrape wait on the one server's two processors: ratio about 11).
// Ideal: 5 (50 lists, 10 at a time, each as long as the single one).
#include "ExportadorMetricas.h"
#include "PgTestServer.h"
#include "TipoBanco.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QEventLoop>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Passes TCP both ways between its port and the server's, each piece `atrasoMs` later, in order.
class Retransmissor : public QThread
{
public:
    Retransmissor(quint16 destino, int atrasoMs) : m_destino(destino), m_atraso(atrasoMs) {}
    ~Retransmissor() override
    {
        quit();
        wait();
    }
    quint16 porta()
    {
        while (!m_porta)
            QThread::msleep(5);
        return m_porta;
    }

protected:
    void run() override
    {
        QTcpServer servidor;
        servidor.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&servidor, &QTcpServer::newConnection, &servidor, [&] {
            while (QTcpSocket *cliente = servidor.nextPendingConnection()) {
                auto *alvo = new QTcpSocket(cliente);
                alvo->connectToHost(QHostAddress::LocalHost, m_destino);
                liga(cliente, alvo);
                liga(alvo, cliente);
                QObject::connect(cliente, &QTcpSocket::disconnected, cliente, &QObject::deleteLater);
            }
        });
        m_porta = servidor.serverPort();
        exec();
    }

private:
    void liga(QTcpSocket *de, QTcpSocket *para)
    {
        QObject::connect(de, &QTcpSocket::readyRead, para, [this, de, para] {
            const QByteArray dados = de->readAll();
            QTimer::singleShot(m_atraso, Qt::PreciseTimer, para, [para, dados] { para->write(dados); });
        });
        QObject::connect(de, &QTcpSocket::disconnected, para, [this, para] {
            QTimer::singleShot(m_atraso, Qt::PreciseTimer, para, [para] { para->disconnectFromHost(); });
        });
    }

    quint16 m_destino;
    int m_atraso;
    std::atomic<quint16> m_porta{0};
};

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One GET /metrics, answered; its time in nanoseconds (-1 when it failed).
double raspa(quint16 porta, int servidores)
{
    QElapsedTimer t;
    t.start();
    QTcpSocket s;
    QByteArray resposta;
    QEventLoop loop;
    QObject::connect(&s, &QTcpSocket::readyRead, [&] { resposta += s.readAll(); });
    QObject::connect(&s, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&s, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    s.connectToHost(QHostAddress::LocalHost, porta);
    s.write("GET /metrics HTTP/1.1\r\nHost: bench\r\n\r\n");
    loop.exec();
    resposta += s.readAll();
    const double ns = double(t.nsecsElapsed());
    // every server read, with its blocked session
    int bloqueadas = 0;
    for (const QByteArray &linha : resposta.split('\n'))
        if (linha.startsWith("gerlock_sessoes_bloqueadas{") && linha.endsWith("} 1"))
            ++bloqueadas;
    if (!resposta.startsWith("HTTP/1.1 200 ") || bloqueadas != servidores) {
        std::fprintf(stderr, "scrape_50: %d of %d servers with their blocked session:\n%s\n", bloqueadas, servidores,
                     resposta.left(2000).constData());
        return -1;
    }
    return ns;
}

std::unique_ptr<ExportadorMetricas> exportador(const PgTestServer &s, quint16 porta, int servidores, int paralelo, QTextStream &log)
{
    std::vector<std::unique_ptr<AlvoLista>> alvos;
    for (int i = 0; i < servidores; ++i)
        alvos.push_back(std::make_unique<AlvoLista>(
            tipoPostgreSQL(),
            TipoBanco::DadosConexao{QStringLiteral("127.0.0.1:%1/%2").arg(porta).arg(s.database()), s.user(), QString()}));
    auto e = std::make_unique<ExportadorMetricas>(std::move(alvos), paralelo, log);
    QString erro;
    if (!e->escuta(QHostAddress::LocalHost, 0, &erro)) {
        std::fprintf(stderr, "scrape_50: %s\n", qPrintable(erro));
        std::exit(3);
    }
    return e;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString motivo = PgTestServer::unavailableReason();
    if (!motivo.isEmpty()) {
        std::fprintf(stderr, "scrape_50: %s\n", qPrintable(motivo));
        return 3;
    }
    PgTestServer servidor({QStringLiteral("max_connections=80")});
    if (!servidor.error().isEmpty()) {
        std::fprintf(stderr, "scrape_50: %s\n", qPrintable(servidor.error()));
        return 3;
    }
    // The scene: one session holds a row, another waits for it.
    QSqlDatabase monitor = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("monitor"));
    monitor.setHostName(QStringLiteral("127.0.0.1"));
    monitor.setPort(servidor.port());
    monitor.setUserName(servidor.user());
    monitor.setDatabaseName(servidor.database());
    if (!monitor.open())
        return 3;
    QSqlQuery(monitor).exec(QStringLiteral("CREATE TABLE pedido (id int PRIMARY KEY, v int)"));
    QSqlQuery(monitor).exec(QStringLiteral("INSERT INTO pedido VALUES (1, 0)"));
    const auto conta = [&](const char *sql) {
        QSqlQuery q(monitor);
        return q.exec(QString::fromLatin1(sql)) && q.next() ? q.value(0).toInt() : -1;
    };
    const auto espera = [&](const char *sql) {
        for (int k = 0; k < 400; ++k) {
            if (conta(sql) == 1)
                return true;
            QThread::msleep(50);
        }
        return false;
    };
    std::vector<std::unique_ptr<QProcess>> sessoes;
    const auto sessao = [&](const QByteArray &sql) {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral("/usr/lib/postgresql/15/bin/psql"),
                 {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                  QStringLiteral("-p"), QString::number(servidor.port()), QStringLiteral("-U"), servidor.user(),
                  QStringLiteral("-d"), servidor.database()});
        p->waitForStarted(5000);
        p->write(sql);
        p->waitForBytesWritten(5000);
        sessoes.push_back(std::move(p));
    };
    sessao("BEGIN;\nUPDATE pedido SET v = 1 WHERE id = 1;\n");
    const bool montada = espera("SELECT count(*) FROM pg_stat_activity WHERE state = 'idle in transaction'")
        && (sessao("UPDATE pedido SET v = 2 WHERE id = 1;\n"),
            espera("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'"));
    if (!montada) {
        std::fprintf(stderr, "scrape_50: the blocking pair could not be set up\n");
        return 3;
    }

    QString log;
    QTextStream logStream(&log);
    Retransmissor rede(servidor.port(), 5);
    rede.start();
    const quint16 porta = rede.porta();
    const auto cinquenta = exportador(servidor, porta, 50, 10, logStream);
    const auto um = exportador(servidor, porta, 1, 10, logStream);
    // The first scrape opens the connections.
    if (raspa(cinquenta->porta(), 50) < 0 || raspa(um->porta(), 1) < 0) {
        logStream.flush();
        std::fprintf(stderr, "scrape_50: the first scrape failed\n%s", qPrintable(log));
        return 3;
    }
    std::vector<double> t50, t1;
    for (int k = 0; k < 21; ++k) {
        const double a = raspa(cinquenta->porta(), 50);
        const double b = raspa(um->porta(), 1);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "scrape_50: a scrape failed\n");
            return 3;
        }
        t50.push_back(a);
        t1.push_back(b);
    }
    const double m50 = mediana(t50);
    const double m1 = mediana(t1);
    std::printf("scrape of 50 servers, --paralelo 10: %.1f ms\n", m50 / 1e6);
    std::printf("scrape of 1 server:                  %.1f ms\n", m1 / 1e6);
    std::printf("scrape_50: ratio %.2f (goal <= 7)\n", m50 / m1);
    for (auto &p : sessoes) {
        p->kill();
        p->waitForFinished(5000);
    }
    return 0;
}
