#include "LinhaComando.h"

#include "Bloqueadores.h"
#include "BusyLoop.h"
#include "ClientDataSet.h"
#include "ConexaoDat.h"
#include "ConexaoLock.h"
#include "ConsultaLock.h"
#include "DataSetProvider.h"
#include "EliminaBloqueadores.h"
#include "Error.h"
#include "KVOUtils.h"
#include "RegistroEliminacoes.h"
#include "SQLConnection.h"
#include "SQLDataSet.h"
#include "UiServices.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <optional>

namespace LinhaComando {

namespace {

using Bloqueadores::Banco;

// The services of the command line: messages go to standard error, nothing is asked.
class ServicosConsole : public UiServices
{
public:
    explicit ServicosConsole(QTextStream &erros) : m_erros(erros) {}
    Answer message(Kind kind, const QString &text, Buttons buttons) override
    {
        const char *prefixo = kind == Kind::Error ? "erro: " : kind == Kind::Warning ? "aviso: " : "";
        m_erros << prefixo << text << Qt::endl;
        return buttons == Buttons::YesNo ? Answer::No : Answer::Ok;
    }
    void showError(const QString &text) override { m_erros << "erro: " << text << Qt::endl; }
    void setBusyCursor(bool) override {}
    void pause(int ms) override { BusyLoop::pause(ms); }
    bool openFile(const QString &) override { return false; }
    QString saveFileName(const QString &, const QString &, const QString &, const QString &) override { return {}; }
    // No dialog without a window: each is rejected.
    int execDialog(QDialog &) override { return 0; }
    bool chooseColor(QColor &) override { return false; }
    void beep() override {}

private:
    QTextStream &m_erros;
};

class ServicosInstalados
{
public:
    explicit ServicosInstalados(UiServices *servicos) : m_anteriores(setUi(servicos)) {}
    ~ServicosInstalados() { setUi(m_anteriores); }

private:
    UiServices *m_anteriores;
};

struct Opcoes
{
    bool listar = false;
    bool eliminar = false;
    bool ajuda = false;
    QString formato = QStringLiteral("texto");
    QString conexao;
    std::optional<Banco> banco;
    std::optional<QString> base;
    std::optional<QString> usuario;
    bool sim = false;
    bool somenteCabecas = false;
    std::optional<double> esperaMinima;
};

std::optional<Banco> bancoDoTexto(const QString &texto)
{
    const QString t = texto.trimmed().toLower().remove(u' ');
    if (t == u"oracle" || t == u"0")
        return Banco::Oracle;
    if (t == u"sqlserver" || t == u"mssql" || t == u"1")
        return Banco::SqlServer;
    if (t == u"postgresql" || t == u"postgres" || t == u"2")
        return Banco::PostgreSQL;
    return std::nullopt;
}

// Throws KvoError for what cannot be understood.
Opcoes leOpcoes(const QStringList &argumentos)
{
    Opcoes o;
    for (qsizetype i = 0; i < argumentos.size(); ++i) {
        QString nome = argumentos.at(i);
        QString valor;
        bool temValor = false;
        const qsizetype igual = nome.indexOf(u'=');
        if (nome.startsWith(QStringLiteral("--")) && igual > 0) {
            valor = nome.mid(igual + 1);
            nome = nome.left(igual);
            temValor = true;
        }
        auto proximo = [&]() -> QString {
            if (temValor)
                return valor;
            if (i + 1 >= argumentos.size())
                throw KvoError(QStringLiteral("A opção %1 pede um valor.").arg(nome));
            return argumentos.at(++i);
        };
        if (nome == u"--listar")
            o.listar = true;
        else if (nome == u"--eliminar")
            o.eliminar = true;
        else if (nome == u"--help" || nome == u"-h" || nome == u"--ajuda")
            o.ajuda = true;
        else if (nome == u"--formato") {
            o.formato = proximo().trimmed().toLower();
            if (o.formato != u"texto" && o.formato != u"csv" && o.formato != u"json")
                throw KvoError(QStringLiteral("Formato desconhecido: %1 (texto, csv ou json).").arg(o.formato));
        } else if (nome == u"--conexao")
            o.conexao = proximo();
        else if (nome == u"--banco") {
            const QString v = proximo();
            o.banco = bancoDoTexto(v);
            if (!o.banco)
                throw KvoError(QStringLiteral("Banco desconhecido: %1 (oracle, sqlserver ou postgresql).").arg(v));
        } else if (nome == u"--base")
            o.base = proximo();
        else if (nome == u"--usuario")
            o.usuario = proximo();
        else if (nome == u"--sim")
            o.sim = true;
        else if (nome == u"--somente-cabecas")
            o.somenteCabecas = true;
        else if (nome == u"--espera-minima") {
            const QString v = proximo();
            bool ok = false;
            const double s = v.trimmed().replace(u',', u'.').toDouble(&ok);
            if (!ok || s < 0)
                throw KvoError(QStringLiteral("--espera-minima pede um número de segundos, não \"%1\".").arg(v));
            o.esperaMinima = s;
        } else
            throw KvoError(QStringLiteral("Opção desconhecida: %1").arg(argumentos.at(i)));
    }
    if (!o.ajuda && o.listar == o.eliminar)
        throw KvoError(QStringLiteral("Escolha --listar ou --eliminar."));
    return o;
}

// The settings of conexao.dat and senhabd.dat, then the command line's own.
ConexaoLock::Dados leDados(const Opcoes &o)
{
    ConexaoLock::Dados d;
    d.usuarioOracle = QStringLiteral("KVO");
    d.senha = QStringLiteral("vuldorikast");
    std::optional<Banco> banco;
    const QString arquivo = o.conexao.isEmpty() ? QStringLiteral("conexao.dat") : o.conexao;
    if (!o.conexao.isEmpty() || QFile::exists(arquivo)) {
        ConexaoDat::Aplicador aplicador;
        aplicador.selecionaBanco = [&](int indice) {
            if (indice >= 0 && indice <= 2)
                banco = Banco(indice);
        };
        aplicador.baseDados = [&](const QString &texto) { d.base = texto; };
        aplicador.usuarioOracle = [&](const QString &texto) { d.usuarioOracle = texto; };
        const QString pasta = ConexaoDat::le(arquivo, aplicador);
        if (!pasta.isEmpty()) {
            const QString arquivoSenha = ConexaoDat::caminhoSenha(pasta);
            if (QFile::exists(arquivoSenha))
                d.senha = DecodificaSenha(ConexaoDat::primeiraLinha(arquivoSenha));
        }
    }
    if (o.banco)
        banco = o.banco;
    if (o.base)
        d.base = *o.base;
    if (o.usuario)
        d.usuarioOracle = *o.usuario;
    if (!banco)
        throw KvoError(QStringLiteral("Informe o banco: BANCODADOS no conexao.dat ou --banco."));
    if (d.base.trimmed().isEmpty())
        throw KvoError(QStringLiteral("Informe a Base de Dados: DATABASE no conexao.dat ou --base."));
    d.banco = *banco;
    return d;
}

QString textoCurto(QString texto, int limite)
{
    texto.replace(u'\r', u' ').replace(u'\n', u' ').replace(u'\t', u' ');
    texto = texto.trimmed();
    if (texto.size() > limite)
        texto = texto.left(limite - 1) + QChar(0x2026);
    return texto;
}

QString campoCsv(const QString &texto)
{
    QString t = texto;
    t.replace(u'"', QStringLiteral("\"\""));
    return u'"' + t + u'"';
}

QString espera(double segundos)
{
    return segundos < 0 ? QString() : QString::number(segundos, 'f', 3);
}

QJsonValue valorJson(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return QJsonValue::Null;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
        return QJsonValue(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return QJsonValue(v.toDouble());
    case QMetaType::Bool:
        return QJsonValue(v.toBool());
    default:
        return QJsonValue(v.toString());
    }
}

void imprimeTabela(QTextStream &saida, const QStringList &titulos, const QList<QStringList> &linhas)
{
    QVector<int> larguras(titulos.size());
    for (int c = 0; c < titulos.size(); ++c)
        larguras[c] = int(titulos.at(c).size());
    for (const QStringList &l : linhas)
        for (int c = 0; c < l.size() && c < larguras.size(); ++c)
            larguras[c] = qMax(larguras[c], int(l.at(c).size()));
    auto imprime = [&](const QStringList &l) {
        QString linha;
        for (int c = 0; c < l.size(); ++c) {
            if (c)
                linha += QStringLiteral("  ");
            linha += c + 1 < l.size() ? l.at(c).leftJustified(larguras[c]) : l.at(c);
        }
        saida << linha << '\n';
    };
    imprime(titulos);
    for (const QStringList &l : linhas)
        imprime(l);
}

void imprimeLista(QTextStream &saida, const QString &formato, const ConexaoLock::Dados &dados, DataSet &lista,
                  const QVector<Bloqueadores::Bloqueador> &bloqueadores)
{
    QStringList campos;
    for (const FieldDef &f : lista.fieldDefs())
        campos << f.name;
    const QStringList titulosBloqueadores{
        QStringLiteral("sessao"), QStringLiteral("login"), QStringLiteral("maquina"), QStringLiteral("programa"),
        QStringLiteral("vitimas_diretas"), QStringLiteral("vitimas_totais"), QStringLiteral("bloqueado"),
        QStringLiteral("maior_espera")};
    auto linhaBloqueador = [](const Bloqueadores::Bloqueador &b) {
        return QStringList{b.sessao, b.login, b.maquina, b.programa, QString::number(b.vitimasDiretas),
                           QString::number(b.vitimasTotais),
                           b.bloqueado ? QStringLiteral("sim") : QStringLiteral("nao"), espera(b.maiorEspera)};
    };

    if (formato == u"json") {
        QJsonArray linhas;
        for (int r = 0; r < lista.recordCount(); ++r) {
            QJsonObject o;
            for (int c = 0; c < campos.size(); ++c)
                o.insert(campos.at(c), valorJson(lista.value(r, c)));
            linhas.append(o);
        }
        QJsonArray bl;
        for (const auto &b : bloqueadores) {
            QJsonObject o;
            o.insert(QStringLiteral("sessao"), b.sessao);
            o.insert(QStringLiteral("login"), b.login);
            o.insert(QStringLiteral("maquina"), b.maquina);
            o.insert(QStringLiteral("programa"), b.programa);
            o.insert(QStringLiteral("vitimas_diretas"), b.vitimasDiretas);
            o.insert(QStringLiteral("vitimas_totais"), b.vitimasTotais);
            o.insert(QStringLiteral("bloqueado"), b.bloqueado);
            o.insert(QStringLiteral("maior_espera"), b.maiorEspera < 0 ? QJsonValue() : QJsonValue(b.maiorEspera));
            o.insert(QStringLiteral("comando"), b.comando);
            bl.append(o);
        }
        QJsonObject raiz;
        raiz.insert(QStringLiteral("banco"), Bloqueadores::nomeBanco(dados.banco));
        raiz.insert(QStringLiteral("base"), dados.base);
        raiz.insert(QStringLiteral("linhas"), linhas);
        raiz.insert(QStringLiteral("bloqueadores"), bl);
        saida << QJsonDocument(raiz).toJson(QJsonDocument::Indented);
        return;
    }
    if (formato == u"csv") {
        QStringList cab;
        for (const QString &c : campos)
            cab << campoCsv(c);
        saida << cab.join(u',') << '\n';
        for (int r = 0; r < lista.recordCount(); ++r) {
            QStringList l;
            for (int c = 0; c < campos.size(); ++c)
                l << campoCsv(lista.value(r, c).toString());
            saida << l.join(u',') << '\n';
        }
        saida << '\n';
        QStringList cabB;
        for (const QString &c : titulosBloqueadores)
            cabB << campoCsv(c);
        saida << cabB.join(u',') << '\n';
        for (const auto &b : bloqueadores) {
            QStringList l;
            for (const QString &v : linhaBloqueador(b))
                l << campoCsv(v);
            saida << l.join(u',') << '\n';
        }
        return;
    }
    // texto
    saida << Bloqueadores::nomeBanco(dados.banco) << ' ' << dados.base << ": ";
    if (lista.isEmpty()) {
        saida << "nenhuma sessão bloqueada\n";
        return;
    }
    saida << lista.recordCount() << (lista.recordCount() == 1 ? " sessão bloqueada\n" : " sessões bloqueadas\n");
    QList<QStringList> linhas;
    for (int r = 0; r < lista.recordCount(); ++r) {
        QStringList l;
        for (int c = 0; c < campos.size(); ++c)
            l << textoCurto(lista.value(r, c).toString(), 60);
        linhas << l;
    }
    imprimeTabela(saida, campos, linhas);
    saida << '\n' << "Bloqueadores:\n";
    QList<QStringList> lb;
    for (const auto &b : bloqueadores)
        lb << linhaBloqueador(b);
    imprimeTabela(saida, titulosBloqueadores, lb);
}

// The connection and the list's chain of data sets, as the window has them.
struct Cadeia
{
    QObject dono;
    SQLConnection *conexao = new SQLConnection(&dono);
    SQLDataSet *sdsLock = new SQLDataSet(&dono);
    DataSetProvider *dspLock = new DataSetProvider(&dono);
    ClientDataSet *cdsLock = new ClientDataSet(&dono);
    SQLDataSet *SQL = new SQLDataSet(&dono);

