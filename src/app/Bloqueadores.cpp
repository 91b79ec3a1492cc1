#include "Bloqueadores.h"

#include "DataSet.h"
#include "LockKill.h"

#include <QHash>
#include <QSet>
#include <optional>

namespace Bloqueadores {

namespace {

std::optional<double> segundos(const QVariant &valor)
{
    if (valor.isNull() || !valor.isValid())
        return std::nullopt;
    bool ok = false;
    const double d = valor.typeId() == QMetaType::QString
        ? valor.toString().trimmed().replace(u',', u'.').toDouble(&ok)
        : valor.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

QString texto(DataSet &lista, int campo)
{
    return campo < 0 ? QString() : lista.fieldValue(campo).toString().trimmed();
}

// Sessions waiting on blocker `inicio`, directly or through other blockers, each once.
int alcancaveis(int inicio, const QVector<QStringList> &vitimasDe, const QHash<QString, QVector<int>> &bloqueadoresPorId)
{
    QSet<QString> vistos;
    QSet<int> expandidos{inicio};
    QVector<int> pendentes{inicio};
    while (!pendentes.isEmpty()) {
        const int b = pendentes.takeLast();
        for (const QString &v : vitimasDe.at(b)) {
            if (vistos.contains(v))
                continue;
            vistos.insert(v);
            for (int proximo : bloqueadoresPorId.value(v))
                if (!expandidos.contains(proximo)) {
                    expandidos.insert(proximo);
                    pendentes << proximo;
                }
        }
    }
    return int(vistos.size());
}

} // namespace

QString nomeBanco(Banco banco)
{
    switch (banco) {
    case Banco::Oracle: return QStringLiteral("Oracle");
    case Banco::SqlServer: return QStringLiteral("SQL Server");
    case Banco::PostgreSQL: return QStringLiteral("PostgreSQL");
    }
    return QString();
}

QVector<Bloqueador> analisa(DataSet &lista, Banco banco, qint64 pidProprio)
{
    QVector<Bloqueador> resultado;
    QHash<QString, int> posicao;                // session -> entry
    QVector<QStringList> vitimasDe;             // entry -> waiting sessions' ids, in list order
    QVector<QString> idDe;                      // entry -> its id as a victim is listed
    QSet<QString> vitimas;                      // every waiting id

    // `sessao` names the blocker; `id` is how the same session appears as a victim.
    auto registra = [&](const QString &sessao, const QString &id, const QString &comando,
                        const QString &login, const QString &maquina, const QString &programa,
                        const QString &vitima, std::optional<double> espera) {
        auto it = posicao.constFind(sessao);
        if (it == posicao.constEnd()) {
            Bloqueador b;
            b.sessao = sessao;
            b.comando = comando;
            b.login = login;
            b.maquina = maquina;
            b.programa = programa;
            it = posicao.insert(sessao, int(resultado.size()));
            resultado << b;
            vitimasDe << QStringList();
            idDe << id;
        }
        Bloqueador &b = resultado[*it];
        if (espera && *espera > b.maiorEspera)
            b.maiorEspera = *espera;
        if (!vitima.isEmpty()) {
            QStringList &lst = vitimasDe[*it];
            if (!lst.contains(vitima)) {
                lst << vitima;
                ++b.vitimasDiretas;
            }
            vitimas.insert(vitima);
        }
    };

    if (!lista.active())
        return resultado;
    lista.First();
    switch (banco) {
    case Banco::SqlServer: {
        const int blkBy = lista.fieldIndexOrThrow(QStringLiteral("BlkBy"));
        const int spid = lista.fieldIndex(QStringLiteral("SPID"));
        const int login = lista.fieldIndex(QStringLiteral("login_name_acu"));
        const int host = lista.fieldIndex(QStringLiteral("host_name_acu"));
        const int programa = lista.fieldIndex(QStringLiteral("program_name_acu"));
        const int espera = lista.fieldIndex(QStringLiteral("wait_time"));
        for (; !lista.eof(); lista.Next()) {
            const auto bloqueador = LockKill::numeroInteiro(lista.fieldValue(blkBy));
            const auto proprio = spid >= 0 ? LockKill::numeroInteiro(lista.fieldValue(spid)) : std::nullopt;
            if (!bloqueador || *bloqueador <= 0 || (proprio && *proprio == *bloqueador))
                continue;
            const QString chave = QString::number(*bloqueador);
            registra(chave, chave, QStringLiteral("kill ") + chave, texto(lista, login), texto(lista, host),
                     texto(lista, programa), proprio ? QString::number(*proprio) : QString(),
                     espera >= 0 ? segundos(lista.fieldValue(espera)) : std::nullopt);
        }
        break;
    }
    case Banco::Oracle: {
        const int sidCampo = lista.fieldIndexOrThrow(QStringLiteral("sid_acu"));
        const int serialCampo = lista.fieldIndexOrThrow(QStringLiteral("serial_acu"));
        const int instCampo = lista.fieldIndexOrThrow(QStringLiteral("inst_acu"));
        const int vitimaCampo = lista.fieldIndex(QStringLiteral("sid"));
        const int login = lista.fieldIndex(QStringLiteral("usu_acu"));
        const int maquina = lista.fieldIndex(QStringLiteral("maq_acu"));
        const int programa = lista.fieldIndex(QStringLiteral("pro_acu"));
        const int espera = lista.fieldIndex(QStringLiteral("ULTIMA_CHAMADA_VIT"));
        for (; !lista.eof(); lista.Next()) {
            const auto sid = LockKill::numeroInteiro(lista.fieldValue(sidCampo));
            const auto serial = LockKill::numeroInteiro(lista.fieldValue(serialCampo));
            const auto inst = LockKill::numeroInteiro(lista.fieldValue(instCampo));
            if (!(sid && serial && inst && *sid > 0 && *serial >= 0 && *inst > 0))
                continue;
            const QString sessao = QStringLiteral("%1,%2,@%3").arg(*sid).arg(*serial).arg(*inst);
            const auto vitima = vitimaCampo >= 0 ? LockKill::numeroInteiro(lista.fieldValue(vitimaCampo)) : std::nullopt;
            // Sessions are matched by sid: the victim's instance is not listed.
            registra(sessao, QString::number(*sid), QStringLiteral("ALTER SYSTEM KILL SESSION '") + sessao + u'\'',
                     texto(lista, login), texto(lista, maquina), texto(lista, programa),
                     vitima ? QString::number(*vitima) : QString(),
                     espera >= 0 ? segundos(lista.fieldValue(espera)) : std::nullopt);
        }
        break;
    }
    case Banco::PostgreSQL: {
        const int pidCampo = lista.fieldIndexOrThrow(QStringLiteral("pid_acu"));
        const int vitimaCampo = lista.fieldIndex(QStringLiteral("pid_vit"));
        const int login = lista.fieldIndex(QStringLiteral("usu_acu"));
        const int maquina = lista.fieldIndex(QStringLiteral("maq_acu"));
        const int programa = lista.fieldIndex(QStringLiteral("pro_acu"));
        const int espera = lista.fieldIndex(QStringLiteral("espera_vit"));
        for (; !lista.eof(); lista.Next()) {
            const auto pid = LockKill::numeroInteiro(lista.fieldValue(pidCampo));
            if (!pid || *pid <= 0)
                continue;
            const QString chave = QString::number(*pid);
            const auto vitima = vitimaCampo >= 0 ? LockKill::numeroInteiro(lista.fieldValue(vitimaCampo)) : std::nullopt;
            const QString comando = *pid == pidProprio
                ? QString()
                : QStringLiteral("SELECT pg_terminate_backend(") + chave + u')';
            registra(chave, chave, comando, texto(lista, login), texto(lista, maquina), texto(lista, programa),
                     vitima ? QString::number(*vitima) : QString(),
                     espera >= 0 ? segundos(lista.fieldValue(espera)) : std::nullopt);
        }
        break;
    }
    }

    QHash<QString, QVector<int>> bloqueadoresPorId;
    for (int i = 0; i < resultado.size(); ++i)
        bloqueadoresPorId[idDe.at(i)] << i;
    for (int i = 0; i < resultado.size(); ++i) {
        resultado[i].bloqueado = vitimas.contains(idDe.at(i));
        resultado[i].vitimasTotais = alcancaveis(i, vitimasDe, bloqueadoresPorId);
    }
    return resultado;
}

QStringList comandos(const QVector<Bloqueador> &bloqueadores)
{
    QStringList lista;
    for (const Bloqueador &b : bloqueadores)
        if (!b.comando.isEmpty())
            lista << b.comando;
    return lista;
}

} // namespace Bloqueadores
