// Feeds arbitrary bytes to what the remote client does with an application server's
// answer: the JSON is read as the connection reads it, every value of its "params" array
// is taken back by a parameter of each type as the client's methods do (objects through
// the unmarshaller, data sets and variants through the wire values), and its "dataset"
// is read as a provider's rows. Every input must either be read or fail with KvoError;
// a crash, a sanitizer report or another exception is a finding. A value that is read
// must survive being written and read again unchanged.
#include "Error.h"
#include "JsonMarshal.h"
#include "RemoteCommand.h"
#include "RemoteValue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

void roundTrip(const QJsonValue &value)
{
    QVariant first;
    try {
        first = RemoteValue::toVariant(value);
    } catch (const KvoError &) {
        return;
    }
    // What is read can be written, and reads back as the same wire value.
    const QJsonValue written = RemoteValue::fromVariant(first);
    const QJsonValue again = RemoteValue::fromVariant(RemoteValue::toVariant(written));
    if (again != written)
        std::abort();
}

void takeBack(const QJsonValue &value)
{
    static const JsonUnMarshal unmarshal;
    for (ParamType type : {ParamType::String, ParamType::Boolean, ParamType::Int32, ParamType::Double,
                           ParamType::Object, ParamType::DataSet, ParamType::Stream, ParamType::StreamValue,
                           ParamType::Variant}) {
        RemoteParameter p({QStringLiteral("P"), ParamDirection::Out, type});
        p.setWireValue(value);
        try {
            switch (type) {
            case ParamType::String: (void)p.getString(); break;
            case ParamType::Boolean: (void)p.getBoolean(); break;
            case ParamType::Int32: (void)p.getInt32(); break;
            case ParamType::Double: (void)p.getDouble(); break;
            case ParamType::Object: {
                const std::unique_ptr<QObject> object(unmarshal.createObject(p.getJsonValue()));
                break;
            }
            case ParamType::DataSet: (void)p.isNull(); break;
            case ParamType::Stream: (void)p.getStream(); break;
            case ParamType::StreamValue: (void)p.getStreamValue(); break;
            case ParamType::Variant: (void)p.getVariant(); break;
            }
        } catch (const KvoError &) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject())
        return 0;
    const QJsonObject answer = doc.object();
    (void)answer.value(QStringLiteral("error")).toString();
    (void)answer.value(QStringLiteral("rowsAffected")).toInt(-1);

    for (const QJsonValue &value : answer.value(QStringLiteral("params")).toArray()) {
        takeBack(value);
        roundTrip(value);
    }

    try {
        const RecordData rows = RemoteValue::toRecordData(answer.value(QStringLiteral("dataset")));
        const QJsonValue written = RemoteValue::fromRecordData(rows);
        if (RemoteValue::fromRecordData(RemoteValue::toRecordData(written)) != written)
            std::abort();
    } catch (const KvoError &) {
    }
    return 0;
}
