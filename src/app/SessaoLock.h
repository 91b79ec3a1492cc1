#pragma once

#include "Bloqueadores.h"
#include "TipoBanco.h"

#include <QString>
#include <QVector>
#include <functional>

class ClientDataSet;
class RegistroEliminacoes;
class SQLConnection;
class SQLDataSet;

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

    // Opens with each of the kind's drivers in turn; the user sees the failure that says most.
    void abre(const TipoBanco::DadosConexao &dados);
    // What follows every open (the connection's AfterConnect).
    void aposConectar();

    // Lists into `cdsLock` and analyses the list.
    void lista();
    // Analyses `cdsLock` as it is now.
    void analisa();
    const QVector<Bloqueadores::Bloqueador> &bloqueadores() const { return m_bloqueadores; }
    Bloqueadores::Resumo resumo() const { return Bloqueadores::resume(m_bloqueadores); }

    struct Resultado
    {
        QString comando;
        QString sessao;
        QString resultado;  // "feito", "recusado" or "ignorado"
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
    // the record before it is sent. A refused statement stops nothing; a statement past its
    // time limit stops the walk (QueryTimeout).
    Walk elimina(const QVector<Bloqueadores::Bloqueador> &candidatos, RegistroEliminacoes &registro,
                 const SemRegistro &semRegistro, const std::function<void(const Resultado &)> &aoEnviar = {});

private:
    SQLConnection &m_conexao;
    ClientDataSet &m_cdsLock;
    SQLDataSet &m_SQL;
    const TipoBanco *m_tipo;
    QString m_base;
    TipoBanco::Contexto m_contexto;
    QVector<Bloqueadores::Bloqueador> m_bloqueadores;
};
