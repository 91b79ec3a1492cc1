/*
 * Tests the record of eliminations, a file that gets one JSON object per line. Each test builds a
 * RegistroEliminacoes over a path in a new temporary folder and calls antes, depois or
 * registraIgnorado on it. It then reads the file back through readback::jsonLines and checks the
 * fields, the order of the lines and the ids they share. init saves USER, USERNAME and LOGNAME,
 * and cleanup puts them back, so the environment changes one test makes do not reach the next. The
 * disk-full cases cap the file size with FileSizeLimit. They check that a refused line leaves the
 * file byte for byte as it was, and that the next try goes after the last whole line.
 */
#include "FileSizeLimit.h"
#include "ReadBack.h"
#include "RegistroEliminacoes.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

namespace {

using Resultado = RegistroEliminacoes::Resultado;

// Builds a sample entry whose command carries the session number. The login holds a backslash and
// an accented letter, and the program holds an accent and double quotes, so reading the fields
// back checks that they survive JSON escaping unchanged.
RegistroEliminacoes::Entrada entrada(const QString &sessao)
{
    RegistroEliminacoes::Entrada e;
    e.banco = QStringLiteral("SQL Server");
    e.base = QStringLiteral("dbserver,1433:vestra");
    e.loginBanco = QStringLiteral("dba.plantao");
    e.comando = QStringLiteral("kill %1").arg(sessao);
    e.sessao = sessao;
    e.login = QStringLiteral("VESTRA\\joão.silva");
    e.maquina = QStringLiteral("PC-CONT07");
    e.programa = QStringLiteral("Vestra Contábil \"fechamento\"");
    return e;
}

// An unreadable or absent file gives an empty array, so it compares equal to an empty file.
QByteArray conteudo(const QString &caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncates first, so afterwards the file holds exactly these bytes. Comparing the written count
// fails the test on a short write.
void grava(const QString &caminho, const QByteArray &bytes)
{
    QFile f(caminho);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The system's text for an error number.
QString motivo(int numero)
{
    // Expected error texts are built from this, so erro() must equal the system's text for that
    // error number exactly.
    return QString::fromLocal8Bit(std::strerror(numero));
}

// A line as an older version wrote it.
const QByteArray kLinhaAntiga =
    "{\"banco\":\"SQL Server\",\"base\":\"dbserver,1433:vestra\",\"comando\":\"kill 54\","
    "\"data_hora\":\"2026-12-12T19:20:01.512-03:00\",\"login\":\"VESTRA\\\\joao.silva\",\"maquina\":\"PC-CONT07\","
    "\"maquina_sistema\":\"pc-dba\",\"mensagem\":\"\",\"programa\":\"Vestra Contabil\",\"resultado\":\"feito\","
    "\"sessao\":\"54\",\"usuario_sistema\":\"ana\"}\n";
// A line cut by a disk that filled up under an older version.
const QByteArray kFragmento = "{\"banco\":\"SQL Server\",\"base\":\"dbserver,1433:vestra\",\"comando\":\"kill 77\",\"data_";

} // namespace

class TestRegistroEliminacoes : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void umaEliminacaoDuasLinhas();
    void depoisSemAntes();
    void discoCheio_data();
    void discoCheio();
    void fragmentoDeixadoPorOutraExecucao();
    void interrompidoEntreEnvioEResultado();
    void usuarioDoSistema_data();
    void usuarioDoSistema();
    void pastaQueNaoPodeSerCriada();

private:
    // A new folder for each test, so every test starts from a path that does not exist yet.
    std::unique_ptr<QTemporaryDir> m_pasta;
    QString m_caminho;
    // The three variables' values before the test; a null array means the variable was unset,
    // since qgetenv returns null then.
    QHash<QByteArray, QByteArray> m_ambiente;
};

void TestRegistroEliminacoes::init()
{
    m_pasta = std::make_unique<QTemporaryDir>();
    QVERIFY(m_pasta->isValid());
    // The subfolder is not created here, so the record must create it; the tests that write
    // earlier content create it themselves.
    m_caminho = m_pasta->filePath(QStringLiteral("registro/eliminacoes.jsonl"));
    for (const char *nome : {"USER", "USERNAME", "LOGNAME"})
        m_ambiente.insert(nome, qgetenv(nome));
}

void TestRegistroEliminacoes::cleanup()
{
    for (auto i = m_ambiente.cbegin(); i != m_ambiente.cend(); ++i) {
        // A null value is unset again, while a value that was set but empty is put back as empty.
        if (i.value().isNull())
            qunsetenv(i.key().constData());
        else
            qputenv(i.key().constData(), i.value());
    }
    // Cleared so that the next init takes a fresh snapshot.
    m_ambiente.clear();
}

// Two sends and then their outcomes in the other order. Each call appends one line in call order,
// so the lines are not grouped by session, and the outcome lines find their send line by id.
void TestRegistroEliminacoes::umaEliminacaoDuasLinhas()
{
    RegistroEliminacoes registro(m_caminho);
    const QString id54 = registro.antes(entrada(QStringLiteral("54")));
    const QString id77 = registro.antes(entrada(QStringLiteral("77")));
    QVERIFY(registro.depois(id54, Resultado::Recusado, QStringLiteral("Process ID 54 is not a valid process ID.")));
    QVERIFY(registro.depois(id77, Resultado::Feito));
    QVERIFY(registro.registraIgnorado(entrada(QStringLiteral("81")), QStringLiteral("não bloqueia mais")));
    QVERIFY(registro.erro().isEmpty());

    const QList<QJsonObject> linhas = readback::jsonLines(m_caminho);
    // Five lines: two "enviado", two outcomes and one "ignorado".
    QCOMPARE(linhas.size(), 5);
    QStringList resultados;
    QStringList ids;
    for (const QJsonObject &l : linhas) {
        resultados << l.value("comando").toString() + u' ' + l.value("resultado").toString();
        ids << l.value("id").toString();
        QCOMPARE(l.value("banco").toString(), QStringLiteral("SQL Server"));
        QCOMPARE(l.value("base").toString(), QStringLiteral("dbserver,1433:vestra"));
        QCOMPARE(l.value("login_banco").toString(), QStringLiteral("dba.plantao"));
        QCOMPARE(l.value("login").toString(), QStringLiteral("VESTRA\\joão.silva"));
        QCOMPARE(l.value("maquina").toString(), QStringLiteral("PC-CONT07"));
        QCOMPARE(l.value("programa").toString(), QStringLiteral("Vestra Contábil \"fechamento\""));
        QVERIFY(!l.value("usuario_sistema").toString().isEmpty());
        QVERIFY(!l.value("maquina_sistema").toString().isEmpty());
        const QDateTime quando = QDateTime::fromString(l.value("data_hora").toString(), Qt::ISODateWithMs);
        QVERIFY(quando.isValid());
        // data_hora must parse as ISO with milliseconds and lie within an hour of now.
        QVERIFY(qAbs(quando.secsTo(QDateTime::currentDateTime())) < 3600);
    }
    QCOMPARE(resultados, QStringList({"kill 54 enviado", "kill 77 enviado", "kill 54 recusado", "kill 77 feito",
                                      "kill 81 ignorado"}));
    QCOMPARE(linhas.at(0).value("sessao").toString(), QStringLiteral("54"));
    QCOMPARE(ids.at(0), id54);
    QCOMPARE(ids.at(2), id54);
    QCOMPARE(ids.at(1), id77);
    QCOMPARE(ids.at(3), id77);
    // Three distinct ids: 54's two lines share one, 77's two lines share another, and the ignored
    // entry gets its own.
    QCOMPARE(QSet<QString>(ids.cbegin(), ids.cend()).size(), 3);
    // The send line carries an empty message; only the outcome lines carry the driver's or the
    // user's text.
    QCOMPARE(linhas.at(0).value("mensagem").toString(), QString());
    QCOMPARE(linhas.at(2).value("mensagem").toString(), QStringLiteral("Process ID 54 is not a valid process ID."));
    QCOMPARE(linhas.at(4).value("mensagem").toString(), QStringLiteral("não bloqueia mais"));
}

void TestRegistroEliminacoes::depoisSemAntes()
{
    RegistroEliminacoes registro(m_caminho);
    const QString id = registro.antes(entrada(QStringLiteral("54")));
    QVERIFY(registro.depois(id, Resultado::Feito));
    // One outcome per statement, and none for an id the record did not give.
    QVERIFY(!registro.depois(id, Resultado::Feito));
    QVERIFY(!registro.erro().isEmpty());
    QVERIFY(!registro.depois(QStringLiteral("outro"), Resultado::Recusado, QStringLiteral("x")));
    QCOMPARE(readback::jsonLines(m_caminho).size(), 2);
}

void TestRegistroEliminacoes::discoCheio_data()
{
    QTest::addColumn<QByteArray>("anterior");
    QTest::addColumn<QString>("chamada");
    // Example: the row "antes, cabe 1 byte" leaves room for one byte of the new line past the old
    // line.
    QTest::addColumn<int>("folga"); // bytes the disk still takes after the file's end

    QTest::newRow("antes, arquivo novo, nada cabe") << QByteArray() << "antes" << 0;
    QTest::newRow("antes, cabe 1 byte") << kLinhaAntiga << "antes" << 1;
    QTest::newRow("antes, meia linha") << kLinhaAntiga + kLinhaAntiga << "antes" << 170;
    QTest::newRow("depois, quase toda") << kLinhaAntiga << "depois" << 320;
    QTest::newRow("ignorado, no meio") << kLinhaAntiga << "ignorado" << 90;
    // The file ends in the middle of a line, with no newline.
    QTest::newRow("antes, sobre um fragmento") << kLinhaAntiga + kFragmento << "antes" << 40;
}

void TestRegistroEliminacoes::discoCheio()
{
    QFETCH(QByteArray, anterior);
    QFETCH(QString, chamada);
    QFETCH(int, folga);

    QVERIFY(QDir().mkpath(QFileInfo(m_caminho).absolutePath()));
    grava(m_caminho, anterior);
    RegistroEliminacoes registro(m_caminho);
    QString id;
    // For "depois" the send runs with no limit, so only the outcome line meets the full disk.
    if (chamada == u"depois")
        id = registro.antes(entrada(QStringLiteral("54")));
    // Taken after that send, so the comparison below counts the "enviado" line as earlier content.
    const QByteArray antes = conteudo(m_caminho);

    // Turns the three calls into one error text: antes throws RegistroNaoGravado, while the other
    // two return false and leave the text in erro().
    auto chama = [&]() -> QString {
        if (chamada == u"antes") {
            try {
                registro.antes(entrada(QStringLiteral("54")));
            } catch (const RegistroNaoGravado &e) {
                return e.message();
            }
            return QString();
        }
        const bool gravou = chamada == u"depois"
                                ? registro.depois(id, Resultado::Feito)
                                : registro.registraIgnorado(entrada(QStringLiteral("54")), QStringLiteral("outra sessão"));
        return gravou ? QString() : registro.erro();
    };

    QString falha;
    {
        // The cap holds only inside this block, so the retry below has room.
        FileSizeLimit disco(rlim_t(antes.size() + folga));
        falha = chama();
    }
    // Only the exception thrown by antes also names the file, with native separators.
    QVERIFY2(falha.contains(motivo(EFBIG)), qPrintable(falha));
    QCOMPARE(registro.erro(), motivo(EFBIG));
    if (chamada == u"antes")
        QVERIFY2(falha.contains(QDir::toNativeSeparators(m_caminho)), qPrintable(falha));
    // Nothing of the line stays behind, and what was there is as it was.
    QCOMPARE(conteudo(m_caminho), antes);

    // With room again the line goes after the last whole line, and the line the disk refused
    // was longer than the room it had.
    QVERIFY2(chama().isEmpty(), qPrintable(registro.erro()));
    QVERIFY(registro.erro().isEmpty());
    const QByteArray depois = conteudo(m_caminho);
    // Length of the new last line, measured from after the newline before it; size - 2 skips the
    // line's own final newline. It must exceed folga, otherwise the capped try could have fitted.
    QVERIFY(depois.size() - depois.lastIndexOf('\n', depois.size() - 2) - 1 > folga);
    const QList<QJsonObject> linhas = readback::jsonLines(m_caminho);
    // An earlier fragment is read back as a line of its own. Example: kLinhaAntiga + kFragmento
    // gives 1 newline + 1 fragment + 1 new line = 3.
    const qsizetype fragmentos = anterior.isEmpty() || anterior.endsWith('\n') ? 0 : 1;
    // Example: "antes, meia linha" gives 2 old lines + 0 + 1 = 3; "depois" adds both the send line
    // and the outcome line.
    QCOMPARE(linhas.size(), anterior.count('\n') + fragmentos + (chamada == u"depois" ? 2 : 1));
    const QJsonObject ultima = linhas.last();
    QCOMPARE(ultima.value("comando").toString(), QStringLiteral("kill 54"));
    QCOMPARE(ultima.value("resultado").toString(), chamada == u"antes"    ? QStringLiteral("enviado")
                                                   : chamada == u"depois" ? QStringLiteral("feito")
                                                                           : QStringLiteral("ignorado"));
    if (chamada == u"depois")
        QCOMPARE(ultima.value("id").toString(), id);
}

void TestRegistroEliminacoes::fragmentoDeixadoPorOutraExecucao()
{
    QVERIFY(QDir().mkpath(QFileInfo(m_caminho).absolutePath()));
    grava(m_caminho, kLinhaAntiga + kFragmento);
    RegistroEliminacoes registro(m_caminho);
    // The record puts the fragment behind a newline instead of writing onto it; the earlier whole
    // line stays at the start of the file, unchanged.
    registro.depois(registro.antes(entrada(QStringLiteral("54"))), Resultado::Feito);

    const QByteArray depois = conteudo(m_caminho);
    QVERIFY(depois.startsWith(kLinhaAntiga));
    const QList<QJsonObject> linhas = readback::jsonLines(m_caminho);
    QCOMPARE(linhas.size(), 4);
    QCOMPARE(linhas.at(0).value("sessao").toString(), QStringLiteral("54"));
    QCOMPARE(linhas.at(0).value("resultado").toString(), QStringLiteral("feito"));
    // The cut line keeps its text in a line of its own.
    QCOMPARE(linhas.at(1).value("resultado").toString(), QStringLiteral("fragmento"));
    // The cut text is kept whole as a string value, so the line itself is valid JSON.
    QCOMPARE(linhas.at(1).value("fragmento").toString(), QString::fromUtf8(kFragmento));
    QCOMPARE(linhas.at(2).value("resultado").toString(), QStringLiteral("enviado"));
    QCOMPARE(linhas.at(3).value("resultado").toString(), QStringLiteral("feito"));
}

// The child writes to m_caminho and prints an id line. The expected lines show two full
// eliminations and the send of a third on disk by then. Killing it at once checks that those lines
// reach the file without any flush at exit.
void TestRegistroEliminacoes::interrompidoEntreEnvioEResultado()
{
    QProcess walk;
    walk.start(QStringLiteral(GERLOCK_REGISTRO_INTERROMPIDO), {m_caminho});
    QVERIFY(walk.waitForStarted(30000));
    QByteArray id;
    QDeadlineTimer limite(30000);
    // One 30 s deadline covers all the reads, which stop at the first full line.
    while (!id.endsWith('\n') && walk.waitForReadyRead(int(limite.remainingTime())))
        id += walk.readAllStandardOutput();
    QVERIFY2(id.endsWith('\n'), walk.readAllStandardError().constData());
    walk.kill(); // SIGKILL: no handler, no flush, no destructor
    QVERIFY(walk.waitForFinished(30000));
    QCOMPARE(walk.exitStatus(), QProcess::CrashExit);

    const QList<QJsonObject> linhas = readback::jsonLines(m_caminho);
    QStringList resultados;
    for (const QJsonObject &l : linhas)
        resultados << l.value("comando").toString() + u' ' + l.value("resultado").toString();
    QCOMPARE(resultados, QStringList({"kill 51 enviado", "kill 51 feito", "kill 52 enviado", "kill 52 feito",
                                      "kill 53 enviado"}));
    // The id the child printed is the one on its last, unanswered send line.
    QCOMPARE(linhas.last().value("id").toString(), QString::fromLatin1(id.trimmed()));
    QCOMPARE(linhas.last().value("login_banco").toString(), QStringLiteral("sa"));
}

void TestRegistroEliminacoes::usuarioDoSistema_data()
{
    // The account name of the effective user, expected when no variable gives a name.
    const passwd *conta = getpwuid(geteuid());
    QVERIFY(conta);
    const QString daConta = QString::fromLocal8Bit(conta->pw_name);
    QVERIFY(!daConta.isEmpty());

    QTest::addColumn<QByteArrayList>("variaveis"); // USER, USERNAME, LOGNAME; null: unset
    QTest::addColumn<QString>("esperado");
    QTest::newRow("nenhuma") << QByteArrayList{{}, {}, {}} << daConta;
    QTest::newRow("todas vazias") << QByteArrayList{"", "", ""} << daConta;
    QTest::newRow("USER") << QByteArrayList{"ana", {}, {}} << "ana";
    // USERNAME is set but empty here, so an empty variable counts as absent and LOGNAME is used.
    QTest::newRow("LOGNAME") << QByteArrayList{{}, "", "bruno"} << "bruno";
}

void TestRegistroEliminacoes::usuarioDoSistema()
{
    QFETCH(QByteArrayList, variaveis);
    QFETCH(QString, esperado);
    const char *nomes[] = {"USER", "USERNAME", "LOGNAME"};
    // A null entry unsets the variable; cleanup restores all three afterwards.
    for (int i = 0; i < 3; ++i) {
        if (variaveis.at(i).isNull())
            qunsetenv(nomes[i]);
        else
            qputenv(nomes[i], variaveis.at(i));
    }
    RegistroEliminacoes registro(m_caminho);
    registro.depois(registro.antes(entrada(QStringLiteral("54"))), Resultado::Feito);
    // Every line, the send and the outcome alike, carries the same system user.
    for (const QJsonObject &l : readback::jsonLines(m_caminho))
        QCOMPARE(l.value("usuario_sistema").toString(), esperado);
}

void TestRegistroEliminacoes::pastaQueNaoPodeSerCriada()
{
    // The record's folder would have to be made inside a file.
    const QString arquivo = m_pasta->filePath(QStringLiteral("arquivo"));
    // A plain file stands where the record's folder would have to be created.
    grava(arquivo, "x");
    RegistroEliminacoes registro(arquivo + QStringLiteral("/eliminacoes.jsonl"));
    // antes throws, and registraIgnorado returns false; both leave the system's ENOTDIR text in
    // erro().
    QVERIFY_THROWS_EXCEPTION(RegistroNaoGravado, registro.antes(entrada(QStringLiteral("54"))));
    QCOMPARE(registro.erro(), motivo(ENOTDIR));
    QVERIFY(!registro.registraIgnorado(entrada(QStringLiteral("54")), QStringLiteral("x")));
    QCOMPARE(registro.erro(), motivo(ENOTDIR));
}

QTEST_MAIN(TestRegistroEliminacoes)
#include "tst_registroeliminacoes.moc"
