// PostgreSQL blocking for real: a throw-away server on loopback, three psql sessions in a
// chain (the head holds a row in an open transaction, the middle waits on it while holding
// another row, the tail waits on the middle), and the lock manager listing and ending them,
// from its window and from its command line.
#include "ClientDataSet.h"
#include "LinhaComando.h"
#include "LinhasDataSet.h"
#include "PgTestServer.h"
#include "RecordingUiServices.h"
#include "SQLConnection.h"
#include "StallingProxy.h"
#include "Unit1.h"
#include "Versao.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const QString kPsql = QStringLiteral("/usr/lib/postgresql/15/bin/psql");

// The three sessions of the chain, each a psql reading statements from its standard input
// (kept open, so a session stays in its transaction).
class CadeiaPg
{
public:
    explicit CadeiaPg(PgTestServer &servidor) : m_servidor(servidor)
    {
        m_monitor = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("monitor"));
        m_monitor.setHostName(QStringLiteral("127.0.0.1"));
        m_monitor.setPort(servidor.port());
        m_monitor.setUserName(servidor.user());
        m_monitor.setDatabaseName(servidor.database());
    }
    ~CadeiaPg()
    {
        for (auto &p : m_sessoes) {
            p->kill();
            p->waitForFinished(5000);
        }
        m_monitor.close();
        m_monitor = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("monitor"));
    }

    bool monta()
    {
        if (!m_monitor.open())
            return false;
        QSqlQuery q(m_monitor);
        if (!q.exec(QStringLiteral("CREATE TABLE pedido (id int PRIMARY KEY, v int)"))
            || !q.exec(QStringLiteral("INSERT INTO pedido VALUES (1, 0), (2, 0)")))
            return false;
        sessao(QStringLiteral("cabeca"), "BEGIN;\nUPDATE pedido SET v = 10 WHERE id = 1;\n");
        if (!esperaAte(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'cabeca' "
                                      "AND state = 'idle in transaction'"), 1))
            return false;
        sessao(QStringLiteral("meio"), "BEGIN;\nUPDATE pedido SET v = 20 WHERE id = 2;\n"
                                       "UPDATE pedido SET v = 21 WHERE id = 1;\n");
        if (!esperaAte(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'"), 1))
            return false;
        sessao(QStringLiteral("cauda"), "UPDATE pedido SET v = 30 WHERE id = 2;\n");
        return esperaAte(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'"), 2);
    }

    qint64 pid(const QString &aplicacao)
    {
        QSqlQuery q(m_monitor);
        q.exec(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE application_name = '%1'").arg(aplicacao));
        return q.next() ? q.value(0).toLongLong() : -1;
    }
    bool vive(qint64 pid)
    {
        return esperaAte(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid), 1, 0);
    }
    bool morreu(qint64 pid)
    {
        return esperaAte(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid), 0);
    }
    bool esperaAte(const QString &sql, int valor, int ms = 10000)
    {
        QElapsedTimer relogio;
        relogio.start();
        do {
            QSqlQuery q(m_monitor);
            if (q.exec(sql) && q.next() && q.value(0).toInt() == valor)
                return true;
            QTest::qWait(50);
        } while (relogio.elapsed() < ms);
        return false;
    }

    // Runs a statement on the monitor's own connection.
    bool executa(const QString &sql)
    {
        QSqlQuery q(m_monitor);
        return q.exec(sql);
    }
    // More statements for a running session.
    void escreve(const QString &aplicacao, const QByteArray &sql)
    {
        for (std::size_t i = 0; i < m_aplicacoes.size(); ++i)
            if (m_aplicacoes.at(i) == aplicacao)
                m_sessoes.at(i)->write(sql);
    }

    void sessao(const QString &aplicacao, const QByteArray &sql)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGAPPNAME"), aplicacao);
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(kPsql, {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                         QStringLiteral("-p"), QString::number(m_servidor.port()), QStringLiteral("-U"),
                         m_servidor.user(), QStringLiteral("-d"), m_servidor.database()});
        p->waitForStarted(5000);
        p->write(sql);
        m_sessoes.push_back(std::move(p));
        m_aplicacoes.push_back(aplicacao);
    }

