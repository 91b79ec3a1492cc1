/*
 * Drives the application-server client end to end against a local test server. Each test gets a
 * fresh TestAppServer and an opened RemoteServerConnection from init, then calls
 * TdmConexaoServerClient or RemoteClientDataSet and checks both the values read back and the JSON
 * calls the server recorded. Each call carries a "params" array indexed by ordinal, and each entry
 * has a name, direction, type and value. A test can replace the server's answer for one method
 * with setHandler, to shape results, throw errors, stay silent or sleep. The tests for broken and
 * oversized answers use RawHttpServer instead, which sends exact HTTP bytes.
 */
#include "BusyLoop.h"
#include "ClientDataSet.h"
#include "Error.h"
#include "RemoteClientDataSet.h"
#include "SQLConnection.h"
#include "SQLDataSet.h"
#include "ErrorGuard.h"
#include "QtUiServices.h"
#include "RawHttpServer.h"
#include "RecordingUiServices.h"
#include "TestAppServer.h"
#include "prxVestra.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QLabel>
#include <QScopeGuard>
#include <QMessageBox>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <memory>

namespace {

// Returns the descriptor at position `ordinal` of the call's "params" array; an ordinal past the
// end gives an empty object, because QJsonArray::at yields Undefined there.
QJsonObject param(const QJsonObject &call, int ordinal)
{
    return call.value("params").toArray().at(ordinal).toObject();
}

// The "value" member of one descriptor; for out and result ordinals the tests expect null here.
QJsonValue sent(const QJsonObject &call, int ordinal)
{
    return param(call, ordinal).value("value");
}

// Every ordinal of `call` answered with null except those given.
QJsonArray answer(const QJsonArray &params, const QMap<int, QJsonValue> &values)
{
    // Builds one entry per incoming ordinal, so the answer is as long as the call; for example
    // five params with {{4, false}} give [null, null, null, null, false].
    QJsonArray a;
    for (qsizetype i = 0; i < params.size(); ++i)
        a.append(values.value(int(i), QJsonValue::Null));
    return a;
}

// The tagged form used on the wire for 32-bit integers: int32(7) is {"int32": 7}; doubles are
// tagged "double" the same way.
QJsonValue int32(int n) { return QJsonObject{{"int32", n}}; }

// Runs `call` and returns the message of a thrown KvoError; any other exception type propagates to
// the test.
QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const KvoError &e) {
        return e.message();
    }
    // A call that throws nothing returns this sentinel, which tests compare against to assert
    // success.
    return QStringLiteral("<no error>");
}

// The %1..%4 placeholders are filled with QString::arg; the delete and update expect %2 and %3
// already quoted by quoted(), while the insert uses named parameters bound through setParam.
const QString StatementDelete = QStringLiteral(
    "delete from GER_GRID_USUARIO where USUARIO   = %1 and NOME_UNIT = %2 and NOME_GRID = %3 and CONTADOR  = %4");
const QString StatementInsert = QStringLiteral(
    "insert into GER_GRID_USUARIO (USUARIO, NOME_UNIT, NOME_GRID, CONFIGURACAO, CONTADOR, DES_CONFIGURACAO) "
    "values (:USUARIO, :NOMEUNIT, :NOMEGRID, :CONFIGURACAO, :CONTADOR, :DESCONF)");
const QString StatementUpdate = QStringLiteral(
    "update GER_GRID_USUARIO set CONFIGURACAO = :CONFIGURACAO  where USUARIO   = %1 and NOME_UNIT = %2 "
    "and NOME_GRID = %3 and CONTADOR  = %4");
// Unlike delete and update, this statement puts the quotes around %2 and %3 itself, so an
// apostrophe in a name is not doubled and breaks the SQL, as layoutStoreStatements shows.
const QString StatementRestore = QStringLiteral(
    "select CONFIGURACAO from GER_GRID_USUARIO where USUARIO   = %1 and NOME_UNIT = '%2' and NOME_GRID = '%3' "
    "and CONTADOR  = %4");

// Doubles each single quote and wraps the result, so O'B becomes 'O''B'; the argument is taken by
// value because replace edits it in place.
QString quoted(QString s)
{
    return QLatin1Char('\'') + s.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

} // namespace

// QTest runs every private slot as a test, calling init before it and cleanup after it; for
// data-driven tests that happens once for each data row.
class TestRemoteClient : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestAppServer> server;
    // Declared after `server`, so the members are destroyed in the reverse order, connection
    // first; cleanup resets them in that same order explicitly.
    std::unique_ptr<RemoteServerConnection> connection;

    // Points a connection at the loopback port of the current server with a 10 s timeout and opens
    // it; `server` must already exist.
    void connectTo(RemoteServerConnection &c) const
    {
        c.Host = QStringLiteral("127.0.0.1");
        c.Port = server->port();
        c.TimeoutMs = 10000;
        c.open();
    }

