/*
 * Matches the protect list and carries out the lock manager's work on one connection: opening with
 * one attempt per driver of the kind, listing or refreshing the list into `cdsLock`, analysing the
 * blockers, and ending or cancelling them. The kind (`m_tipo`) supplies every database-specific
 * step, while `m_contexto`, reset in aposConectar(), carries the kind's state from one consulta()
 * to the next. lista() and atualiza() both end in analisa(), whose `m_bloqueadores` feed
 * cadeias(), bloqueadorDaLinha() and the walks. cancela() builds one candidate and hands it to
 * elimina(), which re-checks who blocks, writes each record line before its statement and stops on
 * a timeout, a lost connection or a record failure the caller does not accept.
 */
#include "SessaoLock.h"

#include "ClientDataSet.h"
#include "ConnectFailure.h"
#include "RegistroEliminacoes.h"
#include "SQLConnection.h"

#include <exception>
#include <optional>

void ListaProtecao::adiciona(const QString &padrao)
{
    // Blank patterns are dropped, and so are repeats that differ only in case: "SA" after "sa"
    // adds nothing.
    const QString p = padrao.trimmed();
    if (!p.isEmpty() && !m_padroes.contains(p, Qt::CaseInsensitive))
        m_padroes << p;
}

QString ListaProtecao::protege(const QString &login, const QString &programa) const
{
    // Empty fields are never matched, because casa("*", "") is true and would otherwise protect a
    // session that has no login and no program.
    const QString l = login.trimmed();
    const QString p = programa.trimmed();
    // Patterns are tried in the order they were added, so the first match is the one reported.
    for (const QString &padrao : m_padroes)
        if ((!l.isEmpty() && casa(padrao, l)) || (!p.isEmpty() && casa(padrao, p)))
            return padrao;
    return QString();
}

bool ListaProtecao::casa(QStringView padrao, QStringView texto)
{
    // `*` matches any run; everything else one character, case aside. Greedy with
    // backtracking to the last star: linear in practice, never exponential.
    qsizetype p = 0, t = 0, estrela = -1, marca = 0;
    while (t < texto.size()) {
        if (p < padrao.size() && padrao.at(p) == u'*') {
            estrela = p++;
            marca = t;
        } else if (p < padrao.size() && padrao.at(p).toCaseFolded() == texto.at(t).toCaseFolded()) {
            ++p;
            ++t;
        } else if (estrela >= 0) {
            // No match after a star: the star takes one more character of text, and the pattern
            // resumes just past it.
            p = estrela + 1;
            t = ++marca;
        } else {
            return false;
        }
    }
    // Stars left over at the end of the pattern match the empty rest of the text.
    while (p < padrao.size() && padrao.at(p) == u'*')
        ++p;
    return p == padrao.size();
}

SessaoLock::SessaoLock(SQLConnection &conexao, ClientDataSet &cdsLock, SQLDataSet &SQL)
    : m_conexao(conexao), m_cdsLock(cdsLock), m_SQL(SQL), m_tipo(&tipoSqlServer())
{
}

void SessaoLock::abre(const TipoBanco::DadosConexao &dados)
{
    m_conexao.LoadParamsOnConnect = false;
    m_conexao.LoginPrompt = false;
    // At least one attempt, even when the kind reports zero attempts.
    const int tentativas = qMax(1, m_tipo->tentativas());
    std::optional<ConnectFailure> falhas;
    for (int t = 0; t < tentativas; ++t) {
        // The attempt number lets the kind configure a different driver each time.
        m_tipo->configura(m_conexao, dados, t);
        try {
            m_conexao.open();
            return;
        } catch (const ConnectFailure &falha) {
            // The next driver of the same kind gets its chance. When every one fails, the user
            // sees the most relevant failure of all: a server's answer to an earlier attempt
            // is not hidden behind a missing stock driver.
            falhas = falhas ? ConnectFailure::joined(*falhas, falha) : falha;
        } catch (const std::exception &) {
            // Any other failure is ignored unless it happens on the last attempt and no
            // ConnectFailure was caught, so a caught ConnectFailure always wins over it.
            if (t + 1 == tentativas && !falhas)
                throw;
        }
    }
    // Every path that gets past the loop has caught at least one ConnectFailure, so this always
    // throws.
    if (falhas)
        throw *falhas;
}

