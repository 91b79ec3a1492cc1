// Who blocks whom in a lock list: one entry per blocker in list order, the statement that
// ends it, its victims directly and through chains, whether it is blocked itself.
#include "Bloqueadores.h"
#include "Cadeias.h"
#include "ClientDataSet.h"
#include "LinhasDataSet.h"
#include "SessaoLock.h"

#include <QTest>

namespace {


// "sessão comando diretas/totais bloqueado espera" per blocker.
QStringList resumo(const QVector<Bloqueadores::Bloqueador> &lista)
{
    QStringList out;
    // Each blocker becomes one line: one arg call fills the session and its statement, then the
    // direct count, total count, state and longest wait fill the rest in order, as in "54 [kill
    // 54] 3/3 livre 184.532". The wait is formatted as a number, so 20.0 prints as "20".
    for (const auto &b : lista)
        out << QStringLiteral("%1 [%2] %3/%4 %5 %6")
                   .arg(b.sessao, b.comando)
                   .arg(b.vitimasDiretas)
                   .arg(b.vitimasTotais)
                   .arg(b.bloqueado ? "bloqueado" : "livre")
                   .arg(b.maiorEspera);
    return out;
}

// Only the program's own process is set. The PostgreSQL cases pass 999 here, and that process must
// then come out with an empty statement.
TipoBanco::Contexto contextoProprio(qint64 processo)
{
    TipoBanco::Contexto c;
    c.processoProprio = processo;
    return c;
}

} // namespace

class TestBloqueadores : public QObject
{
    Q_OBJECT
private slots:
    void sqlServer_data();
    void sqlServer();
    void sqlServerMaiorEsperaDoDetalhe();
    void oracle_data();
    void oracle();
    void postgreSql_data();
    void postgreSql();
    void detalhesDoBloqueador();
    void protecao_data();
    void protecao();
    void cadeias();
    void cadeiasSqlServer();
};

// Each row holds SPID, BlkBy and wait_time. BlkBy is a five-character fixed field, so the tests
// pad numbers with blanks and expect them read as the bare number.
void TestBloqueadores::sqlServer_data()
{
    // SPID, BlkBy, wait_time
    QTest::addColumn<QList<QVariantList>>("linhas");
    QTest::addColumn<QStringList>("esperado");
    // 54 blocks 60, 61 and 62, so 3 direct and 3 total. The longest wait is the largest of 10.5,
    // 184.532 and 3.0.
    QTest::newRow("um bloqueador, três vítimas")
        << QList<QVariantList>{{60, "54   ", 10.5}, {61, "54   ", 184.532}, {62, "54   ", 3.0}}
        << QStringList{"54 [kill 54] 3/3 livre 184.532"};
    // 54 comes first because it is the first blocker in the rows. It blocks 77 directly and 80 and
    // 81 through 77, giving 1/3. 77 is marked bloqueado because it waits on 54 itself. Its longest
    // wait of 6 is the larger of 5 and 6.
    QTest::newRow("cadeia: 54 bloqueia 77, que bloqueia 80 e 81")
        << QList<QVariantList>{{77, "54   ", 20.0}, {80, "77   ", 5.0}, {81, "77   ", 6.0}}
        << QStringList{"54 [kill 54] 1/3 livre 20", "77 [kill 77] 2/2 bloqueado 6"};
    // In the cycle each session has one direct victim. Each total of 2 counts the other session
    // and, through it, the blocker itself, once each.
    QTest::newRow("ciclo não repete ninguém")
        << QList<QVariantList>{{60, "61   ", 1.0}, {61, "60   ", 2.0}}
        << QStringList{"61 [kill 61] 1/2 bloqueado 1", "60 [kill 60] 1/2 bloqueado 2"};
    // A session waiting on itself, or a BlkBy that is no number, gives no blocker at all, so the
    // list is empty.
    QTest::newRow("esperando a si mesmo e texto não são bloqueadores")
        << QList<QVariantList>{{55, "55   ", 1.0}, {72, "abc", 1.0}} << QStringList{};
    // -2, -3 and -4 are no sessions: never ended, but their victims are blocked.
    QTest::newRow("números negativos bloqueiam sem ser sessão")
        << QList<QVariantList>{{70, "-2   ", 1.0}, {71, "-4", 3.0}}
        << QStringList{"-2 [] 1/1 livre 1", "-4 [] 1/1 livre 3"};
    // 70 waits on the orphan -2, so it is blocked itself. -2 still gets 70 and, through it, 80 as
    // victims.
    QTest::newRow("vítima de uma transação órfã não é cabeça")
        << QList<QVariantList>{{70, "-2   ", 1.0}, {80, "70   ", 2.0}}
        << QStringList{"-2 [] 1/2 livre 1", "70 [kill 70] 1/1 bloqueado 2"};
    // Two rows for the same victim 60 give one direct and one total victim. The longest wait still
    // takes the larger of the rows, 2.
    QTest::newRow("vítima repetida conta uma vez")
        << QList<QVariantList>{{60, "54   ", 1.0}, {60, "54   ", 2.0}}
        << QStringList{"54 [kill 54] 1/1 livre 2"};
}

