// Editing rows of a client data set and writing them back through its provider: directly on
// SQLite and on a PostgreSQL server, and through the application server's layout providers.
#include "Backends.h"
#include "ClientDataSet.h"
#include "DataSetProvider.h"
#include "Error.h"
#include "RemoteClientDataSet.h"
#include "SQLDataSet.h"

#include <QtTest>

namespace {

// Selects the three seeded rows of user 7, FORM1, VISTA; the other two seeded rows share CONTADOR
// 1 but fall outside it.
const QString kSelect = QStringLiteral("select *  from GER_GRID_USUARIO  where USUARIO  = 7 and NOME_UNIT = 'FORM1' "
                                       "and NOME_GRID = 'VISTA'");

// The chain the layout form uses: SQL data set, provider with the layout key, client data set.
struct Chain
{
    // Parent of the three components, so all of them are destroyed with the Chain.
    QObject owner;
    SQLDataSet *sds;
    DataSetProvider *dsp;
    RemoteClientDataSet *cds;
    explicit Chain(Backend &b)
    {
        sds = new SQLDataSet(&owner);
        sds->setObjectName("sdsConfiguracao");
        sds->setSQLConnection(b.connection.get());
        // Only these four columns identify a row when changes are written; the edit test changes
        // OBSERVACAO underneath the data set and still expects its row to be found.
        sds->afterOpen = [](SQLDataSet &ds) {
            for (const char *k : {"USUARIO", "NOME_UNIT", "NOME_GRID", "CONTADOR"})
                ds.setProviderFlags(QLatin1String(k), pfInUpdate | pfInWhere | pfInKey);
        };
        dsp = new DataSetProvider(&owner);
        dsp->setObjectName("dspConfiguracao");
        dsp->DataSet = sds;
        // Lets the client's CommandText, kSelect, reach the provider as the query to run.
        dsp->options = DataSetProvider::poAllowCommandText;
        cds = new RemoteClientDataSet(&owner);
        cds->setObjectName("cdsConfiguracao");
        cds->ProviderName = "dspConfiguracao";
        // For Remote the provider name is looked up by the application server, which is reached
        // through b.remote.
        if (b.kind == Backend::Remote) {
            cds->ProviderName = "dspConfigGrade";
            cds->setRemoteServer(b.remote.get());
        }
        cds->CommandText = kSelect;
        // Opening here loads the rows before any test body runs, so later changes made with b.exec
        // are not seen by the client data set.
        cds->open();
    }
};

// CONTADOR:DES_CONFIGURACAO:OBSERVACAO of the rows of user 7, form FORM1, view VISTA, by number.
QStringList rowsOf(Backend &b)
{
    // Reads through b.query and not the chain, so it shows what the database holds; a NULL
    // OBSERVACAO gives an empty last part, e.g. "5:CINCO:".
    const RecordData d = b.query("select CONTADOR, DES_CONFIGURACAO, OBSERVACAO from GER_GRID_USUARIO where "
                                 "USUARIO = 7 and NOME_UNIT = 'FORM1' and NOME_GRID = 'VISTA' order by CONTADOR");
    QStringList out;
    for (int r = 0; r < d.rowCount(); ++r)
        out << d.at(r, 0).toString() + ":" + d.at(r, 1).toString() + ":" + d.at(r, 2).toString();
    return out;
}

void seed(Backend &b)
{
    // Each test gets a fresh Backend, so the tables are created and filled anew every time.
    b.createTables();
    b.exec("insert into GER_GRID_USUARIO (USUARIO, NOME_UNIT, NOME_GRID, CONTADOR, DES_CONFIGURACAO, OBSERVACAO) "
           "values (7, 'FORM1', 'VISTA', 0, 'CONFIGURAÇÃO PADRÃO', 'a')");
    b.exec("insert into GER_GRID_USUARIO (USUARIO, NOME_UNIT, NOME_GRID, CONTADOR, DES_CONFIGURACAO, OBSERVACAO) "
           "values (7, 'FORM1', 'VISTA', 1, 'UM', 'b')");
    b.exec("insert into GER_GRID_USUARIO (USUARIO, NOME_UNIT, NOME_GRID, CONTADOR, DES_CONFIGURACAO, OBSERVACAO) "
           "values (7, 'FORM1', 'VISTA', 2, 'DOIS', 'c')");
    // the same number of another view and user: never touched
    b.exec("insert into GER_GRID_USUARIO (USUARIO, NOME_UNIT, NOME_GRID, CONTADOR, DES_CONFIGURACAO) "
           "values (7, 'FORM1', 'OUTRA', 1, 'X')");
    b.exec("insert into GER_GRID_USUARIO (USUARIO, NOME_UNIT, NOME_GRID, CONTADOR, DES_CONFIGURACAO) "
           "values (8, 'FORM1', 'VISTA', 1, 'Y')");
}

QStringList untouched(Backend &b)
{
    // The OUTRA row of user 7 sorts before the row of user 8, giving "X", "Y"; a write keyed on
    // CONTADOR alone would change one of them.
    const RecordData d = b.query("select DES_CONFIGURACAO from GER_GRID_USUARIO where NOT (USUARIO = 7 and "
                                 "NOME_GRID = 'VISTA') order by USUARIO");
    QStringList out;
    for (int r = 0; r < d.rowCount(); ++r)
        out << d.at(r, 0).toString();
    return out;
}

} // namespace