void SessaoLock::aposConectar()
{
    // Cleared before the kind is asked, so if aposConectar() throws, nothing from the previous
    // connection survives.
    m_contexto.processoProprio = -1;
    m_contexto.listasNaConexao = 0;
    m_contexto.preparo = TipoBanco::Contexto::Preparo::Nenhum;
    m_contexto.processoProprio = m_tipo->aposConectar(m_conexao);
}

void SessaoLock::lista()
{
    m_bloqueadores.clear();
    m_tipo->consulta(m_cdsLock, m_SQL, m_conexao, m_contexto);
    analisa();
}

void SessaoLock::atualiza(ClientDataSet &leitura)
{
    // The kind works on a copy, which is only kept (at the end) when the read succeeded.
    TipoBanco::Contexto contexto = m_contexto;
    try {
        m_tipo->consulta(leitura, m_SQL, m_conexao, contexto);
    } catch (...) {
        leitura.close();
        throw;
    }
    // The same columns, filter and index: the same view, whatever statement read it (a kind
    // may send its list as it is at first and then through a prepared statement).
    const bool mesmaVista = m_cdsLock.active() && m_cdsLock.fieldDefs() == leitura.fieldDefs()
        && m_cdsLock.filter() == leitura.filter() && m_cdsLock.filtered() == leitura.filtered()
        && m_cdsLock.indexFieldNames() == leitura.indexFieldNames();
    // Same view: the rows are refreshed in place, and unchanged rows are not touched.
    if (mesmaVista) {
        m_cdsLock.CommandText = leitura.CommandText;
        m_cdsLock.refreshData(leitura.data());
    } else {
        m_cdsLock.close();
        m_cdsLock.CommandText = leitura.CommandText;
        // The index is cleared before the new data goes in and set again after it, matching the
        // order in which the filter is applied.
        m_cdsLock.setIndexFieldNames(QString());
        m_cdsLock.setFilter(leitura.filter());
        m_cdsLock.setFiltered(leitura.filtered());
        m_cdsLock.setData(leitura.data());
        m_cdsLock.setIndexFieldNames(leitura.indexFieldNames());
    }
    leitura.close();
    m_contexto = std::move(contexto);
    analisa();
}

void SessaoLock::analisa()
{
    m_bloqueadores = Bloqueadores::analisa(m_cdsLock, *m_tipo, m_contexto);
    // analisa() rebuilds the blocker list each time, so these marks are always fresh; entries with
    // naoSessao set are never marked.
    if (!m_protecao.vazia())
        for (Bloqueadores::Bloqueador &b : m_bloqueadores)
            if (!b.naoSessao)
                b.protegidaPor = m_protecao.protege(b.login, b.programa);
}

Cadeias::Tabelas SessaoLock::cadeias() const
{
    if (!m_cdsLock.active())
        return Cadeias::monta({}, {});
    return Cadeias::monta(m_tipo->pares(m_cdsLock, m_contexto), m_bloqueadores);
}