// preenche builds the dataset from the field list (name, type, size) and the row values. QTEST
// then compares the summary with the row's "esperado".
void TestBloqueadores::sqlServer()
{
    QFETCH(QList<QVariantList>, linhas);
    ClientDataSet lista;
    preenche(lista,
             {{"SPID", FieldType::Integer, 0, false}, {"BlkBy", FieldType::FixedChar, 5, false},
              {"wait_time", FieldType::FMTBcd, 0, false}},
             linhas);
    QTEST(resumo(Bloqueadores::analisa(lista, tipoSqlServer())), "esperado");
}

// The longest wait of a blocker comes from all its rows of the second statement, not from
// the first row that the merged list copies to every victim.
void TestBloqueadores::sqlServerMaiorEsperaDoDetalhe()
{
    ClientDataSet lista;
    preenche(lista,
             {{"SPID", FieldType::Integer, 0, false}, {"BlkBy", FieldType::FixedChar, 5, false},
              {"wait_time", FieldType::FMTBcd, 0, false}},
             {{60, "54   ", 1.5}, {61, "54   ", 1.5}});
    TipoBanco::Contexto contexto;
    // The context's wait is keyed by the blocker's session as text. Its 95.25 wins over the 1.5
    // that both rows carry.
    contexto.maiorEspera.insert(QStringLiteral("54"), 95.25);
    QCOMPARE(resumo(Bloqueadores::analisa(lista, tipoSqlServer(), contexto)),
             QStringList{"54 [kill 54] 2/2 livre 95.25"});
}

// A blocker is identified by sid, serial and instance, written "sid,serial,@inst". The victim
// column holds only a sid.
void TestBloqueadores::oracle_data()
{
    // sid_acu, serial_acu, inst_acu, sid (victim), ULTIMA_CHAMADA_VIT
    QTest::addColumn<QList<QVariantList>>("linhas");
    QTest::addColumn<QStringList>("esperado");
    // Sid 101 with serial 7 on instance 1 and serial 9 on instance 2 must stay two blockers, each
    // with its own statement and wait.
    QTest::newRow("mesmo sid em duas instâncias: duas sessões")
        << QList<QVariantList>{{101, 7, 1, 200, 30}, {101, 9, 2, 201, 40}}
        << QStringList{"101,7,@1 [ALTER SYSTEM KILL SESSION '101,7,@1'] 1/1 livre 30",
                       "101,9,@2 [ALTER SYSTEM KILL SESSION '101,9,@2'] 1/1 livre 40"};
    // Victim 200 of the first row matches the blocker with sid 200 by sid alone. That gives 101 a
    // total of 2 and marks 200 bloqueado.
    QTest::newRow("cadeia por sid")
        << QList<QVariantList>{{101, 7, 1, 200, 30}, {200, 3, 1, 300, 12}}
        << QStringList{"101,7,@1 [ALTER SYSTEM KILL SESSION '101,7,@1'] 1/2 livre 30",
                       "200,3,@1 [ALTER SYSTEM KILL SESSION '200,3,@1'] 1/1 bloqueado 12"};
    // Instance 0 makes the row's blocker invalid, so nothing is listed.
    QTest::newRow("sessão inválida não entra") << QList<QVariantList>{{101, 7, 0, 200, 30}} << QStringList{};
}

void TestBloqueadores::oracle()
{
    QFETCH(QList<QVariantList>, linhas);
    ClientDataSet lista;
    preenche(lista,
             {{"sid_acu", FieldType::FMTBcd, 0, false}, {"serial_acu", FieldType::FMTBcd, 0, false},
              {"inst_acu", FieldType::FMTBcd, 0, false}, {"sid", FieldType::FMTBcd, 0, false},
              {"ULTIMA_CHAMADA_VIT", FieldType::FMTBcd, 0, false}},
             linhas);
    QTEST(resumo(Bloqueadores::analisa(lista, tipoOracle())), "esperado");
}