class TestApplyUpdates : public QObject
{
    Q_OBJECT
private:
    void backends()
    {
        // One row per Backend kind; the int is cast back to Backend::Kind inside BACKEND.
        QTest::addColumn<int>("kind");
        for (int k : {Backend::Sqlite, Backend::Postgres, Backend::Remote})
            QTest::newRow(qPrintable(Backend::name(Backend::Kind(k)))) << k;
    }
// Declares b in the test body; QSKIP returns from the test when the backend cannot run, so seed
// and Chain only ever run on a working one.
#define BACKEND                                                                                                  \
    QFETCH(int, kind);                                                                                           \
    Backend b{Backend::Kind(kind)};                                                                              \
    if (!b.skip.isEmpty())                                                                                       \
        QSKIP(qPrintable(b.skip));                                                                               \
    seed(b);

private slots:
    void editWritesOnlyChangedColumnsOfOneRow_data() { backends(); }
    void editWritesOnlyChangedColumnsOfOneRow()
    {
        BACKEND
        Chain c(b);
        QVERIFY(c.cds->locate("CONTADOR", 1));
        // someone else changes the remarks meanwhile: an update of the description keeps them
        b.exec("update GER_GRID_USUARIO set OBSERVACAO = 'de outro' where USUARIO = 7 and NOME_GRID = 'VISTA' "
               "and CONTADOR = 1");
        c.cds->Edit();
        // The quote, ';' and "--" must come back verbatim and the table must survive, which shows
        // the value is not pasted into the SQL text.
        c.cds->setFieldByName("DES_CONFIGURACAO", "O'Brien; drop table GER_GRID_USUARIO --");
        c.cds->post();
        QCOMPARE(c.cds->changeCount(), 1);
        // The result counts refused changes; 0 means the one pending change was written, and
        // changeCount then drops to 0.
        QCOMPARE(c.cds->applyUpdates(-1), 0);
        QCOMPARE(c.cds->changeCount(), 0);
        // Row 1 gets the new description but keeps "de outro", so only the edited column was
        // written.
        QCOMPARE(rowsOf(b), (QStringList{"0:CONFIGURAÇÃO PADRÃO:a", "1:O'Brien; drop table GER_GRID_USUARIO --:de outro",
                                         "2:DOIS:c"}));
        QCOMPARE(untouched(b), (QStringList{"X", "Y"}));
    }

