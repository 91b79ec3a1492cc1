/*
 * Tests how conexao.dat and senhabd.dat are read. The cases cover splitting text into lines,
 * applying each line through the callbacks of a ConexaoDat::Aplicador, building the password file
 * path, choosing between UTF-8 and Windows-1252, and limiting size. aplica feeds each line from
 * linhas to aplicaLinha and records every callback call in a Leitura. The file cases write a
 * temporary file with escreve and call le or primeiraLinha, expecting a KvoError when the file
 * cannot be read or is too large.
 */
#include "ConexaoDat.h"
#include "Error.h"

#include <QTemporaryDir>
#include <QTest>

// The defaults (-1 and the "(inalterada)"/"(inalterado)" texts) show that a callback was never
// called, so a test can tell an untouched value from an empty one.
struct Leitura
{
    int banco = -1;
    QString base = QStringLiteral("(inalterada)");
    QString usuario = QStringLiteral("(inalterado)");
    QString pasta;
    QStringList protegidos;
};

static Leitura aplica(const QString &conteudo)
{
    // The callbacks capture r by reference, so they must not outlive this call.
    Leitura r;
    ConexaoDat::Aplicador a;
    a.selecionaBanco = [&](int i) { r.banco = i; };
    a.baseDados = [&](const QString &t) { r.base = t; };
    a.usuarioOracle = [&](const QString &t) { r.usuario = t; };
    a.protegido = [&](const QString &t) { r.protegidos << t; };
    for (const QString &linha : ConexaoDat::linhas(conteudo))
        ConexaoDat::aplicaLinha(linha, a, r.pasta);
    return r;
}

class TestConexaoDat : public QObject
{
    Q_OBJECT
private slots:
    void regras_data();
    void regras();
    void quebrasDeLinha();
    void protegidos_data();
    void protegidos();
    void caminhoDaSenha_data();
    void caminhoDaSenha();
    void arquivoRealEmWindows1252();
    void arquivoIlegivel();
    void codificacao_data();
    void codificacao();
    void tamanho_data();
    void tamanho();
    void primeiraLinhaDaSenha_data();
    void primeiraLinhaDaSenha();
};

namespace {
// Writes `conteudo` to `nome`; "/dev/zero" makes `nome` a link to it.
void escreve(const QString &nome, const QByteArray &conteudo)
{
    // The old file or link is removed first so that a link left by an earlier row is not written
    // through.
    QFile::remove(nome);
    if (conteudo == "/dev/zero") {
        // A link to /dev/zero gives a file that never ends, to test the reading limits.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), nome));
        return;
    }
    QFile f(nome);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(conteudo);
}
} // namespace