// Each row also carries a fourth value, preparada_acu: the gid of a prepared transaction when
// there is no pid.
void TestBloqueadores::postgreSql_data()
{
    // pid_acu, pid_vit, espera_vit; the program's own backend is 999
    QTest::addColumn<QList<QVariantList>>("linhas");
    QTest::addColumn<QStringList>("esperado");
    QTest::newRow("cadeia de três")
        << QList<QVariantList>{{100, 200, 9.5, QVariant()}, {200, 300, 4.25, QVariant()}}
        << QStringList{"100 [SELECT pg_terminate_backend(100)] 1/2 livre 9.5",
                       "200 [SELECT pg_terminate_backend(200)] 1/1 bloqueado 4.25"};
    // 999 is the program's own backend in the context. It is still listed with its victim, but it
    // gets no statement.
    QTest::newRow("o próprio processo nunca é encerrado")
        << QList<QVariantList>{{999, 200, 1.0, QVariant()}} << QStringList{"999 [] 1/1 livre 1"};
    // A pid of 0 or a negative pid gives no blocker.
    QTest::newRow("pid inválido") << QList<QVariantList>{{0, 200, 1.0, QVariant()}, {-5, 201, 1.0, QVariant()}} << QStringList{};
    // A prepared transaction (no pid, its gid) blocks 200, which blocks 300: 200 is no head.
    QTest::newRow("transação preparada")
        << QList<QVariantList>{{QVariant(), 200, 1.5, "gid-1"}, {200, 300, 0.5, QVariant()}}
        << QStringList{"preparada:gid-1 [] 1/2 livre 1.5",
                       "200 [SELECT pg_terminate_backend(200)] 1/1 bloqueado 0.5"};
}

void TestBloqueadores::postgreSql()
{
    QFETCH(QList<QVariantList>, linhas);
    ClientDataSet lista;
    preenche(lista,
             {{"pid_acu", FieldType::Integer, 0, false}, {"pid_vit", FieldType::Integer, 0, false},
              {"espera_vit", FieldType::Float, 0, false}, {"preparada_acu", FieldType::String, 200, false}},
             linhas);
    const auto bloqueadores = Bloqueadores::analisa(lista, tipoPostgreSQL(), contextoProprio(999));
    QTEST(resumo(bloqueadores), "esperado");
    // Only what may be ended becomes a statement.
    for (const QString &c : Bloqueadores::comandos(bloqueadores))
        QVERIFY(!c.contains(QStringLiteral("999")));
}

void TestBloqueadores::detalhesDoBloqueador()
{
    // The blocker's login, host and program as the merged list shows them.
    ClientDataSet lista;
    // The blocker's details come from the _acu columns, not from the victim's row.
    preenche(lista,
             {{"SPID", FieldType::Integer, 0, false}, {"BlkBy", FieldType::FixedChar, 5, false},
              {"login_name_acu", FieldType::String, 128, false}, {"host_name_acu", FieldType::String, 128, false},
              {"program_name_acu", FieldType::String, 128, false}},
             {{60, "54   ", "VESTRA\\joao", "PC-01 ", "ERP"}});
    const auto b = Bloqueadores::analisa(lista, tipoSqlServer());
    QCOMPARE(b.size(), 1);
    QCOMPARE(b.first().login, QStringLiteral("VESTRA\\joao"));
    // The host "PC-01 " is compared without its trailing blank.
    QCOMPARE(b.first().maquina, QStringLiteral("PC-01"));
    QCOMPARE(b.first().programa, QStringLiteral("ERP"));
}