private:
    PgTestServer &m_servidor;
    std::vector<QString> m_aplicacoes;
    QSqlDatabase m_monitor;
    std::vector<std::unique_ptr<QProcess>> m_sessoes;
};

struct Execucao
{
    int codigo = -1;
    QString saida;
    QString erros;
};

Execucao linhaDeComando(const QStringList &argumentos, bool terminal = false, const QString &resposta = QString(),
                        const std::function<void()> &aoPerguntar = {})
{
    Execucao e;
    QTextStream saida(&e.saida);
    QTextStream erros(&e.erros);
    LinhaComando::Terminal t;
    t.interativo = terminal;
    t.leResposta = [resposta, aoPerguntar] {
        if (aoPerguntar)
            aoPerguntar();
        return resposta;
    };
    e.codigo = LinhaComando::executa(argumentos, saida, erros, t);
    saida.flush();
    erros.flush();
    return e;
}

} // namespace

class TestPostgreSqlLock : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void janelaListaEEliminaACadeia();
    void linhaDeComandoListaEEliminaPorRegras();
    void programaSemJanela_data();
    void programaSemJanela();
    void listaVelhaNaoEliminaQuemJaNaoBloqueia();
    void transacaoPreparadaNaoEhSessao();
    void consultaParalelaEhUmaLinha();
    void linhaDeComandoComServidorParado();

private:
    QStringList argumentosBase() const;

    std::unique_ptr<PgTestServer> m_servidor;
    std::unique_ptr<CadeiaPg> m_cadeia;
    std::unique_ptr<ScopedUi> m_ui;
    QTemporaryDir m_pasta;
    QString m_cwd;
};

void TestPostgreSqlLock::initTestCase()
{
    const QString motivo = PgTestServer::unavailableReason();
    if (!motivo.isEmpty())
        QSKIP(qPrintable(motivo));
    m_cwd = QDir::currentPath();
    qputenv("GERLOCK_LOG_ELIMINACOES", QFile::encodeName(m_pasta.filePath(QStringLiteral("eliminacoes.jsonl"))));
}

void TestPostgreSqlLock::init()
{
    m_servidor = std::make_unique<PgTestServer>();
    QVERIFY2(m_servidor->error().isEmpty(), qPrintable(m_servidor->error()));
    m_cadeia = std::make_unique<CadeiaPg>(*m_servidor);
    QVERIFY(m_cadeia->monta());
    m_ui = std::make_unique<ScopedUi>();
    QDir::setCurrent(m_pasta.path());
    QFile::remove(m_pasta.filePath(QStringLiteral("eliminacoes.jsonl")));
}

void TestPostgreSqlLock::cleanup()
{
    QDir::setCurrent(m_cwd);
    m_ui.reset();
    m_cadeia.reset();
    m_servidor.reset();
}

QStringList TestPostgreSqlLock::argumentosBase() const
{
    return {QStringLiteral("--banco"), QStringLiteral("postgresql"), QStringLiteral("--base"),
            QStringLiteral("127.0.0.1:%1/%2").arg(m_servidor->port()).arg(m_servidor->database()),
            QStringLiteral("--usuario"), m_servidor->user()};
}

