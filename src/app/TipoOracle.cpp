// Oracle: one statement over gv$lock, gv$session and gv$sql.
#include "TipoBanco.h"

#include "ClientDataSet.h"
#include "DataSet.h"
#include "LockKill.h"
#include "SQLConnection.h"

#include <QHash>

namespace {

// A session number is unique only within its instance: each session is joined to its lock,
// and each statement text to its session, on the instance as well as on the number. A
// lock's BLOCK is 1 when it blocks a local process and 2 when it may block processes on
// other instances; holder and waiter are paired on the lock's type as well as its two ids.
QString sqlLista()
{
    // The outer joins (+) keep a lock pair even when its session or SQL text is gone. gv$sql can
    // hold several rows for one sql_id, so DISTINCT merges the repeated pairs.
    return QStringLiteral(
    "SELECT distinct acu.machine maq_acu,       acu.osuser usu_acu,       acu.program pro_acu,       "
    "acu.inst_id inst_acu,       acu.sid sid_acu,       acu.serial# serial_acu,       "
    "acu.status status_acu,       sqa.sql_text sql_acu,       vit.machine maq_vit,       "
    "vit.osuser usu_vit,       vit.program pro_vit,       sqv.sql_text sql_vit,       b.sid,       "
    "vit.last_call_et ULTIMA_CHAMADA_VIT,       acu.last_call_et ULTIMA_CHAMADA_ACU "
    "FROM gv$lock a,      gv$lock b,      gv$session acu,      gv$sql sqa,      gv$session vit,      "
    "gv$sql sqv WHERE a.block     > 0 AND b.request     > 0 AND a.type        = b.type "
    "AND a.id1         = b.id1 "
    "AND a.id2         = b.id2 AND a.sid         = acu.sid (+) AND a.inst_id     = acu.inst_id (+) "
    "AND acu.sql_id    = sqa.sql_id(+) AND acu.inst_id   = sqa.inst_id(+) "
    "AND b.sid         = vit.sid (+) AND b.inst_id     = vit.inst_id (+) "
    "AND vit.sql_id    = sqv.sql_id(+) AND vit.inst_id   = sqv.inst_id(+)");
}

// Every session holding a lock that another session waits for now: instance, sid and serial
// number, which together name one session.
QString sqlBloqueadores()
{
    // These are inner joins, so a lock with no session row names no blocker here.
    // bloqueadoresAtuais reads the columns by position: instance, sid, serial.
    return QStringLiteral(
    "SELECT distinct a.inst_id, a.sid, acu.serial# FROM gv$lock a, gv$lock b, gv$session acu "
    "WHERE a.block > 0 AND b.request > 0 AND a.type = b.type AND a.id1 = b.id1 AND a.id2 = b.id2 "
    "AND a.sid = acu.sid AND a.inst_id = acu.inst_id");
}

// What each waiting session waits for, read apart after the list: the type of the lock it
// asks for and the mode, and the object of its row wait (v$session's row_wait_obj#, with
// the row's file, block and row when it waits on a row).
QString sqlBloqueios()
{
    // Every waiting lock on every instance is read. juntaBloqueios keeps one row per sid. DECODE
    // names the request modes 1 to 6, and any other mode number is shown as digits.
    return QStringLiteral(
    "SELECT l.inst_id, l.sid, l.type tipo, DECODE(l.request, 1, 'null', 2, 'row share (SS)', "
    "3, 'row exclusive (SX)', 4, 'share (S)', 5, 'share row exclusive (SSX)', 6, 'exclusive (X)', "
    "TO_CHAR(l.request)) modo, o.owner, o.object_name, s.row_wait_file# arquivo, "
    "s.row_wait_block# bloco, s.row_wait_row# linha "
    "FROM gv$lock l JOIN gv$session s ON s.inst_id = l.inst_id AND s.sid = l.sid "
    "LEFT JOIN all_objects o ON o.object_id = s.row_wait_obj# "
    "WHERE l.request > 0");
}

// The first connection attempt uses this driver; every later attempt uses kStock.
const TipoBanco::Driver kDevart{"DevartOracle", "Devart Oracle", "getSQLDriverORA", "dbexpoda40.dll", "OCI.DLL"};
const TipoBanco::Driver kStock{"ORACLE", "ORACLE", "getSQLDriverORACLE", "dbxora.dll", "oci.dll"};

QString sessao(qint64 sid, qint64 serial, qint64 inst)
{
    // For sid 123, serial 4567 and instance 2 this gives "123,4567,@2". That form is what ALTER
    // SYSTEM KILL SESSION takes, and it is also the key that pares and bloqueadoresAtuais share.
    return QStringLiteral("%1,%2,@%3").arg(sid).arg(serial).arg(inst);
}

class TipoOracle : public TipoBanco
{
public:
    QString nome() const override { return QStringLiteral("Oracle"); }
    QStringList nomesLinhaComando() const override { return {QStringLiteral("oracle")}; }

