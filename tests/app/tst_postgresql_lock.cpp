// PostgreSQL blocking for real: a throw-away server on loopback, three psql sessions in a
// chain (the head holds a row in an open transaction, the middle waits on it while holding
// another row, the tail waits on the middle), and the lock manager listing and ending them,
// from its window and from its command line.
#include "ClientDataSet.h"
#include "ExecucaoLinhaComando.h"
#include "LinhasDataSet.h"
#include "ListaParalela.h"
#include "PainelTeste.h"
#include "PgTestServer.h"
#include "RecordingUiServices.h"
#include "SQLConnection.h"
#include "StallingProxy.h"
#include "GridColumn.h"
#include "GridTableView.h"
#include "TableViewModel.h"
#include "cxDBGridKVO.h"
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
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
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

    // The number a statement answers on the monitor's own connection (-1 when it fails).
    qint64 numero(const QString &sql)
    {
        QSqlQuery q(m_monitor);
        return q.exec(sql) && q.next() ? q.value(0).toLongLong() : -1;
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

// Right-clicks the row whose blocker is `pid` and triggers the menu's action `acao`; false
// when there is no such row, menu or action (or the action is disabled).
bool acaoDoMenu(TForm1 &w, qint64 pid, const char *acao)
{
    GridTableView *v = w.cxgrdbtblvwLock;
    const int campo = w.cdsLock->fieldIndex(QStringLiteral("pid_acu"));
    for (int r = 0; r < v->rowCountShown(); ++r) {
        const int rec = v->rowRecord(r);
        if (rec < 0 || w.cdsLock->value(rec, campo).toLongLong() != pid)
            continue;
        const QPoint ponto = v->visualRect(v->rowIndex(r).siblingAtColumn(1)).center();
        QContextMenuEvent evento(QContextMenuEvent::Mouse, ponto, v->viewport()->mapToGlobal(ponto));
        QApplication::sendEvent(v->viewport(), &evento);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return false;
        QAction *a = menu->findChild<QAction *>(QString::fromLatin1(acao));
        menu->close();
        if (!a || !a->isEnabled())
            return false;
        a->trigger();
        return true;
    }
    return false;
}

// The row of the chains view whose session is `sessao` (a head's, or a waiting session's at
// any level, its level opened on the way), or an invalid index.
QModelIndex linhaDaCadeia(TForm1 &w, const QString &sessao)
{
    GridTableView *v = w.cxgrdbtblvwCadeias;
    QAbstractItemModel *m = v->model();
    std::function<QModelIndex(const QModelIndex &)> procura = [&](const QModelIndex &pai) -> QModelIndex {
        for (int r = 0; r < m->rowCount(pai); ++r) {
            const QModelIndex i = m->index(r, 0, pai);
            const auto tipo = TableViewModel::RowKind(i.data(TableViewModel::RowKindRole).toInt());
            ClientDataSet *ds = tipo == TableViewModel::RowKind::Data ? w.cdsCabecas
                : tipo == TableViewModel::RowKind::Detail             ? w.cdsEsperas
                                                                      : nullptr;
            const int rec = i.data(TableViewModel::RecordRole).toInt();
            if (ds && rec >= 0 && ds->value(rec, ds->fieldIndex(QStringLiteral("sessao"))).toString() == sessao)
                return i;
            if (m->hasChildren(i)) {
                v->expand(i);
                if (const QModelIndex achado = procura(i); achado.isValid())
                    return achado;
            }
        }
        return QModelIndex();
    };
    return procura(QModelIndex());
}

// Right-clicks the chains view's row of `sessao`; the menu's actions by name, with whether
// each is enabled, and its disabled notes by text. Triggers `acao` when given and enabled.
QStringList menuDaCadeia(TForm1 &w, const QString &sessao, const char *acao = nullptr)
{
    GridTableView *v = w.cxgrdbtblvwCadeias;
    const QModelIndex linha = linhaDaCadeia(w, sessao);
    if (!linha.isValid())
        return {QStringLiteral("sem linha")};
    v->scrollTo(linha);
    const QPoint ponto = v->visualRect(linha.siblingAtColumn(1)).center();
    QContextMenuEvent evento(QContextMenuEvent::Mouse, ponto, v->viewport()->mapToGlobal(ponto));
    QApplication::sendEvent(v->viewport(), &evento);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu)
        return {QStringLiteral("sem menu")};
    QStringList itens;
    QAction *escolhida = nullptr;
    for (QAction *a : menu->actions()) {
        if (a->isSeparator())
            continue;
        itens << (a->objectName().isEmpty() ? a->text() : a->objectName()) + (a->isEnabled() ? QString() : QStringLiteral(" (desabilitado)"));
        if (acao && a->objectName() == QLatin1String(acao) && a->isEnabled())
            escolhida = a;
    }
    menu->close();
    if (escolhida)
        escolhida->trigger();
    return itens;
}

