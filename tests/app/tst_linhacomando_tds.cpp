// The command line and the record of kills against our TDS test server, through the real
// driver stack (Qt's ODBC driver, unixODBC, FreeTDS).
#include "CenaBloqueio.h"
#include "TipoBanco.h"
#include "CodificaSenha.h"
#include "DriverCatalog.h"
#include "KVOUtils.h"
#include "ExecucaoLinhaComando.h"
#include "RecordingUiServices.h"
#include "SQLConnection.h"
#include "TdsTestServer.h"
#include "Unit1.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QElapsedTimer>
#include <QThread>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Keeps only the statements that start with lowercase "kill " followed by a space, in the order
// the server received them and with repeats kept. The tests therefore compare whole ordered lists,
// so "kill 54" sent twice would not match a one-item expectation.
QStringList kills(const QStringList &enviados)
{
    QStringList out;
    for (const QString &s : enviados)
        if (s.startsWith(QStringLiteral("kill ")))
            out << s;
    return out;
}

// The rows of a CSV text as Python's csv module reads them.
QList<QStringList> leCsv(const QString &texto)
{
    // Sends the text to python3's csv.reader on stdin and reads the rows back as a JSON array of
    // arrays. If python3 is absent or prints no valid JSON, fromJson yields an empty array, so the
    // result is an empty list and the size checks fail instead of crashing.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import csv, json, sys; "
                                                       "print(json.dumps(list(csv.reader(sys.stdin))))")});
    python.write(texto.toUtf8());
    // Closing stdin gives csv.reader its end of input. Without it the script never finishes and
    // waitForFinished gives up after 30 s.
    python.closeWriteChannel();
    python.waitForFinished(30000);
    QList<QStringList> linhas;
    for (const QJsonValue &linha : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList campos;
        for (const QJsonValue &c : linha.toArray())
            campos << c.toString();
        linhas << campos;
    }
    return linhas;
}

// Reads the record as JSON Lines, one object per line. A missing file gives an empty list, and
// blank lines, including the one after the final newline, are skipped. A line that is not a JSON
// object still counts as an empty object, so the tests' line counts include it.
QList<QJsonObject> linhasDoRegistro(const QString &caminho)
{
    QList<QJsonObject> out;
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &linha : f.readAll().split('\n'))
        if (!linha.trimmed().isEmpty())
            out << QJsonDocument::fromJson(linha).object();
    return out;
}

} // namespace

// Each test gets a fresh server, scene and UI from init(). The temporary folder lasts the whole
// run and becomes the working directory, because the code under test finds conexao.dat and
// senhabd.dat there.
class TestLinhaComandoTds : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listaComCadeiasNosTresFormatos();
    void eliminaPorEsperaMinimaESomenteCabecas_data();
    void eliminaPorEsperaMinimaESomenteCabecas();
    void registraCadaEliminacaoComORecusado();
    void registroQueNaoPodeSerGravadoPerguntaOuPara();
    void soEsperandoASiMesmoNaoEhBloqueio();
    void mortoNoMeioDaRondaNaoDeixaKillSemRegistro();
    void programaDizSeuNomeAoServidor_data();
    void programaDizSeuNomeAoServidor();
    void opcoesEConfiguracaoInvalidas_data();
    void opcoesEConfiguracaoInvalidas();

private:
    std::unique_ptr<tds::TestServer> m_servidor;
    // Built on *m_servidor, so cleanup() destroys it before the server.
    std::unique_ptr<CenaBloqueio> m_cena;
    // Gives access to the recorder whose confirmAnswers feed the window's questions and whose
    // messages and errors the tests inspect.
    std::unique_ptr<ScopedUi> m_ui;
    QTemporaryDir m_pasta;
    // The directory current at start, restored after every test.
    QString m_cwd;
    // The "registro" folder is never created here, so the code that writes the record must make
    // it.
    QString m_registro;
};

void TestLinhaComandoTds::initTestCase()
{
    DriverCatalog::setOdbcQtDriver(QString()); // the real QODBC
    m_cwd = QDir::currentPath();
    // Fixed once. init() deletes the file each time, so every test reads only its own kills.
    m_registro = m_pasta.filePath(QStringLiteral("registro/eliminacoes.jsonl"));
}