// protege returns the pattern that matched the login or the program, or an empty string when none
// did. Per the rows: matching is case-insensitive, ignores a login's trailing blanks and covers
// the whole value. "*" matches any run of characters and "?" only itself.
void TestBloqueadores::protecao_data()
{
    QTest::addColumn<QStringList>("padroes");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("programa");
    QTest::addColumn<QString>("protegidaPor");
    const QStringList lista{"sa", "backup*", "*replica*", "job?"};
    QTest::newRow("login exato") << lista << "sa" << "psql" << "sa";
    QTest::newRow("login sem caixa") << lista << "SA" << "psql" << "sa";
    QTest::newRow("login com brancos do SQL Server") << lista << "sa   " << "" << "sa";
    QTest::newRow("login inteiro, não parte") << lista << "sa2" << "psql" << "";
    QTest::newRow("programa pelo começo") << lista << "kvo" << "backup noturno" << "backup*";
    QTest::newRow("programa pelo meio") << lista << "kvo" << "pg_replica_01" << "*replica*";
    QTest::newRow("? é um caractere comum") << lista << "job1" << "" << "";
    QTest::newRow("? literal") << lista << "job?" << "" << "job?";
    QTest::newRow("nada casa") << lista << "kvo" << "psql" << "";
    // "*" does not protect a session whose login and program are both empty.
    QTest::newRow("vazio não casa com *") << QStringList{"*"} << "" << "" << "";
    QTest::newRow("* protege todos") << QStringList{"*"} << "kvo" << "" << "*";
    // "aXXbYYbZc" matches "a*b*c" through the last b. The next row fails because the value does
    // not end in c.
    QTest::newRow("várias estrelas") << QStringList{"a*b*c"} << "" << "aXXbYYbZc" << "a*b*c";
    QTest::newRow("estrelas sem fim casado") << QStringList{"a*b*c"} << "" << "aXXbYYbZ" << "";
    QTest::newRow("sem lista") << QStringList{} << "sa" << "psql" << "";
}

void TestBloqueadores::protecao()
{
    QFETCH(QStringList, padroes);
    QFETCH(QString, login);
    QFETCH(QString, programa);
    ListaProtecao lista;
    // Patterns are added in the row's order. With several matches, "protegidaPor" names the one
    // expected by the row.
    for (const QString &p : padroes)
        lista.adiciona(p);
    QTEST(lista.protege(login, programa), "protegidaPor");
}

namespace {

// One line per row: the named fields' values joined by "|".
QStringList linhas(const RecordData &d, const QStringList &campos)
{
    QStringList out;
    for (int r = 0; r < d.rowCount(); ++r) {
        QStringList v;
        for (const QString &c : campos) {
            // Columns are looked up by name through indexOf, so the lines follow the order of
            // campos, not the table's. A null value prints as "-".
            const QVariant x = d.at(r, d.indexOf(c));
            v << (x.isNull() ? QStringLiteral("-") : x.toString());
        }
        out << v.join(u'|');
    }
    return out;
}

} // namespace