// The statements of one of sql/'s scripts.
QStringList instrucoesDoScript(const QString &arquivo)
{
    QFile f(QStringLiteral(KVO_SQL_DIR "/") + arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString texto;
    for (const QString &linha : QString::fromUtf8(f.readAll()).split(u'\n'))
        if (!linha.trimmed().startsWith(QLatin1String("--")))
            texto += linha + u'\n';
    QStringList out;
    for (const QString &i : texto.split(u';'))
        if (!i.trimmed().isEmpty())
            out << i.trimmed();
    return out;
}

// The command line on a terminal that answers `resposta` to its question (after `aoPerguntar`).
Execucao linhaDeComando(const QStringList &argumentos, bool terminal, const QString &resposta,
                        const std::function<void()> &aoPerguntar = {})
{
    LinhaComando::Terminal t;
    t.interativo = terminal;
    t.leResposta = [resposta, aoPerguntar] {
        if (aoPerguntar)
            aoPerguntar();
        return resposta;
    };
    return ::linhaDeComando(argumentos, t);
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
    void protegidaNuncaEliminada();
    void menuDaLinhaCancelaEElimina();
    void menuDaLinhaNasCadeias();
    void vistaDeCadeiasVoltaComAConfiguracao();
    void listaRepetidaPlanejadaUmaVez();

private:
    QStringList argumentosBase() const;
    void escreveConexaoDat();
    void preparadaComEspera(const QString &valores);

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
    // pg_stat_statements tells what each statement cost the server: how often it was planned.
    m_servidor = std::make_unique<PgTestServer>(QStringList{QStringLiteral("shared_preload_libraries=pg_stat_statements"),
                                                            QStringLiteral("pg_stat_statements.track_planning=on")});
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

void TestPostgreSqlLock::escreveConexaoDat()
{
    QFile f(QStringLiteral("conexao.dat"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QStringLiteral("BANCODADOS=POSTGRESQL\r\nDATABASE=127.0.0.1:%1/%2\r\n[USUARIO_ORACLE]=%3\r\n")
                .arg(m_servidor->port())
                .arg(m_servidor->database(), m_servidor->user())
                .toLatin1());
}

namespace {
// Rolls back the prepared transaction 'lote-77' when it goes (nothing when there is none).
struct DesfazPreparada
{
    CadeiaPg &c;
    ~DesfazPreparada() { c.executa(QStringLiteral("ROLLBACK PREPARED 'lote-77'")); }
};
} // namespace

// A table conta with the rows `valores`; the prepared transaction 'lote-77' holds row 1, and
// the session V1 waits on it.
void TestPostgreSqlLock::preparadaComEspera(const QString &valores)
{
    QVERIFY(m_cadeia->executa(QStringLiteral("CREATE TABLE conta (id int PRIMARY KEY, v int)")));
    QVERIFY(m_cadeia->executa(QStringLiteral("INSERT INTO conta VALUES ") + valores));
    QVERIFY(m_cadeia->executa(QStringLiteral("BEGIN")));
    QVERIFY(m_cadeia->executa(QStringLiteral("UPDATE conta SET v = 1 WHERE id = 1")));
    QVERIFY(m_cadeia->executa(QStringLiteral("PREPARE TRANSACTION 'lote-77'")));
    m_cadeia->sessao(QStringLiteral("V1"), "UPDATE conta SET v = 2 WHERE id = 1;\n");
    QVERIFY(m_cadeia->esperaAte(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'V1' "
                                               "AND wait_event_type = 'Lock'"), 1));
}

QStringList TestPostgreSqlLock::argumentosBase() const
{
    return {QStringLiteral("--banco"), QStringLiteral("postgresql"), QStringLiteral("--base"),
            QStringLiteral("127.0.0.1:%1/%2").arg(m_servidor->port()).arg(m_servidor->database()),
            QStringLiteral("--usuario"), m_servidor->user()};
}

// The protect list of conexao.dat: a login keeps every session of the chain from "Elimina
// Lock"; a program keeps the head from the command line while the middle goes. Each kept
// session has one line "protegida" in the record and none "enviado".
void TestPostgreSqlLock::protegidaNuncaEliminada()
{
    const auto escreveConexao = [&](const QString &protecao) {
        QFile f(QStringLiteral("conexao.dat"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("BANCODADOS=POSTGRESQL\r\nDATABASE=127.0.0.1:%1/%2\r\n[USUARIO_ORACLE]=%3\r\n%4\r\n")
                    .arg(m_servidor->port())
                    .arg(m_servidor->database(), m_servidor->user(), protecao)
                    .toLatin1());
    };
    const auto registro = [&] {
        QList<QJsonObject> linhas;
        QFile f(m_pasta.filePath(QStringLiteral("eliminacoes.jsonl")));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &l : f.readAll().trimmed().split('\n'))
                if (!l.isEmpty())
                    linhas << QJsonDocument::fromJson(l).object();
        return linhas;
    };
    const qint64 cabeca = m_cadeia->pid(QStringLiteral("cabeca"));
    const qint64 meio = m_cadeia->pid(QStringLiteral("meio"));

    escreveConexao(QStringLiteral("NUNCA_ELIMINAR=outro, KVO"));
    {
        TForm1 w;
        w.show();
        QTest::mouseClick(w.btnAbriBD, Qt::LeftButton);
        QTest::mouseClick(w.btnConsultaLock, Qt::LeftButton);
        QVERIFY2(m_ui->recorder().errors.isEmpty(), qPrintable(m_ui->recorder().errorTexts().join(u'|')));
        QCOMPARE(w.cdsLock->recordCount(), 2);
        QTest::mouseClick(w.btnEliminaLock, Qt::LeftButton);
        QVERIFY2(m_ui->recorder().errors.isEmpty(), qPrintable(m_ui->recorder().errorTexts().join(u'|')));
        QVERIFY(m_cadeia->vive(cabeca));
        QVERIFY(m_cadeia->vive(meio));
        QCOMPARE(w.cdsLock->recordCount(), 2);
    }
    QList<QJsonObject> linhas = registro();
    QCOMPARE(linhas.size(), 2);
    for (const QJsonObject &l : linhas) {
        QCOMPARE(l.value("resultado").toString(), QStringLiteral("protegida"));
        QVERIFY2(l.value("mensagem").toString().contains(QStringLiteral("NUNCA_ELIMINAR=KVO")),
                 qPrintable(l.value("mensagem").toString()));
    }
    QCOMPARE(linhas.at(0).value("sessao").toString(), QString::number(cabeca));

    // A program, with a wildcard and another case: the head is kept, the middle goes.
    QFile::remove(m_pasta.filePath(QStringLiteral("eliminacoes.jsonl")));
    escreveConexao(QStringLiteral("NUNCA_ELIMINAR=CAB*"));
    const Execucao e = linhaDeComando(QStringList{"--eliminar", "--sim"} + argumentosBase());
    QVERIFY2(e.saida.contains(QStringLiteral("SELECT pg_terminate_backend(%1): protegida").arg(cabeca)), qPrintable(e.saida));
    QVERIFY2(e.saida.contains(QStringLiteral("SELECT pg_terminate_backend(%1): feito").arg(meio)), qPrintable(e.saida));
    QVERIFY(m_cadeia->morreu(meio));
    QVERIFY(m_cadeia->vive(cabeca));
    linhas = registro();
    QCOMPARE(linhas.size(), 3);
    QCOMPARE(linhas.at(0).value("sessao").toString(), QString::number(cabeca));
    QCOMPARE(linhas.at(0).value("resultado").toString(), QStringLiteral("protegida"));
    QCOMPARE(linhas.at(0).value("programa").toString(), QStringLiteral("cabeca"));
    for (const QJsonObject &l : linhas.mid(1))
        QCOMPARE(l.value("sessao").toString(), QString::number(meio));

    // Only protected blockers left: nothing is asked, nothing ended, the record says so.
    m_cadeia->sessao(QStringLiteral("outra"), "UPDATE pedido SET v = 40 WHERE id = 1;\n");
    QVERIFY(m_cadeia->esperaAte(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'outra' "
                                               "AND wait_event_type = 'Lock'"), 1));
    const Execucao f = linhaDeComando(QStringList{"--eliminar"} + argumentosBase());
    QCOMPARE(f.codigo, 1);
    QVERIFY2(f.erros.contains(QStringLiteral("protegidas (NUNCA_ELIMINAR)")), qPrintable(f.erros));
    QVERIFY(m_cadeia->vive(cabeca));
    QCOMPARE(registro().size(), 4);
    QCOMPARE(registro().at(3).value("resultado").toString(), QStringLiteral("protegida"));
}

// A row's context menu: the middle's statement cancelled (it stays, waiting no more), then
// the head ended; each after a confirmation that names it, each in the record.
void TestPostgreSqlLock::menuDaLinhaCancelaEElimina()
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
    TForm1 w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::mouseClick(w.btnAbriBD, Qt::LeftButton);
    QTest::mouseClick(w.btnConsultaLock, Qt::LeftButton);
    QCOMPARE(w.cdsLock->recordCount(), 2);

    // A "no" sends nothing.
    m_ui->recorder().confirmAnswers = {UiServices::Answer::No};
    QVERIFY(acaoDoMenu(w, meio, "acaoCancelarComando"));
    QVERIFY(!QFile::exists(m_pasta.filePath(QStringLiteral("eliminacoes.jsonl"))));
    QVERIFY(m_cadeia->esperaAte(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1 "
                                               "AND wait_event_type = 'Lock'").arg(meio), 1, 0));

    m_ui->recorder().messages.clear();
    QVERIFY(acaoDoMenu(w, meio, "acaoCancelarComando"));
    QVERIFY2(m_ui->recorder().errors.isEmpty(), qPrintable(m_ui->recorder().errorTexts().join(u'|')));
    QCOMPARE(m_ui->recorder().messages.size(), 1);
    const QString pergunta = m_ui->recorder().messages.at(0).text;
    QVERIFY2(pergunta.startsWith(QStringLiteral("Cancelar o comando da sessão %1?").arg(meio)), qPrintable(pergunta));
    QVERIFY2(pergunta.contains(QStringLiteral("Login: kvo")) && pergunta.contains(QStringLiteral("Programa: meio"))
                 && pergunta.contains(QStringLiteral("Máquina: 127.0.0.1"))
                 && pergunta.contains(QStringLiteral("Executa: UPDATE pedido SET v = 21 WHERE id = 1;")),
             qPrintable(pergunta));
    QVERIFY(m_cadeia->esperaAte(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1 "
                                               "AND wait_event_type = 'Lock'").arg(meio), 0));
    QVERIFY(m_cadeia->vive(meio));
    QVERIFY(m_cadeia->vive(cabeca));

    // The statement failed, so its transaction let go of its rows: the tail ran on, and the
    // list read again is empty.
    QCOMPARE(w.cdsLock->recordCount(), 0);
    QVERIFY(m_cadeia->esperaAte(QStringLiteral("SELECT count(*) FROM pg_stat_activity "
                                               "WHERE wait_event_type = 'Lock'"), 0));

    // Another session waits on the head; the head is ended from its row.
    m_cadeia->sessao(QStringLiteral("outra"), "UPDATE pedido SET v = 40 WHERE id = 1;\n");
    QVERIFY(m_cadeia->esperaAte(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'outra' "
                                               "AND wait_event_type = 'Lock'"), 1));
    QTest::mouseClick(w.btnConsultaLock, Qt::LeftButton);
    QCOMPARE(w.cdsLock->recordCount(), 1);
    m_ui->recorder().messages.clear();
    QVERIFY(acaoDoMenu(w, cabeca, "acaoEliminarSessao"));
    QVERIFY2(m_ui->recorder().errors.isEmpty(), qPrintable(m_ui->recorder().errorTexts().join(u'|')));
    const QString pergunta2 = m_ui->recorder().messages.value(0).text;
    QVERIFY2(pergunta2.startsWith(QStringLiteral("Eliminar a sessão %1?").arg(cabeca)), qPrintable(pergunta2));
    QVERIFY2(pergunta2.contains(QStringLiteral("Programa: cabeca")), qPrintable(pergunta2));
    QVERIFY(m_cadeia->morreu(cabeca));
    QVERIFY(m_cadeia->vive(meio));

    QFile registro(m_pasta.filePath(QStringLiteral("eliminacoes.jsonl")));
    QVERIFY(registro.open(QIODevice::ReadOnly));
    const QList<QByteArray> linhas = registro.readAll().trimmed().split('\n');
    QCOMPARE(linhas.size(), 4);
    QCOMPARE(QJsonDocument::fromJson(linhas.at(1)).object().value("comando").toString(),
             QStringLiteral("SELECT pg_cancel_backend(%1)").arg(meio));
    QCOMPARE(QJsonDocument::fromJson(linhas.at(1)).object().value("resultado").toString(), QStringLiteral("feito"));
    QCOMPARE(QJsonDocument::fromJson(linhas.at(3)).object().value("comando").toString(),
             QStringLiteral("SELECT pg_terminate_backend(%1)").arg(cabeca));
    QCOMPARE(QJsonDocument::fromJson(linhas.at(3)).object().value("resultado").toString(), QStringLiteral("feito"));
}

