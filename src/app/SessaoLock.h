#pragma once

#include "Bloqueadores.h"
#include "Cadeias.h"
#include "TipoBanco.h"

#include <QString>
#include <QVector>
#include <functional>
#include <optional>

class ClientDataSet;
class RegistroEliminacoes;
class SQLConnection;
class SQLDataSet;

// The sessions that are never ended: logins or programs, each entry matched whole and without
// regard to case, `*` standing for any run of characters ("app*", "*batch*", "sa").
class ListaProtecao
{
public:
    void adiciona(const QString &padrao);
    bool vazia() const { return m_padroes.isEmpty(); }
    QStringList padroes() const { return m_padroes; }
    // The first entry that matches the login or the program; empty when none does.
    QString protege(const QString &login, const QString &programa) const;

private:
    static bool casa(QStringView padrao, QStringView texto);
    QStringList m_padroes;
};

// The lock manager's job on one connection, for the window and the command line alike:
// open (the kind's drivers in turn), list, analyse, and the kill walk: one re-check of the
// candidates, then per candidate a line in the record, the statement, its result.
class SessaoLock
{
public:
    // The chain the list is read through: `cdsLock` over its provider, `SQL` for the kinds
    // that read a second statement. All three are the caller's and outlive this object.
    SessaoLock(SQLConnection &conexao, ClientDataSet &cdsLock, SQLDataSet &SQL);

    const TipoBanco &tipo() const { return *m_tipo; }
    void setTipo(const TipoBanco &tipo) { m_tipo = &tipo; }
    // The database text the record names.
    void setBase(const QString &base) { m_base = base; }
    QString base() const { return m_base; }
    // The sessions never ended: marked by analisa(), skipped by elimina() ("protegida").
    void setProtecao(const ListaProtecao &protecao) { m_protecao = protecao; }
    const ListaProtecao &protecao() const { return m_protecao; }

    // Opens with each of the kind's drivers in turn; the user sees the failure that says most.
    void abre(const TipoBanco::DadosConexao &dados);
    // What follows every open (the connection's AfterConnect).
    void aposConectar();

    // Lists into `cdsLock` and analyses the list.
    void lista();
    // Lists again into `leitura` (a data set over the same provider as `cdsLock`), then
    // brings the new rows into `cdsLock` changing only what changed: with the same filter and
    // index a row that is the same is not touched, so views keep their current row, scroll
    // position, sorting, grouping and expanded rows. On failure `cdsLock` and the analysis
    // stay as they were.
    void atualiza(ClientDataSet &leitura);
    // Analyses `cdsLock` as it is now.
    void analisa();
    const QVector<Bloqueadores::Bloqueador> &bloqueadores() const { return m_bloqueadores; }
    Bloqueadores::Resumo resumo() const { return Bloqueadores::resume(m_bloqueadores); }
    // The list as chains (heads, and who waits on whom), as analisa() last found it.
    Cadeias::Tabelas cadeias() const;

    // The blocker of one visible row of `cdsLock` (as analisa() found it), or nothing for a
    // row whose blocker is none of them.
    std::optional<Bloqueadores::Bloqueador> bloqueadorDaLinha(int linhaVisivel) const;

    struct Resultado
    {
        QString comando;
        QString sessao;
        QString resultado;  // "feito", "recusado", "ignorado" or "protegida"
        QString mensagem;   // the database's message, or why it was not sent
    };
    struct Walk
    {
        QVector<Resultado> resultados;
        bool interrompida = false; // stopped because the record could not be written
        QString motivo;
    };
    // What to do when the record cannot be written: true goes on without it (asked at most
    // once per walk); false stops the walk before the next statement.
    using SemRegistro = std::function<bool(const QString &erro)>;

    // Ends each candidate that may be ended, in order, after one statement re-reads who
    // blocks now: a candidate that is no longer there, no longer blocks, or is another session
    // with the same number is not ended ("ignorado", with the reason). Each statement is in
    // the record before it is sent. A candidate whose login or program the protect list
    // names is never ended, whatever the caller passes: its line in the record says
    // "protegida". A refused statement stops nothing; a statement past its time limit stops
    // the walk (QueryTimeout).
    Walk elimina(const QVector<Bloqueadores::Bloqueador> &candidatos, RegistroEliminacoes &registro,
                 const SemRegistro &semRegistro, const std::function<void(const Resultado &)> &aoEnviar = {});

    // Cancels what the blocker runs, without ending its session (where the kind offers it),
    // through the same re-check, protect list and record as elimina().
    Walk cancela(const Bloqueadores::Bloqueador &bloqueador, RegistroEliminacoes &registro,
                 const SemRegistro &semRegistro);

private:
    SQLConnection &m_conexao;
    ClientDataSet &m_cdsLock;
    SQLDataSet &m_SQL;
    const TipoBanco *m_tipo;
    QString m_base;
    ListaProtecao m_protecao;
    TipoBanco::Contexto m_contexto;
    QVector<Bloqueadores::Bloqueador> m_bloqueadores;
};