private slots:
    // A new server and a new connection for each test, so calls recorded by one test never show up
    // in another.
    void init()
    {
        server = std::make_unique<TestAppServer>();
        connection = std::make_unique<RemoteServerConnection>();
        connectTo(*connection);
    }

    // The connection goes before the server, the reverse of the order in which init made them.
    void cleanup()
    {
        connection.reset();
        server.reset();
    }

    // Both constructor forms refuse a null connection with the same message; the second argument
    // says whether the client owns what it passes and receives, and it defaults to owning.
    void missingConnectionIsRefused()
    {
        const QString expected = QStringLiteral("Connection cannot be nil.  Make sure the connection has been opened.");
        QCOMPARE(errorOf([] { TdmConexaoServerClient c(nullptr); }), expected);
        QCOMPARE(errorOf([] { TdmConexaoServerClient c(nullptr, false); }), expected);
        TdmConexaoServerClient owner(connection.get());
        QVERIFY(owner.InstanceOwner());
        TdmConexaoServerClient notOwner(connection.get(), false);
        QVERIFY(!notOwner.InstanceOwner());
    }

    // A client built on an unopened connection fails with the not-open message, and the same
    // client works once the connection is opened, without being rebuilt.
    void connectionKnowsItsState()
    {
        RemoteServerConnection c;
        QVERIFY(!c.connected());
        TdmConexaoServerClient client(&c);
        QVERIFY(errorOf([&] { client.ExecutaSQLInteger("select 1"); }).contains("não está aberta"));
        QVERIFY(errorOf([&] { c.getRecords("dspDBGridKVO", "select 1"); }).contains("não está aberta"));
        connectTo(c);
        QVERIFY(c.connected());
        QCOMPARE(client.ExecutaSQLInteger("select 7"), 7);
        c.close();
        QVERIFY(!c.connected());

        // nobody listening: a clear error, no connected state
        RemoteServerConnection nowhere;
        // The port of a live server is taken first and the server is then destroyed, so open finds
        // nothing listening at that port.
        nowhere.Port = server->port();
        server.reset();
        QVERIFY(errorOf([&] { nowhere.open(); }).contains("Falha na comunicação com o servidor de aplicação"));
        QVERIFY(!nowhere.connected());
        // A new server is made so that the test ends with a server present, as init left it.
        server = std::make_unique<TestAppServer>();
    }

    // Commands are made lazily: none exists before the first call, and each method keeps the one
    // it prepared the first time.
    void eachMethodPreparesItsCommandOnce()
    {
        TdmConexaoServerClient client(connection.get());
        QCOMPARE(client.FExecutaDMLCommand, nullptr);
        server->exec("create table T (N integer)");
        RemoteCommand *dml = nullptr;
        RemoteCommand *integer = nullptr;
        // Five rounds insert a row and count rows, so round i expects i + 1 and each round is a
        // real trip to the server.
        for (int i = 0; i < 5; ++i) {
            QVERIFY(client.ExecutaDML(QStringLiteral("insert into T values (%1)").arg(i), false));
            QCOMPARE(client.ExecutaSQLInteger("select count(*) from T"), i + 1);
            // made and prepared at the first call, the same command at every later one
            if (i == 0) {
                dml = client.FExecutaDMLCommand;
                integer = client.FExecutaSQLIntegerCommand;
                QVERIFY(dml && dml->prepared() && integer && integer->prepared());
            }
            QCOMPARE(client.FExecutaDMLCommand, dml);
            QCOMPARE(client.FExecutaSQLIntegerCommand, integer);
        }
        QCOMPARE(dml->CommandType, QString("DataSnap.ServerMethod"));
        QCOMPARE(dml->Text, QString("TdmConexaoServer.ExecutaDML"));
        // Reusing the prepared command does not skip the server: all five calls arrive.
        QCOMPARE(server->calls("ExecutaDML").size(), 5);
        QCOMPARE(client.FExecutaSQLIntegerCommand->Text, QString("TdmConexaoServer.ExecutaSQLInteger"));
        QCOMPARE(server->calls("ExecutaSQLInteger").size(), 5);
        QCOMPARE(client.FExecutaSQLStringCommand, nullptr); // a method never called has none

        // a failing call keeps its command too
        QVERIFY(errorOf([&] { client.ExecutaDML("not sql", false); }) != "<no error>");
        QCOMPARE(client.FExecutaDMLCommand, dml);
        QCOMPARE(server->calls("ExecutaDML").size(), 6);
    }

    // Builds a handler for each published method from its metadata, so that every result below is
    // predictable: "s" for strings, true for booleans, 3 for Int32, 2.5 for Double, and null for
    // In ordinals and other types.
    void everyPublishedMethodHasItsCommand()
    {
        // Each method, called once against a server that answers every ordinal with a
        // value of its declared type, sends "TdmConexaoServer." + its name with its
        // parameters by ordinal.
        for (const ServerMethodInfo &m : ServerMethods::all()) {
            // `m` is captured by value because the handler outlives this loop iteration.
            server->setHandler(m.name, [m](const QJsonArray &params) {
                QJsonArray a;
                for (const ServerParamInfo &p : m.params) {
                    if (p.direction == ParamDirection::In) { a.append(QJsonValue::Null); continue; }
                    switch (p.type) {
                    case ParamType::String: a.append("s"); break;
                    case ParamType::Boolean: a.append(true); break;
                    case ParamType::Int32: a.append(int32(3)); break;
                    case ParamType::Double: a.append(QJsonObject{{"double", 2.5}}); break;
                    default: a.append(QJsonValue::Null); break;
                    }
                }
                // The server's params array must match the metadata count, otherwise the answer
                // would not line up by ordinal.
                Q_ASSERT(a.size() == params.size());
                return a;
            });
        }
        TdmConexaoServerClient c(connection.get());
        QString s1, s2, s3, s4;
        QVariant v;
        int n = 0;
        QIODevice *stream = nullptr;
        SQLDataSet *sds = nullptr;
        // Calls each published method once with placeholder arguments; the checks on the returned
        // values follow from the synthesized answers above.
        c.DSServerModuleCreate(nullptr); c.DSServerModuleDestroy(nullptr);
        c.sdsPadraoBeforeOpen(nullptr); c.sdsPadraoAfterOpen(nullptr); c.sdsConsultaAfterOpen(nullptr);
        c.sdsAgendaAfterOpen(nullptr); c.cdsPadraoAfterPost(nullptr); c.cdsPadraoAfterCancel(nullptr);
        c.cdsPadraoAfterDelete(nullptr); c.dspGravaRegistroGetTableName(nullptr, nullptr, s1);
        c.dspExecutaDMLParamDSAfterExecute(nullptr, v); c.tmrSessoesTimer(nullptr); c.tmrMemoriaTimer(nullptr);
        c.SQLConnection1BeforeDisconnect(nullptr); c.SQLConnectionAfterConnect(nullptr);
        // SQLConnection returns an object type, which the handler answers with null, so the client
        // gives back nullptr.
        c.RemoveListaConexao(1); QCOMPARE(c.SQLConnection(), nullptr); QCOMPARE(c.AtribuiConexao(), QString("s"));
        QVERIFY(c.ConectaBanco(true, s1, s2, s3, s4)); c.HabilitaMonitor(true);
        // The stream out parameter was answered with null, so the caller's pointer stays null.
        QVERIFY(c.MostraMonitor("id", stream)); QCOMPARE(stream, nullptr);
        c.SetaConexao(nullptr); QVERIFY(c.EmTransacao()); c.SetMensagemErro("m"); QCOMPARE(c.GetMensagemErro(), QString("s"));
        c.IncluiSessaoUsuario(1, "x"); c.RemoveSessaoAtiva(); QCOMPARE(c.RetornaIDSessaoUsuario(), 2.5);
        c.VerificaAtividadeCliente(); c.CriadmServer(); QCOMPARE(c.RetornaIDBD(), QString("s"));
        QCOMPARE(c.RetornaIDGeralBD(), 2.5);
        QVERIFY(c.ExecutaDML("x", false)); QVERIFY(c.ExecutaDMLParam(sds)); QCOMPARE(sds, nullptr);
        QCOMPARE(c.ExecutaSQLString("x"), QString("s")); QCOMPARE(c.ExecutaSQLInteger("x"), 3);
        QCOMPARE(c.ExecutaSQLFloat("x"), 2.5); QVERIFY(c.ExecutaDireto("x")); QVERIFY(c.IniciaTransacao());
        QVERIFY(c.ComitaTransacao()); QVERIFY(c.RollbackTransacao()); c.FechaSds("sds"); c.SetChaveSdsConsulta("k");
        QVERIFY(c.ApplyUpdatesMem(QVariant(), "T", 0, "K")); c.GravaBanco("{}");
        // The out count is answered with Int32 3, so `n` changes from 0 to 3.
        c.AS_ApplyUpdates("p", QVariant(), 0, n, nullptr); QCOMPARE(n, 3);
        c.AS_GetRecords("p", -1, n, 0, "", nullptr, nullptr); c.AS_DataRequest("p", QVariant());
        QCOMPARE(c.AS_GetProviderNames(), QString("s")); c.AS_GetParams("p", nullptr);
        c.AS_RowRequest("p", QVariant(), 0, nullptr); c.AS_Execute("p", "", nullptr, nullptr);

        // Pins the number of published methods, so adding one without calling it above breaks this
        // test.
        QCOMPARE(ServerMethods::all().size(), 52);
        // Each method must have been sent exactly once, with name, direction and type for each
        // ordinal matching the metadata.
        for (const ServerMethodInfo &m : ServerMethods::all()) {
            const QList<QJsonObject> calls = server->calls(m.name);
            QVERIFY2(calls.size() == 1, qPrintable(m.name));
            const QJsonArray params = calls.first().value("params").toArray();
            QCOMPARE(params.size(), m.params.size());
            for (int i = 0; i < params.size(); ++i) {
                QCOMPARE(params.at(i).toObject().value("name").toString(), m.params.at(i).name);
                QCOMPARE(params.at(i).toObject().value("direction").toString(),
                         ServerMethods::directionName(m.params.at(i).direction));
                QCOMPARE(params.at(i).toObject().value("type").toString(), ServerMethods::typeName(m.params.at(i).type));
            }
        }
    }

    void inParametersAndResultByOrdinal()
    {
        // Ordinal 4 is the result; answering it with false checks that the result is read from its
        // ordinal and not from a fixed position.
        server->setHandler("ApplyUpdatesMem", [](const QJsonArray &p) { return answer(p, {{4, false}}); });
        TdmConexaoServerClient client(connection.get());
        // 1 << 40 is 1099511627776, beyond 32 bits, so it must travel as the int64 form, given as
        // a decimal string.
        QCOMPARE(client.ApplyUpdatesMem(QVariant(qlonglong(1) << 40), "TABELA", 7, "ID"), false);
        const QJsonObject call = server->calls("ApplyUpdatesMem").first();
        QCOMPARE(sent(call, 0), QJsonValue(QJsonObject{{"int64", "1099511627776"}}));
        QCOMPARE(sent(call, 1), QJsonValue("TABELA"));
        QCOMPARE(sent(call, 2), int32(7));
        QCOMPARE(sent(call, 3), QJsonValue("ID"));
        // The result slot is still sent, marked "result" and with a null value.
        QCOMPARE(param(call, 4).value("direction").toString(), QString("result"));
        QCOMPARE(sent(call, 4), QJsonValue(QJsonValue::Null));
    }

    void varParametersAreSentAndReadBack()
    {
        // Echoes ordinal 1 with "+" added, so "SQLSERVER" comes back as "SQLSERVER+"; ordinal 3
        // comes back null and ordinal 5 carries the result.
        server->setHandler("ConectaBanco", [](const QJsonArray &p) {
            return answer(p, {{1, p[1].toObject()["value"].toString() + "+"}, {2, "QODBC"}, {3, QJsonValue::Null},
                              {4, "S"}, {5, true}});
        });
        TdmConexaoServerClient client(connection.get());
        QString banco = "SQLSERVER", driver = "x", base = "vestra", espelhado = "N";
        QVERIFY(client.ConectaBanco(false, banco, driver, base, espelhado));
        const QJsonObject call = server->calls("ConectaBanco").first();
        QCOMPARE(sent(call, 0), QJsonValue(false));
        QCOMPARE(sent(call, 1), QJsonValue("SQLSERVER"));
        QCOMPARE(sent(call, 3), QJsonValue("vestra"));
        // ConectaBanco's var parameters travel as inout: their current value is sent and a new one
        // is read back.
        QCOMPARE(param(call, 4).value("direction").toString(), QString("inout"));
        QCOMPARE(banco, QString("SQLSERVER+"));
        QCOMPARE(driver, QString("QODBC"));
        QCOMPARE(base, QString()); // null text reads as empty
        QCOMPARE(espelhado, QString("S"));

        // a malformed answer is an error, and the caller's variables stay as they were
        server->setHandler("ConectaBanco", [](const QJsonArray &p) {
            return answer(p, {{1, "changed"}, {5, "yes"}});
        });
        QVERIFY(errorOf([&] { client.ConectaBanco(false, banco, driver, base, espelhado); })
                    .startsWith("Resposta inválida do servidor de aplicação"));
        QCOMPARE(banco, QString("SQLSERVER+"));
    }

    void outParametersAndStreamValues()
    {
        // Answers the out count with 2, replaces the stream at ordinal 5, echoes ordinal 6
        // unchanged, and returns a two-row RecordData as the result at ordinal 7.
        server->setHandler("AS_GetRecords", [](const QJsonArray &p) {
            RecordData rows;
            rows.fields = {{"N", FieldType::Integer, 0}};
            rows.cells = {1, 2};
            return answer(p, {{2, int32(2)},
                              {5, QJsonObject{{"stream", QString(QByteArray("params-back").toBase64())}}},
                              {6, p[6].toObject()["value"]},
                              {7, RemoteValue::fromVariant(QVariant::fromValue(rows))}});
        });
        TdmConexaoServerClient client(connection.get());
        int recsOut = -1;
        // The length is given explicitly because the data starts with a NUL byte, which would
        // otherwise end the byte array at once.
        StreamValue paramReader(QByteArray("\x00params", 7));
        StreamValue ownerData(QByteArray("owner"));
        const QVariant packet = client.AS_GetRecords("dspX", -1, recsOut, 4, "select N", &paramReader, &ownerData);
        const QJsonObject call = server->calls("AS_GetRecords").first();
        QCOMPARE(param(call, 2).value("direction").toString(), QString("out"));
        QCOMPARE(sent(call, 2), QJsonValue(QJsonValue::Null)); // out: nothing sent
        QCOMPARE(sent(call, 1), int32(-1));
        QCOMPARE(sent(call, 3), int32(4));
        QCOMPARE(sent(call, 4), QJsonValue("select N"));
        // Stream contents travel base64-encoded under a "stream" key, NUL byte included.
        QCOMPARE(sent(call, 5), QJsonValue(QJsonObject{{"stream", QString(QByteArray("\x00params", 7).toBase64())}}));
        QCOMPARE(recsOut, 2);
        QCOMPARE(paramReader, StreamValue(QByteArray("params-back")));
        // Ordinal 6 was echoed as sent, so ownerData keeps its bytes.
        QCOMPARE(ownerData, StreamValue(QByteArray("owner")));
        QCOMPARE(packet.value<RecordData>().cells, (QVector<QVariant>{1, 2}));

        // absent stream values travel as null and receive nothing
        client.AS_GetRecords("dspX", -1, recsOut, 0, "", nullptr, nullptr);
        QCOMPARE(sent(server->calls("AS_GetRecords").at(1), 5), QJsonValue(QJsonValue::Null));
        QCOMPARE(sent(server->calls("AS_GetRecords").at(1), 6), QJsonValue(QJsonValue::Null));
    }

    // Round-trips one row holding every field kind through a var Variant parameter that the server
    // echoes unchanged.
    void variantVarKeepsTypes()
    {
        server->setHandler("dspExecutaDMLParamDSAfterExecute",
                           [](const QJsonArray &p) { return answer(p, {{1, p[1].toObject()["value"]}}); });
        TdmConexaoServerClient client(connection.get());
        RecordData rows;
        rows.fields = {{"I", FieldType::Integer, 0}, {"B", FieldType::LargeInt, 0}, {"D", FieldType::Float, 0},
                       {"T", FieldType::String, 10}, {"W", FieldType::DateTime, 0}, {"X", FieldType::Blob, 0}};
        // -9007199254740993 is beyond 2^53, so no JSON double can hold it exactly; the check only
        // passes if the large integer keeps its own integer form. The row also covers a null cell,
        // quote characters, milliseconds and a blob containing 0xff and NUL.
        rows.cells = {QVariant(), qlonglong(-9007199254740993LL), 3.25, QString("ç'\""),
                      QDateTime(QDate(2021, 5, 6), QTime(7, 8, 9, 999)), QByteArray("\xff\x00", 2)};
        QVariant ownerData = QVariant::fromValue(rows);
        client.dspExecutaDMLParamDSAfterExecute(nullptr, ownerData);
        const RecordData back = ownerData.value<RecordData>();
        QCOMPARE(back.fields, rows.fields);
        for (int i = 0; i < rows.cells.size(); ++i) {
            // Compares type ids as well as values, so that a large integer returned as a double,
            // or a date returned as a string, fails here.
            QCOMPARE(back.cells.at(i).typeId(), rows.cells.at(i).typeId());
            QCOMPARE(back.cells.at(i), rows.cells.at(i));
        }
    }

    void objectParametersAndOwnership()
    {
        // This handler's answer is all nulls, so only what the client sends and keeps is under
        // test.
        server->setHandler("DSServerModuleCreate", [](const QJsonArray &p) { return answer(p, {}); });
        {
            TdmConexaoServerClient owner(connection.get());
            QPointer<QObject> sender = new QObject;
            sender->setObjectName("frmTeste");
            owner.DSServerModuleCreate(sender);
            // The object is serialized under "json" with its objectName, as the next check reads
            // back.
            QVERIFY(!sender); // the owning client takes the object
            QCOMPARE(sent(server->calls("DSServerModuleCreate").first(), 0).toObject().value("json")
                         .toObject().value("objectName").toString(),
                     QString("frmTeste"));
            // A null object travels as null, and afterwards the client holds no marshalled object.
            owner.DSServerModuleCreate(nullptr);
            QCOMPARE(sent(server->calls("DSServerModuleCreate").at(1), 0), QJsonValue(QJsonValue::Null));
            QVERIFY(!owner.marshalSlotFilled());
        }
        {
            // A client that does not own objects leaves the stack object alone; destroying it at
            // scope end must not double free. The call count is 3 because the server persists
            // across both blocks.
            TdmConexaoServerClient notOwner(connection.get(), false);
            QObject sender;
            notOwner.DSServerModuleCreate(&sender); // stays the caller's
            QCOMPARE(server->calls("DSServerModuleCreate").size(), 3);
        }
    }

    void objectResultsBelongToTheCommandWhenOwner()
    {
        // The result is a connection object serialized into the result ordinal under "json".
        server->setHandler("SQLConnection", [](const QJsonArray &p) {
            SQLConnection c;
            c.setObjectName("SQLConnection");
            c.driverName = "DevartOracle";
            return answer(p, {{0, QJsonObject{{"json", JsonMarshal().marshal(&c)}}}});
        });
        TdmConexaoServerClient owner(connection.get());
        QPointer<SQLConnection> first = owner.SQLConnection();
        QVERIFY(first);
        QCOMPARE(first->driverName, QString("DevartOracle"));
        QPointer<SQLConnection> second = owner.SQLConnection();
        QVERIFY(!first); // freed before the command's next execution
        QVERIFY(second);
        QVERIFY(!owner.unMarshalSlotFilled());

        // A non-owning client hands each result to the caller, so both are held in unique_ptr and
        // the first one outlives the second call.
        TdmConexaoServerClient notOwner(connection.get(), false);
        std::unique_ptr<SQLConnection> mine(notOwner.SQLConnection());
        std::unique_ptr<SQLConnection> alsoMine(notOwner.SQLConnection()); // the first stays alive
        QCOMPARE(mine->driverName, QString("DevartOracle"));
    }

    void dataSetParameters()
    {
        // Answers all ordinals with null, so only what the client sends and keeps is checked.
        server->setHandler("sdsPadraoBeforeOpen", [](const QJsonArray &p) { return answer(p, {}); });
        TdmConexaoServerClient owner(connection.get());
        // Heap-allocated because the owning client takes the data set; a stack object here would
        // be freed twice.
        auto *cds = new ClientDataSet;
        cds->fieldDefsToCreate = {{"ID", FieldType::Integer, 0}, {"NOME", FieldType::String, 20}};
        cds->createDataSet();
        cds->append();
        cds->setFieldValue(0, 5);
        cds->setFieldValue(1, "cinco");
        cds->post();
        QPointer<ClientDataSet> watch = cds;
        owner.sdsPadraoBeforeOpen(cds);
        // A data set travels as {"dataset": {"fields": [...], "rows": [[...]]}}, with cells in the
        // same tagged form, so ID 5 appears as int32(5).
        const QJsonObject dataset = sent(server->calls("sdsPadraoBeforeOpen").first(), 0).toObject().value("dataset").toObject();
        QCOMPARE(dataset.value("fields").toArray().at(1).toObject().value("name").toString(), QString("NOME"));
        QCOMPARE(dataset.value("rows").toArray().at(0).toArray().at(0), int32(5));
        QVERIFY(watch); // the reader holds it until it is replaced
        owner.sdsPadraoBeforeOpen(nullptr);
        QVERIFY(!watch);

        // A non-owning client must leave its caller's stack data set alone when the next call
        // replaces what it holds.
        TdmConexaoServerClient notOwner(connection.get(), false);
        ClientDataSet mine;
        notOwner.sdsPadraoBeforeOpen(&mine);
        notOwner.sdsPadraoBeforeOpen(nullptr); // the reader goes, the data set stays
        QVERIFY(!mine.active());
    }

    void queryDataSetVarParameter()
    {
        // Edits CommandText inside the serialized query and sends it back in ordinal 0, together
        // with true as the result.
        server->setHandler("ExecutaDMLParam", [](const QJsonArray &p) {
            QJsonObject o = p[0].toObject()["value"].toObject()["json"].toObject();
            QJsonObject props = o["properties"].toObject();
            props["CommandText"] = props["CommandText"].toString() + " -- executado";
            o["properties"] = props;
            return answer(p, {{0, QJsonObject{{"json", o}}}, {1, true}});
        });
        TdmConexaoServerClient notOwner(connection.get(), false);
        SQLDataSet original;
        original.CommandText = "update T set N = :N";
        SQLDataSet *sds = &original;
        QVERIFY(notOwner.ExecutaDMLParam(sds));
        // The var parameter is rebound to a new object built from the answer, which the caller of
        // a non-owning client must free; the original keeps its text.
        QVERIFY(sds && sds != &original);
        std::unique_ptr<SQLDataSet> back(sds);
        QCOMPARE(back->CommandText, QString("update T set N = :N -- executado"));
        QCOMPARE(original.CommandText, QString("update T set N = :N"));

        // the owning client takes the data set it sends: the caller's reference never dangles
        TdmConexaoServerClient owner(connection.get());
        QPointer<SQLDataSet> given = new SQLDataSet;
        SQLDataSet *ref = given;
        // The owning client must free the data set it was given and null the caller's pointer even
        // when the server throws, leaving both of its slots empty.
        server->setHandler("ExecutaDMLParam", [](const QJsonArray &) -> QJsonArray { throw KvoError("falhou"); });
        QCOMPARE(errorOf([&] { owner.ExecutaDMLParam(ref); }), QString("falhou"));
        QVERIFY(!given);
        QCOMPARE(ref, nullptr);
        QVERIFY(!owner.marshalSlotFilled());
        QVERIFY(!owner.unMarshalSlotFilled());
    }

    void outStreamOwnership()
    {
        // Answers the out stream at ordinal 1 with text that contains a newline, and true as the
        // result.
        server->setHandler("MostraMonitor", [](const QJsonArray &p) {
            return answer(p, {{1, QJsonObject{{"stream", QString(QByteArray("log\nlinha").toBase64())}}}, {2, true}});
        });
        TdmConexaoServerClient owner(connection.get());
        QIODevice *stream = nullptr;
        QVERIFY(owner.MostraMonitor("42", stream));
        QCOMPARE(stream->readAll(), QByteArray("log\nlinha"));
        // the owning client frees the stream it handed back at its next call
        const QPointer<QIODevice> first(stream);
        // The second call frees the stream handed back by the first, so `first` becomes null while
        // `stream` points to a new, readable device.
        QVERIFY(owner.MostraMonitor("42", stream));
        QVERIFY(!first);
        QCOMPARE(stream->readAll(), QByteArray("log\nlinha"));

        // Without ownership both returned streams stay alive and readable, each freed here by its
        // unique_ptr.
        TdmConexaoServerClient notOwner(connection.get(), false);
        QIODevice *mine = nullptr;
        QVERIFY(notOwner.MostraMonitor("42", mine));
        std::unique_ptr<QIODevice> keep(mine);
        // a client that does not own what it hands back leaves it to the caller
        QIODevice *second = nullptr;
        QVERIFY(notOwner.MostraMonitor("42", second));
        std::unique_ptr<QIODevice> keepSecond(second);
        QCOMPARE(keep->readAll(), QByteArray("log\nlinha"));
        QCOMPARE(keepSecond->readAll(), QByteArray("log\nlinha"));
    }

    void serverErrorsReachTheCallerWithTheirText()
    {
        TdmConexaoServerClient client(connection.get());
        // The text of the database error reaches the caller with the table name in it.
        const QString sqliteError = errorOf([&] { client.ExecutaDML("delete from TABELA_QUE_NAO_EXISTE", false); });
        QVERIFY2(sqliteError.contains("no such table: TABELA_QUE_NAO_EXISTE"), qPrintable(sqliteError));

        server->setHandler("DSServerModuleDestroy", [](const QJsonArray &) -> QJsonArray {
            throw KvoError(QStringLiteral("Sessão 12 encerrada pelo servidor.\nTente de novo."));
        });
        // The text, newline included, arrives unchanged; the heap QObject goes to the owning
        // client, whose marshal slot is empty again after the failure.
        QCOMPARE(errorOf([&] { client.DSServerModuleDestroy(new QObject); }),
                 QString("Sessão 12 encerrada pelo servidor.\nTente de novo."));
        QVERIFY(!client.marshalSlotFilled());

        // No handler and no default exist for ExecutaSQLString here, so the server's
        // not-implemented text comes back.
        QCOMPARE(errorOf([&] { client.ExecutaSQLString("x"); }),
                 QString("Método TdmConexaoServer.ExecutaSQLString não implementado neste servidor."));
        QCOMPARE(errorOf([&] { connection->getRecords("dspOutro", "select 1"); }),
                 QString("Provedor 'dspOutro' não encontrado."));

        // a wrong answer is never read as a result
        server->setHandler("ExecutaDireto", [](const QJsonArray &p) { return answer(p, {{1, int32(1)}}); });
        QVERIFY(errorOf([&] { client.ExecutaDireto("x"); }).startsWith("Resposta inválida"));
        server->setHandler("ExecutaSQLFloat", [](const QJsonArray &) { return QJsonArray{}; });
        QVERIFY(errorOf([&] { client.ExecutaSQLFloat("x"); }).startsWith("Resposta inválida"));
    }

    void silentServerFailsInBoundedTimeWithoutFreezing()
    {
        TdmConexaoServerClient client(connection.get());
        // A 700 ms timeout against a server that never answers; the message is expected to quote
        // it as 0.7 s.
        connection->TimeoutMs = 700;
        server->setSilent(true);
        int ticks = 0;
        bool inputHeldOff = false;
        // A 50 ms timer counts event-loop turns during the wait and records whether input was
        // blocked at any of them; 700 ms allows about 14 ticks, and at least 5 are required.
        QTimer tick;
        connect(&tick, &QTimer::timeout, [&] {
            ++ticks;
            inputHeldOff = inputHeldOff || BusyLoop::inputBlocked();
        });
        tick.start(50);
        QElapsedTimer elapsed;
        elapsed.start();
        const QString error = errorOf([&] { client.ExecutaSQLInteger("select 1"); });
        QVERIFY2(error.startsWith("O servidor de aplicação http://127.0.0.1:"), qPrintable(error));
        QVERIFY2(error.contains("não respondeu em 0.7 s"), qPrintable(error));
        // The wait lasts at least close to the timeout and ends well before 5 s.
        QVERIFY(elapsed.elapsed() >= 650);
        QVERIFY(elapsed.elapsed() < 5000);
        QVERIFY2(ticks >= 5, "the event loop kept running during the wait");
        QVERIFY(inputHeldOff);
        // Input blocking must be lifted once the failed call returns.
        QVERIFY(!BusyLoop::inputBlocked());

        // the same client works again once the server answers
        server->setSilent(false);
        connection->TimeoutMs = 10000;
        // After a timeout the same client, with its prepared command, serves the next call.
        QCOMPARE(client.ExecutaSQLInteger("select 3"), 3);
        QVERIFY(client.FExecutaSQLIntegerCommand->prepared());
    }

    void aSecondCallDuringTheWaitIsRefused()
    {
        // The server sleeps 400 ms, so the client is still waiting when the 100 ms single-shot
        // fires inside its wait loop.
        server->setHandler("RemoveSessaoAtiva", [](const QJsonArray &p) {
            QThread::msleep(400);
            return answer(p, {});
        });
        TdmConexaoServerClient client(connection.get());
        QString nested;
        QTimer::singleShot(100, [&] {
            // The nested call runs from inside the outer call's wait and must be refused at once,
            // without disturbing the outer call.
            nested = errorOf([&] { client.ExecutaSQLInteger("select 1"); });
        });
        client.RemoveSessaoAtiva();
        QCOMPARE(nested, QString("O cliente do servidor de aplicação já está atendendo outra chamada."));
        // After the outer call returns, no call is in progress and the client accepts calls again.
        QVERIFY(!client.callInProgress());
        QCOMPARE(client.ExecutaSQLInteger("select 1"), 1);
    }

    // What the grid's layout store sends in the remote mode.
    void layoutStoreStatements()
    {
        // One table serves save, update and restore; CONFIGURACAO is a blob so that binary
        // documents round-trip.
        server->exec("create table GER_GRID_USUARIO (USUARIO integer, NOME_UNIT varchar(100), NOME_GRID varchar(100), "
                     "CONTADOR integer, DES_CONFIGURACAO varchar(60), CONFIGURACAO blob, OBSERVACAO text)");
        TdmConexaoServerClient client(connection.get());
        // The apostrophe in the form name exercises quoted() in delete and update, and the failing
        // restore later on.
        const QString form = "FRMO'BRIEN";
        const QString view = "CXGRDBTBLVWLOCK";
        // The explicit length keeps the leading NUL from cutting the document short; the bytes
        // include 0x01 and 0xff.
        const QByteArray document("\x00\x01layout\xff<CONFIG>clRed</CONFIG>", 30);

        // Saving deletes the row for the same user, form, grid and counter and then inserts it, so
        // saving twice leaves one row.
        auto save = [&](int contador, const QByteArray &doc, const QString &desc) {
            client.ExecutaDML(StatementDelete.arg(7).arg(quoted(form), quoted(view)).arg(contador), false);
            RemoteClientDataSet cds;
            cds.setRemoteServer(connection.get());
            cds.ProviderName = "dspDBGridKVO";
            cds.CommandText = StatementInsert;
            cds.setParam("USUARIO", 7);
            cds.setParam("NOMEUNIT", form);
            cds.setParam("NOMEGRID", view);
            cds.setParam("CONFIGURACAO", doc);
            cds.setParam("DESCONF", desc);
            cds.setParam("CONTADOR", contador);
            QCOMPARE(cds.Execute(), 1);
        };
        save(0, document, "CONFIGURAÇÃO PADRÃO");
        save(0, document, "CONFIGURAÇÃO PADRÃO"); // replaces, no second row
        // Counter 5 gets the grid name as its description, which is row 1 once rows are ordered by
        // CONTADOR.
        save(5, "outro", view);
        const RecordData rows = server->query("select CONTADOR, DES_CONFIGURACAO, NOME_UNIT from GER_GRID_USUARIO order by CONTADOR");
        QCOMPARE(rows.rowCount(), 2);
        QCOMPARE(rows.at(0, 1).toString(), QString("CONFIGURAÇÃO PADRÃO"));
        QCOMPARE(rows.at(0, 2).toString(), form);
        QCOMPARE(rows.at(1, 1).toString(), view);

        // update: only the document of the existing row
        RemoteClientDataSet upd;
        upd.setRemoteServer(connection.get());
        upd.ProviderName = "dspDBGridKVO";
        upd.CommandText = StatementUpdate.arg(7).arg(quoted(form), quoted(view)).arg(0);
        // An 8-byte document with an embedded NUL, bound as a blob parameter.
        upd.setParam("CONFIGURACAO", QByteArray("novo\0doc", 8));
        QCOMPARE(upd.Execute(), 1);

        // restore with a name free of quotes reads the bytes back intact
        server->exec("update GER_GRID_USUARIO set NOME_UNIT = 'FORM1'");
        RemoteClientDataSet fcdsDBGridKVO;
        fcdsDBGridKVO.setRemoteServer(connection.get());
        fcdsDBGridKVO.ProviderName = "dspDBGridKVO";
        fcdsDBGridKVO.CommandText = StatementRestore.arg(7).arg("FORM1", view).arg(0);
        fcdsDBGridKVO.open();
        QCOMPARE(fcdsDBGridKVO.recordCount(), 1);
        QCOMPARE(fcdsDBGridKVO.fieldByName("CONFIGURACAO").toByteArray(), QByteArray("novo\0doc", 8));
        fcdsDBGridKVO.close();
        // Counter 3 was never saved, so the reopened data set is empty and no error is raised.
        fcdsDBGridKVO.CommandText = StatementRestore.arg(7).arg("FORM1", view).arg(3);
        fcdsDBGridKVO.open();
        QVERIFY(fcdsDBGridKVO.isEmpty());

        // the remote restore does not double quotes: such a name fails with the server's text
        fcdsDBGridKVO.close();
        // The apostrophe in `form` ends the quoted literal early, so the server's SQL error comes
        // back.
        fcdsDBGridKVO.CommandText = StatementRestore.arg(7).arg(form, view).arg(0);
        QVERIFY(errorOf([&] { fcdsDBGridKVO.open(); }).contains("syntax error"));

        // the other providers answer too
        RecordData grade = connection->getRecords("dspConfigGrade",
                                                  "select CONTADOR from GER_GRID_USUARIO where USUARIO = :U",
                                                  {{"U", 7}});
        QCOMPARE(grade.rowCount(), 2);
        QCOMPARE(connection->getRecords("dspConfigGradeAux", "select 1 as UM").at(0, 0).toInt(), 1);
    }

    // What the panel's permission check sends in the remote mode.
    void permissionCheck_data()
    {
        // Each row is a user, a function, and whether the check should pass; the check passes when
        // ExecutaSQLInteger returns more than 0.
        QTest::addColumn<int>("usuario");
        QTest::addColumn<int>("funcao");
        QTest::addColumn<bool>("permitted");
        QTest::newRow("holds 339") << 7 << 339 << true;
        QTest::newRow("lacks 340") << 7 << 340 << false;
        QTest::newRow("user 0 lacks all") << 0 << 339 << false;
        // User 8 has the function twice, and the duplicate row must still count as permitted.
        QTest::newRow("two rows") << 8 << 340 << true;
        QTest::newRow("negative user") << -1 << 339 << false;
    }

    void permissionCheck()
    {
        QFETCH(int, usuario);
        QFETCH(int, funcao);
        QFETCH(bool, permitted);
        // Safe to create the table in every row because init gives each data row a new server.
        server->exec("create table GER_FUNCAO_USUARIO (USUARIO integer, FUNCAO integer)");
        server->exec("insert into GER_FUNCAO_USUARIO values (7, 339), (8, 340), (8, 340)");
        TdmConexaoServerClient client(connection.get());
        const QString sql = "select FUNCAO from GER_FUNCAO_USUARIO where USUARIO = " + QString::number(usuario)
            + " and FUNCAO  = " + QString::number(funcao);
        // The query returns FUNCAO itself, for example 339, when a row matches, so a match is
        // positive.
        QCOMPARE(client.ExecutaSQLInteger(sql) > 0, permitted);
        // The SQL text travels unchanged as ordinal 0.
        QCOMPARE(sent(server->calls("ExecutaSQLInteger").first(), 0).toString(), sql);
    }

    // Answers that break off or do not end: a transport error is an error whatever the status
    // line said, and no answer is taken past the connection's MaxAnswerBytes. Either way the
    // same connection serves the next call.
    void brokenAndOversizedAnswers_data()
    {
        // Each row gives the raw head and body, what the server does after sending them, an
        // optional answer cap, the expected start of the error (empty for success), and whether
        // the client must drop the connection.
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("then");          // RawHttpServer::Answer::Then
        QTest::addColumn<qint64>("maxBytes");   // 0: the default
        QTest::addColumn<QString>("error");     // the call's error begins with it
        QTest::addColumn<bool>("dropped");      // the client closed the connection mid-answer

        using Then = RawHttpServer::Answer::Then;
        const int close = int(Then::Close);
        // A valid answer whose result, at ordinal 1, is Int32 339, which the successful rows
        // expect.
        const QByteArray value = "{\"params\": [null, {\"int32\": 339}]}";
        const QString failure = QStringLiteral("Falha na comunicação com o servidor de aplicação http://127.0.0.1:");
        const QString tooLarge = QStringLiteral("A resposta do servidor de aplicação http://127.0.0.1:");
        const qint64 MB = 1024 * 1024;
        auto head = [](const char *status, const QByteArray &headers) {
            return "HTTP/1.1 " + QByteArray(status) + "\r\nContent-Type: application/json\r\n" + headers + "\r\n";
        };
        // Declares 40 bytes more than the body, so closing after the body cuts the answer short.
        const QByteArray length = "Content-Length: " + QByteArray::number(value.size() + 40) + "\r\n";

        QTest::newRow("cut off after a whole object") << head("200 OK", length) << value << close << 0LL << failure << false;
        QTest::newRow("cut off, status 500") << head("500 Internal Server Error", length) << QByteArray("{\"error\": \"falhou\"}")
                                              << close << 0LL << failure << false;
        // 314572800 bytes is 300 MB, far over the 1 MB cap, so the client must give up without
        // reading the body.
        QTest::newRow("declares 300 MB") << head("200 OK", "Content-Length: 314572800\r\n") << QByteArray()
                                         << int(Then::Endless) << MB << tooLarge << true;
        QTest::newRow("no length, more than the cap") << head("200 OK", "Connection: close\r\n") << QByteArray()
                                                      << int(Then::Endless) << MB << tooLarge << true;
        // Chunks without end under a 256 KB cap; the error must name the cap as 256 KB.
        QTest::newRow("endless chunks") << head("200 OK", "Transfer-Encoding: chunked\r\n") << QByteArray()
                                        << int(Then::EndlessChunks) << 256 * 1024LL << tooLarge << true;
        const QByteArray chunked = head("200 OK", "Transfer-Encoding: chunked\r\n");
        // A chunk size line is hex, followed by CRLF, the data and CRLF; without the final zero
        // chunk the answer is incomplete.
        const QByteArray oneChunk = QByteArray::number(value.size(), 16) + "\r\n" + value + "\r\n";
        QTest::newRow("chunked, cut off before the last chunk") << chunked << oneChunk << close << 0LL << failure << false;
        // The chunk declares 40 bytes more than follow it, so the cut falls inside the chunk.
        QTest::newRow("chunked, cut off inside a chunk") << chunked << QByteArray::number(value.size() + 40, 16) + "\r\n" + value
                                                         << close << 0LL << failure << false;
        QTest::newRow("chunked, whole") << chunked << oneChunk + "0\r\n\r\n" << close << 0LL << QString() << false;
        // A chunk extension after the size and a trailer header after the last chunk must both be
        // accepted.
        QTest::newRow("chunked, in two chunks with an extension and a trailer")
            << chunked << "5;x=1\r\n" + value.left(5) + "\r\n" + QByteArray::number(value.size() - 5, 16) + "\r\n"
                   + value.mid(5) + "\r\n0\r\nX-Fim: 1\r\n\r\n"
            << close << 0LL << QString() << false;
        // A size line that is not hex is a transport error, even though valid data follows.
        QTest::newRow("chunked, size line not a number") << chunked << "zz\r\n" + value + "\r\n0\r\n\r\n" << close << 0LL
                                                         << failure << false;
        // With neither a length nor chunking, the close ends the body, and a complete body is
        // accepted.
        QTest::newRow("no length, ended by the close") << head("200 OK", "Connection: close\r\n") << value << close << 0LL
                                                       << QString() << false;
        // An interim 100 status must be skipped and the final answer read after it.
        QTest::newRow("an interim 100 before the answer")
            << "HTTP/1.1 100 Continue\r\n\r\n" + head("200 OK", "Content-Length: " + QByteArray::number(value.size()) + "\r\n")
            << value << close << 0LL << QString() << false;
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n\r\n") << value << close << 0LL << failure << false;
        // Content-Length says 20 but fewer bytes arrive, so even with status 500 the client must
        // report a transport failure, not the partial error text.
        QTest::newRow("cut off inside the error text, status 500") << head("500 Internal Server Error", "Content-Length: 20\r\n")
                                                        << QByteArray("{\"error\": \"fal") << close << 0LL << failure << false;
        // A body of about 900 KB stays under the 1 MB cap and must be read in full.
        const QByteArray padded = "{\"params\": [null, {\"int32\": 339}], \"pad\": \"" + QByteArray(900 * 1024, 'p') + "\"}";
        QTest::newRow("within the cap") << head("200 OK", "Content-Length: " + QByteArray::number(padded.size()) + "\r\n")
                                        << padded << close << MB << QString() << false;
    }

    void brokenAndOversizedAnswers()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, body);
        QFETCH(int, then);
        QFETCH(qint64, maxBytes);
        QFETCH(QString, error);
        QFETCH(bool, dropped);
        const qint64 MB = 1024 * 1024;

        // RawHttpServer sends exactly the bytes of each row, which a regular server would not
        // produce.
        RawHttpServer raw;
        // /ping gets a JSON answer naming the server before open is called.
        raw.setAnswer("/ping", RawHttpServer::json(200, "{\"server\": \"TdmConexaoServer\"}"));
        raw.setAnswer("/servermethod", {head, body, RawHttpServer::Answer::Then(then)});
        RemoteServerConnection c;
        c.Port = raw.port();
        c.TimeoutMs = 60000;
        // The default cap is 64 MB; a row only lowers it when it gives a positive maxBytes.
        QCOMPARE(c.MaxAnswerBytes, 64LL * 1024 * 1024);
        if (maxBytes > 0)
            c.MaxAnswerBytes = maxBytes;
        c.open();
        TdmConexaoServerClient client(&c);

        // QCOMPARE inside the lambda only returns from the lambda, so a wrong value on success
        // rows is still recorded as a failure.
        const QString got = errorOf([&] { QCOMPARE(client.ExecutaSQLInteger("select 1"), 339); });
        // Exactly one request reaches /servermethod: a failed call is not retried by itself.
        QCOMPARE(raw.requests("/servermethod"), 1); // never sent again on its own
        if (error.isEmpty()) {
            QCOMPARE(got, QStringLiteral("<no error>"));
        } else {
            QVERIFY2(got.startsWith(error), qPrintable(got));
            // Oversize errors end with the path and the cap in human form, 1 MB or 256 KB
            // depending on the row.
            if (error.startsWith(QStringLiteral("A resposta")))
                QVERIFY2(got.endsWith(QStringLiteral(" a /servermethod passou do limite de %1 e foi descartada; a conexão "
                                                     "foi desfeita.")
                                          .arg(maxBytes == MB ? QStringLiteral("1 MB") : QStringLiteral("256 KB"))),
                         qPrintable(got));
        }
        // The client must close a connection whose answer it gave up on, and the server is given
        // up to 60 s to notice.
        if (dropped)
            QTRY_COMPARE_WITH_TIMEOUT(raw.droppedByClient(), 1, 60000);
        else
            QCOMPARE(raw.droppedByClient(), 0);

        // The connection serves the next call.
        raw.setAnswer("/servermethod", RawHttpServer::json(200, "{\"params\": [null, {\"int32\": 7}]}"));
        QCOMPARE(client.ExecutaSQLInteger("select 7"), 7);
        QVERIFY(c.connected());
    }

    void answerCapFromTheEnvironment_data()
    {
        // The variable is in megabytes; values that are unset, zero, negative, not numbers, or
        // beyond a terabyte fall back to 64 MB, and surrounding blanks are accepted.
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<qint64>("bytes");
        const qint64 MB = 1024 * 1024;
        QTest::newRow("unset") << QByteArray() << 64 * MB;
        QTest::newRow("8") << QByteArray("8") << 8 * MB;
        QTest::newRow("2048") << QByteArray(" 2048 ") << 2048 * MB;
        QTest::newRow("zero") << QByteArray("0") << 64 * MB;
        QTest::newRow("negative") << QByteArray("-5") << 64 * MB;
        QTest::newRow("no number") << QByteArray("muito") << 64 * MB;
        QTest::newRow("beyond a terabyte") << QByteArray("99999999999999") << 64 * MB;
    }

    void answerCapFromTheEnvironment()
    {
        QFETCH(QByteArray, setting);
        const QByteArray name = "GERLOCK_REMOTE_MAX_ANSWER_MB";
        // Unsets the variable on every exit so later tests and rows see the default.
        const auto restore = qScopeGuard([&] { qunsetenv(name); });
        if (setting.isNull())
            qunsetenv(name);
        else
            qputenv(name, setting);
        // The cap is read when the connection is constructed, so the variable must be set before
        // this line.
        RemoteServerConnection c;
        QTEST(c.MaxAnswerBytes, "bytes");
    }

    // A server's error text reaches the user as plain text, and at most a few kilobytes of it.
    void serverErrorTextShownPlainAndShort()
    {
        // Markup, an image, a link and an ampersand, none of which may be rendered or altered in
        // the box.
        const QString rich = QStringLiteral("<b>Falha</b> <img src=\"x.png\"> <a href=\"http://exemplo\">clique</a> & <br>");
        server->setHandler("ExecutaSQLString", [rich](const QJsonArray &) -> QJsonArray { throw KvoError(rich); });
        TdmConexaoServerClient client(connection.get());

        // Installs the real Qt UI services for this scope, so the error goes through a
        // QMessageBox.
        QtUiServices real;
        ScopedUi installed(real);
        QString shown;
        Qt::TextFormat format = Qt::AutoText;
        // The box runs its own modal loop, so a 20 ms timer polls for it, reads the label that Qt
        // names qt_msgbox_label, and accepts the box.
        QTimer closer; // reads and closes the error box once it shows
        connect(&closer, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
                shown = label->text();
                format = label->textFormat();
            }
            box->accept();
        });
        closer.start(20);
        // guard returns false because the call threw, after the error has been shown.
        QVERIFY(!guard([&] { client.ExecutaSQLString("x"); }));
        closer.stop();
        // the box may wrap a long line at a blank, nothing else changes
        QCOMPARE(QString(shown).replace(u'\n', u' '), rich);
        // The label must be plain text, so the markup is shown as written.
        QCOMPARE(format, Qt::PlainText);

        // A long text is cut, with an ellipsis, and a character of two halves stays whole.
        const QString longText = QStringLiteral("início ") + QString(RemoteServerConnection::MaxErrorTextChars - 8, u'x')
            + QStringLiteral("\U0001F600") + QString(1024 * 1024, u'y');
        server->setHandler("ExecutaSQLString", [longText](const QJsonArray &) -> QJsonArray { throw KvoError(longText); });
        const QString got = errorOf([&] { client.ExecutaSQLString("x"); });
        QCOMPARE(got, longText.left(RemoteServerConnection::MaxErrorTextChars - 1) + QChar(0x2026));
        // A text of exactly MaxErrorTextChars characters is not cut.
        const QString fits = QString(RemoteServerConnection::MaxErrorTextChars, u'z');
        server->setHandler("ExecutaSQLString", [fits](const QJsonArray &) -> QJsonArray { throw KvoError(fits); });
        QCOMPARE(errorOf([&] { client.ExecutaSQLString("x"); }), fits);
    }

    void remoteClientDataSetNeedsServerAndProvider()
    {
        // The object name prefixes each error, so the messages tell which data set failed.
        RemoteClientDataSet cds;
        cds.setObjectName("fcdsDBGridKVO");
        // A missing server is checked before anything else, at open.
        QCOMPARE(errorOf([&] { cds.open(); }), QString("fcdsDBGridKVO: servidor remoto não informado."));
        cds.setRemoteServer(connection.get());
        QCOMPARE(errorOf([&] { cds.Execute(); }), QString("fcdsDBGridKVO: provedor não informado."));
        // Parameter names match without regard to case, so "a" replaces "A" and keeps its value 2.
        cds.setParam("A", 1);
        cds.setParam("a", 2);
        QCOMPARE(cds.Params.size(), 1);
        QCOMPARE(cds.Params.first().second.toInt(), 2);
    }
};

// Builds the application object and runs every private slot of TestRemoteClient; the moc include
// provides the Q_OBJECT code for this class.
QTEST_MAIN(TestRemoteClient)
#include "tst_remoteclient.moc"
