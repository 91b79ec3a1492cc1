// Many servers watched by Prometheus, for real: a throw-away PostgreSQL with one session
// blocking another, a second server that is down, the exporter (the program itself, in a
// process of its own) and Debian's Prometheus server on loopback scraping it. Prometheus's
// HTTP API has to show the scene's values; the command line lists both servers into one
// output and answers as a monitoring check.
#include "ExecucaoLinhaComando.h"
#include "PgTestServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrlQuery>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

const QString kPsql = QStringLiteral("/usr/lib/postgresql/15/bin/psql");

// A process stopped when it goes out of scope, also when a check failed: SIGTERM, then SIGKILL.
class Processo
{
public:
    Processo() = default;
    Processo(const Processo &) = delete;
    Processo &operator=(const Processo &) = delete;
    ~Processo() { para(); }
    QProcess p;
    // Sends SIGTERM and waits up to 10 s, then SIGKILL with a further 5 s wait; does nothing if
    // the process never started or has already ended, so calling it twice is harmless.
    void para()
    {
        if (p.state() == QProcess::NotRunning)
            return;
        p.terminate();
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
};

// Binds a loopback listener to port 0 so the OS picks an unused port, then returns that number;
// the listener closes when s leaves scope, leaving the port for the caller to bind.
quint16 portaLivre()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// One GET, answered within `ms`; empty when it was not.
QByteArray busca(QNetworkAccessManager &rede, const QUrl &url, int ms = 10000)
{
    // The transfer timeout and the elapsed-time loop both use ms, so a reply that stalls ends
    // either way within that budget.
    QNetworkRequest pedido(url);
    pedido.setTransferTimeout(ms);
    // unique_ptr deletes the reply on return, including the case where the wait gave up before it
    // finished.
    std::unique_ptr<QNetworkReply> r(rede.get(pedido));
    QElapsedTimer relogio;
    relogio.start();
    // qWait runs the event loop, which is what lets QNetworkAccessManager make progress on the
    // request at all.
    while (!r->isFinished() && relogio.elapsed() < ms)
        QTest::qWait(10);
    // An empty body, a network error and a timeout all give an empty array, so callers treat empty
    // as "try again" rather than as a real answer.
    return r->isFinished() && r->error() == QNetworkReply::NoError ? r->readAll() : QByteArray();
}

} // namespace

// initTestCase builds one scene that every slot reuses: a head session holding a row lock, a
// victim waiting on it, and two connection files, one for the live server and one for a port where
// nothing listens.
class TestPrometheus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void prometheusColetaOExportador();
    void variosServidoresNumaSaida();
    void verificacaoDeMonitoramento();
    void formatoPrometheusAceitoPeloPromtool();

private:
    // Polls the scalar in the first column of sql until it equals valor; with ms = 0 the do-while
    // still runs the query exactly once, which the tests use as a one-shot check.
    bool esperaAte(const QString &sql, int valor, int ms = 10000);
    // Starts a psql whose application_name is aplicacao and feeds it sql on standard input without
    // closing it, so psql stays connected and any transaction it opened stays open.
    void sessao(const QString &aplicacao, const QByteArray &sql);
    // The base label the exporter and the command line report for the live server, built the same
    // way as the DATABASE line written to ativa.dat.
    QString baseAtiva() const { return QStringLiteral("127.0.0.1:%1/postgres").arg(m_servidor->port()); }
    // The series of a PromQL query by its base label.
    QHash<QString, QString> consulta(QNetworkAccessManager &rede, quint16 porta, const QString &expr);

    std::unique_ptr<PgTestServer> m_servidor;
    QSqlDatabase m_monitor;
    // Owning the psql processes here keeps the head's transaction and the victim's wait alive
    // across all test slots.
    std::vector<std::unique_ptr<Processo>> m_sessoes;
    // Holds the two connection files for the whole run; they disappear when the test object is
    // destroyed.
    QTemporaryDir m_pasta;
    QString m_ativa;  // connection file of the server that runs
    QString m_parada; // of one where nothing listens
    // The host:port/database text written into parada.dat, which the outputs echo back when
    // reporting the server that is down.
    QString m_baseParada;
};

