// The SQL Server road as a user takes it, through the driver stack a user has: the
// window's code, Qt's ODBC driver, unixODBC and FreeTDS, against our TDS test server on
// loopback. Microsoft's ODBC driver is not installed here, so every open goes through
// the first attempt's failure and the FreeTDS fallback.
#include "CenaBloqueio.h"
#include "TipoBanco.h"
#include "ClientDataSet.h"
#include "CodificaSenha.h"
#include "DriverCatalog.h"
#include "GridTableView.h"
#include "KVOUtils.h"
#include "ProductName.h"
#include "Programa.h"
#include "RecordingUiServices.h"
#include "SQLConnection.h"
#include "TdsTestServer.h"
#include "Unit1.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {
// The statements of the lists as the kinds send them.
QString sqlSpWho2() { return tipoSqlServer().instrucoesLista().at(0); }
QString sqlDetalhe() { return tipoSqlServer().instrucoesLista().at(1); }
QString sqlBloqueadores() { return tipoSqlServer().instrucaoBloqueadores(); }
QString sqlBloqueios() { return tipoSqlServer().instrucoesLista().at(2); }
} // namespace

namespace {
const QString kSenha = QStringLiteral("Kv0;{s3nha}");

QStringList semConexao(const QStringList &todas)
{
    // What QODBC and FreeTDS send on their own while connecting.
    QStringList out;
    for (const QString &s : todas)
        if (!s.startsWith(QStringLiteral("sp_datatype_info")) && !s.contains(QStringLiteral("SET QUOTED_IDENTIFIER"))
            && !s.startsWith(QStringLiteral("SET TRANSACTION ISOLATION")))
            out << s;
    return out;
}

QStringList campo(ClientDataSet *cds, const QString &nome)
{
    QStringList out;
    const int f = cds->fieldIndex(nome);
    for (int r = 0; r < cds->recordCount(); ++r)
        out << cds->value(r, f).toString();
    return out;
}
} // namespace

class TestSqlServerTds : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void abreConsultaEliminaEAtualiza();
    void conexaoCaiDuranteAConsulta();
    void loginSemResposta();
    void textoComDsn_data();
    void textoComDsn();
    void usuarioComDsn();
    void consultaSemResposta_data();
    void consultaSemResposta();
    void killSemResposta();
    void fecharDuranteEspera();

private:
    void escreveConfiguracao(quint16 porta);

    std::unique_ptr<tds::TestServer> m_servidor;
    std::unique_ptr<ScopedUi> m_ui;
    QTemporaryDir m_pasta;
    QString m_cwd;
};

void TestSqlServerTds::initTestCase()
{
    setProductName(QString::fromUtf16(Programa::Nome)); // as the program does at start
    DriverCatalog::setOdbcQtDriver(QString()); // the real QODBC
    m_cwd = QDir::currentPath();
}

void TestSqlServerTds::init()
{
    m_servidor = std::make_unique<tds::TestServer>();
    QVERIFY(m_servidor->start() != 0);
    m_ui = std::make_unique<ScopedUi>();
    QDir::setCurrent(m_pasta.path());
    escreveConfiguracao(m_servidor->port());
}

void TestSqlServerTds::cleanup()
{
    qunsetenv("GERLOCK_QUERY_TIMEOUT");
    m_ui.reset();
    m_servidor.reset();
    QDir::setCurrent(m_cwd);
}

