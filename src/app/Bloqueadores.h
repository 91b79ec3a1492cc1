#pragma once

#include <QString>
#include <QVector>

class DataSet;

// The blocking sessions of a lock list, one entry per blocker in list order, with the
// statement that ends it and how the waits hang together.
namespace Bloqueadores {

// The kinds of database, in the order of the window's database box.
enum class Banco { Oracle = 0, SqlServer = 1, PostgreSQL = 2 };

struct Bloqueador
{
    QString sessao;        // "57" (SQL Server), "101,3,@1" (Oracle), "4321" (PostgreSQL)
    QString comando;       // the statement that ends it; empty when it must not be ended
    QString login;         // the blocker's login, host and program as listed
    QString maquina;
    QString programa;
    int vitimasDiretas = 0;   // sessions waiting on it directly
    int vitimasTotais = 0;    // directly and through chains
    bool bloqueado = false;   // itself waiting on another listed session
    double maiorEspera = -1;  // seconds its longest-waiting victim has waited; -1 unknown
};

// Walks the list from its first visible row to its end.
// SQL Server (the merged list): the blocker is BlkBy, the victim SPID; a BlkBy that is not a
// positive whole number (-2, -3, -4: orphaned distributed transactions, deferred recovery,
// unknown latch owners) or that equals the row's own SPID (a session waiting on itself) is
// no blocker. Oracle: the blocker is sid, serial number and instance (sid_acu, serial_acu,
// inst_acu), the victim sid; a victim and a blocker are the same session when their sids
// match. PostgreSQL: pid_acu blocks pid_vit; `pidProprio` (the program's own backend) is
// never ended.
QVector<Bloqueador> analisa(DataSet &lista, Banco banco, qint64 pidProprio = -1);

// The statements to send, one per blocker that may be ended, in list order.
QStringList comandos(const QVector<Bloqueador> &bloqueadores);

QString nomeBanco(Banco banco);

} // namespace Bloqueadores
