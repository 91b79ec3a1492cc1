/*
 * Converts QObjects to and from a JSON object with the members class, objectName and properties.
 * marshal tries each readable, stored property declared below QObject. It then adds connection and
 * data set fields that are not properties, and renames the class to one of the shared base names
 * the unmarshaller registers. JsonUnMarshal builds objects through a table of factories keyed by
 * class name. It fills those extra fields back, then writes the remaining properties through the
 * meta-object system. A class name with no factory is refused with KvoError.
 */
#include "JsonMarshal.h"

#include "ClientDataSet.h"
#include "Error.h"
#include "RemoteValue.h"
#include "SQLConnection.h"
#include "SQLDataSet.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMetaProperty>

namespace {

// Opens the protected data assignment of our data sets to the unmarshaller.
class QueryDataSet : public SQLDataSet
{
public:
    // Lets createObject hand received rows to a query data set and mark it active, since
    // assignData is protected.
    void load(RecordData rows)
    {
        assignData(std::move(rows));
        setActive(true);
    }
};

// Registered under "ClientDataSet", so received client data sets are built as this type;
// createObject reaches it through its ClientDataSet branch.
class MemoryDataSet : public ClientDataSet
{
};

// The three top-level keys of every marshalled object; marshal and createObject must agree on
// them.
const QString kClass = QStringLiteral("class");
const QString kName = QStringLiteral("objectName");
const QString kProps = QStringLiteral("properties");

} // namespace

QJsonValue JsonMarshal::marshal(const QObject *object) const
{
    // A null object becomes JSON null, which createObject turns back into nullptr.
    if (!object)
        return QJsonValue(QJsonValue::Null);
    const QMetaObject *meta = object->metaObject();
    // Classes of ours travel under their own name; a subclass the other side does not
    // know is still read as its nearest known base.
    QString className = QString::fromLatin1(meta->className());
    QJsonObject props;
    // Starting at QObject's property count skips QObject's own properties; the name travels
    // separately under kName.
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (!p.isReadable() || !p.isStored())
            continue;
        try {
            props.insert(QString::fromLatin1(p.name()), RemoteValue::fromVariant(p.read(object)));
        } catch (const KvoError &) {
            // values without a wire form (pointers, enums of other classes) stay behind
        }
    }
    // The connection settings are plain fields, not properties, so they are written by hand.
    // Connected records this side's state, but createObject does not restore it.
    if (auto *c = qobject_cast<const SQLConnection *>(object)) {
        props.insert(QStringLiteral("DriverName"), c->driverName);
        props.insert(QStringLiteral("ConnectionName"), c->connectionName);
        props.insert(QStringLiteral("GetDriverFunc"), c->GetDriverFunc);
        props.insert(QStringLiteral("LibraryName"), c->LibraryName);
        props.insert(QStringLiteral("VendorLib"), c->VendorLib);
        props.insert(QStringLiteral("Params"), QJsonArray::fromStringList(c->Params));
        props.insert(QStringLiteral("LoadParamsOnConnect"), c->LoadParamsOnConnect);
        props.insert(QStringLiteral("LoginPrompt"), c->LoginPrompt);
        props.insert(QStringLiteral("Connected"), c->connected());
        className = QStringLiteral("SQLConnection");
    }
    // A subclass of SQLDataSet is sent as SQLDataSet, and one of ClientDataSet as ClientDataSet,
    // the names the unmarshaller has factories for. Rows go along only while the data set is
    // active.
    if (auto *ds = qobject_cast<const DataSet *>(object)) {
        if (auto *q = qobject_cast<const SQLDataSet *>(object)) {
            props.insert(QStringLiteral("CommandText"), q->CommandText);
            className = QStringLiteral("SQLDataSet");
        } else if (auto *cds = qobject_cast<const ClientDataSet *>(object)) {
            props.insert(QStringLiteral("ProviderName"), cds->ProviderName);
            props.insert(QStringLiteral("CommandText"), cds->CommandText);
            className = QStringLiteral("ClientDataSet");
        }
        props.insert(QStringLiteral("Active"), ds->active());
        if (ds->active())
            props.insert(QStringLiteral("data"), RemoteValue::fromVariant(QVariant::fromValue(ds->data())));
    }
    return QJsonObject{{kClass, className}, {kName, object->objectName()}, {kProps, props}};
}