void TestSqlServerTds::escreveConfiguracao(quint16 porta)
{
    QFile f(QStringLiteral("conexao.dat"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QStringLiteral("BANCODADOS=SQL Server\r\nDATABASE=127.0.0.1,%1:vestra\r\nDIRATUALIZACAO=%2\r\n")
                .arg(porta)
                .arg(m_pasta.path())
                .toLatin1());
    QFile s(QStringLiteral("senhabd.dat"));
    QVERIFY(s.open(QIODevice::WriteOnly | QIODevice::Truncate));
    s.write(KVOUtils::codificaAnsi(CodificaSenha(kSenha, 7)) + "\r\n");
}

void TestSqlServerTds::abreConsultaEliminaEAtualiza()
{
    tds::TestServer &srv = *m_servidor;
    CenaBloqueio cena(srv, tipoSqlServer().instrucoesLista().at(0), tipoSqlServer().instrucoesLista().at(1), tipoSqlServer().instrucaoBloqueadores());
    cena.setSqlBloqueios(sqlBloqueios());
    cena.montaPadrao();
    cena.publica();
    cena.recusaKill(54, 6102, QStringLiteral("User does not have permission to use the KILL statement."));

    TForm1 w;
    w.show();
    QCOMPARE(w.cbxBD->currentIndex(), 1);
    QCOMPARE(w.SenhadoBanco, kSenha);

    QTest::mouseClick(w.btnAbriBD, Qt::LeftButton);
    QVERIFY2(w.SQLConnection->connected(), qPrintable(m_ui->recorder().errorTexts().join(u'|')));
    QVERIFY(w.SQLConnection->lastConnectString().contains(QStringLiteral("{FreeTDS}")));
    QCOMPARE(w.SQLConnection->driverName, QStringLiteral("MSSQL"));
    const tds::LoginInfo login = srv.lastLogin();
    QCOMPARE(login.user, QStringLiteral("KVO"));
    QCOMPARE(login.password, kSenha);
    QCOMPARE(login.database, QStringLiteral("vestra"));
    QCOMPARE(login.appName, QStringLiteral("Gerenciador de Lock"));
    QCOMPARE(semConexao(srv.statements()), QStringList({"SET LANGUAGE 'Brazilian'"}));
    QCOMPARE(w.lblSituacao->text(), QStringLiteral("[Aberto]"));

    srv.clearStatements();
    QTest::mouseClick(w.btnConsultaLock, Qt::LeftButton);
    QVERIFY2(m_ui->recorder().errors.isEmpty(), qPrintable(m_ui->recorder().errorTexts().join(u'|')));
    QCOMPARE(semConexao(srv.statements()), QStringList({sqlSpWho2(), sqlDetalhe(), sqlBloqueadores(), sqlBloqueios()}));
    // Blocked sessions only, merged with the detail of their blocker.
    QCOMPARE(campo(w.cdsLock, "SPID"), QStringList({"60", "61", "62", "55", "80"}));
    QCOMPARE(campo(w.cdsLock, "SPID_1"), QStringList({"60", "61", "62", "55", "80"}));
    QCOMPARE(campo(w.cdsLock, "BlkBy"), QStringList({"54   ", "54   ", "54   ", "55   ", "77   "}));
    QCOMPARE(campo(w.cdsLock, "login_name_acu"),
             QStringList({"VESTRA\\joao.silva", "VESTRA\\joao.silva", "VESTRA\\joao.silva", "VESTRA\\bi",
                          "VESTRA\\integracao"}));
    // Every victim of 54 shows the first detail row of 54 (the second query's order).
    QCOMPARE(w.cdsLock->value(2, w.cdsLock->fieldIndex("wait_time")).toDouble(), 184.532);
    QCOMPARE(w.cxgrdbtblvwLock->rowCountShown(), 5);
    QVERIFY(w.btnEliminaLock->isEnabled());
    // What each waits for, read apart: in columns after the list's own, hidden at first.
    QCOMPARE(campo(w.cdsLock, "objeto_vit"),
             QStringList({"LANCAMENTO (KEY)", "LANCAMENTO (KEY)", "LANCAMENTO (KEY)", "", "FILA_NFE (KEY)"}));
    QCOMPARE(campo(w.cdsLock, "modo_vit"), QStringList({"S", "U", "S", "", "S"}));
    QCOMPARE(campo(w.cdsLock, "wait_resource").at(0), QStringLiteral("KEY: 5:72057594043000054 (8194443284a0)"));
    for (const char *oculta : {"wait_resource", "objeto_vit", "modo_vit"})
        QVERIFY(!w.cxgrdbtblvwLock->columnByFieldName(QString::fromLatin1(oculta))->visible());
    QCOMPARE(w.cxgrdbtblvwLock->columnCount(), 21);

    // Kill: one statement per blocker in BlkBy order, none for the parallel query; the
    // refused one goes unreported; the refresh comes 3 s after the last kill.
    srv.clearStatements();
    cena.acompanhaKills(true); // counts from the record as it is now
    m_ui->recorder().realPause = true;
    QTest::mouseClick(w.btnEliminaLock, Qt::LeftButton);
    const QStringList enviados = semConexao(srv.statements());
    QCOMPARE(enviados, QStringList({sqlBloqueadores(), "kill 54", "kill 77", sqlSpWho2(), sqlDetalhe(),
                                    sqlBloqueadores(), sqlBloqueios()}));
    const QStringList todos = srv.statements();
    const QVector<qint64> tempos = srv.statementTimes();
    const qint64 ultimoKill = tempos.at(todos.indexOf(QStringLiteral("kill 77")));
    const qint64 atualizacao = tempos.at(todos.indexOf(sqlSpWho2()));
    QVERIFY2(atualizacao - ultimoKill >= 3000, qPrintable(QString::number(atualizacao - ultimoKill)));
    QVERIFY(m_ui->recorder().errors.isEmpty());
    QVERIFY(m_ui->recorder().messages.isEmpty());
    // 77 went away with its victim 80; 54 refused the kill and still blocks its three.
    QCOMPARE(campo(w.cdsLock, "SPID"), QStringList({"60", "61", "62", "55"}));
    QCOMPARE(campo(w.cdsLock, "BlkBy"), QStringList({"54   ", "54   ", "54   ", "55   "}));
    QCOMPARE(campo(w.cdsLock, "login_name_acu"),
             QStringList({"VESTRA\\joao.silva", "VESTRA\\joao.silva", "VESTRA\\joao.silva", "VESTRA\\bi"}));
    QVERIFY(w.btnEliminaLock->isEnabled());
    QCOMPARE(m_ui->recorder().busyDepth, 0);
}

void TestSqlServerTds::conexaoCaiDuranteAConsulta()
{
    tds::TestServer &srv = *m_servidor;
    CenaBloqueio cena(srv, tipoSqlServer().instrucoesLista().at(0), tipoSqlServer().instrucoesLista().at(1), tipoSqlServer().instrucaoBloqueadores());
    cena.montaPadrao();
    srv.scriptDrop(sqlSpWho2(), cena.resultadoLista(), 3);

    TForm1 w;
    w.show();
    QTest::mouseClick(w.btnAbriBD, Qt::LeftButton);
    QVERIFY(w.SQLConnection->connected());
    QTest::mouseClick(w.btnConsultaLock, Qt::LeftButton);
    QCOMPARE(m_ui->recorder().errors.size(), 1);
    const QString erro = m_ui->recorder().errors.first().text;
    // What failed first, then that the connection is gone, then the driver's text.
    QVERIFY2(erro.startsWith(QStringLiteral("Não foi possível consultar os bloqueios.\n\nA conexão com o banco de "
                                            "dados foi perdida")),
             qPrintable(erro));
    QCOMPARE(m_ui->recorder().busyDepth, 0);
    QCOMPARE(w.cxgrdbtblvwLock->rowCountShown(), 0);
    // The lost connection closed itself, and the window says so.
    QVERIFY(!w.SQLConnection->connected());
    QCOMPARE(w.lblSituacao->text(), QStringLiteral("[Fechado]"));
    QCOMPARE(w.btnAbriBD->text(), QStringLiteral("Abrir B.D."));
    QVERIFY(!w.btnEliminaLock->isEnabled());
    QVERIFY(!w.btnConsultaLock->isEnabled());

    // "Abrir B.D." opens again on a server that answers.
    cena.publica();
    QTest::mouseClick(w.btnAbriBD, Qt::LeftButton);
    QVERIFY(w.SQLConnection->connected());
    QTest::mouseClick(w.btnConsultaLock, Qt::LeftButton);
    QCOMPARE(m_ui->recorder().errors.size(), 1);
    QCOMPARE(w.cdsLock->recordCount(), 5);
}

void TestSqlServerTds::loginSemResposta()
{
    m_servidor->setLoginHangs(true);
    TForm1 w;
    w.show();
    QElapsedTimer relogio;
    relogio.start();
    QTest::mouseClick(w.btnAbriBD, Qt::LeftButton);
    const qint64 ms = relogio.elapsed();
    QCOMPARE(m_ui->recorder().errors.size(), 1);
    QVERIFY(!m_ui->recorder().errors.first().text.isEmpty());
    QVERIFY2(ms < 15000, qPrintable(QString::number(ms)));
    QVERIFY(!w.SQLConnection->connected());
    QCOMPARE(w.lblSituacao->text(), QStringLiteral("[Fechado]"));
    QVERIFY(!w.btnConsultaLock->isEnabled());
}

// Qt's ODBC driver takes a connection text holding ".dsn" for a file DSN.
void TestSqlServerTds::textoComDsn_data()
{
    QTest::addColumn<QString>("senha");
    QTest::addColumn<QString>("servidor"); // "%1" is the port
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("recusado"); // empty: it connects

    const QString local = QStringLiteral("127.0.0.1,%1");
    QTest::newRow("senha abc.dsn1") << "abc.dsn1" << local << "vestra" << "";
    QTest::newRow("senha com .DSN, ; e chaves") << "x.DSN;{k}" << local << "vestra" << "";
    QTest::newRow("base vendas.DSN") << kSenha << local << "vendas.DSN" << "\"vendas.DSN\"";
    QTest::newRow("servidor com .dsn") << kSenha << "srv.dsn.local,%1" << "vestra" << "\"srv.dsn.local,";
}

void TestSqlServerTds::textoComDsn()
{
    QFETCH(QString, senha);
    QFETCH(QString, servidor);
    QFETCH(QString, base);
    QFETCH(QString, recusado);
    tds::TestServer &srv = *m_servidor;
    TForm1 w;
    w.show();
    w.SenhadoBanco = senha;
    w.edtBaseDados->setText(servidor.arg(srv.port()) + u':' + base);
    QTest::mouseClick(w.btnAbriBD, Qt::LeftButton);
    if (recusado.isEmpty()) {
        QVERIFY2(w.SQLConnection->connected(), qPrintable(m_ui->recorder().errorTexts().join(u'|')));
        QCOMPARE(srv.lastLogin().password, senha);
        QCOMPARE(srv.lastLogin().database, base);
        QCOMPARE(srv.lastLogin().user, QStringLiteral("KVO"));
        return;
    }
    // Refused before anything reaches the network, with the reason.
    QVERIFY(!w.SQLConnection->connected());
    QCOMPARE(srv.connectionCount(), 0);
    const QStringList erros = m_ui->recorder().errorTexts();
    QCOMPARE(erros.size(), 1);
    QVERIFY2(erros.first().contains(recusado), qPrintable(erros.first()));
    QVERIFY2(erros.first().contains(QStringLiteral("\".dsn\"")), qPrintable(erros.first()));
    QCOMPARE(w.lblSituacao->text(), QStringLiteral("[Fechado]"));
}

// The SQL Server window always logs in as KVO; a connection of the grid components
// takes any user.
void TestSqlServerTds::usuarioComDsn()
{
    SQLConnection c;
    c.driverName = QStringLiteral("MSSQL");
    const QString usuario = QStringLiteral("ana.dsn;{x}");
    c.Params = {QStringLiteral("HostName=127.0.0.1,%1").arg(m_servidor->port()), QStringLiteral("DataBase=vestra"),
                QStringLiteral("User_Name=") + usuario, QStringLiteral("Password=s.DSN")};
    c.open();
    QCOMPARE(m_servidor->lastLogin().user, usuario);
    QCOMPARE(m_servidor->lastLogin().password, QStringLiteral("s.DSN"));
}

// A statement that does not come back within GERLOCK_QUERY_TIMEOUT is cancelled at the
// server; the window goes back to what it showed before the command.
void TestSqlServerTds::consultaSemResposta_data()
{
    QTest::addColumn<QByteArray>("limite"); // GERLOCK_QUERY_TIMEOUT
    QTest::addColumn<int>("atrasoMs");      // the server's answer comes after this; -1 never
    QTest::addColumn<bool>("cancelado");

    QTest::newRow("2 s, o servidor nunca responde") << QByteArray("2") << -1 << true;
    QTest::newRow("2 s, a resposta viria depois de 4 s") << QByteArray("2") << 4000 << true;
    QTest::newRow("3 s, resposta em 1 s") << QByteArray("3") << 1000 << false;
    QTest::newRow("0 é sem limite, resposta em 3 s") << QByteArray("0") << 3000 << false;
}

void TestSqlServerTds::consultaSemResposta()
{
    QFETCH(QByteArray, limite);
    QFETCH(int, atrasoMs);
    QFETCH(bool, cancelado);
    qputenv("GERLOCK_QUERY_TIMEOUT", limite);
    tds::TestServer &srv = *m_servidor;
    CenaBloqueio cena(srv, tipoSqlServer().instrucoesLista().at(0), tipoSqlServer().instrucoesLista().at(1), tipoSqlServer().instrucaoBloqueadores());
    cena.montaPadrao();
    cena.publica();

    TForm1 w;
    w.show();
    QTest::mouseClick(w.btnAbriBD, Qt::LeftButton);
    QVERIFY(w.SQLConnection->connected());
    QTest::mouseClick(w.btnConsultaLock, Qt::LeftButton);
    QCOMPARE(w.cxgrdbtblvwLock->rowCountShown(), 5);

    srv.scriptDelay(sqlSpWho2(), {cena.resultadoLista()}, atrasoMs);
    const int cancelamentos = srv.attentionCount();
    QElapsedTimer relogio;
    relogio.start();
    QTest::mouseClick(w.btnConsultaLock, Qt::LeftButton);
    const qint64 ms = relogio.elapsed();
    QCOMPARE(m_ui->recorder().busyDepth, 0);
    QCOMPARE(w.lblSituacao->text(), QStringLiteral("[Aberto]"));
    QVERIFY(w.btnConsultaLock->isEnabled());
    QCOMPARE(w.cxgrdbtblvwLock->rowCountShown(), 5);
    QVERIFY(w.btnEliminaLock->isEnabled());
    if (!cancelado) {
        QVERIFY2(m_ui->recorder().errors.isEmpty(), qPrintable(m_ui->recorder().errorTexts().join(u'|')));
        QCOMPARE(srv.attentionCount(), cancelamentos);
        return;
    }
    const QStringList erros = m_ui->recorder().errorTexts();
    QCOMPARE(erros.size(), 1);
    QVERIFY2(erros.first().contains(QStringLiteral("limite de %1 segundos").arg(QString::fromLatin1(limite))),
             qPrintable(erros.first()));
    QVERIFY2(ms >= 1900, qPrintable(QString::number(ms))); // it waited for the limit
    QVERIFY2(srv.attentionCount() > cancelamentos, "the statement was not cancelled at the server");
    QCOMPARE(campo(w.cdsLock, "SPID"), QStringList({"60", "61", "62", "55", "80"}));

    // The connection stays usable.
    cena.publica();
    QTest::mouseClick(w.btnConsultaLock, Qt::LeftButton);
    QCOMPARE(m_ui->recorder().errors.size(), 1);
    QCOMPARE(w.cxgrdbtblvwLock->rowCountShown(), 5);
}

// A kill stuck behind a lock: no further kill is sent, the list stays as it was.
void TestSqlServerTds::killSemResposta()
{
    qputenv("GERLOCK_QUERY_TIMEOUT", "2");
    tds::TestServer &srv = *m_servidor;
    CenaBloqueio cena(srv, tipoSqlServer().instrucoesLista().at(0), tipoSqlServer().instrucoesLista().at(1), tipoSqlServer().instrucaoBloqueadores());
    cena.montaPadrao();
    cena.publica();
    TForm1 w;
    w.show();
    QTest::mouseClick(w.btnAbriBD, Qt::LeftButton);
    QTest::mouseClick(w.btnConsultaLock, Qt::LeftButton);
    QCOMPARE(w.cxgrdbtblvwLock->rowCountShown(), 5);

    srv.scriptDelay(QStringLiteral("kill 54"), {}, -1);
    srv.clearStatements();
    QTest::mouseClick(w.btnEliminaLock, Qt::LeftButton);
    QCOMPARE(semConexao(srv.statements()), QStringList({sqlBloqueadores(), "kill 54"}));
    const QStringList erros = m_ui->recorder().errorTexts();
    QCOMPARE(erros.size(), 1);
    QVERIFY2(erros.first().contains(QStringLiteral("limite de 2 segundos")), qPrintable(erros.first()));
    QVERIFY(srv.attentionCount() > 0);
    QCOMPARE(w.cxgrdbtblvwLock->rowCountShown(), 5);
    QVERIFY(w.btnEliminaLock->isEnabled());
    QCOMPARE(m_ui->recorder().busyDepth, 0);
}

// Closing the window while a statement waits for a server that never answers ends the
// program at once (it takes well under a second). Without that it would never end: the test
// allows a minute, so that a loaded machine does not make it fail.
// The program runs on an X server of its own, closed as a window manager closes windows;
// without a time limit the statement would wait forever.
void TestSqlServerTds::fecharDuranteEspera()
{
    CenaBloqueio cena(*m_servidor, tipoSqlServer().instrucoesLista().at(0), tipoSqlServer().instrucoesLista().at(1), tipoSqlServer().instrucaoBloqueadores());
    cena.montaPadrao();
    cena.publica();
    m_servidor->scriptDelay(sqlSpWho2(), {cena.resultadoLista()}, -1);

    // Both processes end with the test, also when it fails.
    struct Para
    {
        QProcess &processo;
        ~Para()
        {
            processo.kill();
            processo.waitForFinished(5000);
        }
    };
    QProcess x;
    Para paraX{x};
    x.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                     QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                     QStringLiteral("800x600x24")});
    QVERIFY2(x.waitForStarted(10000), "Xvfb (package xvfb) does not start");
    QByteArray tela;
    for (int i = 0; i < 100 && !tela.contains('\n'); ++i) {
        x.waitForReadyRead(100);
        tela += x.readAllStandardOutput();
    }
    QVERIFY2(tela.contains('\n'), "Xvfb gave no display");

    QProcess programa;
    Para paraPrograma{programa};
    programa.setWorkingDirectory(m_pasta.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), u':' + QString::fromLatin1(tela.trimmed()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("GERLOCK_QUERY_TIMEOUT"), QStringLiteral("0"));
    programa.setProcessEnvironment(env);
    programa.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    programa.start(QStringLiteral(GERLOCK_FECHA_NA_ESPERA), {});
    QVERIFY(programa.waitForStarted(10000));
    QByteArray saida;
    QElapsedTimer espera;
    espera.start();
    while (!saida.contains("fechando") && programa.state() == QProcess::Running && espera.elapsed() < 30000) {
        programa.waitForReadyRead(100);
        saida += programa.readAllStandardOutput();
    }
    QVERIFY2(saida.contains("fechando"), saida.constData());
    QElapsedTimer relogio;
    relogio.start();
    const bool terminou = programa.waitForFinished(60000);
    const qint64 ms = relogio.elapsed();
    saida += programa.readAllStandardOutput();
    QVERIFY2(terminou, qPrintable(QStringLiteral("still running %1 ms after the close").arg(ms)));
    QVERIFY2(!saida.contains("voltou"), saida.constData());
    QCOMPARE(programa.exitStatus(), QProcess::NormalExit);
    QCOMPARE(programa.exitCode(), 0);
    QVERIFY(m_servidor->statements().contains(sqlSpWho2())); // it was waiting for the list
}

QTEST_MAIN(TestSqlServerTds)
#include "tst_sqlserver_tds.moc"

