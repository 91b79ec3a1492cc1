#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

class ClientDataSet;
class DataSet;
class SQLConnection;
class SQLDataSet;
struct RecordData;

// One kind of database the lock manager works with (Oracle, SQL Server, PostgreSQL): how it
// connects, how it lists the blocked sessions, how a blocker is ended and how a blocker is
// checked again right before it is ended. Each kind is one source file (Tipo<Kind>.cpp) whose
// object is registered in TipoBanco.cpp; the window's database box lists the kinds in that order.
class TipoBanco
{
public:
    // One column of the lock list: bound field, display format (empty: text), width, and
    // whether it starts hidden (shown from the grid's column chooser or a saved layout).
    struct Coluna
    {
        const char *campo;
        const char *formato;
        int largura;
        bool oculta = false;
    };

    // The driver settings of one connection attempt, as the connection keeps them.
    struct Driver
    {
        const char *nome;
        const char *conexao;
        const char *funcao;
        const char *biblioteca;
        const char *cliente;
    };

    // What the window and the command line tell a kind to connect with.
    struct DadosConexao
    {
        QString base;     // the database text as typed
        QString usuario;  // the user ("Usuário Oracle"; PostgreSQL's user when not empty)
        QString senha;
    };

    // One blocked session and one session (or non-session holder) blocking it, as one row of
    // the list tells. `bloqueador` names the blocker; `idBloqueador` is how the same blocker
    // appears as a victim (its session number); `vitima` the waiting session's number.
    struct Par
    {
        QString bloqueador;
        QString idBloqueador;
        QString vitima;
        QString comando;        // the statement that ends the blocker; empty: never ended
        bool naoSessao = false; // a holder that is no session (prepared transaction, ...)
        QString descricao;      // what a non-session holder is, in words
        QString identidade;     // what tells this session from a later one with the same number
        QString login, maquina, programa, base;
        QString instrucao;      // what the blocker runs (or ran last), as listed
        std::optional<double> espera; // seconds the victim has waited on the lock
        // The waiting session as listed (what the list shows of it), and what it waits for.
        QString vitimaLogin, vitimaMaquina, vitimaPrograma, vitimaBase, vitimaInstrucao;
        QString objeto, modo;   // the locked object and the lock mode asked for; empty: not listed
        QString estado;         // the blocker's state as listed ("idle in transaction", ...)
        std::optional<double> idade; // seconds the blocker has been in that state
    };

    // State of a listing that some kinds read apart from the list itself.
    struct Contexto
    {
        qint64 processoProprio = -1;             // the program's own session (never ended)
        QHash<QString, QStringList> extras;      // per blocker: identity and database read apart
        QHash<QString, double> maiorEspera;      // per blocker: longest wait read apart
        // The open connection, for a kind that keeps its list statement prepared there: lists
        // read since it opened, and where the prepared statement stands.
        enum class Preparo { Nenhum, Preparada, Desistiu };
        int listasNaConexao = 0;
        Preparo preparo = Preparo::Nenhum;
    };

    virtual ~TipoBanco() = default;

    // "Oracle", "SQL Server", "PostgreSQL": the database box's text and the record's.
    virtual QString nome() const = 0;
    // Names the command line's --banco takes (lower case, without blanks).
    virtual QStringList nomesLinhaComando() const = 0;
    virtual QVector<Coluna> colunas() const = 0;
    // The fields that tell one row of the list from another (its blocker and its victim):
    // the row a user chose is found again by them when the list is read again.
    virtual QStringList camposLinha() const = 0;

    // The statements of the list, as sent (tests and stand-ins script their answers).
    virtual QStringList instrucoesLista() const = 0;
    // The statement that reads every session that blocks another one now, with what tells it
    // apart from a later session of the same number: run once right before a kill walk.
    virtual QString instrucaoBloqueadores() const = 0;

    // Assigns the connection's driver and parameters for one attempt (0 first).
    virtual void configura(SQLConnection &conexao, const DadosConexao &dados, int tentativa) const = 0;
    // How many attempts (drivers) opening has.
    virtual int tentativas() const { return 2; }
    // What follows every open; gives the connection's own session number, or -1.
    virtual qint64 aposConectar(SQLConnection &) const { return -1; }

    // Reads the list into `cdsLock` (and `SQL`), then what the kind reads apart into `contexto`.
    virtual void consulta(ClientDataSet &cdsLock, SQLDataSet &SQL, SQLConnection &conexao,
                          Contexto &contexto) const = 0;
    // The list's rows as pairs, walking `lista` from its first row.
    virtual QVector<Par> pares(DataSet &lista, const Contexto &contexto) const = 0;
    // The statement that cancels what a session runs without ending it; empty where the
    // kind offers none.
    virtual QString instrucaoCancelar(const QString &) const { return QString(); }
    // The current blockers from the answer to instrucaoBloqueadores(): blocker -> identity.
    virtual QHash<QString, QString> bloqueadoresAtuais(const RecordData &resposta) const = 0;

    // Every kind, in the database box's order.
    static const QVector<const TipoBanco *> &todos();
    // The kind at a position of the database box; any other position (none chosen) gives SQL
    // Server, the designed connection's kind.
    static const TipoBanco &doIndice(int indice);
    static int indiceDe(const TipoBanco &tipo);
    // By a command-line name or the position as a number; nullptr when unknown.
    static const TipoBanco *doNome(const QString &nome);
    // What the command line's help lists: "oracle|sqlserver|postgresql".
    static QString nomesAceitos();

protected:
    static void aplicaDriver(SQLConnection &conexao, const Driver &driver);
    // A field of the current row as trimmed text (empty for a field the list lacks: -1).
    static QString texto(DataSet &lista, int campo);
    // A field of the current row as seconds (a number, or a text with a decimal comma or
    // point); nothing for NULL, a missing field or anything else.
    static std::optional<double> segundos(DataSet &lista, int campo);
    // The list of a kind that reads it with one statement and nothing apart: `comando` into
    // `cdsLock`, unfiltered, then ordered by `indice`.
    static void listaUnica(ClientDataSet &cdsLock, const QString &comando, const QString &indice, Contexto &contexto);
    // Fields read apart put after the list's own: `campos` for every row of `cdsLock`, their
    // values from `valores` by the row's field `chave` as a whole number (none: NULLs).
    static void acrescentaCampos(ClientDataSet &cdsLock, const QString &chave, const QVector<QString> &campos,
                                 const QHash<qint64, QStringList> &valores);
};

// The kinds, each defined in its own source file and registered in TipoBanco.cpp.
const TipoBanco &tipoOracle();
const TipoBanco &tipoSqlServer();
const TipoBanco &tipoPostgreSQL();