// The whole case is skipped, not failed, when no PostgreSQL can be started for tests.
void TestPrometheus::initTestCase()
{
    const QString motivo = PgTestServer::unavailableReason();
    if (!motivo.isEmpty())
        QSKIP(qPrintable(motivo));
    m_servidor = std::make_unique<PgTestServer>();
    QVERIFY2(m_servidor->error().isEmpty(), qPrintable(m_servidor->error()));
    // A named connection, so the queries here never touch Qt's default connection.
    m_monitor = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("monitor"));
    m_monitor.setHostName(QStringLiteral("127.0.0.1"));
    m_monitor.setPort(m_servidor->port());
    m_monitor.setUserName(m_servidor->user());
    m_monitor.setDatabaseName(m_servidor->database());
    QVERIFY(m_monitor.open());
    QSqlQuery q(m_monitor);
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE pedido (id int PRIMARY KEY, v int)")));
    QVERIFY(q.exec(QStringLiteral("INSERT INTO pedido VALUES (1, 0)")));
    // The head holds the row in an open transaction; the victim waits for it.
    sessao(QStringLiteral("cabeca"), "BEGIN;\nUPDATE pedido SET v = 10 WHERE id = 1;\n");
    QVERIFY(esperaAte(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'cabeca' "
                                     "AND state = 'idle in transaction'"), 1));
    sessao(QStringLiteral("vitima"), "UPDATE pedido SET v = 20 WHERE id = 1;\n");
    // Counts any session waiting on a lock; with only the victim able to wait here, 1 confirms the
    // blocking chain exists.
    QVERIFY(esperaAte(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'"), 1));

    // portaLivre returns a port whose listener has already closed, so connections to this base are
    // refused.
    m_baseParada = QStringLiteral("127.0.0.1:%1/postgres").arg(portaLivre());
    m_ativa = m_pasta.filePath(QStringLiteral("ativa.dat"));
    m_parada = m_pasta.filePath(QStringLiteral("parada.dat"));
    // Both files use CRLF lines and the same user; they differ only in the DATABASE base.
    for (const auto &[arquivo, base] : {std::pair{m_ativa, baseAtiva()}, std::pair{m_parada, m_baseParada}}) {
        QFile f(arquivo);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("BANCODADOS=POSTGRESQL\r\nDATABASE=%1\r\n[USUARIO_ORACLE]=%2\r\n")
                    .arg(base, m_servidor->user())
                    .toUtf8());
    }
}

void TestPrometheus::cleanupTestCase()
{
    // The psql sessions are stopped before the server is shut down, so they end while the server
    // is still there to receive their disconnect.
    m_sessoes.clear();
    if (m_monitor.isValid())
        m_monitor.close();
    // Qt's removeDatabase warns while any QSqlDatabase still refers to the connection, so the
    // member is reset first.
    m_monitor = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("monitor"));
    m_servidor.reset();
}

bool TestPrometheus::esperaAte(const QString &sql, int valor, int ms)
{
    QElapsedTimer relogio;
    relogio.start();
    do {
        QSqlQuery q(m_monitor);
        // A failed query or a row that does not match both fall through to another try after 50
        // ms.
        if (q.exec(sql) && q.next() && q.value(0).toInt() == valor)
            return true;
        QTest::qWait(50);
    } while (relogio.elapsed() < ms);
    return false;
}

void TestPrometheus::sessao(const QString &aplicacao, const QByteArray &sql)
{
    auto s = std::make_unique<Processo>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // psql takes application_name from PGAPPNAME, which is how the queries on pg_stat_activity
    // find "cabeca" and "vitima".
    env.insert(QStringLiteral("PGAPPNAME"), aplicacao);
    s->p.setProcessEnvironment(env);
    s->p.setProcessChannelMode(QProcess::MergedChannels);
    // -X skips any psqlrc and -q keeps psql quiet, so only the piped SQL runs.
    s->p.start(kPsql, {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                       QStringLiteral("-p"), QString::number(m_servidor->port()), QStringLiteral("-U"),
                       m_servidor->user(), QStringLiteral("-d"), m_servidor->database()});
    s->p.waitForStarted(5000);
    s->p.write(sql);
    m_sessoes.push_back(std::move(s));
}