// banco is the index passed to selecionaBanco: 0 for ORACLE, 2 for POSTGRESQL, 1 for any other
// BANCODADOS value, and -1 when it is never called. Keys and these values are matched
// case-sensitively and anywhere in the line.
void TestConexaoDat::regras_data()
{
    QTest::addColumn<QString>("conteudo");
    QTest::addColumn<int>("banco");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("usuario");
    QTest::addColumn<QString>("pasta");
    const QString base0 = QStringLiteral("(inalterada)");
    const QString usu0 = QStringLiteral("(inalterado)");

    QTest::newRow("exemplo completo")
        << "BANCODADOS=ORACLE\nDATABASE=PROD\nDIRATUALIZACAO=C:\\app\\dados\n[USUARIO_ORACLE]=ADM\n"
        << 0 << "PROD" << "ADM" << "C:\\app\\dados";
    QTest::newRow("comentário com brancos antes") << "  //DATABASE=X\n" << -1 << base0 << usu0 << "";
    QTest::newRow("comentário com tabulação") << "\t//BANCODADOS=ORACLE\n" << -1 << base0 << usu0 << "";
    QTest::newRow("chave em minúsculas ignorada") << "database=X\n" << -1 << base0 << usu0 << "";
    QTest::newRow("oracle em minúsculas é SQL Server") << "BANCODADOS=oracle\n" << 1 << base0 << usu0 << "";
    QTest::newRow("ORACLE em qualquer lugar da linha") << "xx ORACLE BANCODADOS\n" << 0 << base0 << usu0 << "";
    QTest::newRow("POSTGRESQL") << "BANCODADOS=POSTGRESQL\n" << 2 << base0 << usu0 << "";
    QTest::newRow("postgresql em minúsculas é SQL Server") << "BANCODADOS=postgresql\n" << 1 << base0 << usu0 << "";
    QTest::newRow("ORACLE vence POSTGRESQL") << "BANCODADOS=POSTGRESQL ORACLE\n" << 0 << base0 << usu0 << "";
    // A DIRATUALIZACAO line that contains the word DATABASE also sets the base to its value.
    QTest::newRow("pasta com a palavra DATABASE")
        << "DIRATUALIZACAO=/srv/DATABASE\n" << -1 << "/srv/DATABASE" << usu0 << "/srv/DATABASE";
    // The value is everything after the first "=", blanks included.
    QTest::newRow("só o primeiro =") << "DATABASE=A=B\n" << -1 << "A=B" << usu0 << "";
    QTest::newRow("brancos pertencem ao valor") << "DATABASE=  srv:base  \n" << -1 << "  srv:base  " << usu0 << "";
    // A line with a key but no "=" passes the whole line as the value.
    QTest::newRow("sem = o valor é a linha")
        << "[USUARIO_ORACLE]\n" << -1 << base0 << "[USUARIO_ORACLE]" << "";
    QTest::newRow("a última linha vence") << "DATABASE=A\nDATABASE=B\n" << -1 << "B" << usu0 << "";
    // The Oracle user is cut from 150 to 100 characters and the folder from 250 to 200. The base
    // keeps all 300.
    QTest::newRow("usuário cortado em 100")
        << "[USUARIO_ORACLE]=" + QString(150, u'u') + "\n" << -1 << base0 << QString(100, u'u') << "";
    QTest::newRow("pasta cortada em 200")
        << "DIRATUALIZACAO=" + QString(250, u'p') + "\n" << -1 << base0 << usu0 << QString(200, u'p');
    QTest::newRow("base não é cortada")
        << "DATABASE=" + QString(300, u'b') + "\n" << -1 << QString(300, u'b') << usu0 << "";
    // One line can carry two keys. ORACLE in the value also selects Oracle, so banco is 0 and the
    // base is "ORACLE".
    QTest::newRow("linha com várias chaves")
        << "BANCODADOS DATABASE=ORACLE\n" << 0 << "ORACLE" << usu0 << "";
    QTest::newRow("linha sem chave ignorada") << "qualquer coisa=1\n\n" << -1 << base0 << usu0 << "";
    QTest::newRow("sem quebra no fim") << "DATABASE=ultima" << -1 << "ultima" << usu0 << "";
}

void TestConexaoDat::regras()
{
    QFETCH(QString, conteudo);
    const Leitura r = aplica(conteudo);
    QTEST(r.banco, "banco");
    QTEST(r.base, "base");
    QTEST(r.usuario, "usuario");
    QTEST(r.pasta, "pasta");
}

void TestConexaoDat::protegidos_data()
{
    QTest::addColumn<QString>("conteudo");
    QTest::addColumn<QStringList>("protegidos");
    QTest::addColumn<QString>("base");
    // NUNCA_ELIMINAR values are split at commas and semicolons, trimmed, and stripped of empty
    // pieces. A CR before the LF is not part of the last piece.
    QTest::newRow("um por linha") << "NUNCA_ELIMINAR=sa\nNUNCA_ELIMINAR=backup*\n" << QStringList{"sa", "backup*"}
                                  << "(inalterada)";
    QTest::newRow("vários numa linha, brancos fora")
        << "NUNCA_ELIMINAR= sa , *replica* ;job_01\r\n" << QStringList{"sa", "*replica*", "job_01"} << "(inalterada)";
    QTest::newRow("brancos antes da chave") << "  NUNCA_ELIMINAR=etl\n" << QStringList{"etl"} << "(inalterada)";
    QTest::newRow("vazio não protege ninguém") << "NUNCA_ELIMINAR=\nNUNCA_ELIMINAR= , ;\n" << QStringList{}
                                               << "(inalterada)";
    QTest::newRow("comentada") << "//NUNCA_ELIMINAR=sa\n" << QStringList{} << "(inalterada)";
    QTest::newRow("minúsculas não são a chave") << "nunca_eliminar=sa\n" << QStringList{} << "(inalterada)";
    // Unlike DIRATUALIZACAO, a NUNCA_ELIMINAR value containing DATABASE leaves the base as set.
    QTest::newRow("programa com DATABASE no nome não muda a base")
        << "DATABASE=PROD\nNUNCA_ELIMINAR=DATABASE_SYNC\n" << QStringList{"DATABASE_SYNC"} << "PROD";
}