    void insertAndDelete_data() { backends(); }
    void insertAndDelete()
    {
        BACKEND
        Chain c(b);
        QVERIFY(c.cds->locate("CONTADOR", 2));
        c.cds->deleteRecord();
        // The delete of row 2 and this insert are two pending changes, which is what changeCount
        // checks below.
        c.cds->append();
        // The explicit length 8 keeps the leading zero byte ("\x00\x01" plus six letters); without
        // it the array would be cut at that byte.
        for (auto [f, v] : {std::pair<const char *, QVariant>{"USUARIO", 7}, {"NOME_UNIT", "FORM1"},
                            {"NOME_GRID", "VISTA"}, {"CONTADOR", 5}, {"DES_CONFIGURACAO", "CINCO"},
                            {"CONFIGURACAO", QByteArray("\x00\x01layout", 8)}})
            c.cds->setFieldByName(QLatin1String(f), v);
        c.cds->post();
        QCOMPARE(c.cds->changeCount(), 2);
        QCOMPARE(c.cds->applyUpdates(-1), 0);
        // Row 2 is gone, and row 5 has an empty OBSERVACAO because it was never set.
        QCOMPARE(rowsOf(b), (QStringList{"0:CONFIGURAÇÃO PADRÃO:a", "1:UM:b", "5:CINCO:"}));
        QCOMPARE(untouched(b), (QStringList{"X", "Y"}));
        const RecordData blob = b.query("select CONFIGURACAO from GER_GRID_USUARIO where CONTADOR = 5");
        QCOMPARE(blob.at(0, 0).toByteArray(), QByteArray("\x00\x01layout", 8));
    }

    // A refused change is reported with the database's message, nothing of the apply is
    // kept, and the change stays pending until undone.
    void refusedChangeKeepsEverythingPending_data() { backends(); }
    void refusedChangeKeepsEverythingPending()
    {
        BACKEND
        Chain c(b);
        QVERIFY(c.cds->locate("CONTADOR", 1));
        c.cds->Edit();
        c.cds->setFieldByName("DES_CONFIGURACAO", "MUDOU");
        c.cds->post();
        c.cds->append();
        // CONTADOR 2 repeats the key of seeded row 2, so the database refuses this insert.
        for (auto [f, v] : {std::pair<const char *, QVariant>{"USUARIO", 7}, {"NOME_UNIT", "FORM1"},
                            {"NOME_GRID", "VISTA"}, {"CONTADOR", 2}, {"DES_CONFIGURACAO", "REPETIDO"}})
            c.cds->setFieldByName(QLatin1String(f), v);
        c.cds->post();
        // Only the insert is refused, yet rowsOf below still shows "UM": the accepted edit was not
        // kept either.
        QCOMPARE(c.cds->applyUpdates(-1), 1);
        QCOMPARE(c.cds->applyErrors().size(), 1);
        QVERIFY2(!c.cds->applyErrors().first().isEmpty(), "the database's message");
        QCOMPARE(c.cds->changeCount(), 2);
        QCOMPARE(rowsOf(b), (QStringList{"0:CONFIGURAÇÃO PADRÃO:a", "1:UM:b", "2:DOIS:c"}));
        // Undoes both changes: the edit is reverted and the appended row removed, so recordCount
        // is back to 3.
        c.cds->cancelUpdates();
        QCOMPARE(c.cds->changeCount(), 0);
        QCOMPARE(c.cds->recordCount(), 3);
        QVERIFY(c.cds->locate("CONTADOR", 1));
        QCOMPARE(c.cds->fieldAsString("DES_CONFIGURACAO"), QString("UM"));
    }