QHash<QString, QString> TestPrometheus::consulta(QNetworkAccessManager &rede, quint16 porta, const QString &expr)
{
    QUrl url(QStringLiteral("http://127.0.0.1:%1/api/v1/query").arg(porta));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("query"), expr);
    url.setQuery(q);
    // A failed fetch gives empty bytes, which parse to an empty object with no "status", so the
    // function returns an empty hash.
    const QJsonObject resposta = QJsonDocument::fromJson(busca(rede, url)).object();
    QHash<QString, QString> series;
    if (resposta.value(QStringLiteral("status")).toString() != u"success")
        return series;
    for (const QJsonValue &r : resposta.value(QStringLiteral("data")).toObject().value(QStringLiteral("result")).toArray()) {
        const QJsonObject o = r.toObject();
        const QJsonObject rotulos = o.value(QStringLiteral("metric")).toObject();
        const QString chave = rotulos.value(QStringLiteral("base")).toString();
        // Each result's "value" is [timestamp, "text"]; at(1) is the sample as Prometheus prints
        // it, e.g. "1".
        series.insert(chave.isEmpty() ? rotulos.value(QStringLiteral("job")).toString() : chave,
                      o.value(QStringLiteral("value")).toArray().at(1).toString());
    }
    return series;
}

void TestPrometheus::prometheusColetaOExportador()
{
    if (QStandardPaths::findExecutable(QStringLiteral("prometheus")).isEmpty())
        QSKIP("prometheus (pacote prometheus) não instalado");
    // The exporter, on a port of its choosing, which it tells.
    Processo exportador;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Tagging the exporter's connection lets the test find its backend pid later and watch whether
    // it is reused or replaced.
    env.insert(QStringLiteral("PGAPPNAME"), QStringLiteral("exportador"));
    exportador.p.setProcessEnvironment(env);
    // Port 0 lets the exporter choose its own port; --conexao appears twice so one process serves
    // both servers.
    exportador.p.start(QStringLiteral(GERLOCK_PROGRAMA),
                       {QStringLiteral("--servir-metricas"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--conexao"),
                        m_ativa, QStringLiteral("--conexao"), m_parada, QStringLiteral("--paralelo"), QStringLiteral("2")});
    QVERIFY(exportador.p.waitForStarted(10000));
    QByteArray log;
    const QRegularExpression anuncio(QStringLiteral("métricas em http://127\\.0\\.0\\.1:(\\d+)/metrics \\(2 servidores\\)\n"));
    QRegularExpressionMatch m;
    // The comma expression appends new stderr before each match, so the announcement is found even
    // when it arrives in pieces over several retries.
    QTRY_VERIFY_WITH_TIMEOUT((log += exportador.p.readAllStandardError(), m = anuncio.match(QString::fromUtf8(log))).hasMatch(),
                             10000);
    const quint16 portaExportador = quint16(m.captured(1).toUInt());

    // Prometheus, scraping it every second.
    QTemporaryDir pasta;
    QVERIFY(pasta.isValid());
    const quint16 portaPrometheus = portaLivre();
    QFile config(pasta.filePath(QStringLiteral("prometheus.yml")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // A 1 s scrape interval keeps the wait for the first sample short; the single job is named
    // gerlock, which the later up query filters on.
    config.write(QStringLiteral("global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n"
                                "scrape_configs:\n  - job_name: gerlock\n    static_configs:\n"
                                "      - targets: ['127.0.0.1:%1']\n")
                     .arg(portaExportador)
                     .toUtf8());
    config.close();
    Processo prometheus;
    prometheus.p.setProcessChannelMode(QProcess::MergedChannels);
    prometheus.p.start(QStringLiteral("prometheus"),
                       {QStringLiteral("--config.file=") + config.fileName(),
                        QStringLiteral("--storage.tsdb.path=") + pasta.filePath(QStringLiteral("dados")),
                        QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(portaPrometheus)});
    QVERIFY(prometheus.p.waitForStarted(10000));

    QNetworkAccessManager rede;
    QHash<QString, QString> bloqueadas;
    // The assignment sits inside the retried condition, so bloqueadas keeps the first non-empty
    // answer for the comparison below.
    QTRY_VERIFY_WITH_TIMEOUT(!(bloqueadas = consulta(rede, portaPrometheus, QStringLiteral("gerlock_sessoes_bloqueadas")))
                                  .isEmpty(),
                             60000);
    // Only the live server has a series for blocked sessions; the down one is absent rather than
    // 0.
    QCOMPARE(bloqueadas, (QHash<QString, QString>{{baseAtiva(), QStringLiteral("1")}}));
    // gerlock_up is the one series expected for both servers: 1 for the live one, 0 for the one
    // nothing listens on.
    QCOMPARE(consulta(rede, portaPrometheus, QStringLiteral("gerlock_up")),
             (QHash<QString, QString>{{baseAtiva(), QStringLiteral("1")}, {m_baseParada, QStringLiteral("0")}}));
    QCOMPARE(consulta(rede, portaPrometheus, QStringLiteral("gerlock_bloqueadores")),
             (QHash<QString, QString>{{baseAtiva(), QStringLiteral("1")}}));
    QCOMPARE(consulta(rede, portaPrometheus, QStringLiteral("gerlock_cabecas")),
             (QHash<QString, QString>{{baseAtiva(), QStringLiteral("1")}}));
    QCOMPARE(consulta(rede, portaPrometheus, QStringLiteral("gerlock_transacoes_preparadas_bloqueando")),
             (QHash<QString, QString>{{baseAtiva(), QStringLiteral("0")}}));
    const QHash<QString, QString> espera = consulta(rede, portaPrometheus, QStringLiteral("gerlock_maior_espera_segundos"));
    // The victim has been waiting since initTestCase, so any positive wait passes without
    // depending on timing.
    QVERIFY(espera.value(baseAtiva()).toDouble() > 0);
    // A server that is down fails no scrape.
    QCOMPARE(consulta(rede, portaPrometheus, QStringLiteral("up{job=\"gerlock\"}")),
             (QHash<QString, QString>{{QStringLiteral("gerlock"), QStringLiteral("1")}}));
    // The down server's failure is expected only as a line on the exporter's standard error,
    // carrying its base.
    log += exportador.p.readAllStandardError();
    QVERIFY2(log.contains(("erro: PostgreSQL " + m_baseParada + ": ").toUtf8()), log.constData());

    // One connection kept from scrape to scrape.
    const QString sessaoDoExportador = QStringLiteral(
        "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'exportador'");
    QVERIFY(esperaAte(sessaoDoExportador, 1));
    QSqlQuery q(m_monitor);
    // Reads the pid of the exporter's backend to check after further scrapes that the same backend
    // answers.
    QVERIFY(q.exec(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE application_name = 'exportador'")) && q.next());
    const qint64 pid = q.value(0).toLongLong();
    const QUrl metricas(QStringLiteral("http://127.0.0.1:%1/metrics").arg(portaExportador));
    // Three direct fetches of /metrics, each one a scrape that must show the live server up.
    for (int i = 0; i < 3; ++i)
        QVERIFY(busca(rede, metricas).contains("gerlock_up{banco=\"PostgreSQL\",base=\"" + baseAtiva().toUtf8() + "\"} 1\n"));
    // ms = 0 makes this a single check that the original pid is still the exporter's connection.
    QVERIFY(esperaAte(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'exportador' "
                                     "AND pid = %1").arg(pid), 1, 0));

    // Ended by the server, it is opened again.
    QVERIFY(q.exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)));
    // All three must hold together within 20 s: a scrape reports the server up, the exporter has
    // one connection again, and the old pid is gone.
    QTRY_VERIFY_WITH_TIMEOUT(busca(rede, metricas).contains("gerlock_up{banco=\"PostgreSQL\",base=\""
                                                            + baseAtiva().toUtf8() + "\"} 1\n")
                                 && esperaAte(sessaoDoExportador, 1, 0)
                                 && !esperaAte(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid),
                                               1, 0),
                             20000);

    // It never kills: the scene is as it was.
    QVERIFY(esperaAte(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE application_name IN ('cabeca', 'vitima')"),
                      2, 0));

    prometheus.para();
    exportador.para();
    // terminate sends SIGTERM; NormalExit with code 0 shows the exporter ended on its own rather
    // than being killed.
    QCOMPARE(exportador.p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(exportador.p.exitCode(), 0);
}

void TestPrometheus::variosServidoresNumaSaida()
{
    const QStringList ambos{QStringLiteral("--listar"), QStringLiteral("--conexao"), m_ativa, QStringLiteral("--conexao"),
                            m_parada};
    // csv: one title line, the server first in every row; the server that is down on standard error.
    Execucao e = linhaDeComando(ambos + QStringList{QStringLiteral("--formato"), QStringLiteral("csv")});
    // With one of the two servers unreachable the expected exit code is 3.
    QCOMPARE(e.codigo, 3);
    QStringList linhas = e.saida.split(u'\n', Qt::SkipEmptyParts);
    // A title line plus one row for the live server; the down server adds no row.
    QCOMPARE(linhas.size(), 2);
    // The first column is the server, so rows from several servers can share one table.
    QVERIFY2(linhas.at(0).startsWith(QStringLiteral("\"servidor\",\"pid_acu\",")), qPrintable(linhas.at(0)));
    QVERIFY(linhas.at(1).startsWith(QStringLiteral("\"%1\",").arg(baseAtiva())));
    QVERIFY2(e.erros.startsWith(QStringLiteral("erro: PostgreSQL %1: ").arg(m_baseParada)), qPrintable(e.erros));

    // The blockers' table the same way, both servers up this time (a folder of them).
    QTemporaryDir pasta;
    QVERIFY(QFile::copy(m_ativa, pasta.filePath(QStringLiteral("a.dat"))));
    QFile segunda(pasta.filePath(QStringLiteral("b.dat")));
    QVERIFY(segunda.open(QIODevice::WriteOnly));
    segunda.write(QStringLiteral("BANCODADOS=POSTGRESQL\r\nDATABASE=localhost:%1/postgres\r\n[USUARIO_ORACLE]=%2\r\n")
                      .arg(m_servidor->port())
                      .arg(m_servidor->user())
                      .toUtf8());
    segunda.close();
    e = linhaDeComando({QStringLiteral("--listar"), QStringLiteral("--conexao"), pasta.path(), QStringLiteral("--formato"),
                        QStringLiteral("csv"), QStringLiteral("--tabela"), QStringLiteral("bloqueadores")});
    // Both servers answer and there is a blocked session, and the expected exit code is 1.
    QCOMPARE(e.codigo, 1);
    linhas = e.saida.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(linhas.size(), 3);
    QVERIFY(linhas.at(0).startsWith(QStringLiteral("\"servidor\",\"sessao\",")));
    QVERIFY(linhas.at(1).startsWith(QStringLiteral("\"%1\",").arg(baseAtiva())));
    QVERIFY(linhas.at(2).startsWith(QStringLiteral("\"localhost:%1/postgres\",").arg(m_servidor->port())));
    QVERIFY(e.erros.isEmpty());

    // json: one document, one object per server read.
    e = linhaDeComando(ambos + QStringList{QStringLiteral("--formato"), QStringLiteral("json")});
    QCOMPARE(e.codigo, 3);
    QJsonParseError erro;
    const QJsonDocument doc = QJsonDocument::fromJson(e.saida.toUtf8(), &erro);
    QVERIFY2(erro.error == QJsonParseError::NoError, qPrintable(erro.errorString()));
    const QJsonArray servidores = doc.object().value(QStringLiteral("servidores")).toArray();
    // Only the live server gives an object; the down one is reported apart, and the exit code is
    // still 3.
    QCOMPARE(servidores.size(), 1);
    const QJsonObject s = servidores.at(0).toObject();
    QCOMPARE(s.value(QStringLiteral("servidor")).toString(), baseAtiva());
    QCOMPARE(s.value(QStringLiteral("resumo")).toObject().value(QStringLiteral("sessoes_bloqueadas")).toInt(), 1);

    // text: each server's block under its own line.
    e = linhaDeComando(ambos);
    QCOMPARE(e.codigo, 3);
    // Text output starts with the live server's summary line naming the database kind and its
    // base.
    QVERIFY2(e.saida.startsWith(QStringLiteral("PostgreSQL %1: 1 sessão bloqueada, 1 bloqueador, 1 cabeça de cadeia")
                                    .arg(baseAtiva())),
             qPrintable(e.saida));
}

void TestPrometheus::verificacaoDeMonitoramento()
{
    const QStringList ativa{QStringLiteral("--listar"), QStringLiteral("--conexao"), m_ativa};
    // The pattern has %1 and %2 left for the warning and critical thresholds, filled in per case
    // below.
    const QRegularExpression linha(QStringLiteral(
        "^LOCK (\\S+) - 1 sessão bloqueada, 1 bloqueador, maior espera [0-9.]+ s \\| maior_espera=[0-9.e+-]+s;%1;%2;0 "
        "sessoes_bloqueadas=1;;;0 bloqueadores=1;;;0 servidores_sem_resposta=0;;;0\n$"));
    struct Caso
    {
        QString aviso, critico, estado;
        int codigo;
    };
    // 3600/7200 exceed the victim's wait, giving OK and 0; a warning of 0.001 gives AVISO and 1; a
    // critical of 0.001 gives CRÍTICO and 2.
    for (const Caso &c : {Caso{"3600", "7200", "OK", 0}, Caso{"0.001", "3600", "AVISO", 1}, Caso{"0", "0.001", "CRÍTICO", 2}}) {
        const Execucao e = linhaDeComando(ativa + QStringList{QStringLiteral("--aviso"), c.aviso, QStringLiteral("--critico"),
                                                              c.critico});
        // The thresholds are escaped before insertion because "0.001" holds a regex dot; the
        // two-argument arg fills %1 and %2 in one pass.
        const QRegularExpressionMatch m = QRegularExpression(linha.pattern().arg(
            QRegularExpression::escape(c.aviso), QRegularExpression::escape(c.critico))).match(e.saida);
        QVERIFY2(m.hasMatch(), qPrintable(e.saida + e.erros));
        QCOMPARE(m.captured(1), c.estado);
        QCOMPARE(e.codigo, c.codigo);
    }
    const Execucao e = linhaDeComando({QStringLiteral("--listar"), QStringLiteral("--conexao"), m_ativa,
                                       QStringLiteral("--conexao"), m_parada, QStringLiteral("--aviso"), QStringLiteral("1")});
    // An unreachable server makes the check answer 3 with LOCK DESCONHECIDO, whatever the
    // threshold.
    QCOMPARE(e.codigo, 3);
    QVERIFY2(e.saida.startsWith(QStringLiteral("LOCK DESCONHECIDO - PostgreSQL %1: ").arg(m_baseParada)), qPrintable(e.saida));
}

void TestPrometheus::formatoPrometheusAceitoPeloPromtool()
{
    if (QStandardPaths::findExecutable(QStringLiteral("promtool")).isEmpty())
        QSKIP("promtool (pacote prometheus) não instalado");
    const Execucao e = linhaDeComando({QStringLiteral("--listar"), QStringLiteral("--conexao"), m_ativa,
                                       QStringLiteral("--formato"), QStringLiteral("prometheus")});
    // The live server has a blocked session, so the expected exit code is 1.
    QCOMPARE(e.codigo, 1);
    QVERIFY(e.saida.contains(QStringLiteral("gerlock_sessoes_bloqueadas{banco=\"PostgreSQL\",base=\"%1\"} 1\n").arg(baseAtiva())));
    QProcess p;
    p.start(QStringLiteral("promtool"), {QStringLiteral("check"), QStringLiteral("metrics")});
    QVERIFY(p.waitForStarted(10000));
    p.write(e.saida.toUtf8());
    // Closing the write channel gives promtool end of input, without which it would keep waiting
    // and never finish.
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(30000));
    const QByteArray queixa = p.readAllStandardOutput() + p.readAllStandardError();
    // promtool must both succeed and print nothing, so any remark about the format fails the test.
    QVERIFY2(p.exitCode() == 0 && queixa.trimmed().isEmpty(), queixa.constData());
}

// A QCoreApplication without a GUI still gives the event loop that qWait and QNetworkAccessManager
// need.
QTEST_GUILESS_MAIN(TestPrometheus)
#include "tst_prometheus.moc"
