#pragma once

#include "Metricas.h"
#include "SessaoLock.h"
#include "TipoBanco.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <memory>

class ClientDataSet;
class DataSet;
class DataSetProvider;
class SQLConnection;
class SQLDataSet;

// The connection and the list's chain of data sets, as the window has them.
struct CadeiaLock
{
    CadeiaLock();
    CadeiaLock(const CadeiaLock &) = delete;
    CadeiaLock &operator=(const CadeiaLock &) = delete;

    QObject dono;
    SQLConnection *conexao;
    SQLDataSet *sdsLock;
    DataSetProvider *dspLock;
    ClientDataSet *cdsLock;
    SQLDataSet *SQL;
};

// One server listed again and again (the exporter's scrapes, one run of the command line):
// its settings, and its connection and data sets kept from one list to the next. A list opens
// the connection when it is closed (the first time, and after a failure closed it). It may
// run on any thread, one list at a time; nothing here ever kills.
class AlvoLista
{
public:
    AlvoLista(const TipoBanco &tipo, const TipoBanco::DadosConexao &dados);
    AlvoLista(const AlvoLista &) = delete;
    AlvoLista &operator=(const AlvoLista &) = delete;

    const TipoBanco &tipo() const { return *m_tipo; }
    const TipoBanco::DadosConexao &dados() const { return m_dados; }

    // Opens when needed and lists; a failure is in the answer (up false, the error), never thrown.
    Metricas::Leitura lista();

    // The last list's rows and blockers.
    DataSet &linhas();
    const QVector<Bloqueadores::Bloqueador> &bloqueadores() const { return m_sessao.bloqueadores(); }

private:
    const TipoBanco *m_tipo;
    TipoBanco::DadosConexao m_dados;
    CadeiaLock m_cadeia;
    SessaoLock m_sessao;
};

namespace ListaParalela {

// Lists every server, at most `paralelo` at the same time, each list on a thread of its own
// (with the connection's login and statement time limits); answers in the servers' order.
QVector<Metricas::Leitura> lista(const QVector<AlvoLista *> &alvos, int paralelo);

} // namespace ListaParalela