void TestPostgreSqlLock::janelaListaEEliminaACadeia()
{
    QFile f(QStringLiteral("conexao.dat"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QStringLiteral("BANCODADOS=POSTGRESQL\r\nDATABASE=127.0.0.1:%1/%2\r\n[USUARIO_ORACLE]=%3\r\n")
                .arg(m_servidor->port())
                .arg(m_servidor->database(), m_servidor->user())
                .toLatin1());
    f.close();
    const qint64 cabeca = m_cadeia->pid(QStringLiteral("cabeca"));
    const qint64 meio = m_cadeia->pid(QStringLiteral("meio"));
    const qint64 cauda = m_cadeia->pid(QStringLiteral("cauda"));

    TForm1 w;
    w.show();
    QCOMPARE(w.cbxBD->currentIndex(), 2);
    QCOMPARE(w.cbxBD->currentText(), QStringLiteral("PostgreSQL"));
    QTest::mouseClick(w.btnAbriBD, Qt::LeftButton);
    QVERIFY2(w.SQLConnection->Connected(), qPrintable(m_ui->recorder().errorTexts().join(u'|')));
    QCOMPARE(w.lblSituacao->text(), QStringLiteral("[Aberto]"));

    QTest::mouseClick(w.btnConsultaLock, Qt::LeftButton);
    QVERIFY2(m_ui->recorder().errors.isEmpty(), qPrintable(m_ui->recorder().errorTexts().join(u'|')));
    QCOMPARE(valoresDoCampo(*w.cdsLock, QStringLiteral("pid_acu")), QStringList({QString::number(cabeca), QString::number(meio)}));
    QCOMPARE(valoresDoCampo(*w.cdsLock, QStringLiteral("pid_vit")), QStringList({QString::number(meio), QString::number(cauda)}));
    QCOMPARE(valoresDoCampo(*w.cdsLock, QStringLiteral("pro_acu")), QStringList({"cabeca", "meio"}));
    QCOMPARE(valoresDoCampo(*w.cdsLock, QStringLiteral("usu_acu")), QStringList({"kvo", "kvo"}));
    QVERIFY(valoresDoCampo(*w.cdsLock, QStringLiteral("sql_vit")).at(1).contains(QStringLiteral("v = 30")));
    QVERIFY(valoresDoCampo(*w.cdsLock, QStringLiteral("evento_vit")).at(0).startsWith(QStringLiteral("Lock")));
    QVERIFY(w.cdsLock->value(0, w.cdsLock->fieldIndex("espera_vit")).toDouble() > 0);
    QVERIFY(w.btnEliminaLock->isEnabled());

    // The pause after the kills is real, as in use: the server ends a backend shortly after
    // pg_terminate_backend answers, and the list that follows must not see it any more.
    m_ui->recorder().realPause = true;
    QTest::mouseClick(w.btnEliminaLock, Qt::LeftButton);
    m_ui->recorder().realPause = false;
    QVERIFY2(m_ui->recorder().errors.isEmpty(), qPrintable(m_ui->recorder().errorTexts().join(u'|')));
    QCOMPARE(m_ui->recorder().pauses, QList<int>({3000}));
    // Every blocker ended for real; the tail ran on, so nothing is left to list.
    QVERIFY(m_cadeia->morreu(cabeca));
    QVERIFY(m_cadeia->morreu(meio));
    QVERIFY(m_cadeia->vive(cauda));
    QCOMPARE(w.cdsLock->recordCount(), 0);
    QVERIFY(!w.btnEliminaLock->isEnabled());
    QVERIFY(w.SQLConnection->Connected());

    // Two lines per kill in the record: before it is sent, and its result.
    QFile registro(m_pasta.filePath(QStringLiteral("eliminacoes.jsonl")));
    QVERIFY(registro.open(QIODevice::ReadOnly));
    const QList<QByteArray> linhas = registro.readAll().trimmed().split('\n');
    QCOMPARE(linhas.size(), 4);
    QCOMPARE(QJsonDocument::fromJson(linhas.at(0)).object().value("resultado").toString(), QStringLiteral("enviado"));
    const QJsonObject primeira = QJsonDocument::fromJson(linhas.at(1)).object();
    QCOMPARE(primeira.value("banco").toString(), QStringLiteral("PostgreSQL"));
    QCOMPARE(primeira.value("comando").toString(), QStringLiteral("SELECT pg_terminate_backend(%1)").arg(cabeca));
    QCOMPARE(primeira.value("programa").toString(), QStringLiteral("cabeca"));
    QCOMPARE(primeira.value("resultado").toString(), QStringLiteral("feito"));
}

void TestPostgreSqlLock::linhaDeComandoListaEEliminaPorRegras()
{
    const qint64 cabeca = m_cadeia->pid(QStringLiteral("cabeca"));
    const qint64 meio = m_cadeia->pid(QStringLiteral("meio"));

    // The list with the chain: the head holds two sessions, one through the middle.
    Execucao e = linhaDeComando(QStringList{"--listar", "--formato", "json"} + argumentosBase());
    QCOMPARE(e.codigo, 1);
    const QJsonObject raiz = QJsonDocument::fromJson(e.saida.toUtf8()).object();
    QCOMPARE(raiz.value("banco").toString(), QStringLiteral("PostgreSQL"));
    QCOMPARE(raiz.value("linhas").toArray().size(), 2);
    const QJsonArray bloqueadores = raiz.value("bloqueadores").toArray();
    QCOMPARE(bloqueadores.size(), 2);
    QCOMPARE(bloqueadores.at(0).toObject().value("sessao").toString(), QString::number(cabeca));
    QCOMPARE(bloqueadores.at(0).toObject().value("vitimas_diretas").toInt(), 1);
    QCOMPARE(bloqueadores.at(0).toObject().value("vitimas_totais").toInt(), 2);
    QCOMPARE(bloqueadores.at(0).toObject().value("bloqueado").toBool(), false);
    QCOMPARE(bloqueadores.at(1).toObject().value("sessao").toString(), QString::number(meio));
    QCOMPARE(bloqueadores.at(1).toObject().value("bloqueado").toBool(), true);

    // Without a terminal nothing is ended unless --sim says so; on a terminal a "no" keeps all.
    e = linhaDeComando(QStringList{"--eliminar"} + argumentosBase());
    QCOMPARE(e.codigo, 3);
    QVERIFY2(e.erros.contains(QStringLiteral("--sim")), qPrintable(e.erros));
    e = linhaDeComando(QStringList{"--eliminar"} + argumentosBase(), true, QStringLiteral("n"));
    QCOMPARE(e.codigo, 1);
    QVERIFY(m_cadeia->vive(cabeca));

    // A minimum wait no victim has reached ends nobody.
    e = linhaDeComando(QStringList{"--eliminar", "--sim", "--espera-minima", "100000"} + argumentosBase());
    QCOMPARE(e.codigo, 1);
    QVERIFY(m_cadeia->vive(cabeca));
    QVERIFY(m_cadeia->vive(meio));

    // Heads only: the head goes, the middle (now holding the tail) stays and is listed.
    e = linhaDeComando(QStringList{"--eliminar", "--sim", "--somente-cabecas"} + argumentosBase());
    QVERIFY2(e.saida.contains(QStringLiteral("SELECT pg_terminate_backend(%1): feito").arg(cabeca)), qPrintable(e.saida));
    QVERIFY(!e.saida.contains(QStringLiteral("pg_terminate_backend(%1)").arg(meio)));
    QCOMPARE(e.codigo, 1);
    QVERIFY(m_cadeia->morreu(cabeca));
    QVERIFY(m_cadeia->vive(meio));
    e = linhaDeComando(QStringList{"--listar", "--formato", "csv"} + argumentosBase());
    QCOMPARE(e.codigo, 1);
    const QStringList linhasCsv = e.saida.split(u'\n');
    QVERIFY(linhasCsv.at(0).startsWith(QStringLiteral("\"pid_acu\",\"usu_acu\"")));
    QVERIFY2(linhasCsv.at(1).startsWith(QStringLiteral("\"%1\",").arg(meio)), qPrintable(e.saida));

    // The rest: nothing blocked afterwards.
    e = linhaDeComando(QStringList{"--eliminar", "--sim"} + argumentosBase());
    QCOMPARE(e.codigo, 0);
    QVERIFY(e.saida.contains(QStringLiteral("nenhuma sessão bloqueada")));
    QVERIFY(m_cadeia->morreu(meio));
}

void TestPostgreSqlLock::programaSemJanela_data()
{
    QTest::addColumn<QString>("caminho");
    QTest::newRow("gerenciador-lock") << QStringLiteral(GERLOCK_PROGRAMA);
    QTest::newRow("gerenciador-lock-cli") << QStringLiteral(GERLOCK_PROGRAMA_CLI);
}

void TestPostgreSqlLock::programaSemJanela()
{
    // Each program, without a display: lists and says with its exit code that there is
    // blocking; the window's program and the command line alone take the same options.
    QFETCH(QString, caminho);
    QProcess programa;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    programa.setProcessEnvironment(env);
    programa.start(caminho, QStringList{"--listar"} + argumentosBase());
    QVERIFY(programa.waitForFinished(30000));
    const QString saida = QString::fromUtf8(programa.readAllStandardOutput());
    QCOMPARE(programa.exitCode(), 1);
    QVERIFY2(saida.contains(QStringLiteral("2 sessões bloqueadas")), qPrintable(saida));
    QVERIFY(saida.contains(QStringLiteral("Bloqueadores:")));

    programa.start(caminho, {QStringLiteral("--help")});
    QVERIFY(programa.waitForFinished(30000));
    QCOMPARE(programa.exitCode(), 0);
    QVERIFY(QString::fromUtf8(programa.readAllStandardOutput()).contains(QStringLiteral("--somente-cabecas")));

    programa.start(caminho, {QStringLiteral("--version")});
    QVERIFY(programa.waitForFinished(30000));
    QCOMPARE(programa.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(programa.readAllStandardOutput()), QStringLiteral("gerenciador-lock " GERLOCK_VERSAO "\n"));
}

// The list was made, the user thinks at the prompt; meanwhile the head commits and goes
// on working on the same connection (a pooled application connection does that). The
// "s" that follows must not end it: the re-check finds it blocks nobody any more.
void TestPostgreSqlLock::listaVelhaNaoEliminaQuemJaNaoBloqueia()
{
    const qint64 cabeca = m_cadeia->pid(QStringLiteral("cabeca"));
    const Execucao e = linhaDeComando(QStringList{"--eliminar", "--somente-cabecas"} + argumentosBase(), true,
                                      QStringLiteral("s"), [&] {
                                          m_cadeia->escreve(QStringLiteral("cabeca"), "COMMIT;\nBEGIN;\nSELECT 1;\n");
                                          QVERIFY(m_cadeia->esperaAte(
                                              QStringLiteral("SELECT count(*) FROM pg_stat_activity "
                                                             "WHERE %1 = ANY(pg_blocking_pids(pid))").arg(cabeca),
                                              0));
                                      });
    QVERIFY2(e.saida.contains(QStringLiteral("SELECT pg_terminate_backend(%1): ignorado").arg(cabeca)), qPrintable(e.saida));
    QVERIFY(m_cadeia->vive(cabeca));
    QCOMPARE(e.codigo, 1); // the middle still holds the tail

    QFile registro(m_pasta.filePath(QStringLiteral("eliminacoes.jsonl")));
    QVERIFY(registro.open(QIODevice::ReadOnly));
    const QList<QByteArray> linhas = registro.readAll().trimmed().split('\n');
    QCOMPARE(linhas.size(), 1);
    const QJsonObject linha = QJsonDocument::fromJson(linhas.at(0)).object();
    QCOMPARE(linha.value("resultado").toString(), QStringLiteral("ignorado"));
    QVERIFY(!linha.value("mensagem").toString().isEmpty());
}

// A prepared transaction holds a row: V1 waits on it, X waits on V1 (and on it). It is
// listed as a holder that is no session, never ended; V1 is blocked, so it is no head.
void TestPostgreSqlLock::transacaoPreparadaNaoEhSessao()
{
    QVERIFY(m_cadeia->executa(QStringLiteral("CREATE TABLE conta (id int PRIMARY KEY, v int)")));
    QVERIFY(m_cadeia->executa(QStringLiteral("INSERT INTO conta VALUES (1, 0), (2, 0)")));
    QVERIFY(m_cadeia->executa(QStringLiteral("BEGIN")));
    QVERIFY(m_cadeia->executa(QStringLiteral("UPDATE conta SET v = 1 WHERE id = 1")));
    QVERIFY(m_cadeia->executa(QStringLiteral("PREPARE TRANSACTION 'lote-77'")));
    struct Desfaz
    {
        CadeiaPg &c;
        ~Desfaz() { c.executa(QStringLiteral("ROLLBACK PREPARED 'lote-77'")); }
    } desfaz{*m_cadeia};
    m_cadeia->sessao(QStringLiteral("V1"), "UPDATE conta SET v = 2 WHERE id = 1;\n");
    QVERIFY(m_cadeia->esperaAte(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'V1' "
                                               "AND wait_event_type = 'Lock'"), 1));
    const qint64 v1 = m_cadeia->pid(QStringLiteral("V1"));

    Execucao e = linhaDeComando(QStringList{"--listar", "--formato", "json"} + argumentosBase());
    QCOMPARE(e.codigo, 1);
    QJsonObject raiz = QJsonDocument::fromJson(e.saida.toUtf8()).object();
    QJsonObject preparada;
    for (const QJsonValue &b : raiz.value("bloqueadores").toArray())
        if (b.toObject().value("sessao").toString() == QStringLiteral("preparada:lote-77"))
            preparada = b.toObject();
    QVERIFY2(!preparada.isEmpty(), qPrintable(e.saida));
    QCOMPARE(preparada.value("nao_e_sessao").toBool(), true);
    QCOMPARE(preparada.value("comando").toString(), QString());
    QVERIFY(preparada.value("descricao").toString().contains(QStringLiteral("lote-77")));
    QCOMPARE(preparada.value("vitimas").toArray(), QJsonArray({QString::number(v1)}));

    m_cadeia->sessao(QStringLiteral("X"), "BEGIN;\nLOCK TABLE conta IN ACCESS EXCLUSIVE MODE;\n");
    QVERIFY(m_cadeia->esperaAte(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'X' "
                                               "AND wait_event_type = 'Lock'"), 1));
    const qint64 x = m_cadeia->pid(QStringLiteral("X"));
    e = linhaDeComando(QStringList{"--listar", "--formato", "json"} + argumentosBase());
    raiz = QJsonDocument::fromJson(e.saida.toUtf8()).object();
    for (const QJsonValue &b : raiz.value("bloqueadores").toArray())
        if (b.toObject().value("sessao").toString() == QString::number(v1)) {
            QCOMPARE(b.toObject().value("bloqueado").toBool(), true);
            QCOMPARE(b.toObject().value("vitimas").toArray(), QJsonArray({QString::number(x)}));
        }

    // Heads only: the chain's head goes, V1 (a victim of the prepared transaction) stays.
    const qint64 cabeca = m_cadeia->pid(QStringLiteral("cabeca"));
    e = linhaDeComando(QStringList{"--eliminar", "--sim", "--somente-cabecas"} + argumentosBase());
    QVERIFY(!e.saida.contains(QStringLiteral("pg_terminate_backend(%1)").arg(v1)));
    QVERIFY(e.saida.contains(QStringLiteral("pg_terminate_backend(%1): feito").arg(cabeca)));
    QVERIFY(m_cadeia->vive(v1));
    QVERIFY(m_cadeia->morreu(cabeca));
    QCOMPARE(e.codigo, 1);
    QVERIFY2(e.saida.contains(QStringLiteral("nao e sessao: transação preparada 'lote-77'")), qPrintable(e.saida));
}