    // Instance and serial are part of the key so that a reused sid is not taken for the row the
    // user chose.
    QStringList camposLinha() const override
    {
        return {QStringLiteral("inst_acu"), QStringLiteral("sid_acu"), QStringLiteral("serial_acu"), QStringLiteral("sid")};
    }

    // The last two columns are added by juntaBloqueios after the list opens, and they start
    // hidden.
    QVector<Coluna> colunas() const override
    {
        return {
            {"maq_acu", "", 150},     {"usu_acu", "", 90},
            {"pro_acu", "", 80},      {"inst_acu", "#########0", 60},
            {"sid_acu", "#########0", 60}, {"serial_acu", "#########0", 70},
            {"status_acu", "", 70},   {"sql_acu", "", 200},
            {"maq_vit", "", 150},     {"usu_vit", "", 90},
            {"pro_vit", "", 90},      {"sql_vit", "", 200},
            {"sid", "#########0", 60}, {"ULTIMA_CHAMADA_VIT", "#####0", 130},
            {"ULTIMA_CHAMADA_ACU", "#####0", 130},
            {"objeto_vit", "", 200, true}, {"modo_vit", "", 120, true},
        };
    }

    QStringList instrucoesLista() const override { return {sqlLista(), sqlBloqueios()}; }

    // The list's columns, then what each waiting session waits for (read apart, hidden at first).
    static void juntaBloqueios(ClientDataSet &cdsLock, const RecordData &bloqueios)
    {
        // Keyed by the waiting session's sid. The instance is not used, so when the same sid waits
        // on two instances, only the first row read is kept.
        QHash<qint64, QStringList> porSessao;
        const auto valor = [&bloqueios](int r, const char *campo) {
            const int f = bloqueios.indexOf(QString::fromLatin1(campo));
            return f < 0 ? QString() : bloqueios.at(r, f).toString().trimmed();
        };
        const int fSid = bloqueios.indexOf(QStringLiteral("sid"));
        for (int r = 0; fSid >= 0 && r < bloqueios.rowCount(); ++r) {
            // The list names the waiting session by its sid alone.
            const auto sid = LockKill::numeroInteiro(bloqueios.at(r, fSid));
            if (!sid || porSessao.contains(*sid))
                continue;
            QString objeto = valor(r, "object_name");
            // The owner prefix is added only when both owner and object name are known.
            if (!objeto.isEmpty() && !valor(r, "owner").isEmpty())
                objeto = valor(r, "owner") + u'.' + objeto;
            bool temLinha = false;
            const qint64 linha = valor(r, "linha").toLongLong(&temLinha);
            // Row detail is added only for a TX lock with a numeric row. For example, owner APP,
            // object PEDIDOS, file 4, block 120, row 3 give "APP.PEDIDOS (arquivo 4, bloco 120,
            // linha 3)".
            if (!objeto.isEmpty() && temLinha && linha >= 0 && valor(r, "tipo") == u"TX")
                objeto += QStringLiteral(" (arquivo %1, bloco %2, linha %3)").arg(valor(r, "arquivo"), valor(r, "bloco")).arg(linha);
            const QString tipo = valor(r, "tipo");
            const QString modo = valor(r, "modo");
            // The mode column becomes, for example, "TX exclusive (X)"; with no type it is the
            // mode alone.
            porSessao.insert(*sid, {objeto, tipo.isEmpty() ? modo : tipo + u' ' + modo});
        }
        // The new columns are matched to the list by its "sid" field, which is the victim, not the
        // blocker.
        acrescentaCampos(cdsLock, QStringLiteral("sid"), {QStringLiteral("objeto_vit"), QStringLiteral("modo_vit")}, porSessao);
    }
    QString instrucaoBloqueadores() const override { return sqlBloqueadores(); }

    void configura(SQLConnection &c, const DadosConexao &d, int tentativa) const override
    {
        aplicaDriver(c, tentativa == 0 ? kDevart : kStock);
        c.Params.clear();
        // Params are rebuilt on every attempt, so nothing from a failed attempt's driver carries
        // over.
        c.Params << QStringLiteral("BlobSize=-1")
                 << QStringLiteral("Oracle TransIsolation=ReadCommited")
                 << QStringLiteral("DataBase=") + d.base
                 << QStringLiteral("User_Name=") + d.usuario
                 << QStringLiteral("Password=") + d.senha;
    }

    void consulta(ClientDataSet &cdsLock, SQLDataSet &, SQLConnection &conexao, Contexto &contexto) const override
    {
        listaUnica(cdsLock, sqlLista(), QStringLiteral("sid_acu;serial_acu"), contexto);
        // An empty list skips the second query. juntaBloqueios still adds the two empty columns,
        // so the grid's columns stay the same.
        juntaBloqueios(cdsLock, cdsLock.isEmpty() ? RecordData() : conexao.query(sqlBloqueios()));
    }