    // The connection drops (the session is ended) or the application server does not answer
    // during the apply: the apply reports it as a refused change and keeps everything pending;
    // once the path works again the same changes are written.
    void lostPathKeepsChangesPending_data()
    {
        QTest::addColumn<int>("kind");
        // Sqlite is left out because dropConnection throws for it.
        for (int k : {Backend::Postgres, Backend::Remote})
            QTest::newRow(qPrintable(Backend::name(Backend::Kind(k)))) << k;
    }
    void lostPathKeepsChangesPending()
    {
        BACKEND
        Chain c(b);
        QVERIFY(c.cds->locate("CONTADOR", 1));
        c.cds->Edit();
        c.cds->setFieldByName("DES_CONFIGURACAO", "MUDOU");
        c.cds->post();
        QVERIFY(c.cds->locate("CONTADOR", 2));
        c.cds->deleteRecord();
        // Both changes are pending locally before the path breaks, so the apply is the first thing
        // to meet the broken path.
        b.dropConnection();
        int refused = -1;
        // Catching keeps a thrown error from ending the test run and reports it as a failure of
        // this test.
        try {
            refused = c.cds->applyUpdates(-1);
        } catch (const KvoError &e) {
            QFAIL(qPrintable("the apply threw: " + e.message()));
        }
        // At least one refusal is required; how many of the two changes are reported is not fixed.
        QVERIFY(refused >= 1);
        QVERIFY(!c.cds->applyErrors().isEmpty());
        QVERIFY2(!c.cds->applyErrors().first().trimmed().isEmpty(), "the reason");
        QCOMPARE(c.cds->changeCount(), 2);
        // Restored before rowsOf, which for Remote goes through the server and needs it to answer.
        b.restoreConnection();
        QCOMPARE(rowsOf(b), (QStringList{"0:CONFIGURAÇÃO PADRÃO:a", "1:UM:b", "2:DOIS:c"}));
        QCOMPARE(c.cds->applyUpdates(-1), 0);
        QCOMPARE(c.cds->changeCount(), 0);
        // The retry writes the same two changes: row 1 now reads MUDOU and row 2 is deleted.
        QCOMPARE(rowsOf(b), (QStringList{"0:CONFIGURAÇÃO PADRÃO:a", "1:MUDOU:b"}));
    }

    void rowGoneMeanwhile_data() { backends(); }
    void rowGoneMeanwhile()
    {
        BACKEND
        Chain c(b);
        // The row is deleted under the client data set, which still holds its copy.
        b.exec("delete from GER_GRID_USUARIO where USUARIO = 7 and NOME_GRID = 'VISTA' and CONTADOR = 1");
        QVERIFY(c.cds->locate("CONTADOR", 1));
        c.cds->deleteRecord();
        // Deleting a row that no longer exists counts as one refused change, with the message
        // below.
        QCOMPARE(c.cds->applyUpdates(-1), 1);
        QCOMPARE(c.cds->applyErrors(), QStringList{"Registro não encontrado ou alterado por outro usuário."});
        // undone: the row is back at its place
        c.cds->cancelUpdates();
        QStringList numbers;
        // Walks the client data set's rows to show the undone delete put row 1 back between 0 and
        // 2.
        for (c.cds->first(); !c.cds->eof(); c.cds->next())
            numbers << c.cds->fieldAsString("CONTADOR");
        QCOMPARE(numbers, (QStringList{"0", "1", "2"}));
    }
};

// Events and the change log without a database.
class TestRowEvents : public QObject
{
    Q_OBJECT
private slots:
    void eventsAndAbort()
    {
        ClientDataSet cds;
        cds.fieldDefsToCreate = {{"N", FieldType::Integer}, {"T", FieldType::String, 10}};
        cds.createDataSet();
        QStringList log;
        // Aborts the post while field 0, N, is still null; the abort surfaces as KvoAbort and the
        // record stays in Insert state.
        cds.beforePost = [&](ClientDataSet &ds) {
            log << "before";
            if (ds.recordValue(0).isNull())
                abortSilently();
        };
        cds.afterPost = [&](ClientDataSet &) { log << "after"; };
        cds.afterCancel = [&](ClientDataSet &) { log << "cancel"; };
        cds.afterDelete = [&](ClientDataSet &) { log << "delete"; };
        cds.insert();
        QVERIFY_THROWS_EXCEPTION(KvoAbort, cds.post());
        QCOMPARE(cds.state(), DataSet::State::Insert);
        cds.setFieldByName("N", 1);
        cds.post();
        cds.Edit();
        cds.cancel();
        cds.cancel(); // browse: nothing
        cds.deleteRecord();
        // The first post logs only "before", the second "before" and "after"; Edit then cancel
        // logs "cancel", the second cancel logs nothing, and deleteRecord logs "delete".
        QCOMPARE(log, (QStringList{"before", "before", "after", "cancel", "delete"}));
        // inserted and deleted before any apply: nothing pending
        QCOMPARE(cds.changeCount(), 0);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The results of both test classes are OR-ed, so any failure gives a non-zero exit status.
    int status = 0;
    {
        // Each test object lives in its own scope and is destroyed before the next class runs.
        TestRowEvents t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestApplyUpdates t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}
#include "tst_applyupdates.moc"
