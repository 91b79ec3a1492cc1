#pragma once

#include "ListaParalela.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QHash>
#include <QVector>

#include <memory>
#include <thread>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QTextStream;

// A Prometheus exporter: answers GET /metrics over HTTP with the metrics of every server it
// watches (Metricas::exposicao), listed afresh for each scrape, the servers in parallel.
// A server that fails gives gerlock_up 0 and a line in the log, never a failed scrape. A
// scrape that arrives while one is under way gets that one's answer. Requests are bounded:
// the header's size, the time to send it, the connections open at once; anything but
// GET /metrics gets a plain 404. It never kills.
class ExportadorMetricas : public QObject
{
    Q_OBJECT
public:
    struct Limites
    {
        qsizetype cabecalho = 8 * 1024; // bytes of request line and headers
        int leituraMs = 5000;           // to send them
        int conexoes = 32;              // open at once; more are answered 503 and closed
    };

    // `log` is written on the thread that runs the event loop only.
    ExportadorMetricas(std::vector<std::unique_ptr<AlvoLista>> alvos, int paralelo, QTextStream &log,
                       Limites limites, QObject *parent = nullptr);
    ExportadorMetricas(std::vector<std::unique_ptr<AlvoLista>> alvos, int paralelo, QTextStream &log,
                       QObject *parent = nullptr)
        : ExportadorMetricas(std::move(alvos), paralelo, log, Limites{}, parent)
    {
    }
    // Waits for a scrape under way.
    ~ExportadorMetricas() override;

    // Starts listening; false with the reason in `erro`.
    bool escuta(const QHostAddress &endereco, quint16 porta, QString *erro);
    quint16 porta() const;
    // Stops listening, waits for the scrape under way, closes every request.
    void encerra();

    // "ENDEREÇO:PORTA", ":PORTA" or "PORTA" (loopback), "[::1]:PORTA"; throws KvoError.
    static std::pair<QHostAddress, quint16> leEndereco(const QString &texto);

    // Serves until SIGTERM or SIGINT; returns the exit code (0, or 3 when it cannot listen).
    static int serve(std::vector<std::unique_ptr<AlvoLista>> alvos, const QString &endereco, int paralelo,
                     QTextStream &log);

private:
    void novaConexao();
    void leu(QTcpSocket *socket);
    void responde(QTcpSocket *socket, const QByteArray &status, const QByteArray &tipo, const QByteArray &corpo);
    void coleta(QTcpSocket *socket);
    void coletaTerminou(const QVector<Metricas::Leitura> &leituras);

    std::vector<std::unique_ptr<AlvoLista>> m_alvos;
    int m_paralelo;
    QTextStream &m_log;
    Limites m_limites;
    QTcpServer *m_servidor;
    QHash<QTcpSocket *, QByteArray> m_abertos; // each open request: what it sent so far
    QVector<QPointer<QTcpSocket>> m_esperando;
    std::thread m_coleta;
    bool m_coletando = false;
};