    QVector<Par> pares(DataSet &lista, const Contexto &) const override
    {
        QVector<Par> resultado;
        // Only the three fields that name the blocker are required. Any other missing field reads
        // as empty or nothing through texto and segundos.
        lista.first();
        const int sidCampo = lista.fieldIndexOrThrow(QStringLiteral("sid_acu"));
        const int serialCampo = lista.fieldIndexOrThrow(QStringLiteral("serial_acu"));
        const int instCampo = lista.fieldIndexOrThrow(QStringLiteral("inst_acu"));
        const int vitimaCampo = lista.fieldIndex(QStringLiteral("sid"));
        const int login = lista.fieldIndex(QStringLiteral("usu_acu"));
        const int maquina = lista.fieldIndex(QStringLiteral("maq_acu"));
        const int programa = lista.fieldIndex(QStringLiteral("pro_acu"));
        const int espera = lista.fieldIndex(QStringLiteral("ULTIMA_CHAMADA_VIT"));
        const int instrucao = lista.fieldIndex(QStringLiteral("sql_acu"));
        const int estado = lista.fieldIndex(QStringLiteral("status_acu"));
        const int vLogin = lista.fieldIndex(QStringLiteral("usu_vit"));
        const int vMaquina = lista.fieldIndex(QStringLiteral("maq_vit"));
        const int vPrograma = lista.fieldIndex(QStringLiteral("pro_vit"));
        const int vInstrucao = lista.fieldIndex(QStringLiteral("sql_vit"));
        const int objeto = lista.fieldIndex(QStringLiteral("objeto_vit"));
        const int modo = lista.fieldIndex(QStringLiteral("modo_vit"));
        for (; !lista.eof(); lista.next()) {
            const auto sid = LockKill::numeroInteiro(lista.fieldValue(sidCampo));
            const auto serial = LockKill::numeroInteiro(lista.fieldValue(serialCampo));
            const auto inst = LockKill::numeroInteiro(lista.fieldValue(instCampo));
            // A row is skipped when any part of the blocker's name is missing, as in an
            // outer-joined row with no session, or when sid or instance is not positive. Serial 0
            // is kept.
            if (!(sid && serial && inst && *sid > 0 && *serial >= 0 && *inst > 0))
                continue;
            const auto vitima = vitimaCampo >= 0 ? LockKill::numeroInteiro(lista.fieldValue(vitimaCampo)) : std::nullopt;
            Par p;
            p.bloqueador = sessao(*sid, *serial, *inst);
            // The serial already separates a later session with the same sid, so the name itself
            // serves as the identity. bloqueadoresAtuais gives the same string as key and value,
            // so the two match.
            p.identidade = p.bloqueador;
            // Sessions are matched by sid: the victim's instance is not listed.
            p.idBloqueador = QString::number(*sid);
            p.vitima = vitima ? QString::number(*vitima) : QString();
            // For example, ALTER SYSTEM KILL SESSION '123,4567,@2'.
            p.comando = QStringLiteral("ALTER SYSTEM KILL SESSION '") + p.bloqueador + u'\'';
            p.login = texto(lista, login);
            p.maquina = texto(lista, maquina);
            p.programa = texto(lista, programa);
            p.instrucao = texto(lista, instrucao);
            // The wait is the victim's last_call_et, the seconds since its current call began, not
            // the time waited on this lock.
            p.espera = segundos(lista, espera);
            p.estado = texto(lista, estado);
            p.vitimaLogin = texto(lista, vLogin);
            p.vitimaMaquina = texto(lista, vMaquina);
            p.vitimaPrograma = texto(lista, vPrograma);
            p.vitimaInstrucao = texto(lista, vInstrucao);
            p.objeto = texto(lista, objeto);
            p.modo = texto(lista, modo);
            resultado << p;
        }
        return resultado;
    }

    // From Oracle 18c on; an older server refuses it and says so.
    QString instrucaoCancelar(const QString &sessao) const override
    {
        // The text received is a blocker's name in the "sid,serial,@instance" form built by
        // sessao.
        return QStringLiteral("ALTER SYSTEM CANCEL SQL '") + sessao + u'\'';
    }

    QHash<QString, QString> bloqueadoresAtuais(const RecordData &resposta) const override
    {
        QHash<QString, QString> atuais;
        // Rows with any of the three numbers missing are dropped.
        for (int r = 0; r < resposta.rowCount(); ++r) {
            const auto inst = LockKill::numeroInteiro(resposta.at(r, 0));
            const auto sid = LockKill::numeroInteiro(resposta.at(r, 1));
            const auto serial = LockKill::numeroInteiro(resposta.at(r, 2));
            if (inst && sid && serial) {
                const QString s = sessao(*sid, *serial, *inst);
                atuais.insert(s, s);
            }
        }
        return atuais;
    }
};

} // namespace

const TipoBanco &tipoOracle()
{
    // A function-local static, built on the first call; every caller shares this one object.
    static const TipoOracle tipo;
    return tipo;
}
