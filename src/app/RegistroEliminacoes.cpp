#include "RegistroEliminacoes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QSysInfo>

namespace {

QString usuarioSistema()
{
    for (const char *nome : {"USER", "USERNAME", "LOGNAME"}) {
        const QString valor = qEnvironmentVariable(nome);
        if (!valor.isEmpty())
            return valor;
    }
    return QString();
}

} // namespace

QString RegistroEliminacoes::caminhoPadrao()
{
    const QString escolhido = qEnvironmentVariable("GERLOCK_LOG_ELIMINACOES");
    if (!escolhido.isEmpty())
        return escolhido;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/eliminacoes.jsonl");
}

RegistroEliminacoes::RegistroEliminacoes(QString caminho) : m_caminho(std::move(caminho)) {}

bool RegistroEliminacoes::registra(const QString &banco, const QString &base,
                                   const Bloqueadores::Bloqueador &bloqueador, const QString &resultado,
                                   const QString &mensagem)
{
    QJsonObject linha;
    const QDateTime agora = QDateTime::currentDateTime();
    linha.insert(QStringLiteral("data_hora"),
                 agora.toOffsetFromUtc(agora.offsetFromUtc()).toString(Qt::ISODateWithMs));
    linha.insert(QStringLiteral("usuario_sistema"), usuarioSistema());
    linha.insert(QStringLiteral("maquina_sistema"), QSysInfo::machineHostName());
    linha.insert(QStringLiteral("banco"), banco);
    linha.insert(QStringLiteral("base"), base);
    linha.insert(QStringLiteral("comando"), bloqueador.comando);
    linha.insert(QStringLiteral("sessao"), bloqueador.sessao);
    linha.insert(QStringLiteral("login"), bloqueador.login);
    linha.insert(QStringLiteral("maquina"), bloqueador.maquina);
    linha.insert(QStringLiteral("programa"), bloqueador.programa);
    linha.insert(QStringLiteral("resultado"), resultado);
    linha.insert(QStringLiteral("mensagem"), mensagem);

    const QFileInfo info(m_caminho);
    if (!info.dir().exists() && !QDir().mkpath(info.absolutePath())) {
        m_erro = QStringLiteral("não foi possível criar a pasta %1").arg(QDir::toNativeSeparators(info.absolutePath()));
        return false;
    }
    QFile arquivo(m_caminho);
    if (!arquivo.open(QIODevice::WriteOnly | QIODevice::Append)) {
        m_erro = arquivo.errorString();
        return false;
    }
    const QByteArray bytes = QJsonDocument(linha).toJson(QJsonDocument::Compact) + '\n';
    if (arquivo.write(bytes) != bytes.size() || !arquivo.flush()) {
        m_erro = arquivo.errorString();
        return false;
    }
    arquivo.close();
    if (arquivo.error() != QFileDevice::NoError) {
        m_erro = arquivo.errorString();
        return false;
    }
    m_erro.clear();
    return true;
}
