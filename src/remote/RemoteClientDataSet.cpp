/*
 * Runs a client data set through a RemoteServerConnection, naming the server-side provider by
 * ProviderName and sending CommandText and Params with each call.
 */
#include "RemoteClientDataSet.h"

#include "Error.h"

RemoteClientDataSet::RemoteClientDataSet(QObject *parent) : ClientDataSet(parent) {}

// Names match case-insensitively: setting "ID" after "id" replaces the value but keeps the first
// spelling and position.
void RemoteClientDataSet::setParam(const QString &name, const QVariant &value)
{
    for (auto &p : Params) {
        if (p.first.compare(name, Qt::CaseInsensitive) == 0) {
            p.second = value;
            return;
        }
    }
    Params.append({name, value});
}

RemoteServerConnection *RemoteClientDataSet::checkedServer() const
{
    if (!m_remoteServer)
        throw KvoError(QStringLiteral("%1: servidor remoto não informado.").arg(objectName()));
    if (ProviderName.isEmpty())
        throw KvoError(QStringLiteral("%1: provedor não informado.").arg(objectName()));
    return m_remoteServer;
}

void RemoteClientDataSet::open()
{
    if (active())
        return;
    // With a provider but no remote server it behaves as a plain ClientDataSet. Every other case
    // goes through checkedServer, which throws when the server or the provider is missing.
    if (!m_remoteServer && !ProviderName.isEmpty()) {
        ClientDataSet::open();
        return;
    }
    RecordData rows = checkedServer()->getRecords(ProviderName, CommandText, Params);
    setData(std::move(rows));
}

int RemoteClientDataSet::Execute()
{
    // The server's row count, -1 when its answer carries no whole-number rowsAffected.
    return checkedServer()->Execute(ProviderName, CommandText, Params);
}

ApplyResult RemoteClientDataSet::applyDelta(const UpdateDelta &delta, int maxErrors)
{
    // Same fallback as open: a provider without a server applies the delta locally.
    if (!m_remoteServer && !ProviderName.isEmpty())
        return ClientDataSet::applyDelta(delta, maxErrors);
    return checkedServer()->applyUpdates(ProviderName, CommandText, delta, maxErrors);
}