void TestConexaoDat::protegidos()
{
    QFETCH(QString, conteudo);
    const Leitura r = aplica(conteudo);
    QTEST(r.protegidos, "protegidos");
    QTEST(r.base, "base");
}

void TestConexaoDat::quebrasDeLinha()
{
    // CRLF, a lone CR and a lone LF each end a line. A final break adds no empty line, but an
    // empty line in the middle stays. A null string gives no lines.
    QCOMPARE(ConexaoDat::linhas(QStringLiteral("a\r\nb\rc\nd")), QStringList({"a", "b", "c", "d"}));
    QCOMPARE(ConexaoDat::linhas(QStringLiteral("a\n\nb\n")), QStringList({"a", "", "b"}));
    QCOMPARE(ConexaoDat::linhas(QString()), QStringList());
}

void TestConexaoDat::caminhoDaSenha_data()
{
    QTest::addColumn<QString>("pasta");
    QTest::addColumn<QString>("caminho");
    // A trailing backslash or slash is kept as the separator. Otherwise "/" is added. Trailing
    // blanks stay in the folder name.
    QTest::newRow("barra invertida no fim") << "C:\\dados\\" << "C:\\dados\\senhabd.dat";
    QTest::newRow("sem separador no fim") << "C:\\dados" << "C:\\dados/senhabd.dat";
    QTest::newRow("barra no fim") << "/srv/dados/" << "/srv/dados/senhabd.dat";
    QTest::newRow("brancos no fim ficam") << "/srv/dados  " << "/srv/dados  /senhabd.dat";
}

void TestConexaoDat::caminhoDaSenha()
{
    QFETCH(QString, pasta);
    QTEST(ConexaoDat::caminhoSenha(pasta), "caminho");
}

void TestConexaoDat::arquivoRealEmWindows1252()
{
    QTemporaryDir dir;
    const QString nome = dir.filePath(QStringLiteral("conexao.dat"));
    QFile f(nome);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The bytes outside ASCII are not valid UTF-8, so the whole file must be read as Windows-1252
    // and give the expected "srv:Produção".
    f.write("// configura\xe7\xe3o\r\nBANCODADOS=SQL Server\r\nDATABASE=srv:Produ\xe7\xe3o\r\n"
            "DIRATUALIZACAO=/opt/vestra\r\n");
    f.close();
    QString base;
    int banco = -1;
    ConexaoDat::Aplicador a;
    a.selecionaBanco = [&](int i) { banco = i; };
    a.baseDados = [&](const QString &t) { base = t; };
    // le returns the DIRATUALIZACAO folder. "SQL Server" is neither ORACLE nor POSTGRESQL, so
    // banco is 1.
    QCOMPARE(ConexaoDat::le(nome, a), QStringLiteral("/opt/vestra"));
    QCOMPARE(banco, 1);
    QCOMPARE(base, QString::fromUtf8("srv:Produção"));

    const QString senha = dir.filePath(QStringLiteral("senhabd.dat"));
    QFile s(senha);
    QVERIFY(s.open(QIODevice::WriteOnly));
    s.write("primeira\xe9\r\nsegunda\r\n");
    s.close();
    // primeiraLinha stops at the CRLF and reads the non-UTF-8 byte the same way as le does.
    QCOMPARE(ConexaoDat::primeiraLinha(senha), QString::fromUtf8("primeiraé"));
}