// A PostgreSQL list with a chain of three, a prepared transaction and a protected head: the
// heads are the top rows (the prepared transaction one that cannot be ended), each waiting
// session is a row under its blocker with what it waits for, and a waiting session that
// blocks others in turn says how many.
void TestBloqueadores::cadeias()
{
    // In the four rows, 100 blocks 200, which blocks 300. Prepared transaction lote-77 blocks 400.
    // 500, whose program starts with "backup", blocks 600.
    ClientDataSet lista;
    preenche(lista,
             {{"pid_acu", FieldType::Integer, 0, false}, {"usu_acu", FieldType::String, 64, false},
              {"pro_acu", FieldType::String, 64, false}, {"status_acu", FieldType::String, 64, false},
              {"idade_acu", FieldType::Float, 0, false}, {"sql_acu", FieldType::String, 200, false},
              {"preparada_acu", FieldType::String, 200, false}, {"pid_vit", FieldType::Integer, 0, false},
              {"usu_vit", FieldType::String, 64, false}, {"sql_vit", FieldType::String, 200, false},
              {"espera_vit", FieldType::Float, 0, false}, {"objeto_vit", FieldType::String, 64, false},
              {"modo_vit", FieldType::String, 64, false}},
             {{100, "ana", "erp", "idle in transaction", 42.7, "UPDATE conta", QVariant(), 200, "bia",
               "UPDATE conta SET", 9.5, "transação 731", "ShareLock"},
              {200, "bia", "erp", "active", 9.5, "UPDATE conta SET", QVariant(), 300, "caio", "SELECT 1", 4.25,
               "linha (0,1) de conta", "ExclusiveLock"},
              {QVariant(), "dba", QVariant(), "transação preparada", 60.0, QVariant(), "lote-77", 400, "eva",
               "DELETE FROM lote", 3.0, "transação 800", "ShareLock"},
              {500, "backup", "backup_noturno", "active", 1.0, "COPY", QVariant(), 600, "fil", "SELECT 2", 0.5,
               "tabela conta", "AccessShareLock"}});
    ListaProtecao protecao;
    protecao.adiciona(QStringLiteral("backup*"));
    auto bloqueadores = Bloqueadores::analisa(lista, tipoPostgreSQL(), contextoProprio(999));
    // Protection is looked up only for real sessions. The prepared transaction's row instead
    // explains why it cannot be ended.
    for (auto &b : bloqueadores)
        if (!b.naoSessao)
            b.protegidaPor = protecao.protege(b.login, b.programa);
    // monta takes the type's blocker/victim pairs from the same list and context, plus the
    // analysed blockers, and builds the heads and waits tables.
    const Cadeias::Tabelas t = Cadeias::monta(tipoPostgreSQL().pares(lista, contextoProprio(999)), bloqueadores);

    // 200 is no head because it waits on 100. 100 has 1 direct and 2 total victims. The age 42.7
    // shows as "há 42 s", cut rather than rounded.
    QCOMPARE(linhas(t.cabecas, {"sessao", "login", "programa", "estado", "executa", "diretas", "totais", "maior_espera",
                                "situacao"}),
             (QStringList{"100|ana|erp|idle in transaction há 42 s|UPDATE conta|1|2|9.5|-",
                          "preparada:lote-77|dba|-|transação preparada há 60 s|-|1|1|3|não é uma sessão, não pode "
                          "ser eliminada: transação preparada 'lote-77' (dono dba, base , preparada há 60 s)",
                          "500|backup|backup_noturno|active há 1 s|COPY|1|1|0.5|protegida por NUNCA_ELIMINAR=backup*"}));
    // Each wait row ends with the waiting session's own counts. 200 blocks 300, so it shows 1|1.
    // Sessions that block nobody show 0|0.
    QCOMPARE(linhas(t.esperas, {"bloqueador", "sessao", "login", "executa", "espera", "objeto", "modo", "diretas", "totais"}),
             (QStringList{"100|200|bia|UPDATE conta SET|9.5|transação 731|ShareLock|1|1",
                          "200|300|caio|SELECT 1|4.25|linha (0,1) de conta|ExclusiveLock|0|0",
                          "preparada:lote-77|400|eva|DELETE FROM lote|3|transação 800|ShareLock|0|0",
                          "500|600|fil|SELECT 2|0.5|tabela conta|AccessShareLock|0|0"}));
    // The deepest chain, 100 to 200 to 300, has two levels. An empty build has depth 0.
    QCOMPARE(Cadeias::profundidade(t), 2);
    QCOMPARE(Cadeias::profundidade(Cadeias::monta({}, {})), 0);
}

// SQL Server: a cycle has no head; a session that waits on two blockers is under each.
void TestBloqueadores::cadeiasSqlServer()
{
    // 60 and 61 wait on each other. 70 waits on 54, which has no row of its own, and 71 waits on
    // 70.
    ClientDataSet lista;
    preenche(lista,
             {{"SPID", FieldType::Integer, 0, false}, {"BlkBy", FieldType::FixedChar, 5, false},
              {"Login", FieldType::String, 64, false}, {"HostName", FieldType::String, 64, false},
              {"wait_time", FieldType::FMTBcd, 0, false}},
             {{60, "61   ", "a", "pc-a", 1.0}, {61, "60   ", "b", "pc-b", 2.0}, {70, "54   ", "c", "pc-c ", 3.0},
              {71, "70   ", "d", "pc-d", 4.0}});
    const auto bloqueadores = Bloqueadores::analisa(lista, tipoSqlServer());
    // This type needs nothing from the context, so an empty one is passed.
    const Cadeias::Tabelas t = Cadeias::monta(tipoSqlServer().pares(lista, {}), bloqueadores);
    // Only 54 is a head. The cycle has none, and 54's total of 2 counts 70 and 71.
    QCOMPARE(linhas(t.cabecas, {"sessao", "diretas", "totais"}), QStringList{"54|1|2"});
    // The host "pc-c " is shown without its trailing blank. The cycle's sessions each appear under
    // the other.
    QCOMPARE(linhas(t.esperas, {"bloqueador", "sessao", "login", "maquina", "diretas", "totais"}),
             (QStringList{"61|60|a|pc-a|1|2", "60|61|b|pc-b|1|2", "54|70|c|pc-c|1|1", "70|71|d|pc-d|0|0"}));
    // The longest chain is 54 to 70 to 71, two levels.
    QCOMPARE(Cadeias::profundidade(t), 2);
}

// The test class is declared in this .cpp file, so the moc output included below is needed for its
// Q_OBJECT.
QTEST_MAIN(TestBloqueadores)
#include "tst_bloqueadores.moc"