    Cadeia()
    {
        sdsLock->setSQLConnection(conexao);
        sdsLock->GetMetadata = false;
        sdsLock->MaxBlobSize = -1;
        dspLock->setObjectName(QStringLiteral("dspLock"));
        dspLock->DataSet = sdsLock;
        dspLock->options = DataSetProvider::poAllowCommandText | DataSetProvider::poUseQuoteChar;
        cdsLock->ProviderName = QStringLiteral("dspLock");
        SQL->setSQLConnection(conexao);
        SQL->MaxBlobSize = -1;
        SQL->GetMetadata = false;
    }
};

int executaComando(const Opcoes &o, QTextStream &saida, QTextStream &erros, const Terminal &terminal)
{
    const ConexaoLock::Dados dados = leDados(o);
    Cadeia cadeia;
    ConexaoLock::abre(*cadeia.conexao, dados);
    const qint64 pidProprio = ConexaoLock::aposConectar(*cadeia.conexao, dados.banco);

    ConsultaLock::consulta(dados.banco, *cadeia.cdsLock, *cadeia.SQL);
    QVector<Bloqueadores::Bloqueador> bloqueadores = Bloqueadores::analisa(*cadeia.cdsLock, dados.banco, pidProprio);
    imprimeLista(saida, o.formato, dados, *cadeia.cdsLock, bloqueadores);
    if (o.listar)
        return cadeia.cdsLock->isEmpty() ? SemBloqueio : ComBloqueio;

    QVector<Bloqueadores::Bloqueador> alvos;
    for (const auto &b : bloqueadores) {
        if (b.comando.isEmpty())
            continue;
        if (o.somenteCabecas && b.bloqueado)
            continue;
        if (o.esperaMinima && !(b.maiorEspera >= *o.esperaMinima))
            continue;
        alvos << b;
    }
    saida.flush();
    if (alvos.isEmpty()) {
        erros << "Nenhuma sessão a eliminar." << Qt::endl;
        return cadeia.cdsLock->isEmpty() ? SemBloqueio : ComBloqueio;
    }
    if (!o.sim) {
        if (!terminal.interativo || !terminal.leResposta) {
            erros << "erro: sem terminal, --eliminar só elimina com --sim." << Qt::endl;
            return Erro;
        }
        erros << (alvos.size() == 1 ? QStringLiteral("Eliminar 1 sessão bloqueadora? [s/N] ")
                                    : QStringLiteral("Eliminar %1 sessões bloqueadoras? [s/N] ").arg(alvos.size()))
              << Qt::flush;
        const QString resposta = terminal.leResposta().trimmed().toLower();
        if (resposta != u"s" && resposta != u"sim" && resposta != u"y" && resposta != u"yes") {
            erros << "Nada foi eliminado." << Qt::endl;
            return cadeia.cdsLock->isEmpty() ? SemBloqueio : ComBloqueio;
        }
    }

    RegistroEliminacoes registro;
    // The statements go with the list in text; apart from it when the list is data.
    QTextStream &relato = o.formato == u"texto" ? saida : erros;
    eliminaBloqueadores(*cadeia.conexao, alvos, dados.banco, dados.base, registro,
                        [&](const ResultadoEliminacao &r) {
                            relato << r.comando << ": "
                                   << (r.feito ? QStringLiteral("feito") : QStringLiteral("recusado: ") + r.mensagem)
                                   << Qt::endl;
                        });
    ui().pause(3000);
    ConsultaLock::consulta(dados.banco, *cadeia.cdsLock, *cadeia.SQL);
    bloqueadores = Bloqueadores::analisa(*cadeia.cdsLock, dados.banco, pidProprio);
    imprimeLista(saida, o.formato, dados, *cadeia.cdsLock, bloqueadores);
    return cadeia.cdsLock->isEmpty() ? SemBloqueio : ComBloqueio;
}

} // namespace

bool pedida(const QStringList &argumentos)
{
    // Any other argument is left to Qt (-platform, -style ...) and the window opens.
    for (const QString &a : argumentos) {
        const QString nome = a.section(u'=', 0, 0);
        if (nome == u"--listar" || nome == u"--eliminar" || nome == u"--help" || nome == u"-h" || nome == u"--ajuda")
            return true;
    }
    return false;
}

QString ajuda()
{
    return QStringLiteral(
        "Uso: gerenciador-lock [--listar | --eliminar] [opções]\n"
        "Sem opções abre a janela. Com --listar ou --eliminar trabalha sem janela.\n"
        "\n"
        "  --listar                 lista as sessões bloqueadas e quem as bloqueia\n"
        "  --eliminar               elimina os bloqueadores (as regras da janela), espera 3 s e lista de novo\n"
        "  --formato texto|csv|json formato da lista (padrão: texto)\n"
        "  --conexao ARQUIVO        o conexao.dat a ler (padrão: conexao.dat da pasta atual)\n"
        "  --banco oracle|sqlserver|postgresql   troca o BANCODADOS do arquivo\n"
        "  --base TEXTO             troca o DATABASE do arquivo (Oracle: serviço; SQL Server:\n"
        "                           servidor:base; PostgreSQL: host[:porta]/base)\n"
        "  --usuario NOME           usuário do Oracle e do PostgreSQL (padrão: KVO)\n"
        "  --sim                    elimina sem perguntar (obrigatório sem terminal)\n"
        "  --somente-cabecas        elimina só quem bloqueia sem estar bloqueado (a cabeça da cadeia)\n"
        "  --espera-minima SEGUNDOS elimina só bloqueadores cuja vítima mais antiga espera há pelo menos\n"
        "                           esse tempo\n"
        "  --help                   esta ajuda\n"
        "\n"
        "A lista traz, para cada bloqueador, quantas sessões esperam por ele diretamente e através de\n"
        "cadeias, e se ele próprio está bloqueado. Cada eliminação é gravada em eliminacoes.jsonl na\n"
        "pasta de dados do usuário (ou no arquivo de GERLOCK_LOG_ELIMINACOES).\n"
        "\n"
        "Saída: 0 nada bloqueado, 1 há bloqueio, 3 erro (a mensagem vai para a saída de erros).\n"
        "Com --eliminar a saída vale para a lista feita depois das eliminações.\n");
}

int executa(const QStringList &argumentos, QTextStream &saida, QTextStream &erros, const Terminal &terminal)
{
    ServicosConsole servicos(erros);
    ServicosInstalados instalados(&servicos);
    Opcoes o;
    try {
        o = leOpcoes(argumentos);
    } catch (const KvoError &e) {
        erros << "erro: " << e.message() << Qt::endl << "Veja gerenciador-lock --help." << Qt::endl;
        return Erro;
    }
    if (o.ajuda) {
        saida << ajuda();
        return SemBloqueio;
    }
    try {
        const int codigo = executaComando(o, saida, erros, terminal);
        saida.flush();
        return codigo;
    } catch (const std::exception &e) {
        saida.flush();
        erros << "erro: " << QString::fromUtf8(e.what()) << Qt::endl;
        return Erro;
    }
}

} // namespace LinhaComando

#ifdef Q_OS_WIN
#include <io.h>
#define isatty _isatty
#else
#include <unistd.h>
#endif
#include <cstdio>

LinhaComando::Terminal LinhaComando::terminalDoProcesso()
{
    Terminal t;
    t.interativo = isatty(0) != 0;
    t.leResposta = [] {
        QTextStream entrada(stdin);
        return entrada.readLine();
    };
    return t;
}