// The chains view's rows have the list's commands, on the row's own session: a head, or a
// waiting session that blocks others. A prepared transaction at the head of a chain, and a
// session that blocks no one, offer none. Ending the middle of the chain from its row goes
// through the confirmation, the re-check and the record; the view stays on the chains.
void TestPostgreSqlLock::menuDaLinhaNasCadeias()
{
    const DesfazPreparada desfaz{*m_cadeia};
    preparadaComEspera(QStringLiteral("(1, 0)"));
    if (QTest::currentTestFailed())
        return;
    escreveConexaoDat();
    const qint64 cabeca = m_cadeia->pid(QStringLiteral("cabeca"));
    const qint64 meio = m_cadeia->pid(QStringLiteral("meio"));
    const qint64 cauda = m_cadeia->pid(QStringLiteral("cauda"));
    const qint64 v1 = m_cadeia->pid(QStringLiteral("V1"));

    TForm1 w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::mouseClick(w.btnAbriBD, Qt::LeftButton);
    QTest::mouseClick(w.btnConsultaLock, Qt::LeftButton);
    QVERIFY2(m_ui->recorder().errors.isEmpty(), qPrintable(m_ui->recorder().errorTexts().join(u'|')));
    QTest::mouseClick(w.btnCadeias, Qt::LeftButton);
    QCOMPARE(w.cxdbgrdkvoLock->activeView(), static_cast<GridView *>(w.cxgrdbtblvwCadeias));
    QCOMPARE(w.cdsCabecas->recordCount(), 2);

    const QString desabilitados = QStringLiteral("acaoEliminarSessao (desabilitado)|acaoCancelarComando (desabilitado)|");
    const QString preparada = menuDaCadeia(w, QStringLiteral("preparada:lote-77")).join(u'|');
    QVERIFY2(preparada.startsWith(desabilitados + QStringLiteral("Não é uma sessão: transação preparada 'lote-77' ("))
                 && preparada.endsWith(QStringLiteral(" (desabilitado)")),
             qPrintable(preparada));
    QCOMPARE(menuDaCadeia(w, QString::number(cauda)).join(u'|'),
             desabilitados + QStringLiteral("Não bloqueia outra sessão (desabilitado)"));
    QCOMPARE(menuDaCadeia(w, QString::number(v1)).join(u'|'),
             desabilitados + QStringLiteral("Não bloqueia outra sessão (desabilitado)"));
    QCOMPARE(menuDaCadeia(w, QString::number(cabeca)), QStringList({"acaoEliminarSessao", "acaoCancelarComando"}));
    QVERIFY(m_ui->recorder().messages.isEmpty());
    QVERIFY(!QFile::exists(m_pasta.filePath(QStringLiteral("eliminacoes.jsonl"))));

    // The middle, a waiting row under the head: a "no" sends nothing, a "yes" ends it.
    m_ui->recorder().confirmAnswers = {UiServices::Answer::No};
    QCOMPARE(menuDaCadeia(w, QString::number(meio), "acaoEliminarSessao"),
             QStringList({"acaoEliminarSessao", "acaoCancelarComando"}));
    QCOMPARE(m_ui->recorder().messages.size(), 1);
    QVERIFY(!QFile::exists(m_pasta.filePath(QStringLiteral("eliminacoes.jsonl"))));
    QVERIFY(m_cadeia->vive(meio));

    m_ui->recorder().messages.clear();
    // The pause after the kill is real: the server ends the backend shortly after it answers.
    m_ui->recorder().realPause = true;
    menuDaCadeia(w, QString::number(meio), "acaoEliminarSessao");
    m_ui->recorder().realPause = false;
    QVERIFY2(m_ui->recorder().errors.isEmpty(), qPrintable(m_ui->recorder().errorTexts().join(u'|')));
    const QString pergunta = m_ui->recorder().messages.value(0).text;
    QVERIFY2(pergunta.startsWith(QStringLiteral("Eliminar a sessão %1?").arg(meio)), qPrintable(pergunta));
    QVERIFY2(pergunta.contains(QStringLiteral("Programa: meio")) && pergunta.contains(QStringLiteral("Login: kvo"))
                 && pergunta.contains(QStringLiteral("Executa: UPDATE pedido SET v = 21 WHERE id = 1;")),
             qPrintable(pergunta));
    QVERIFY(m_cadeia->morreu(meio));
    QVERIFY(m_cadeia->vive(cabeca));
    QVERIFY(m_cadeia->vive(cauda));
    QCOMPARE(m_ui->recorder().pauses, QList<int>({3000}));
    // Listed again, still as chains: the prepared transaction and V1 are left.
    QCOMPARE(w.cxdbgrdkvoLock->activeView(), static_cast<GridView *>(w.cxgrdbtblvwCadeias));
    QCOMPARE(valoresDoCampo(*w.cdsCabecas, QStringLiteral("sessao")), QStringList({"preparada:lote-77"}));

    QFile registro(m_pasta.filePath(QStringLiteral("eliminacoes.jsonl")));
    QVERIFY(registro.open(QIODevice::ReadOnly));
    const QList<QByteArray> linhas = registro.readAll().trimmed().split('\n');
    QCOMPARE(linhas.size(), 2);
    QCOMPARE(QJsonDocument::fromJson(linhas.at(0)).object().value("resultado").toString(), QStringLiteral("enviado"));
    QCOMPARE(QJsonDocument::fromJson(linhas.at(1)).object().value("comando").toString(),
             QStringLiteral("SELECT pg_terminate_backend(%1)").arg(meio));
    QCOMPARE(QJsonDocument::fromJson(linhas.at(1)).object().value("resultado").toString(), QStringLiteral("feito"));
}

