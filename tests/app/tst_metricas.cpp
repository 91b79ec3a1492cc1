// The metrics and checks of a monitor, without a server: the exposition format as
// Prometheus's own checker (promtool) reads it, the monitoring plugin's line and exit code,
// the options that go with them, and the exporter's HTTP face with a server that is down.
#include "ExportadorMetricas.h"
#include "ExecucaoLinhaComando.h"
#include "ListaParalela.h"
#include "Metricas.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QtTest>

#include <memory>

namespace {

// promtool's verdict on a text: empty when it accepts it.
QString promtool(const QString &texto, bool *rodou)
{
    // "check metrics" reads the exposition from standard input; if promtool cannot start within 10
    // s, rodou is set false and the process error text is returned for the caller to report.
    QProcess p;
    p.start(QStringLiteral("promtool"), {QStringLiteral("check"), QStringLiteral("metrics")});
    *rodou = p.waitForStarted(10000);
    if (!*rodou)
        return p.errorString();
    p.write(texto.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(30000);
    // Standard output and error are joined so that any message from promtool makes the result
    // non-empty.
    const QString saida = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
    // A failing exit with no text still gives a message naming the exit code, so callers only need
    // to test isEmpty.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return saida.isEmpty() ? QStringLiteral("promtool saiu com %1").arg(p.exitCode()) : saida;
    return saida; // warnings of the linter are complaints too
}

// Builds the reading of a server that answered; an espera of -1 marks an unknown longest wait,
// which the tests expect as NaN in the exposition and as 0 in the check's perfdata.
Metricas::Leitura lida(const QString &base, int bloqueadas, int bloqueadores, int cabecas, int preparadas, double espera)
{
    Metricas::Leitura l;
    l.banco = QStringLiteral("PostgreSQL");
    l.base = base;
    l.up = true;
    l.resumo.sessoesBloqueadas = bloqueadas;
    l.resumo.bloqueadores = bloqueadores;
    l.resumo.cabecas = cabecas;
    l.resumo.naoSessoes = preparadas;
    l.resumo.maiorEspera = espera;
    l.duracao = 0.0125;
    return l;
}

// Builds the reading of a server that failed: up keeps its default, which the tests expect to show
// as gerlock_up 0, and the newline in erro is expected as a blank in the check line.
Metricas::Leitura caida(const QString &base)
{
    Metricas::Leitura l;
    l.banco = QStringLiteral("SQL Server");
    l.base = base;
    l.erro = QStringLiteral("Falha ao conectar.\nrecusada");
    l.duracao = 2;
    return l;
}

// A free port on loopback where nothing listens.
quint16 portaLivre()
{
    // Port 0 lets the system pick a free port; the server closes when s leaves scope, and the
    // tests put that port in a database address to get a server that is not reachable.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// One HTTP exchange with the exporter, run by the test's event loop: what came back until the
// exporter closed the connection.
QByteArray troca(quint16 porta, const QByteArray &pedido, int ms = 15000)
{
    QTcpSocket s;
    QByteArray resposta;
    QObject::connect(&s, &QTcpSocket::readyRead, [&] { resposta += s.readAll(); });
    s.connectToHost(QHostAddress::LocalHost, porta);
    QElapsedTimer relogio;
    relogio.start();
    // Polling with qWait keeps the event loop turning, so an exporter created in this thread can
    // accept and answer; a blocking socket wait would not let it run.
    while (s.state() != QAbstractSocket::ConnectedState && relogio.elapsed() < ms)
        QTest::qWait(5);
    s.write(pedido);
    while (s.state() != QAbstractSocket::UnconnectedState && relogio.elapsed() < ms)
        QTest::qWait(5);
    // A last readAll picks up bytes that arrived together with the close.
    resposta += s.readAll();
    return resposta;
}

} // namespace

class TestMetricas : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void promtoolAceita_data();
    void promtoolAceita();
    void amostrasPorServidor();
    void verificacao_data();
    void verificacao();
    void opcoesRecusadas_data();
    void opcoesRecusadas();
    void servidorParadoNaVerificacaoENoFormato();
    void exportadorResponde();
    void exportadorLimitaPedidos();
    void exportadorLimitaConexoes();
    void sigtermEncerra();
    void regraDeAlerta();

private:
    // Set in initTestCase from a PATH lookup; tests that need promtool skip when it is false, and
    // servidorParadoNaVerificacaoENoFormato skips only its promtool step.
    bool m_promtool = false;
    // Holds a.dat and b.dat, two connection files naming the same server, so that giving both can
    // be refused as a repeat.
    QTemporaryDir m_pasta;
    // Left empty for the case of a folder with no connection files.
    QTemporaryDir m_vazia;
};

void TestMetricas::initTestCase()
{
    m_promtool = !QStandardPaths::findExecutable(QStringLiteral("promtool")).isEmpty();
    // Both files get the same BANCODADOS and DATABASE lines, which is what the "mesmo servidor
    // duas vezes" case depends on.
    for (const char *nome : {"a.dat", "b.dat"}) {
        QFile f(m_pasta.filePath(QString::fromLatin1(nome)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("BANCODADOS=POSTGRESQL\r\nDATABASE=127.0.0.1:1/x\r\n");
    }
}

void TestMetricas::promtoolAceita_data()
{
    QTest::addColumn<QVector<Metricas::Leitura>>("leituras");
    // The cases cover an empty exposition, an unknown wait and a label holding a quote, a
    // backslash and a newline, all of which promtool must accept.
    QTest::newRow("nenhum servidor") << QVector<Metricas::Leitura>{};
    QTest::newRow("um sem bloqueio") << QVector<Metricas::Leitura>{lida(QStringLiteral("db1:5432/app"), 0, 0, 0, 0, -1)};
    QTest::newRow("bloqueio e servidor parado")
        << QVector<Metricas::Leitura>{lida(QStringLiteral("db1/app"), 3, 2, 1, 1, 130.25), caida(QStringLiteral("sql2:base"))};
    QTest::newRow("espera desconhecida") << QVector<Metricas::Leitura>{lida(QStringLiteral("db"), 1, 1, 1, 0, -1)};
    QTest::newRow("aspas, barra e quebra no rótulo")
        << QVector<Metricas::Leitura>{lida(QStringLiteral("c:\\dados\\\"x\"\nlinha"), 1, 1, 1, 0, 5)};
}

void TestMetricas::promtoolAceita()
{
    QFETCH(QVector<Metricas::Leitura>, leituras);
    if (!m_promtool)
        QSKIP("promtool (pacote prometheus) não instalado");
    bool rodou = false;
    const QString texto = Metricas::exposicao(leituras);
    const QString queixa = promtool(texto, &rodou);
    QVERIFY2(rodou, qPrintable(queixa));
    QVERIFY2(queixa.isEmpty(), qPrintable(queixa + u'\n' + texto));
}

void TestMetricas::amostrasPorServidor()
{
    // Three readings: up appears for all three, with 0 for the one that failed, while the counts
    // appear only for the two servers that were read, and the quote in the last base is escaped as
    // \" in the label.
    const QString texto = Metricas::exposicao({lida(QStringLiteral("db1/app"), 3, 2, 1, 1, 130.25),
                                               caida(QStringLiteral("sql2:base")),
                                               lida(QStringLiteral("x\"y"), 1, 1, 1, 0, -1)});
    const QStringList linhas = texto.split(u'\n', Qt::SkipEmptyParts);
    const auto amostra = [&](const QString &prefixo) {
        QStringList achadas;
        for (const QString &l : linhas)
            if (l.startsWith(prefixo))
                achadas << l;
        return achadas;
    };
    QCOMPARE(amostra(QStringLiteral("gerlock_up{")),
             QStringList({QStringLiteral("gerlock_up{banco=\"PostgreSQL\",base=\"db1/app\"} 1"),
                          QStringLiteral("gerlock_up{banco=\"SQL Server\",base=\"sql2:base\"} 0"),
                          QStringLiteral("gerlock_up{banco=\"PostgreSQL\",base=\"x\\\"y\"} 1")}));
    // a server that was not read has no counts: no zero that looks like "no blocking"
    QCOMPARE(amostra(QStringLiteral("gerlock_sessoes_bloqueadas{")).size(), 2);
    QVERIFY(texto.contains(QStringLiteral("gerlock_sessoes_bloqueadas{banco=\"PostgreSQL\",base=\"db1/app\"} 3\n")));
    QVERIFY(texto.contains(QStringLiteral("gerlock_bloqueadores{banco=\"PostgreSQL\",base=\"db1/app\"} 2\n")));
    QVERIFY(texto.contains(QStringLiteral("gerlock_cabecas{banco=\"PostgreSQL\",base=\"db1/app\"} 1\n")));
    QVERIFY(texto.contains(
        QStringLiteral("gerlock_transacoes_preparadas_bloqueando{banco=\"PostgreSQL\",base=\"db1/app\"} 1\n")));
    QVERIFY(texto.contains(QStringLiteral("gerlock_maior_espera_segundos{banco=\"PostgreSQL\",base=\"db1/app\"} 130.25")));
    QVERIFY(texto.contains(QStringLiteral("gerlock_maior_espera_segundos{banco=\"PostgreSQL\",base=\"x\\\"y\"} NaN\n")));
    // The seven TYPE lines counted below are up, the four counts, the longest wait and the list
    // duration, each checked above.
    QVERIFY(texto.contains(QStringLiteral("gerlock_lista_duracao_segundos{banco=\"SQL Server\",base=\"sql2:base\"} 2\n")));
    // each family once, its samples together
    QCOMPARE(amostra(QStringLiteral("# TYPE ")).size(), 7);
}

void TestMetricas::verificacao_data()
{
    QTest::addColumn<QVector<Metricas::Leitura>>("leituras");
    QTest::addColumn<double>("aviso");    // -1: not given
    QTest::addColumn<double>("critico");  // -1: not given
    QTest::addColumn<int>("codigo");
    QTest::addColumn<QString>("linha");
    // A negative wait builds a reading with no blocking (0 blocked, 0 blockers); any other wait
    // builds 2 blocked sessions under 1 blocker.
    const auto um = [](double espera) {
        return QVector<Metricas::Leitura>{lida(QStringLiteral("db"), espera < 0 ? 0 : 2, espera < 0 ? 0 : 1, 1, 0, espera)};
    };
    // Perfdata is value;warning;critical;minimum; an unknown wait reports 0, and a missing warning
    // leaves its slot empty, as in the "só crítico" row.
    QTest::newRow("sem bloqueio") << um(-1) << 60.0 << 120.0 << 0
                                  << "LOCK OK - nenhuma sessão bloqueada | maior_espera=0s;60;120;0 "
                                     "sessoes_bloqueadas=0;;;0 bloqueadores=0;;;0 servidores_sem_resposta=0;;;0";
    // The text rounds the wait to one decimal, so 59.95 reads "60.0" yet stays OK, since the
    // perfdata keeps 59.95 and it is below 60; exactly 60 is already a warning.
    QTest::newRow("abaixo do aviso") << um(59.95) << 60.0 << 120.0 << 0
                                     << "LOCK OK - 2 sessões bloqueadas, 1 bloqueador, maior espera 60.0 s | "
                                        "maior_espera=59.95s;60;120;0 sessoes_bloqueadas=2;;;0 bloqueadores=1;;;0 "
                                        "servidores_sem_resposta=0;;;0";
    QTest::newRow("no aviso") << um(60) << 60.0 << 120.0 << 1
                              << "LOCK AVISO - 2 sessões bloqueadas, 1 bloqueador, maior espera 60.0 s | "
                                 "maior_espera=60s;60;120;0 sessoes_bloqueadas=2;;;0 bloqueadores=1;;;0 "
                                 "servidores_sem_resposta=0;;;0";
    QTest::newRow("crítico") << um(121.5) << 60.0 << 120.0 << 2
                             << "LOCK CRÍTICO - 2 sessões bloqueadas, 1 bloqueador, maior espera 121.5 s | "
                                "maior_espera=121.5s;60;120;0 sessoes_bloqueadas=2;;;0 bloqueadores=1;;;0 "
                                "servidores_sem_resposta=0;;;0";
    QTest::newRow("só crítico") << um(100) << -1.0 << 120.0 << 0
                                << "LOCK OK - 2 sessões bloqueadas, 1 bloqueador, maior espera 100.0 s | "
                                   "maior_espera=100s;;120;0 sessoes_bloqueadas=2;;;0 bloqueadores=1;;;0 "
                                   "servidores_sem_resposta=0;;;0";
    // Any server that did not answer makes the result UNKNOWN, code 3, even when another server's
    // 500 s wait is past critical; the text names the first failure and the server count.
    QTest::newRow("servidor parado é desconhecido, mesmo com espera crítica noutro")
        << QVector<Metricas::Leitura>{lida(QStringLiteral("db"), 1, 1, 1, 0, 500), caida(QStringLiteral("sql2"))}
        << 60.0 << 120.0 << 3
        << "LOCK DESCONHECIDO - SQL Server sql2: Falha ao conectar. recusada (2 servidores) | maior_espera=500s;60;120;0 "
           "sessoes_bloqueadas=1;;;0 bloqueadores=1;;;0 servidores_sem_resposta=1;;;0";
}

void TestMetricas::verificacao()
{
    QFETCH(QVector<Metricas::Leitura>, leituras);
    QFETCH(double, aviso);
    QFETCH(double, critico);
    QFETCH(int, codigo);
    QFETCH(QString, linha);
    // -1 in the table becomes an empty optional, so a threshold not given is absent rather than
    // zero.
    const auto opcional = [](double v) { return v < 0 ? std::optional<double>() : std::optional<double>(v); };
    const Metricas::Verificacao v = Metricas::verifica(leituras, opcional(aviso), opcional(critico));
    QCOMPARE(v.linha, linha);
    QCOMPARE(v.codigo, codigo);
}

void TestMetricas::opcoesRecusadas_data()
{
    // Each row is expected to be refused with exit code 3, its message as the first stderr line
    // after "erro: ", and nothing on stdout.
    QTest::addColumn<QStringList>("argumentos");
    QTest::addColumn<QString>("mensagem");
    const QStringList pg{QStringLiteral("--banco"), QStringLiteral("postgresql"), QStringLiteral("--base"),
                         QStringLiteral("127.0.0.1:1/x")};
    QTest::newRow("aviso maior que crítico") << (QStringList{"--listar", "--aviso", "200", "--critico", "100"} + pg)
                                             << "--aviso não pode ser maior que --critico.";
    QTest::newRow("aviso sem número") << QStringList{"--listar", "--aviso", "dois"}
                                      << "--aviso pede um número de segundos, não \"dois\".";
    QTest::newRow("crítico com eliminar") << (QStringList{"--eliminar", "--critico", "5"} + pg)
                                          << "--aviso e --critico só valem com --listar.";
    QTest::newRow("eliminar em vários") << QStringList{"--eliminar", "--conexao", "a.dat", "--conexao", "b.dat"}
                                        << "--eliminar trabalha com uma --conexao só.";
    QTest::newRow("base com vários")
        << QStringList{"--listar", "--conexao", "a.dat", "--conexao", "b.dat", "--base", "x"}
        << "--base não se usa com várias --conexao: cada arquivo tem a sua.";
    QTest::newRow("paralelo zero") << QStringList{"--listar", "--paralelo", "0"}
                                   << "--paralelo pede um número de 1 a 256, não \"0\".";
    QTest::newRow("exportador com listar") << QStringList{"--listar", "--servir-metricas", ":9187"}
                                           << "--servir-metricas não se usa com --listar nem --eliminar.";
    QTest::newRow("endereço sem porta") << (QStringList{"--servir-metricas", "127.0.0.1:"} + pg)
                                        << "--servir-metricas pede ENDEREÇO:PORTA, não \"127.0.0.1:\".";
    QTest::newRow("sem base")
        << QStringList{"--listar", "--banco", "postgresql", "--conexao", "/dev/null", "--conexao", "/dev/null"}
        << "Informe a Base de Dados: DATABASE no conexao.dat ou --base.";
    // a.dat and b.dat name the same server, and the message is expected to cite b, the second
    // file, where the repeat is met.
    const QString a = m_pasta.filePath(QStringLiteral("a.dat"));
    const QString b = m_pasta.filePath(QStringLiteral("b.dat"));
    QTest::newRow("mesmo servidor duas vezes")
        << QStringList{"--listar", "--conexao", a, "--conexao", b}
        << QStringLiteral("PostgreSQL 127.0.0.1:1/x aparece em mais de uma conexão (%1).").arg(b);
    QTest::newRow("pasta sem conexões") << QStringList{"--listar", "--conexao", m_vazia.path()}
                                        << QStringLiteral("A pasta %1 não tem arquivos .dat de conexão.").arg(m_vazia.path());
}

void TestMetricas::opcoesRecusadas()
{
    QFETCH(QStringList, argumentos);
    QFETCH(QString, mensagem);
    const Execucao e = linhaDeComando(argumentos);
    QCOMPARE(e.codigo, 3);
    QVERIFY2(e.erros.startsWith(QStringLiteral("erro: ") + mensagem + u'\n'), qPrintable(e.erros));
    QVERIFY(e.saida.isEmpty());
}

void TestMetricas::servidorParadoNaVerificacaoENoFormato()
{
    // portaLivre gives a database address that cannot be reached; with --aviso and --critico the
    // result is a single UNKNOWN line and exit code 3.
    const QString base = QStringLiteral("127.0.0.1:%1/postgres").arg(portaLivre());
    const QStringList pg{QStringLiteral("--banco"), QStringLiteral("postgresql"), QStringLiteral("--base"), base};
    Execucao e = linhaDeComando(QStringList{QStringLiteral("--listar"), QStringLiteral("--aviso"), QStringLiteral("1"),
                                            QStringLiteral("--critico"), QStringLiteral("2")}
                                + pg);
    QCOMPARE(e.codigo, 3);
    QVERIFY2(e.saida.startsWith(QStringLiteral("LOCK DESCONHECIDO - PostgreSQL %1: ").arg(base)), qPrintable(e.saida));
    QCOMPARE(e.saida.count(u'\n'), 1);

    // In the prometheus format the failure shows on stdout as up 0 and on stderr as an error line,
    // the exit code is still 3, and the text must still pass promtool.
    e = linhaDeComando(QStringList{QStringLiteral("--listar"), QStringLiteral("--formato"), QStringLiteral("prometheus")}
                       + pg);
    QCOMPARE(e.codigo, 3);
    QVERIFY(e.saida.contains(QStringLiteral("gerlock_up{banco=\"PostgreSQL\",base=\"%1\"} 0\n").arg(base)));
    QVERIFY2(e.erros.startsWith(QStringLiteral("erro: PostgreSQL %1: ").arg(base)), qPrintable(e.erros));
    if (m_promtool) {
        bool rodou = false;
        const QString queixa = promtool(e.saida, &rodou);
        QVERIFY2(queixa.isEmpty(), qPrintable(queixa));
    }
}

void TestMetricas::exportadorResponde()
{
    const QString base = QStringLiteral("127.0.0.1:%1/postgres").arg(portaLivre());
    std::vector<std::unique_ptr<AlvoLista>> alvos;
    // One target pointing at the unreachable server; escuta on port 0 takes a free port, which
    // porta() reports.
    alvos.push_back(std::make_unique<AlvoLista>(tipoPostgreSQL(), TipoBanco::DadosConexao{base, "kvo", ""}));
    QString log;
    QTextStream logStream(&log);
    ExportadorMetricas exportador(std::move(alvos), 8, logStream);
    QString erro;
    QVERIFY2(exportador.escuta(QHostAddress::LocalHost, 0, &erro), qPrintable(erro));

    // The scrape still answers 200 while the server is down: the failure shows as up 0 in the body
    // and as an error line in the log.
    const QByteArray r = troca(exportador.porta(), "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    QVERIFY2(r.startsWith("HTTP/1.1 200 OK\r\n"), r.constData());
    QVERIFY(r.contains("\r\nContent-Type: text/plain; version=0.0.4; charset=utf-8\r\n"));
    const QByteArray corpo = r.mid(r.indexOf("\r\n\r\n") + 4);
    // Content-Length must equal the size of everything after the blank line that ends the headers.
    QVERIFY(r.contains("\r\nContent-Length: " + QByteArray::number(corpo.size()) + "\r\n"));
    QVERIFY(corpo.contains("gerlock_up{banco=\"PostgreSQL\",base=\"" + base.toUtf8() + "\"} 0\n"));
    logStream.flush();
    QVERIFY2(log.startsWith(QStringLiteral("erro: PostgreSQL %1: ").arg(base)), qPrintable(log));

    // Anything else: a plain 404.
    for (const QByteArray &pedido : {QByteArray("GET / HTTP/1.1\r\n\r\n"), QByteArray("POST /metrics HTTP/1.1\r\n\r\n"),
                                     QByteArray("HEAD /metrics HTTP/1.1\r\n\r\n"), QByteArray("GET /metricsx HTTP/1.0\r\n\r\n"),
                                     QByteArray("lixo\r\n\r\n")}) {
        // The requests cover another path, other methods including HEAD, HTTP/1.0 with a near-miss
        // path, and a line that is not HTTP at all.
        const QByteArray n = troca(exportador.porta(), pedido);
        QVERIFY2(n.startsWith("HTTP/1.1 404 Not Found\r\n"), pedido.constData());
        QVERIFY(n.endsWith("\r\n\r\n404 page not found\n"));
    }
    // The query string does not matter.
    QVERIFY(troca(exportador.porta(), "GET /metrics?x=1 HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 200 OK\r\n"));
}

void TestMetricas::exportadorLimitaPedidos()
{
    QString log;
    QTextStream logStream(&log);
    // A 1024-byte header limit and a 300 ms read time; the empty target list still gets 200 for a
    // complete request.
    ExportadorMetricas::Limites limites;
    limites.cabecalho = 1024;
    limites.leituraMs = 300;
    ExportadorMetricas exportador({}, 8, logStream, limites);
    QString erro;
    QVERIFY2(exportador.escuta(QHostAddress::LocalHost, 0, &erro), qPrintable(erro));

    // A header past the size: refused before it ends.
    const QByteArray grande = "GET /metrics HTTP/1.1\r\nX: " + QByteArray(2000, 'a') + "\r\n\r\n";
    QVERIFY(troca(exportador.porta(), grande).startsWith("HTTP/1.1 431 "));
    // A request that never ends: answered 408 when the read time is over.
    QElapsedTimer relogio;
    relogio.start();
    QVERIFY(troca(exportador.porta(), "GET /metrics HTTP/1.1\r\nHost: x\r\n").startsWith("HTTP/1.1 408 "));
    // The 250 ms floor leaves a margin under the 300 ms read time for timer granularity.
    QVERIFY(relogio.elapsed() >= 250);
    // Just under the size: served.
    const QByteArray justo = "GET /metrics HTTP/1.1\r\nX: " + QByteArray(1024 - 30, 'a') + "\r\n\r\n";
    QCOMPARE(justo.size(), 1024);
    QVERIFY(troca(exportador.porta(), justo).startsWith("HTTP/1.1 200 "));
}

void TestMetricas::exportadorLimitaConexoes()
{
    QString log;
    QTextStream logStream(&log);
    ExportadorMetricas::Limites limites;
    // Two places, with a 3 s read time so the idle sockets are not timed out while the third
    // request is made.
    limites.conexoes = 2;
    limites.leituraMs = 3000;
    ExportadorMetricas exportador({}, 8, logStream, limites);
    QString erro;
    QVERIFY2(exportador.escuta(QHostAddress::LocalHost, 0, &erro), qPrintable(erro));
    // Two connections that say nothing hold both places.
    QTcpSocket a, b;
    a.connectToHost(QHostAddress::LocalHost, exportador.porta());
    b.connectToHost(QHostAddress::LocalHost, exportador.porta());
    QTRY_VERIFY(a.state() == QAbstractSocket::ConnectedState && b.state() == QAbstractSocket::ConnectedState);
    // The pause lets the exporter accept both idle connections before the third arrives and is
    // refused with 503.
    QTest::qWait(100);
    QVERIFY(troca(exportador.porta(), "GET /metrics HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 503 "));
    // Once they are gone, a place is free again.
    a.abort();
    b.abort();
    // QTRY_VERIFY retries the exchange until the exporter has seen the aborts and freed a place.
    QTRY_VERIFY(troca(exportador.porta(), "GET /metrics HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 200 "));
}

void TestMetricas::sigtermEncerra()
{
    QProcess p;
    // Runs the built program as a separate process, exporter on port 0 against an unreachable
    // server, so the chosen port must be read from its announcement.
    p.start(QStringLiteral(GERLOCK_PROGRAMA),
            {QStringLiteral("--servir-metricas"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--banco"),
             QStringLiteral("postgresql"), QStringLiteral("--base"), QStringLiteral("127.0.0.1:%1/x").arg(portaLivre())});
    QVERIFY(p.waitForStarted(10000));
    QByteArray erros;
    QRegularExpression anuncio(QStringLiteral("^métricas em http://127\\.0\\.0\\.1:(\\d+)/metrics \\(1 servidor\\)\n"));
    QRegularExpressionMatch m;
    // Each retry appends newly arrived stderr before matching, so the announcement is found even
    // when it comes in pieces.
    QTRY_VERIFY_WITH_TIMEOUT((erros += p.readAllStandardError(), m = anuncio.match(QString::fromUtf8(erros))).hasMatch(),
                             10000);
    const quint16 porta = quint16(m.captured(1).toUInt());
    QVERIFY(troca(porta, "GET /metrics HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 200 "));
    // On Unix terminate sends SIGTERM; the program is expected to exit normally with code 0, end
    // stderr with "encerrado" and release the port.
    p.terminate(); // SIGTERM
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    erros += p.readAllStandardError();
    QVERIFY2(erros.endsWith("encerrado\n"), erros.constData());
    // The port is free again.
    QTcpServer de_novo;
    QVERIFY(de_novo.listen(QHostAddress::LocalHost, porta));
}

void TestMetricas::regraDeAlerta()
{
    if (!m_promtool)
        QSKIP("promtool (pacote prometheus) não instalado");
    // Merged channels put promtool's whole report in saida, so a failing rule test shows its
    // reason; exit code 0 and SUCCESS are both required.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("promtool"), {QStringLiteral("test"), QStringLiteral("rules"), QStringLiteral(GERLOCK_TESTE_REGRAS)});
    QVERIFY(p.waitForStarted(10000));
    QVERIFY(p.waitForFinished(60000));
    const QByteArray saida = p.readAll();
    QVERIFY2(p.exitCode() == 0, saida.constData());
    QVERIFY2(saida.contains("SUCCESS"), saida.constData());
}

// The .moc include is needed because the Q_OBJECT class is declared in this .cpp; the exporter
// tests rely on the event loop that QTEST_GUILESS_MAIN provides.
QTEST_GUILESS_MAIN(TestMetricas)
#include "tst_metricas.moc"