void TestConexaoDat::arquivoIlegivel()
{
    QTemporaryDir dir;
    // A folder where a file is expected cannot be read as one.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("conexao.dat")));
    ConexaoDat::Aplicador a;
    QVERIFY_THROWS_EXCEPTION(KvoError, ConexaoDat::le(dir.filePath(QStringLiteral("conexao.dat")), a));
    QVERIFY_THROWS_EXCEPTION(KvoError, ConexaoDat::primeiraLinha(dir.filePath(QStringLiteral("nada.dat"))));
}

// UTF-8 when the whole file is valid UTF-8 with something outside ASCII; else Windows-1252.
void TestConexaoDat::codificacao_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("base");
    QTest::newRow("Windows-1252") << QByteArray("DATABASE=srv:Produ\xe7\xe3o\r\n") << QString::fromUtf8("srv:Produção");
    QTest::newRow("UTF-8") << QByteArray("DATABASE=srv:Produ\xc3\xa7\xc3\xa3o\r\n") << QString::fromUtf8("srv:Produção");
    QTest::newRow("UTF-8, acento em outra linha")
        << QByteArray("// configura\xc3\xa7\xc3\xa3o\nDATABASE=srv:base\n") << QStringLiteral("srv:base");
    // Only a byte order mark at the very start of the file is removed, so the next "//" still
    // makes a comment.
    QTest::newRow("UTF-8 com marca de ordem antes de um comentário")
        << QByteArray("\xef\xbb\xbf//DATABASE=comentario\nDATABASE=S\xc3\xa3o Paulo\n") << QString::fromUtf8("São Paulo");
    // A byte order mark at the start of a later line stays in the line. That line is then no
    // comment, and its DATABASE=y is applied.
    QTest::newRow("marca de ordem no começo de outra linha fica")
        << QByteArray("DATABASE=x\n\xef\xbb\xbf//DATABASE=y\n") << QString::fromUtf8("y");
    QTest::newRow("só a primeira de duas marcas de ordem sai")
        << QByteArray("\xef\xbb\xbf\xef\xbb\xbf//DATABASE=y\n") << QString::fromUtf8("y");
    QTest::newRow("só ASCII") << QByteArray("DATABASE=srv:base\n") << QStringLiteral("srv:base");
    // One invalid byte makes the whole file Windows-1252, so the valid pair before it also decodes
    // as two characters.
    QTest::newRow("UTF-8 e um byte solto é Windows-1252")
        << QByteArray("DATABASE=Produ\xc3\xa7\xe3o\n") << QString::fromUtf8("ProduÃ§ão");
    QTest::newRow("forma sobrelonga é Windows-1252") << QByteArray("DATABASE=\xc0\xaf\n") << QString::fromUtf8("À¯");
    QTest::newRow("surrogate é Windows-1252") << QByteArray("DATABASE=\xed\xa0\x80\n") << QString::fromUtf8("í\u00a0€");
    QTest::newRow("acima de U+10FFFF é Windows-1252")
        << QByteArray("DATABASE=\xf4\x90\x80\x80\n") << QString::fromUtf8("ô\u0090€€");
    // The lead byte at the end of the first line has no continuation there. The file falls back to
    // Windows-1252, and the first DATABASE line gives "ProduÃ".
    QTest::newRow("sequência cortada no fim da linha")
        << QByteArray("DATABASE=Produ\xc3\nX\xa7\n") << QString::fromUtf8("ProduÃ");
    QTest::newRow("euro de Windows-1252") << QByteArray("DATABASE=\x80\n") << QString::fromUtf8("€");
    QTest::newRow("UTF-8 de quatro bytes") << QByteArray("DATABASE=\xf0\x9f\x94\x92\n") << QString::fromUtf8("🔒");
}

void TestConexaoDat::codificacao()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString nome = dir.filePath(QStringLiteral("conexao.dat"));
    escreve(nome, bytes);
    QString base;
    ConexaoDat::Aplicador a;
    // Only the base is observed, so each row checks the text that reached baseDados last.
    a.baseDados = [&](const QString &t) { base = t; };
    ConexaoDat::le(nome, a);
    QTEST(base, "base");
}