// A parallel query's workers hold a lock a session waits for: pg_blocking_pids() names the
// leader once per process of the group. One row per pair, and the session counts once.
void TestPostgreSqlLock::consultaParalelaEhUmaLinha()
{
    QVERIFY(m_cadeia->executa(QStringLiteral("CREATE TABLE grande AS SELECT g FROM generate_series(1, 20000) g")));
    QVERIFY(m_cadeia->executa(QStringLiteral("ANALYZE grande")));
    m_cadeia->sessao(QStringLiteral("paralela"),
                     "SET parallel_setup_cost = 0; SET parallel_tuple_cost = 0; SET min_parallel_table_scan_size = 0;\n"
                     "SET max_parallel_workers_per_gather = 2;\n"
                     "SELECT count(*) FROM grande WHERE pg_sleep(0.003) IS NOT NULL;\n");
    QVERIFY(m_cadeia->esperaAte(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE backend_type = 'parallel worker'"), 2));
    m_cadeia->sessao(QStringLiteral("trava"), "BEGIN;\nLOCK TABLE grande IN ACCESS EXCLUSIVE MODE;\n");
    QVERIFY(m_cadeia->esperaAte(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'trava' "
                                               "AND cardinality(pg_blocking_pids(pid)) > 1"), 1));
    const qint64 trava = m_cadeia->pid(QStringLiteral("trava"));

    const Execucao e = linhaDeComando(QStringList{"--listar", "--formato", "json"} + argumentosBase());
    const QJsonObject raiz = QJsonDocument::fromJson(e.saida.toUtf8()).object();
    int linhasDaTrava = 0;
    for (const QJsonValue &l : raiz.value("linhas").toArray())
        linhasDaTrava += l.toObject().value("pid_vit").toInteger() == trava;
    QCOMPARE(linhasDaTrava, 1);
    // meio and cauda of the chain, and trava.
    QCOMPARE(raiz.value("resumo").toObject().value("sessoes_bloqueadas").toInt(), 3);
}

// The server stops answering once the list is sent (a proxy in front of it drops its
// answers): the command line ends within the statement limit and the cancel's wait, and says
// why.
void TestPostgreSqlLock::linhaDeComandoComServidorParado()
{
    StallingProxy proxy(m_servidor->port());
    QVERIFY(proxy.port() != 0);
    proxy.stallOn("pg_blocking_pids");
    QProcess programa;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GERLOCK_QUERY_TIMEOUT"), QStringLiteral("5"));
    programa.setProcessEnvironment(env);
    QStringList argumentos = argumentosBase();
    argumentos[3] = QStringLiteral("127.0.0.1:%1/%2").arg(proxy.port()).arg(m_servidor->database());
    QElapsedTimer relogio;
    relogio.start();
    programa.start(QStringLiteral(GERLOCK_PROGRAMA), QStringList{"--listar"} + argumentos);
    const bool terminou = programa.waitForFinished((5 + 5 + 10) * 1000);
    const qint64 ms = relogio.elapsed();
    if (!terminou) {
        programa.kill();
        programa.waitForFinished(5000);
    }
    QVERIFY2(terminou, qPrintable(QStringLiteral("still running after %1 ms").arg(ms)));
    const QString erros = QString::fromUtf8(programa.readAllStandardError());
    QVERIFY2(erros.contains(QStringLiteral("limite de 5 segundos")), qPrintable(erros));
    QVERIFY(programa.exitCode() != 0 && programa.exitCode() != 1);
    QCOMPARE(programa.exitStatus(), QProcess::NormalExit);
}

QTEST_MAIN(TestPostgreSqlLock)
#include "tst_postgresql_lock.moc"
