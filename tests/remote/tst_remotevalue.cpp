/*
 * Round-trip tests for RemoteValue and the JSON object marshaller. Each value is converted to
 * JSON, written out as text, parsed again and converted back, and must return with the same type
 * and the same value. Data-driven rows cover scalars, text, dates, bytes and non-finite doubles,
 * plus malformed JSON values that toVariant must refuse by throwing KvoError. Record data with two
 * rows is checked cell by cell, and an SQLConnection and a plain QObject go through JsonMarshal
 * and JsonUnMarshal.
 */
#include "Error.h"
#include "JsonMarshal.h"
#include "RemoteValue.h"
#include "SQLConnection.h"
#include "SQLDataSet.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <cmath>

class TestRemoteValue : public QObject
{
    Q_OBJECT
private slots:
    void valuesKeepTheirType_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("null") << QVariant();
        QTest::newRow("true") << QVariant(true);
        // Written this way so the expression stays an int; the literal 2147483648 alone does not
        // fit in int and would give a wider type.
        QTest::newRow("int") << QVariant(-2147483647 - 1);
        // This is 2^53 + 1, which a double rounds to 9007199254740992, so the row passes only if
        // an int64 does not travel as a plain JSON double.
        QTest::newRow("int64 beyond 2^53") << QVariant(qlonglong(9007199254740993LL));
        QTest::newRow("int64 min") << QVariant(std::numeric_limits<qlonglong>::min());
        QTest::newRow("double") << QVariant(0.1);
        // An integral double must come back as a double, not as an int.
        QTest::newRow("double integral") << QVariant(2.0);
        // Quotes, a backslash, a newline and non-ASCII letters all have to survive JSON escaping.
        QTest::newRow("text") << QVariant(QStringLiteral("ação 'x' \"y\" \\ \n"));
        QTest::newRow("empty text") << QVariant(QString(""));
        QTest::newRow("datetime ms") << QVariant(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 123)));
        QTest::newRow("date") << QVariant(QDate(1999, 12, 31));
        QTest::newRow("time") << QVariant(QTime(7, 8, 9, 10));
        // The length is given so that the leading NUL byte is kept rather than ending the array.
        QTest::newRow("bytes") << QVariant(QByteArray("\x00\xff\x01 z", 5));
    }

    void valuesKeepTheirType()
    {
        QFETCH(QVariant, value);
        // through the text of a request, as it travels
        const QJsonValue wire = RemoteValue::fromVariant(value);
        // Serialising to text and parsing it again catches anything that only survives inside an
        // in-memory QJsonValue.
        const QJsonDocument doc = QJsonDocument::fromJson(QJsonDocument(QJsonObject{{"v", wire}}).toJson());
        const QVariant back = RemoteValue::toVariant(doc.object().value("v"));
        // The type is compared first so that, for example, 2.0 coming back as the int 2 fails. An
        // invalid QVariant must come back invalid.
        QCOMPARE(back.typeId(), value.isValid() ? value.typeId() : QMetaType::UnknownType);
        QCOMPARE(back, value);
    }

    void nonFiniteDoubles()
    {
        // NaN never equals itself, so it is checked with isnan rather than QCOMPARE. These values
        // skip the text step.
        QVERIFY(std::isnan(RemoteValue::toVariant(RemoteValue::fromVariant(std::nan(""))).toDouble()));
        QCOMPARE(RemoteValue::toVariant(RemoteValue::fromVariant(-INFINITY)).toDouble(), -INFINITY);
    }

    void malformedValuesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("number without type") << QByteArray(R"({"v": 5})");
        QTest::newRow("two members") << QByteArray(R"({"v": {"int32": 1, "double": 2}})");
        QTest::newRow("unknown type") << QByteArray(R"({"v": {"decimal": "1"}})");
        // One above the largest int32.
        QTest::newRow("int32 overflow") << QByteArray(R"({"v": {"int32": 2147483648}})");
        QTest::newRow("int32 fraction") << QByteArray(R"({"v": {"int32": 1.5}})");
        QTest::newRow("int64 text") << QByteArray(R"({"v": {"int64": "12a"}})");
        QTest::newRow("bad base64") << QByteArray(R"({"v": {"bytes": "@@@"}})");
        QTest::newRow("bad datetime") << QByteArray(R"({"v": {"datetime": "yesterday"}})");
        // The single field needs one cell, and the only row has none.
        QTest::newRow("row too short") << QByteArray(
            R"({"v": {"dataset": {"fields": [{"name": "A", "type": "Integer", "size": 0}], "rows": [[]]}}})");
        QTest::newRow("unknown field type") << QByteArray(
            R"({"v": {"dataset": {"fields": [{"name": "A", "type": "Money", "size": 0}], "rows": []}}})");
    }

    void malformedValuesAreRefused()
    {
        QFETCH(QByteArray, json);
        const QJsonValue v = QJsonDocument::fromJson(json).object().value("v");
        QVERIFY_THROWS_EXCEPTION(KvoError, RemoteValue::toVariant(v));
    }

    void dataSetKeepsFieldsAndCellTypes()
    {
        RecordData data;
        data.fields = {{"ID", FieldType::Integer, 0},
                       {"BIG", FieldType::LargeInt, 0},
                       {"NOME", FieldType::String, 60, true},
                       {"VALOR", FieldType::Float, 0},
                       {"QUANDO", FieldType::DateTime, 0},
                       {"DOC", FieldType::Blob, 0}};
        // Twelve cells over six fields make two rows; the second row is all nulls, and each null
        // must stay invalid.
        data.cells = {1, qlonglong(1) << 40, QStringLiteral("Configuração"), 1.5,
                      QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5, 6)), QByteArray("\0\1", 2),
                      QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()};
        const RecordData back = RemoteValue::toRecordData(
            QJsonDocument::fromJson(QJsonDocument(RemoteValue::fromRecordData(data).toObject()).toJson()).object());
        QCOMPARE(back.fields, data.fields);
        QCOMPARE(back.rowCount(), 2);
        for (int i = 0; i < data.cells.size(); ++i) {
            QCOMPARE(back.cells.at(i).typeId(), data.cells.at(i).typeId());
            QCOMPARE(back.cells.at(i), data.cells.at(i));
        }
    }

    void objectsRoundTrip()
    {
        SQLConnection c;
        c.setObjectName("SQLConnection1");
        c.driverName = "DevartSQLServer";
        c.Params = QStringList{"HostName=srv", "DataBase=vestra"};
        c.LoginPrompt = false;
        JsonMarshal marshal;
        JsonUnMarshal unmarshal;
        std::unique_ptr<QObject> back(unmarshal.createObject(marshal.marshal(&c)));
        auto *copy = qobject_cast<SQLConnection *>(back.get());
        QVERIFY(copy);
        QCOMPARE(copy->objectName(), QString("SQLConnection1"));
        QCOMPARE(copy->driverName, c.driverName);
        QCOMPARE(copy->Params, c.Params);
        QCOMPARE(copy->LoginPrompt, false);
        // The copy comes back with its properties but without a connection.
        QVERIFY(!copy->connected());

        QObject plain;
        plain.setObjectName("frmPrincipal");
        plain.setProperty("dynamic", 5); // dynamic properties are not part of the class
        std::unique_ptr<QObject> plainBack(unmarshal.createObject(marshal.marshal(&plain)));
        QCOMPARE(plainBack->objectName(), QString("frmPrincipal"));

        // Creating an object of class TForm from a description must throw rather than return an
        // object.
        QVERIFY_THROWS_EXCEPTION(KvoError, unmarshal.createObject(QJsonObject{{"class", "TForm"}}));
        // A JSON null gives no object and throws nothing.
        QCOMPARE(unmarshal.createObject(QJsonValue::Null), nullptr);
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestRemoteValue)
#include "tst_remotevalue.moc"