// Up to 1 MB is read; more is refused by name and nothing of it is applied.
void TestConexaoDat::tamanho_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("aplicadas"); // DATABASE lines applied; -1: refused
    // Each line is 9 characters of "DATABASE=", 1013 of x and 2 of CRLF, 1024 bytes in all. 1024
    // of them make exactly 1048576 bytes, and one more byte is over the limit.
    const QByteArray kb = "DATABASE=" + QByteArray(1024 - 11, 'x') + "\r\n";
    QTest::newRow("exatamente 1 MB") << kb.repeated(1024) << 1024;
    QTest::newRow("1 MB e um byte") << kb.repeated(1024) + "\n" << -1;
    QTest::newRow("1 MB e um byte sem quebra") << kb.repeated(1024) + "D" << -1;
    // A megabyte of empty lines is within the limit and applies nothing.
    QTest::newRow("1 MB de quebras de linha") << QByteArray(1024 * 1024, '\n') << 0;
    QTest::newRow("ligação para /dev/zero") << QByteArray("/dev/zero") << -1;
}

void TestConexaoDat::tamanho()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, aplicadas);
    QTemporaryDir dir;
    const QString nome = dir.filePath(QStringLiteral("conexao.dat"));
    escreve(nome, bytes);
    int vistas = 0;
    ConexaoDat::Aplicador a;
    a.baseDados = [&](const QString &) { ++vistas; };
    try {
        ConexaoDat::le(nome, a);
        // If le returns for a row expecting refusal, the count 0 differs from -1 and the row
        // fails.
        QCOMPARE(vistas, aplicadas);
    } catch (const KvoError &e) {
        QVERIFY2(aplicadas < 0, qPrintable(e.message()));
        // The refusal must name the file and the "1 MB" limit. vistas staying 0 shows that no line
        // was applied before the refusal.
        QVERIFY2(e.message().contains(nome) && e.message().contains(QStringLiteral("1 MB")), qPrintable(e.message()));
        QCOMPARE(vistas, 0);
    }
}

// Only the first line of senhabd.dat is read, and no more than 4096 bytes of it.
void TestConexaoDat::primeiraLinhaDaSenha_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // A null expected line marks a file that must be refused. The empty row expects an empty but
    // non-null line.
    QTest::addColumn<QString>("linha"); // null: refused
    QTest::newRow("linha de 4096 bytes e mais linhas")
        << QByteArray(4096, 'a') + "\r\nsegunda\r\n" << QString(4096, u'a');
    QTest::newRow("linha de 4096 bytes sem quebra") << QByteArray(4096, 'a') << QString(4096, u'a');
    // The limit is on the first line's length: 4096 bytes pass, 4097 without a break are refused.
    QTest::newRow("linha de 4097 bytes") << QByteArray(4097, 'a') << QString();
    // A lone CR also ends the first line.
    QTest::newRow("só CR") << QByteArray("abc\rdef") << QStringLiteral("abc");
    QTest::newRow("vazio") << QByteArray() << QStringLiteral("");
    QTest::newRow("ligação para /dev/zero") << QByteArray("/dev/zero") << QString();
}

void TestConexaoDat::primeiraLinhaDaSenha()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, linha);
    QTemporaryDir dir;
    const QString nome = dir.filePath(QStringLiteral("senhabd.dat"));
    escreve(nome, bytes);
    try {
        const QString lida = ConexaoDat::primeiraLinha(nome);
        // Reaching here for a row that expects refusal fails the row.
        QVERIFY(!linha.isNull());
        QCOMPARE(lida, linha);
    } catch (const KvoError &e) {
        QVERIFY2(linha.isNull(), qPrintable(e.message()));
        QVERIFY2(e.message().contains(nome), qPrintable(e.message()));
    }
}

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication. These tests need no window.
QTEST_GUILESS_MAIN(TestConexaoDat)
#include "tst_conexaodat.moc"
