#pragma once

#include "ConfiguracoesGrade.h"
#include "TdsTestServer.h"

#include <QObject>
#include <QTimer>

// A scene of SQL Server sessions played by the TDS test server: answers sp_who2 and the
// wait-detail query from the sessions it holds, and plays each "kill N" it receives (the
// session goes away, the sessions it blocked run on) unless that kill is refused. The
// window's user (0) may export (function 339) and print (340), and keeps grid layouts in
// GER_GRID_USUARIO (held in memory for the life of the scene).
class CenaBloqueio : public QObject
{
    Q_OBJECT
public:
    struct Sessao
    {
        int spid = 0;
        QString status;
        QString login;
        QString host;
        QString programa;
        QString comando;
        int bloqueadaPor = 0;   // 0: nobody
        double espera = 0;      // seconds this session waits
        QString instrucao;      // what it runs
        int cpu = 0;
        int io = 0;
        QString entrada;        // login time "yyyy-MM-dd hh:mm:ss.zzz"; empty: one made from spid
    };

    // `sqlBloqueadores`: the statement that reads who blocks now, with login time and database.
    CenaBloqueio(tds::TestServer &servidor, QString sqlLista, QString sqlDetalhe, QString sqlBloqueadores = QString(),
                 QObject *parent = nullptr);

    // A few sessions: 54 blocks three, 77 blocks one, 55 waits on itself (a parallel
    // query), the rest block nobody.
    void montaPadrao();
    QList<Sessao> &sessoes() { return m_sessoes; }
    // Scripts the queries from the sessions as they are now.
    void publica();
    // Plays "kill N" statements as they arrive (polls the server's record, from its
    // present length: call it again after clearing the server's record).
    void acompanhaKills(bool ligado);
    void mata(int spid);
    // "kill spid" is refused with the server error `numero` and the session stays.
    void recusaKill(int spid, int numero, const QString &mensagem);

    tds::ResultSet resultadoLista() const;
    tds::ResultSet resultadoDetalhe() const;
    tds::ResultSet resultadoBloqueadores() const;
    // The statement that reads what each waiting session waits for (wait resource, lock
    // mode, object): answered from the sessions once set.
    void setSqlBloqueios(const QString &sql) { m_sqlBloqueios = sql; }
    tds::ResultSet resultadoBloqueios() const;

private:
    void verificaKills();

    tds::TestServer &m_servidor;
    QString m_sqlLista;
    QString m_sqlDetalhe;
    QString m_sqlBloqueadores;
    QString m_sqlBloqueios;
    QList<Sessao> m_sessoes;
    QTimer m_relogio;
    int m_vistos = 0;
    QList<int> m_recusados;
    ConfiguracoesGrade m_configuracoes;
};
