/*
 * Each server gets its own connection and data sets, wrapped in a session that lists its locks.
 * AlvoLista opens that connection only when it is closed. Any exception from opening or listing
 * becomes a failed reading and closes the connection. ListaParalela::lista spreads the servers
 * over worker threads. Each thread takes the next index from a shared atomic counter and writes
 * that server's reading into its own slot of a preallocated vector.
 */
#include "ListaParalela.h"

#include "ClientDataSet.h"
#include "DataSetProvider.h"
#include "SQLConnection.h"
#include "SQLDataSet.h"

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

CadeiaLock::CadeiaLock()
    : conexao(new SQLConnection(&dono)), sdsLock(new SQLDataSet(&dono)), dspLock(new DataSetProvider(&dono)),
      cdsLock(new ClientDataSet(&dono)), SQL(new SQLDataSet(&dono))
{
    sdsLock->setSQLConnection(conexao);
    sdsLock->GetMetadata = false;
    sdsLock->MaxBlobSize = -1;
    // The same text is set as cdsLock's ProviderName below, which links the client data set to
    // this provider.
    dspLock->setObjectName(QStringLiteral("dspLock"));
    dspLock->DataSet = sdsLock;
    dspLock->options = DataSetProvider::poAllowCommandText | DataSetProvider::poUseQuoteChar;
    cdsLock->ProviderName = QStringLiteral("dspLock");
    SQL->setSQLConnection(conexao);
    SQL->MaxBlobSize = -1;
    SQL->GetMetadata = false;
}

AlvoLista::AlvoLista(const TipoBanco &tipo, const TipoBanco::DadosConexao &dados)
    : m_tipo(&tipo), m_dados(dados), m_sessao(*m_cadeia.conexao, *m_cadeia.cdsLock, *m_cadeia.SQL)
{
    m_sessao.setTipo(tipo);
    m_sessao.setBase(dados.base);
    // The lambda keeps `this`; AlvoLista cannot be copied, so the captured pointer stays the
    // object's own.
    m_cadeia.conexao->AfterConnect = [this] { m_sessao.aposConectar(); };
}

DataSet &AlvoLista::linhas()
{
    return *m_cadeia.cdsLock;
}

Metricas::Leitura AlvoLista::lista()
{
    Metricas::Leitura l;
    l.banco = m_tipo->nome();
    l.base = m_dados.base;
    QElapsedTimer relogio;
    relogio.start();
    try {
        // The connection is closed on the first list and after a failure closed it, so only then
        // is it opened again.
        if (!m_cadeia.conexao->connected())
            m_sessao.abre(m_dados);
        m_sessao.lista();
        l.up = true;
        l.resumo = m_sessao.resumo();
    } catch (const std::exception &e) {
        l.erro = QString::fromUtf8(e.what());
        // The next list starts afresh: a connection that failed once is not trusted again.
        try {
            // Errors from closing are swallowed, so the reading keeps the first error that was
            // caught.
            m_cadeia.conexao->close();
        } catch (...) {
        }
    }
    // This covers opening plus listing: 250000000 ns gives 0.25 s.
    l.duracao = double(relogio.nsecsElapsed()) / 1e9;
    return l;
}

namespace ListaParalela {

QVector<Metricas::Leitura> lista(const QVector<AlvoLista *> &alvos, int paralelo)
{
    QVector<Metricas::Leitura> leituras(alvos.size());
    std::atomic<qsizetype> proximo{0};
    const auto trabalha = [&] {
        // The post-increment on the atomic gives each index to exactly one thread, and each thread
        // writes a distinct element of the presized vector.
        for (qsizetype i = proximo++; i < alvos.size(); i = proximo++)
            leituras[i] = alvos.at(i)->lista();
    };
    // A value of paralelo of zero or less still uses one thread, and the count is capped by the
    // number of servers: 3 servers with paralelo 8 start 3 threads, and 0 servers start none.
    const qsizetype n = std::min<qsizetype>(std::max(1, paralelo), alvos.size());
    std::vector<std::thread> threads;
    threads.reserve(std::size_t(n));
    for (qsizetype t = 0; t < n; ++t)
        threads.emplace_back(trabalha);
    // Every thread is joined before returning, because the worker captures locals by reference.
    for (std::thread &t : threads)
        t.join();
    return leituras;
}

} // namespace ListaParalela