// The view shown is kept with the user's layouts (GER_GRID_USUARIO, made by sql/'s script):
// saved while the chains view is shown, the standard layout brings it back in a new window,
// with the chains view's own columns. A layout stored as before (no word of a view) keeps
// the list, as does the window until a layout is restored.
void TestPostgreSqlLock::vistaDeCadeiasVoltaComAConfiguracao()
{
    for (const QString &instrucao : instrucoesDoScript(QStringLiteral("postgresql.sql")))
        QVERIFY2(m_cadeia->executa(instrucao), qPrintable(instrucao));
    escreveConexaoDat();
    const auto abreELista = [this](TForm1 &w) {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::mouseClick(w.btnAbriBD, Qt::LeftButton);
        QTest::mouseClick(w.btnConsultaLock, Qt::LeftButton);
        QVERIFY2(m_ui->recorder().errors.isEmpty(), qPrintable(m_ui->recorder().errorTexts().join(u'|')));
    };
    const auto colunasVisiveis = [](GridTableView *v) {
        QStringList out;
        for (GridColumn *c : v->columns())
            if (c->visible())
                out << c->fieldName();
        return out;
    };
    QStringList cadeiasSalvas;
    {
        TForm1 w;
        abreELista(w);
        QTest::mouseClick(w.btnCadeias, Qt::LeftButton);
        w.cxgrdbtblvwCadeias->columns(5)->setVisible(false); // "Estado"
        cadeiasSalvas = colunasVisiveis(w.cxgrdbtblvwCadeias);
        QTest::mouseClick(botao(w.cxdbgrdpnlkvo1, "fBtnSalvarConf"), Qt::LeftButton);
        QVERIFY2(m_ui->recorder().errors.isEmpty(), qPrintable(m_ui->recorder().errorTexts().join(u'|')));
    }
    {
        TForm1 w;
        abreELista(w);
        QCOMPARE(w.cxdbgrdkvoLock->activeView(), static_cast<GridView *>(w.cxgrdbtblvwLock));
        QTest::mouseClick(botao(w.cxdbgrdpnlkvo1, "fBtnRestaurarConf"), Qt::LeftButton);
        QVERIFY2(m_ui->recorder().errors.isEmpty(), qPrintable(m_ui->recorder().errorTexts().join(u'|')));
        QCOMPARE(w.cxdbgrdkvoLock->activeView(), static_cast<GridView *>(w.cxgrdbtblvwCadeias));
        QVERIFY(w.btnCadeias->isChecked());
        QVERIFY(w.cxgrdbtblvwCadeias->isVisible());
        QCOMPARE(colunasVisiveis(w.cxgrdbtblvwCadeias), cadeiasSalvas);
        QCOMPARE(w.cxgrdbtblvwCadeias->rowCountShown(), 1);
        QCOMPARE(w.cxgrdbtblvwCadeias->rowIndex(0).data().toString(),
                 QString::number(m_cadeia->pid(QStringLiteral("cabeca"))));
        // A second click on the button still brings the list back.
        QTest::mouseClick(w.btnCadeias, Qt::LeftButton);
        QCOMPARE(w.cxdbgrdkvoLock->activeView(), static_cast<GridView *>(w.cxgrdbtblvwLock));
    }

    // The list's row as an earlier build wrote it: its layout block and seven lines.
    QSqlDatabase monitor = QSqlDatabase::database(QStringLiteral("monitor"));
    QSqlQuery q(monitor);
    QVERIFY(q.exec(QStringLiteral("SELECT CONFIGURACAO FROM GER_GRID_USUARIO WHERE NOME_GRID = 'CXGRDBTBLVWLOCK'")));
    QVERIFY(q.next());
    QByteArray antigo = q.value(0).toByteArray();
    const QByteArray linha("<VISTA-ATIVA>cxgrdbtblvwCadeias</VISTA-ATIVA>\r\n");
    QVERIFY2(antigo.contains(linha), antigo.right(300).constData());
    antigo.replace(linha, QByteArray());
    QSqlQuery u(monitor);
    u.prepare(QStringLiteral("UPDATE GER_GRID_USUARIO SET CONFIGURACAO = ? WHERE NOME_GRID = 'CXGRDBTBLVWLOCK'"));
    u.addBindValue(antigo);
    QVERIFY(u.exec());
    {
        TForm1 w;
        abreELista(w);
        QTest::mouseClick(botao(w.cxdbgrdpnlkvo1, "fBtnRestaurarConf"), Qt::LeftButton);
        QVERIFY2(m_ui->recorder().errors.isEmpty(), qPrintable(m_ui->recorder().errorTexts().join(u'|')));
        QCOMPARE(w.cxdbgrdkvoLock->activeView(), static_cast<GridView *>(w.cxgrdbtblvwLock));
        QVERIFY(!w.btnCadeias->isChecked());
        QCOMPARE(w.cdsLock->recordCount(), 2);
    }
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
    QVERIFY2(w.SQLConnection->connected(), qPrintable(m_ui->recorder().errorTexts().join(u'|')));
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
    // What each one waits for: the holder's transaction, asked for in share mode. The two
    // columns come last and start hidden.
    for (const QString &objeto : valoresDoCampo(*w.cdsLock, QStringLiteral("objeto_vit")))
        QVERIFY2(objeto.startsWith(QStringLiteral("transação ")), qPrintable(objeto));
    QCOMPARE(valoresDoCampo(*w.cdsLock, QStringLiteral("modo_vit")), QStringList({"ShareLock", "ShareLock"}));
    QCOMPARE(w.cxgrdbtblvwLock->columnCount(), 18);
    QCOMPARE(w.cxgrdbtblvwLock->columns(16)->fieldName(), QStringLiteral("objeto_vit"));
    QVERIFY(!w.cxgrdbtblvwLock->columns(16)->visible());
    QVERIFY(!w.cxgrdbtblvwLock->columns(17)->visible());
    QVERIFY(w.cxgrdbtblvwLock->columns(15)->visible());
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
    QVERIFY(w.SQLConnection->connected());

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
    const DesfazPreparada desfaz{*m_cadeia};
    preparadaComEspera(QStringLiteral("(1, 0), (2, 0)"));
    if (QTest::currentTestFailed())
        return;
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
    QVERIFY2(programa.exitCode() != 0 && programa.exitCode() != 1,
             qPrintable(QStringLiteral("exit code %1: %2").arg(programa.exitCode()).arg(erros)));
    QCOMPARE(programa.exitStatus(), QProcess::NormalExit);
}