std::optional<Bloqueadores::Bloqueador> SessaoLock::bloqueadorDaLinha(int linhaVisivel) const
{
    if (!m_cdsLock.active() || linhaVisivel < 0 || linhaVisivel >= m_cdsLock.recordCount())
        return std::nullopt;
    // The row alone, read as the kind reads the list.
    ClientDataSet linha;
    RecordData dados;
    dados.fields = m_cdsLock.fieldDefs();
    for (int f = 0; f < m_cdsLock.fieldCount(); ++f)
        dados.cells << m_cdsLock.value(linhaVisivel, f);
    linha.setData(std::move(dados));
    const QVector<TipoBanco::Par> pares = m_tipo->pares(linha, m_contexto);
    if (pares.isEmpty())
        return std::nullopt;
    for (const Bloqueadores::Bloqueador &b : m_bloqueadores)
        if (b.sessao == pares.constFirst().bloqueador)
            return b;
    return std::nullopt;
}

SessaoLock::Walk SessaoLock::cancela(const Bloqueadores::Bloqueador &bloqueador, RegistroEliminacoes &registro,
                                     const SemRegistro &semRegistro)
{
    Bloqueadores::Bloqueador b = bloqueador;
    // The cancel statement replaces the kill statement only where there was one; an empty command
    // makes elimina() drop the candidate without any result.
    b.comando = b.naoSessao || b.comando.isEmpty() ? QString() : m_tipo->instrucaoCancelar(b.sessao);
    return elimina({b}, registro, semRegistro);
}

SessaoLock::Walk SessaoLock::elimina(const QVector<Bloqueadores::Bloqueador> &candidatos,
                                     RegistroEliminacoes &registro, const SemRegistro &semRegistro,
                                     const std::function<void(const Resultado &)> &aoEnviar)
{
    Walk walk;
    QVector<const Bloqueadores::Bloqueador *> alvos;
    // Candidates that are not sessions, or that have no statement, produce no result and no record
    // line.
    for (const Bloqueadores::Bloqueador &b : candidatos)
        if (!b.naoSessao && !b.comando.isEmpty())
            alvos << &b;
    if (alvos.isEmpty())
        return walk;

    // Who blocks now: one statement for the whole walk, right before the first kill.
    const QHash<QString, QString> atuais = m_tipo->bloqueadoresAtuais(m_conexao.query(m_tipo->instrucaoBloqueadores()));

    // Once the caller accepts going on without the record, later record failures pass without
    // asking again.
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

        // The protect list first: a protected session is not ended whatever else holds.
        if (const QString padrao = m_protecao.protege(b->login, b->programa); !padrao.isEmpty()) {
            r.resultado = QStringLiteral("protegida");
            r.mensagem = QStringLiteral("A sessão %1 está protegida por NUNCA_ELIMINAR=%2 e não foi eliminada.")
                             .arg(b->sessao, padrao);
            if (!registro.registraProtegida(entrada, r.mensagem) && !registroFalhou(registro.erro()))
                break;
            termina(r);
            continue;
        }

        const auto atual = atuais.constFind(b->sessao);
        // Reasons are checked in order: the session no longer blocks, the listed session has no
        // identity to compare, or the number now belongs to another session.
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
        // When the caller accepts the failure, `id` stays empty and the `depois` lambda writes no
        // outcome line.
        try {
            id = registro.antes(entrada);
        } catch (const RegistroNaoGravado &e) {
            // Prefers the record's own error text, falling back to the exception's message.
            if (!registroFalhou(registro.erro().isEmpty() ? e.message() : registro.erro()))
                break;
        }
        const auto depois = [&](RegistroEliminacoes::Resultado resultado, const QString &mensagem) {
            return id.isEmpty() || registro.depois(id, resultado, mensagem) || registroFalhou(registro.erro());
        };
        try {
            const RecordData linhas = m_conexao.query(b->comando);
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
            // Rethrown without termina(), so this candidate is in the record but not in the walk's
            // results.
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
        // The outcome reaches the walk's results even when its record line failed; only then does
        // the walk stop.
        const bool seguir = depois(r.resultado == u"feito" ? RegistroEliminacoes::Resultado::Feito
                                                           : RegistroEliminacoes::Resultado::Recusado,
                                   r.mensagem);
        termina(r);
        if (!seguir)
            break;
    }
    return walk;
}
