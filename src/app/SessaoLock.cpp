#include "SessaoLock.h"

#include "ClientDataSet.h"
#include "ConnectFailure.h"
#include "RegistroEliminacoes.h"
#include "SQLConnection.h"

#include <exception>
#include <optional>

SessaoLock::SessaoLock(SQLConnection &conexao, ClientDataSet &cdsLock, SQLDataSet &SQL)
    : m_conexao(conexao), m_cdsLock(cdsLock), m_SQL(SQL), m_tipo(&tipoSqlServer())
{
}

void SessaoLock::abre(const TipoBanco::DadosConexao &dados)
{
    m_conexao.LoadParamsOnConnect = false;
    m_conexao.LoginPrompt = false;
    const int tentativas = qMax(1, m_tipo->tentativas());
    std::optional<ConnectFailure> falhas;
    for (int t = 0; t < tentativas; ++t) {
        m_tipo->configura(m_conexao, dados, t);
        try {
            m_conexao.Open();
            return;
        } catch (const ConnectFailure &falha) {
            // The next driver of the same kind gets its chance. When every one fails, the user
            // sees the most relevant failure of all: a server's answer to an earlier attempt
            // is not hidden behind a missing stock driver.
            falhas = falhas ? ConnectFailure::joined(*falhas, falha) : falha;
        } catch (const std::exception &) {
            if (t + 1 == tentativas && !falhas)
                throw;
        }
    }
    if (falhas)
        throw *falhas;
}

void SessaoLock::aposConectar()
{
    m_contexto.processoProprio = -1;
    m_contexto.processoProprio = m_tipo->aposConectar(m_conexao);
}

void SessaoLock::lista()
{
    m_bloqueadores.clear();
    m_tipo->consulta(m_cdsLock, m_SQL, m_conexao, m_contexto);
    analisa();
}

void SessaoLock::analisa()
{
    m_bloqueadores = Bloqueadores::analisa(m_cdsLock, *m_tipo, m_contexto);
}

SessaoLock::Walk SessaoLock::elimina(const QVector<Bloqueadores::Bloqueador> &candidatos,
                                     RegistroEliminacoes &registro, const SemRegistro &semRegistro,
                                     const std::function<void(const Resultado &)> &aoEnviar)
{
    Walk walk;
    QVector<const Bloqueadores::Bloqueador *> alvos;
    for (const Bloqueadores::Bloqueador &b : candidatos)
        if (!b.naoSessao && !b.comando.isEmpty())
            alvos << &b;
    if (alvos.isEmpty())
        return walk;

    // Who blocks now: one statement for the whole walk, right before the first kill.
    const QHash<QString, QString> atuais = m_tipo->bloqueadoresAtuais(m_conexao.Query(m_tipo->instrucaoBloqueadores()));

    bool semRegistroAceito = false;
    // False when the walk must stop: the record failed and the caller did not accept that.
    const auto registroFalhou = [&](const QString &erro) {
        if (semRegistroAceito)
            return true;
        if (semRegistro && semRegistro(erro)) {
            semRegistroAceito = true;
            return true;
        }
        walk.interrompida = true;
        walk.motivo = erro;
        return false;
    };
    const auto termina = [&](const Resultado &r) {
        walk.resultados << r;
        if (aoEnviar)
            aoEnviar(r);
    };

    const QString loginBanco = m_conexao.paramValue(QStringLiteral("User_Name"));
    for (const Bloqueadores::Bloqueador *b : alvos) {
        Resultado r;
        r.comando = b->comando;
        r.sessao = b->sessao;
        RegistroEliminacoes::Entrada entrada;
        entrada.banco = m_tipo->nome();
        entrada.base = m_base;
        entrada.loginBanco = loginBanco;
        entrada.comando = b->comando;
        entrada.sessao = b->sessao;
        entrada.login = b->login;
        entrada.maquina = b->maquina;
        entrada.programa = b->programa;

        const auto atual = atuais.constFind(b->sessao);
        if (atual == atuais.constEnd())
            r.mensagem = QStringLiteral("A sessão %1 já não bloqueia nenhuma sessão.").arg(b->sessao);
        else if (b->identidade.isEmpty())
            r.mensagem = QStringLiteral("Não foi possível confirmar que a sessão %1 é a da lista.").arg(b->sessao);
        else if (*atual != b->identidade)
            r.mensagem = QStringLiteral("A sessão %1 da lista terminou; o número é agora de outra sessão.")
                             .arg(b->sessao);
        if (!r.mensagem.isEmpty()) {
            r.resultado = QStringLiteral("ignorado");
            if (!registro.registraIgnorado(entrada, r.mensagem) && !registroFalhou(registro.erro()))
                break;
            termina(r);
            continue;
        }

        // In the record before it is sent.
        QString id;
        try {
            id = registro.antes(entrada);
        } catch (const RegistroNaoGravado &e) {
            if (!registroFalhou(registro.erro().isEmpty() ? e.message() : registro.erro()))
                break;
        }
        const auto depois = [&](RegistroEliminacoes::Resultado resultado, const QString &mensagem) {
            return id.isEmpty() || registro.depois(id, resultado, mensagem) || registroFalhou(registro.erro());
        };
        try {
            const RecordData linhas = m_conexao.Query(b->comando);
            // pg_terminate_backend answers false for a process that is no longer there.
            const bool respondeu = linhas.fields.size() == 1 && linhas.rowCount() == 1;
            const bool feito = !respondeu || linhas.at(0, 0).toBool();
            r.resultado = feito ? QStringLiteral("feito") : QStringLiteral("recusado");
            if (!feito)
                r.mensagem = QStringLiteral("O servidor não encerrou a sessão %1.").arg(b->sessao);
        } catch (const QueryTimeout &e) {
            // The server does not answer: the next kills would wait as long. The walk stops
            // here, with this statement's outcome in the record.
            depois(RegistroEliminacoes::Resultado::Recusado, e.message());
            throw;
        } catch (const DatabaseError &e) {
            r.resultado = QStringLiteral("recusado");
            r.mensagem = e.message();
            // Without the connection no further statement can go: the walk stops here.
            if (e.kind() == DatabaseError::Kind::ConnectionLost) {
                depois(RegistroEliminacoes::Resultado::Recusado, e.message());
                throw;
            }
        } catch (const std::exception &e) {
            r.resultado = QStringLiteral("recusado");
            r.mensagem = QString::fromUtf8(e.what());
        }
        const bool seguir = depois(r.resultado == u"feito" ? RegistroEliminacoes::Resultado::Feito
                                                           : RegistroEliminacoes::Resultado::Recusado,
                                   r.mensagem);
        termina(r);
        if (!seguir)
            break;
    }
    return walk;
}