// A connection that lists again and again (the window's refreshes, the exporter's scrapes)
// has the server plan the list statement once, not at each list, and reads the same chain each
// time; the window's view is refreshed in place all along. The list goes on when the prepared
// statement is found gone, when it is there already, and on a connection opened again.
void TestPostgreSqlLock::listaRepetidaPlanejadaUmaVez()
{
    QVERIFY(m_cadeia->executa(QStringLiteral("CREATE EXTENSION pg_stat_statements")));
    const auto planosECHamadas = [&] {
        // Both per statement of the list (its CTE "esperas" names it), wherever it was sent from.
        const QString soma = QStringLiteral("SELECT coalesce(sum(%1), 0) FROM pg_stat_statements "
                                            "WHERE query LIKE '%esperas AS MATERIALIZED%'");
        return std::pair{m_cadeia->numero(soma.arg(QStringLiteral("plans"))),
                         m_cadeia->numero(soma.arg(QStringLiteral("calls")))};
    };
    QVERIFY(m_cadeia->executa(QStringLiteral("SELECT pg_stat_statements_reset()")));
    QCOMPARE(planosECHamadas(), std::pair(qint64(0), qint64(0)));

    const TipoBanco::DadosConexao dados{
        QStringLiteral("127.0.0.1:%1/%2").arg(m_servidor->port()).arg(m_servidor->database()), m_servidor->user(),
        QString()};
    CadeiaLock cadeia;
    SessaoLock sessao(*cadeia.conexao, *cadeia.cdsLock, *cadeia.SQL);
    sessao.setTipo(tipoPostgreSQL());
    cadeia.conexao->AfterConnect = [&sessao] { sessao.aposConectar(); };
    sessao.abre(dados);
    sessao.lista();
    QCOMPARE(sessao.resumo().sessoesBloqueadas, 2);
    // The window's refreshes: read into a data set of their own, brought into the list in place.
    auto *leitura = new ClientDataSet(&cadeia.dono);
    leitura->ProviderName = QStringLiteral("dspLock");
    QSignalSpy refeita(cadeia.cdsLock, &DataSet::dataReset);
    for (int i = 0; i < 5; ++i) {
        sessao.atualiza(*leitura);
        QCOMPARE(sessao.resumo().sessoesBloqueadas, 2);
    }
    QCOMPARE(refeita.count(), 0);
    const auto [planos, chamadas] = planosECHamadas();
    QCOMPARE(chamadas, qint64(6));
    QVERIFY2(planos <= 2, qPrintable(QStringLiteral("6 lists planned %1 times").arg(planos)));

    // Another list on the same connection that does not know the statement is prepared there.
    {
        SessaoLock outra(*cadeia.conexao, *cadeia.cdsLock, *cadeia.SQL);
        outra.setTipo(tipoPostgreSQL());
        for (int i = 0; i < 3; ++i) {
            outra.lista();
            QCOMPARE(outra.resumo().sessoesBloqueadas, 2);
        }
    }
    // The prepared statement gone from the server session (DISCARD ALL, a pooler).
    cadeia.conexao->executeDirect(QStringLiteral("DEALLOCATE ALL"));
    for (int i = 0; i < 3; ++i) {
        sessao.lista();
        QCOMPARE(sessao.resumo().sessoesBloqueadas, 2);
    }
    // The server session ended: the list fails once, and lists again on a connection opened again.
    const qint64 propria = cadeia.conexao->query(QStringLiteral("SELECT pg_backend_pid()")).at(0, 0).toLongLong();
    QVERIFY(m_cadeia->executa(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(propria)));
    QVERIFY(m_cadeia->morreu(propria));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, sessao.lista());
    sessao.abre(dados);
    for (int i = 0; i < 3; ++i) {
        sessao.lista();
        QCOMPARE(sessao.resumo().sessoesBloqueadas, 2);
    }
    QVERIFY(planosECHamadas().second >= 15);
}

QTEST_MAIN(TestPostgreSqlLock)
#include "tst_postgresql_lock.moc"