void TestLinhaComandoTds::init()
{
    m_servidor = std::make_unique<tds::TestServer>();
    // A return of 0 from start() fails the test before any scene or file is set up.
    QVERIFY(m_servidor->start() != 0);
    // The default scene with a chain: 77 itself waits on 54.
    m_cena = std::make_unique<CenaBloqueio>(*m_servidor, tipoSqlServer().instrucoesLista().at(0), tipoSqlServer().instrucoesLista().at(1), tipoSqlServer().instrucaoBloqueadores());
    m_cena->setSqlBloqueios(tipoSqlServer().instrucoesLista().at(2));
    m_cena->montaPadrao();
    // With 77 waiting on 54, session 80 (which waits on 77) sits two levels down. That gives 54
    // four direct and five total victims, and makes 77 a blocker that is itself blocked.
    for (CenaBloqueio::Sessao &s : m_cena->sessoes())
        if (s.spid == 77) {
            s.bloqueadaPor = 54;
            s.espera = 30.5;
            s.status = QStringLiteral("suspended");
        }
    // Called after the loop, so the published rows include 77's new state.
    m_cena->publica();
    m_ui = std::make_unique<ScopedUi>();
    // The two .dat files below use relative names, so they land in the temporary folder only
    // because of this switch.
    QDir::setCurrent(m_pasta.path());
    QFile f(QStringLiteral("conexao.dat"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Lines end in CRLF. DATABASE takes the form host,port:database with the test server's port,
    // and the same string comes back as "base" in the record and in the listing header.
    f.write(QStringLiteral("BANCODADOS=SQL Server\r\nDATABASE=127.0.0.1,%1:vestra\r\nDIRATUALIZACAO=%2\r\n")
                .arg(m_servidor->port())
                .arg(m_pasta.path())
                .toLatin1());
    f.close();
    QFile s(QStringLiteral("senhabd.dat"));
    QVERIFY(s.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The password is encoded with CodificaSenha and codificaAnsi. The listing test checks that
    // the server received "Kv0s3nha", which shows the command line decodes this file before
    // logging in.
    s.write(KVOUtils::codificaAnsi(CodificaSenha(QStringLiteral("Kv0s3nha"), 7)) + "\r\n");
    s.close();
    QFile::remove(m_registro);
    // Set on every init(), so the value a test overrides (see the unwritable-record test) does not
    // leak into the next. Child processes get it through systemEnvironment().
    qputenv("GERLOCK_LOG_ELIMINACOES", QFile::encodeName(m_registro));
}

void TestLinhaComandoTds::cleanup()
{
    // The working directory is restored first, and the scene is released before the server it
    // refers to.
    QDir::setCurrent(m_cwd);
    m_ui.reset();
    m_cena.reset();
    m_servidor.reset();
}

void TestLinhaComandoTds::listaComCadeiasNosTresFormatos()
{
    // linhaDeComando runs the command line in process and returns its exit code, standard output
    // and error text. Exit 1 here means blocking exists; the other tests show 0 when nothing
    // blocks and 3 on invalid input.
    Execucao e = linhaDeComando({QStringLiteral("--listar"), QStringLiteral("--formato"), QStringLiteral("json")});
    QCOMPARE(e.codigo, 1);
    QCOMPARE(m_servidor->lastLogin().password, QStringLiteral("Kv0s3nha"));
    const QJsonObject raiz = QJsonDocument::fromJson(e.saida.toUtf8()).object();
    QCOMPARE(raiz.value("banco").toString(), QStringLiteral("SQL Server"));
    const QJsonArray linhas = raiz.value("linhas").toArray();
    QCOMPARE(linhas.size(), 6); // 55 on itself, 60 61 62 77 on 54, 80 on 77
    // 55 is among the six rows but is not first.
    QCOMPARE(linhas.at(0).toObject().value("SPID").toInt(), 60);
    const QJsonArray bl = raiz.value("bloqueadores").toArray();
    QCOMPARE(bl.size(), 2);
    const QJsonObject b54 = bl.at(0).toObject();
    QCOMPARE(b54.value("sessao").toString(), QStringLiteral("54"));
    QCOMPARE(b54.value("login").toString(), QStringLiteral("VESTRA\\joao.silva"));
    QCOMPARE(b54.value("vitimas_diretas").toInt(), 4);
    QCOMPARE(b54.value("vitimas_totais").toInt(), 5);
    QCOMPARE(b54.value("bloqueado").toBool(), false);
    // The longest wait among 54's victims. The text and CSV tables show waits with three decimals.
    QCOMPARE(b54.value("maior_espera").toDouble(), 184.532);
    const QJsonObject b77 = bl.at(1).toObject();
    QCOMPARE(b77.value("sessao").toString(), QStringLiteral("77"));
    QCOMPARE(b77.value("vitimas_totais").toInt(), 1);
    // 77 both blocks 80 and waits on 54, so it counts as blocked.
    QCOMPARE(b77.value("bloqueado").toBool(), true);

    e = linhaDeComando({QStringLiteral("--listar")});
    QCOMPARE(e.codigo, 1);
    // Distinct sessions: 55, waiting on itself, blocks nobody and is blocked by nobody.
    QVERIFY2(e.saida.startsWith(QStringLiteral("SQL Server 127.0.0.1,%1:vestra: 5 sessões bloqueadas, 2 bloqueadores, "
                                               "1 cabeça de cadeia, maior espera 184.532 s\n")
                                    .arg(m_servidor->port())),
             qPrintable(e.saida));
    // In the header, the 5 blocked sessions are 60 61 62 77 80, and the single chain head is 54,
    // because 77 is blocked itself.
    QVERIFY(e.saida.contains(QStringLiteral("Bloqueadores:")));
    // In the pattern, " +" allows any column padding, and the doubled escape matches the single
    // backslash in the login. "nao" is the blocked column for 54.
    QVERIFY2(e.saida.contains(QRegularExpression(QStringLiteral(
                 "\n54 +VESTRA\\\\joao.silva +PC-CONT07 +Vestra Contabil +VESTRA +4 +5 +nao +184.532 +sessao\n"))),
             qPrintable(e.saida));

    // CSV: one table per output, read by Python's csv module.
    e = linhaDeComando({QStringLiteral("--listar"), QStringLiteral("--formato=csv")});
    QCOMPARE(e.codigo, 1);
    QList<QStringList> tabela = leCsv(e.saida);
    // One header row plus the six sessions. Every row must have the header's width, so a field
    // with a comma or backslash that was quoted wrongly would change the count.
    QCOMPARE(tabela.size(), 7);
    QCOMPARE(tabela.at(0).mid(0, 3), QStringList({"SPID", "Status", "Login"}));
    for (const QStringList &linha : tabela)
        QCOMPARE(linha.size(), tabela.at(0).size());
    e = linhaDeComando({QStringLiteral("--listar"), QStringLiteral("--formato=csv"), QStringLiteral("--tabela"),
                        QStringLiteral("bloqueadores")});
    tabela = leCsv(e.saida);
    // Header plus the two blockers. Row 2 is 77, marked "sim" as blocked, with 45.800 as the
    // longest wait of its single victim.
    QCOMPARE(tabela.size(), 3);
    QCOMPARE(tabela.at(0).first(), QStringLiteral("sessao"));
    QCOMPARE(tabela.at(2), QStringList({"77", "VESTRA\\integracao", "SRV-INT01", "Integrador", "VESTRA", "1", "1",
                                        "sim", "45.800", "sessao"}));

    // Listing sends no kill.
    QVERIFY(kills(m_servidor->statements()).isEmpty());
}

void TestLinhaComandoTds::eliminaPorEsperaMinimaESomenteCabecas_data()
{
    QTest::addColumn<QStringList>("opcoes");
    QTest::addColumn<QStringList>("enviados");
    QTest::addColumn<int>("codigo");
    // Left with 55 waiting on itself only, nobody blocks: the exit code is 0.
    QTest::newRow("todos") << QStringList{} << QStringList{"kill 54", "kill 77"} << 0;
    // Only 54 is a chain head, since 77 waits on 54.
    QTest::newRow("somente cabeças") << QStringList{"--somente-cabecas"} << QStringList{"kill 54"} << 1;
    // 100 lies between 77's 45.800 and 54's 184.532, so only 54 qualifies. 1000 exceeds both, so
    // nothing is sent and the list is printed only once.
    QTest::newRow("espera mínima entre as duas") << QStringList{"--espera-minima", "100"} << QStringList{"kill 54"} << 1;
    QTest::newRow("espera mínima que ninguém atinge") << QStringList{"--espera-minima", "1000"} << QStringList{} << 1;
}

void TestLinhaComandoTds::eliminaPorEsperaMinimaESomenteCabecas()
{
    QFETCH(QStringList, opcoes);
    QFETCH(QStringList, enviados);
    m_cena->acompanhaKills(true);
    const Execucao e = linhaDeComando(QStringList{QStringLiteral("--eliminar"), QStringLiteral("--sim")} + opcoes);
    QCOMPARE(kills(m_servidor->statements()), enviados);
    for (const QString &k : enviados)
        QVERIFY2(e.saida.contains(k + QStringLiteral(": feito")), qPrintable(e.saida));
    // The list is printed again after the kills (after the pause) when something was sent.
    QCOMPARE(e.saida.count(QStringLiteral("Bloqueadores:")), enviados.isEmpty() ? 1 : 2);
    // Exit 1 in the other rows, because a blocker still remains after the round.
    QTEST(e.codigo, "codigo");
}

void TestLinhaComandoTds::registraCadaEliminacaoComORecusado()
{
    // The server answers "kill 54" with error 6101. The round still goes on to 77, and the refusal
    // is reported on standard output, not in the error text.
    m_servidor->scriptError(QStringLiteral("kill 54"), 6101, QStringLiteral("Process ID 54 is not a valid process ID."));
    const Execucao e = linhaDeComando({QStringLiteral("--eliminar"), QStringLiteral("--sim")});
    QCOMPARE(kills(m_servidor->statements()), QStringList({"kill 54", "kill 77"}));
    QVERIFY2(e.saida.contains(QStringLiteral("kill 54: recusado: ")), qPrintable(e.saida));
    QVERIFY(e.erros.isEmpty());

    // Each statement is in the record before it is sent, and its result after.
    const QList<QJsonObject> linhas = linhasDoRegistro(m_registro);
    // Two lines per kill: "enviado" before sending, then the outcome.
    QCOMPARE(linhas.size(), 4);
    QCOMPARE(linhas.at(0).value("comando").toString(), QStringLiteral("kill 54"));
    QCOMPARE(linhas.at(0).value("resultado").toString(), QStringLiteral("enviado"));
    const QJsonObject recusado = linhas.at(1);
    QCOMPARE(recusado.value("comando").toString(), QStringLiteral("kill 54"));
    QCOMPARE(recusado.value("resultado").toString(), QStringLiteral("recusado"));
    QVERIFY(recusado.value("mensagem").toString().contains(QStringLiteral("not a valid process ID")));
    QCOMPARE(recusado.value("banco").toString(), QStringLiteral("SQL Server"));
    QCOMPARE(recusado.value("base").toString(), QStringLiteral("127.0.0.1,%1:vestra").arg(m_servidor->port()));
    QCOMPARE(recusado.value("login").toString(), QStringLiteral("VESTRA\\joao.silva"));
    QCOMPARE(recusado.value("maquina").toString(), QStringLiteral("PC-CONT07"));
    QCOMPARE(recusado.value("programa").toString(), QStringLiteral("Vestra Contabil"));
    QVERIFY(!recusado.value("maquina_sistema").toString().isEmpty());
    QVERIFY(!recusado.value("usuario_sistema").toString().isEmpty());
    QCOMPARE(recusado.value("login_banco").toString(), QStringLiteral("KVO"));
    // The announcement and its outcome share an id, which pairs them in the record.
    QCOMPARE(recusado.value("id").toString(), linhas.at(0).value("id").toString());
    // Date and time with the time zone.
    const QString quando = recusado.value("data_hora").toString();
    // ISO 8601 local time with milliseconds and either a numeric offset or Z.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}([+-]\\d\\d:\\d\\d|Z)$"))
                 .match(quando)
                 .hasMatch(),
             qPrintable(quando));
    QCOMPARE(linhas.at(3).value("comando").toString(), QStringLiteral("kill 77"));
    QCOMPARE(linhas.at(3).value("resultado").toString(), QStringLiteral("feito"));
    // A successful kill leaves the message empty.
    QCOMPARE(linhas.at(3).value("mensagem").toString(), QString());

    // The window writes the same record.
    m_servidor->clearStatements();
    TForm1 w;
    w.show();
    QTest::mouseClick(w.btnAbriBD, Qt::LeftButton);
    QVERIFY(w.SQLConnection->connected());
    QTest::mouseClick(w.btnConsultaLock, Qt::LeftButton);
    QTest::mouseClick(w.btnEliminaLock, Qt::LeftButton);
    // Each kill made from the window also adds two lines. An empty message list shows the window
    // asked nothing while the record could be written.
    QCOMPARE(linhasDoRegistro(m_registro).size(), 4 + 2 * kills(m_servidor->statements()).size());
    QVERIFY(m_ui->recorder().messages.isEmpty());
}

void TestLinhaComandoTds::registroQueNaoPodeSerGravadoPerguntaOuPara()
{
    // The record's folder would have to be made inside a file.
    QFile arquivo(m_pasta.filePath(QStringLiteral("arquivo")));
    QVERIFY(arquivo.open(QIODevice::WriteOnly));
    arquivo.close();
    qputenv("GERLOCK_LOG_ELIMINACOES", QFile::encodeName(m_pasta.filePath(QStringLiteral("arquivo/eliminacoes.jsonl"))));

    TForm1 w;
    w.show();
    QTest::mouseClick(w.btnAbriBD, Qt::LeftButton);
    QTest::mouseClick(w.btnConsultaLock, Qt::LeftButton);
    // The window asks once per round; "Não" sends nothing.
    m_servidor->clearStatements();
    // The recorder answers the window's confirmation with "No".
    m_ui->recorder().confirmAnswers = {UiServices::Answer::No};
    QTest::mouseClick(w.btnEliminaLock, Qt::LeftButton);
    QVERIFY(kills(m_servidor->statements()).isEmpty());
    QCOMPARE(m_ui->recorder().messages.size(), 1);
    QCOMPARE(m_ui->recorder().messages.first().kind, UiServices::Kind::Confirmation);
    // The question names the path it could not write.
    QVERIFY(m_ui->recorder().messages.first().text.contains(QStringLiteral("arquivo")));
    // "Sim" goes on without the record, asked once for the whole round.
    m_ui->recorder().clear();
    m_servidor->clearStatements();
    m_ui->recorder().confirmAnswers = {UiServices::Answer::Yes};
    QTest::mouseClick(w.btnEliminaLock, Qt::LeftButton);
    QCOMPARE(kills(m_servidor->statements()), QStringList({"kill 54", "kill 77"}));
    // Two kills but one message in total: the question is asked for the round, not per kill.
    QCOMPARE(m_ui->recorder().messages.size(), 1);
    QVERIFY(m_ui->recorder().errors.isEmpty());

    // The command line stops (exit 3) unless --sem-registro is given.
    m_servidor->clearStatements();
    m_cena->publica();
    Execucao e = linhaDeComando({QStringLiteral("--eliminar"), QStringLiteral("--sim")});
    QVERIFY(kills(m_servidor->statements()).isEmpty());
    // Unlike the window, the command line does not ask. It exits 3 before sending any kill, and
    // its error text points to --sem-registro.
    QCOMPARE(e.codigo, 3);
    QVERIFY2(e.erros.contains(QStringLiteral("--sem-registro")), qPrintable(e.erros));
    e = linhaDeComando({QStringLiteral("--eliminar"), QStringLiteral("--sim"), QStringLiteral("--sem-registro")});
    QCOMPARE(kills(m_servidor->statements()), QStringList({"kill 54", "kill 77"}));
    // With the option, both kills go out with exactly one "aviso: " warning.
    QCOMPARE(e.erros.count(QStringLiteral("aviso: ")), 1);
}

// A parallel query waiting on itself blocks nobody: a monitoring check must say "nothing
// blocked" (exit 0) though the list shows its row.
void TestLinhaComandoTds::soEsperandoASiMesmoNaoEhBloqueio()
{
    // Every link except 55's wait on itself is removed.
    for (CenaBloqueio::Sessao &sessao : m_cena->sessoes())
        if (sessao.spid != 55)
            sessao.bloqueadaPor = 0;
    m_cena->publica();
    Execucao e = linhaDeComando({QStringLiteral("--listar"), QStringLiteral("--formato"), QStringLiteral("json")});
    // The list still shows 55's row, yet exit 0 says nothing is blocked, and --eliminar finds no
    // one to kill.
    QCOMPARE(QJsonDocument::fromJson(e.saida.toUtf8()).object().value("linhas").toArray().size(), 1);
    QCOMPARE(e.codigo, 0);
    e = linhaDeComando({QStringLiteral("--eliminar"), QStringLiteral("--sim")});
    QCOMPARE(e.codigo, 0);
    QVERIFY(kills(m_servidor->statements()).isEmpty());
}

// The program is killed (SIGKILL) in the middle of a round of 150 kills: every kill the
// server received is in the record, and every line of the record is whole.
void TestLinhaComandoTds::mortoNoMeioDaRondaNaoDeixaKillSemRegistro()
{
    QList<CenaBloqueio::Sessao> &sessoes = m_cena->sessoes();
    // Replaces the scene with 150 pairs. Idle sessions 100–249 each hold up one suspended UPDATE,
    // 300–449, waiting 5.0 s on 100+i, so the round has 150 blockers to kill.
    sessoes.clear();
    for (int i = 0; i < 150; ++i) {
        sessoes.append({100 + i, "sleeping", "app", "PC", "Vestra", "AWAITING COMMAND", 0, 0, "", 1, 1, ""});
        sessoes.append({300 + i, "suspended", "app", "PC", "Vestra", "UPDATE", 100 + i, 5.0, "update x", 1, 1, ""});
        // Each kill takes a while to answer, as on a loaded server.
        m_servidor->scriptDelay(QStringLiteral("kill %1").arg(100 + i), {}, 30);
    }
    m_cena->publica();

    // A real child process is used, because an in-process run could not be stopped with SIGKILL.
    QProcess programa;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GERLOCK_LOG_ELIMINACOES"), m_registro);
    // No DISPLAY, so the GUI binary must run the command line headless.
    env.remove(QStringLiteral("DISPLAY"));
    programa.setProcessEnvironment(env);
    programa.setWorkingDirectory(m_pasta.path());
    // Nobody reads the list it prints: a full pipe must not stop it before its kills.
    programa.setStandardOutputFile(QProcess::nullDevice());
    programa.start(QStringLiteral(GERLOCK_PROGRAMA), {QStringLiteral("--eliminar"), QStringLiteral("--sim")});
    QVERIFY(programa.waitForStarted(10000));
    QElapsedTimer relogio;
    relogio.start();
    // Polls every millisecond until the server has seen 20 kills, or 60 s pass.
    while (kills(m_servidor->statements()).size() < 20 && relogio.elapsed() < 60000)
        QThread::msleep(1);
    programa.kill(); // SIGKILL: no chance to write anything more
    QVERIFY(programa.waitForFinished(10000));
    const QStringList recebidos = kills(m_servidor->statements());
    // At least 20 but fewer than 150 proves the program died mid-round and did not finish.
    QVERIFY2(recebidos.size() >= 20 && recebidos.size() < 150, qPrintable(QString::number(recebidos.size())));

    QFile arquivo(m_registro);
    QVERIFY(arquivo.open(QIODevice::ReadOnly));
    QStringList anunciados;
    for (const QByteArray &linha : arquivo.readAll().split('\n')) {
        if (linha.isEmpty())
            continue;
        QJsonParseError erro;
        const QJsonObject o = QJsonDocument::fromJson(linha, &erro).object();
        // Every non-empty line must parse, so a line cut short by the kill fails here.
        QVERIFY2(erro.error == QJsonParseError::NoError, linha.constData());
        if (o.value("resultado").toString() == QStringLiteral("enviado"))
            anunciados << o.value("comando").toString();
    }
    // Every kill the server got needs an earlier "enviado" line, which holds only if the record is
    // written before each kill is sent.
    for (const QString &k : recebidos)
        QVERIFY2(anunciados.contains(k), qPrintable(k + QStringLiteral(" was sent without a line in the record")));
}

void TestLinhaComandoTds::programaDizSeuNomeAoServidor_data()
{
    QTest::addColumn<QString>("caminho");
    // Both the GUI binary and the CLI binary are checked, with paths taken from build macros.
    QTest::newRow("gerenciador-lock") << QStringLiteral(GERLOCK_PROGRAMA);
    QTest::newRow("gerenciador-lock-cli") << QStringLiteral(GERLOCK_PROGRAMA_CLI);
}

// Each program lists without a display, and the server sees the session under the
// product's name, which the program hands down to the connection.
void TestLinhaComandoTds::programaDizSeuNomeAoServidor()
{
    QFETCH(QString, caminho);
    QProcess programa;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Every display variable is removed, so listing must work without a graphics platform.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    programa.setProcessEnvironment(env);
    programa.setWorkingDirectory(m_pasta.path());
    programa.start(caminho, {QStringLiteral("--listar"), QStringLiteral("--tabela"), QStringLiteral("bloqueadores")});
    QVERIFY(programa.waitForFinished(30000));
    const QString saida = QString::fromUtf8(programa.readAllStandardOutput());
    // Exit 1 because the default scene has blockers.
    QCOMPARE(programa.exitCode(), 1);
    QVERIFY2(saida.contains(QStringLiteral("joao.silva")), qPrintable(saida));
    // The server's login record shows the application name the connection sent.
    QCOMPARE(m_servidor->lastLogin().appName, QStringLiteral("Gerenciador de Lock"));
}

void TestLinhaComandoTds::opcoesEConfiguracaoInvalidas_data()
{
    QTest::addColumn<QStringList>("argumentos");
    QTest::addColumn<bool>("semArquivo");
    QTest::addColumn<QString>("mensagem");
    QTest::newRow("opção desconhecida") << QStringList{"--listar", "--tudo"} << false << "--tudo";
    // Asking for both actions is refused, with a message naming both choices.
    QTest::newRow("as duas ações") << QStringList{"--listar", "--eliminar"} << false << "--listar ou --eliminar";
    // A known option without an action.
    QTest::newRow("--sem-registro sem ação") << QStringList{"--sem-registro"} << false << "--listar ou --eliminar";
    QTest::newRow("formato desconhecido") << QStringList{"--listar", "--formato", "xml"} << false << "xml";
    QTest::newRow("banco desconhecido") << QStringList{"--listar", "--banco", "db2"} << false << "db2";
    QTest::newRow("espera que não é número") << QStringList{"--eliminar", "--espera-minima", "muito"} << false << "muito";
    // Values that are not finite numbers are refused, just like non-numbers.
    QTest::newRow("espera nan") << QStringList{"--eliminar", "--espera-minima", "nan"} << false << "nan";
    QTest::newRow("espera infinita") << QStringList{"--eliminar", "--espera-minima", "inf"} << false << "inf";
    QTest::newRow("tabela desconhecida") << QStringList{"--listar", "--tabela", "todas"} << false << "todas";
    // With conexao.dat gone and no --banco given, the error names the missing BANCODADOS setting.
    QTest::newRow("sem conexao.dat nem banco") << QStringList{"--listar"} << true << "BANCODADOS";
    QTest::newRow("conexao.dat que não existe")
        << QStringList{"--listar", "--conexao", "nao-existe.dat"} << false << "nao-existe.dat";
    QTest::newRow("servidor que não responde")
        << QStringList{"--listar", "--base", "127.0.0.1,1:vestra"} << false << "";
}

void TestLinhaComandoTds::opcoesEConfiguracaoInvalidas()
{
    QFETCH(QStringList, argumentos);
    QFETCH(bool, semArquivo);
    QFETCH(QString, mensagem);
    if (semArquivo)
        QFile::remove(QStringLiteral("conexao.dat"));
    const Execucao e = linhaDeComando(argumentos);
    QCOMPARE(e.codigo, 3);
    QVERIFY2(e.erros.startsWith(QStringLiteral("erro: ")), qPrintable(e.erros));
    QVERIFY2(e.erros.contains(mensagem), qPrintable(e.erros));
    // No row, not even one with --eliminar, may reach a kill.
    QVERIFY(kills(m_servidor->statements()).isEmpty());
}

// QTEST_MAIN supplies main(), and the moc include is needed because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_MAIN(TestLinhaComandoTds)
#include "tst_linhacomando_tds.moc"