// Each registered name maps to a factory; a class name with no entry here makes createObject
// throw.
JsonUnMarshal::JsonUnMarshal()
{
    registerClass(QStringLiteral("QObject"), [] { return new QObject; });
    registerClass(QStringLiteral("SQLConnection"), [] { return new SQLConnection; });
    registerClass(QStringLiteral("SQLDataSet"), [] { return new QueryDataSet; });
    registerClass(QStringLiteral("ClientDataSet"), [] { return new MemoryDataSet; });
}

void JsonUnMarshal::registerClass(const QString &className, std::function<QObject *()> factory)
{
    m_factories.insert(className, std::move(factory));
}

QObject *JsonUnMarshal::createObject(const QJsonValue &json) const
{
    // JSON null gives nullptr, mirroring marshal on a null object.
    if (json.isNull())
        return nullptr;
    const QJsonObject o = json.toObject();
    const QString className = o.value(kClass).toString();
    const auto factory = m_factories.constFind(className);
    // For a non-object, toObject above yields an empty object, so className is empty and the
    // message names no class.
    if (!json.isObject() || factory == m_factories.constEnd())
        throw KvoError(QStringLiteral("Não é possível converter de JSON um objeto da classe '%1'.")
                           .arg(className));
    // The unique_ptr deletes the new object if a later step throws; release at the end hands
    // ownership to the caller.
    std::unique_ptr<QObject> object((*factory)());
    object->setObjectName(o.value(kName).toString());
    const QJsonObject props = o.value(kProps).toObject();
    auto text = [&](const char *key) { return props.value(QLatin1String(key)).toString(); };

    if (auto *c = qobject_cast<SQLConnection *>(object.get())) {
        c->driverName = text("DriverName");
        c->connectionName = text("ConnectionName");
        c->GetDriverFunc = text("GetDriverFunc");
        c->LibraryName = text("LibraryName");
        c->VendorLib = text("VendorLib");
        for (const QJsonValue &line : props.value(QStringLiteral("Params")).toArray())
            c->Params.append(line.toString());
        // A missing or non-boolean value defaults to true.
        c->LoadParamsOnConnect = props.value(QStringLiteral("LoadParamsOnConnect")).toBool(true);
        c->LoginPrompt = props.value(QStringLiteral("LoginPrompt")).toBool(true);
        // The server's connection state is not ours: the copy starts closed.
    } else if (auto *q = dynamic_cast<QueryDataSet *>(object.get())) {
        // Reached through dynamic_cast because QueryDataSet declares no Q_OBJECT of its own; load
        // both stores the rows and activates the data set.
        q->CommandText = text("CommandText");
        if (props.contains(QStringLiteral("data")))
            q->load(RemoteValue::toVariant(props.value(QStringLiteral("data"))).value<RecordData>());
    } else if (auto *cds = qobject_cast<ClientDataSet *>(object.get())) {
        cds->ProviderName = text("ProviderName");
        cds->CommandText = text("CommandText");
        // A client data set receives its rows through its public setData instead.
        if (props.contains(QStringLiteral("data")))
            cds->setData(RemoteValue::toVariant(props.value(QStringLiteral("data"))).value<RecordData>());
    }
    const QMetaObject *meta = object->metaObject();
    for (auto it = props.begin(); it != props.end(); ++it) {
        // indexOfProperty returns -1 for a key with no property, and -1 is below QObject's count,
        // so such keys are skipped here along with QObject's own properties.
        const int index = meta->indexOfProperty(it.key().toLatin1().constData());
        if (index < QObject::staticMetaObject.propertyCount())
            continue;
        const QMetaProperty p = meta->property(index);
        // Read-only properties keep whatever the factory gave them.
        if (p.isWritable())
            p.write(object.get(), RemoteValue::toVariant(it.value()));
    }
    return object.release();
}
