#include "LinhaComando.h"

#include "Bloqueadores.h"
#include "BusyLoop.h"
#include "ClientDataSet.h"
#include "ConexaoDat.h"
#include "DataSetProvider.h"
#include "Error.h"
#include "KVOUtils.h"
#include "RegistroEliminacoes.h"
#include "SQLConnection.h"
#include "SQLDataSet.h"
#include "SessaoLock.h"
#include "TipoBanco.h"
#include "UiServices.h"
#include "Versao.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <optional>

namespace LinhaComando {

namespace {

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
    bool versao = false;
    QString formato = QStringLiteral("texto");
    QString tabela = QStringLiteral("sessoes");
    bool tabelaEscolhida = false;
    QString conexao;
    const TipoBanco *banco = nullptr;
    std::optional<QString> base;
    std::optional<QString> usuario;
    bool sim = false;
    bool somenteCabecas = false;
    bool semRegistro = false; // go on killing when the record of kills cannot be written
    std::optional<double> esperaMinima;
};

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
        else if (nome == u"--version" || nome == u"--versao")
            o.versao = true;
        else if (nome == u"--formato") {
            o.formato = proximo().trimmed().toLower();
            if (o.formato != u"texto" && o.formato != u"csv" && o.formato != u"json")
                throw KvoError(QStringLiteral("Formato desconhecido: %1 (texto, csv ou json).").arg(o.formato));
        } else if (nome == u"--tabela") {
            o.tabela = proximo().trimmed().toLower();
            o.tabelaEscolhida = true;
            if (o.tabela != u"sessoes" && o.tabela != u"bloqueadores")
                throw KvoError(QStringLiteral("Tabela desconhecida: %1 (sessoes ou bloqueadores).").arg(o.tabela));
        } else if (nome == u"--conexao")
            o.conexao = proximo();
        else if (nome == u"--banco") {
            const QString v = proximo();
            o.banco = TipoBanco::doNome(v);
            if (!o.banco)
                throw KvoError(QStringLiteral("Banco desconhecido: %1 (%2).").arg(v, TipoBanco::nomesAceitos()));
        } else if (nome == u"--base")
            o.base = proximo();
        else if (nome == u"--usuario")
            o.usuario = proximo();
        else if (nome == u"--sim")
            o.sim = true;
        else if (nome == u"--somente-cabecas")
            o.somenteCabecas = true;
        else if (nome == u"--sem-registro")
            o.semRegistro = true;
        else if (nome == u"--espera-minima") {
            const QString v = proximo();
            bool ok = false;
            const double s = v.trimmed().replace(u',', u'.').toDouble(&ok);
            if (!ok || !std::isfinite(s) || s < 0)
                throw KvoError(QStringLiteral("--espera-minima pede um número de segundos, não \"%1\".").arg(v));
            o.esperaMinima = s;
        } else
            throw KvoError(QStringLiteral("Opção desconhecida: %1").arg(argumentos.at(i)));
    }
    if (!o.ajuda && !o.versao && o.listar == o.eliminar)
        throw KvoError(QStringLiteral("Escolha --listar ou --eliminar."));
    return o;
}

// The settings of conexao.dat and senhabd.dat, then the command line's own.
struct Dados
{
    const TipoBanco *tipo = nullptr;
    TipoBanco::DadosConexao conexao;
    ListaProtecao protecao; // NUNCA_ELIMINAR= of conexao.dat
};

Dados leDados(const Opcoes &o)
{
    Dados d;
    d.conexao.usuario = QStringLiteral("KVO");
    d.conexao.senha = QStringLiteral("vuldorikast");
    const TipoBanco *tipo = nullptr;
    const QString arquivo = o.conexao.isEmpty() ? QStringLiteral("conexao.dat") : o.conexao;
    if (!o.conexao.isEmpty() || QFile::exists(arquivo)) {
        ConexaoDat::Aplicador aplicador;
        aplicador.selecionaBanco = [&](int indice) {
            if (indice >= 0 && indice < TipoBanco::todos().size())
                tipo = &TipoBanco::doIndice(indice);
        };
        aplicador.baseDados = [&](const QString &texto) { d.conexao.base = texto; };
        aplicador.usuarioOracle = [&](const QString &texto) { d.conexao.usuario = texto; };
        aplicador.protegido = [&](const QString &padrao) { d.protecao.adiciona(padrao); };
        const QString pasta = ConexaoDat::le(arquivo, aplicador);
        if (!pasta.isEmpty()) {
            const QString arquivoSenha = ConexaoDat::caminhoSenha(pasta);
            if (QFile::exists(arquivoSenha))
                d.conexao.senha = DecodificaSenha(ConexaoDat::primeiraLinha(arquivoSenha));
        }
    }
    if (o.banco)
        tipo = o.banco;
    if (o.base)
        d.conexao.base = *o.base;
    if (o.usuario)
        d.conexao.usuario = *o.usuario;
    if (!tipo)
        throw KvoError(QStringLiteral("Informe o banco: BANCODADOS no conexao.dat ou --banco."));
    if (d.conexao.base.trimmed().isEmpty())
        throw KvoError(QStringLiteral("Informe a Base de Dados: DATABASE no conexao.dat ou --base."));
    d.tipo = tipo;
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

QStringList titulosBloqueadores()
{
    return {QStringLiteral("sessao"), QStringLiteral("login"), QStringLiteral("maquina"), QStringLiteral("programa"),
            QStringLiteral("base"), QStringLiteral("vitimas_diretas"), QStringLiteral("vitimas_totais"),
            QStringLiteral("bloqueado"), QStringLiteral("maior_espera"), QStringLiteral("tipo")};
}

QStringList linhaBloqueador(const Bloqueadores::Bloqueador &b)
{
    return {b.sessao, b.login, b.maquina, b.programa, b.base, QString::number(b.vitimasDiretas),
            QString::number(b.vitimasTotais), b.bloqueado ? QStringLiteral("sim") : QStringLiteral("nao"),
            espera(b.maiorEspera),
            b.naoSessao ? QStringLiteral("nao e sessao: ") + b.descricao
                        : b.comando.isEmpty() ? QStringLiteral("sessao (nao eliminada)") : QStringLiteral("sessao")};
}

void imprimeLista(QTextStream &saida, const Opcoes &o, const Dados &dados, DataSet &lista,
                  const QVector<Bloqueadores::Bloqueador> &bloqueadores)
{
    QStringList campos;
    for (const FieldDef &f : lista.fieldDefs())
        campos << f.name;
    const Bloqueadores::Resumo resumo = Bloqueadores::resume(bloqueadores);

    if (o.formato == u"json") {
        QJsonArray linhas;
        for (int r = 0; r < lista.recordCount(); ++r) {
            QJsonObject obj;
            for (int c = 0; c < campos.size(); ++c)
                obj.insert(campos.at(c), valorJson(lista.value(r, c)));
            linhas.append(obj);
        }
        QJsonArray bl;
        for (const auto &b : bloqueadores) {
            QJsonObject obj;
            obj.insert(QStringLiteral("sessao"), b.sessao);
            obj.insert(QStringLiteral("login"), b.login);
            obj.insert(QStringLiteral("maquina"), b.maquina);
            obj.insert(QStringLiteral("programa"), b.programa);
            obj.insert(QStringLiteral("base"), b.base);
            obj.insert(QStringLiteral("vitimas_diretas"), b.vitimasDiretas);
            obj.insert(QStringLiteral("vitimas_totais"), b.vitimasTotais);
            obj.insert(QStringLiteral("vitimas"), QJsonArray::fromStringList(b.vitimas));
            obj.insert(QStringLiteral("bloqueado"), b.bloqueado);
            obj.insert(QStringLiteral("maior_espera"), b.maiorEspera < 0 ? QJsonValue() : QJsonValue(b.maiorEspera));
            obj.insert(QStringLiteral("comando"), b.comando);
            obj.insert(QStringLiteral("nao_e_sessao"), b.naoSessao);
            if (b.naoSessao)
                obj.insert(QStringLiteral("descricao"), b.descricao);
            bl.append(obj);
        }
        QJsonObject res;
        res.insert(QStringLiteral("sessoes_bloqueadas"), resumo.sessoesBloqueadas);
        res.insert(QStringLiteral("bloqueadores"), resumo.bloqueadores);
        res.insert(QStringLiteral("cabecas"), resumo.cabecas);
        res.insert(QStringLiteral("bloqueadores_sem_sessao"), resumo.naoSessoes);
        res.insert(QStringLiteral("maior_espera"), resumo.maiorEspera < 0 ? QJsonValue() : QJsonValue(resumo.maiorEspera));
        QJsonObject raiz;
        raiz.insert(QStringLiteral("banco"), dados.tipo->nome());
        raiz.insert(QStringLiteral("base"), dados.conexao.base);
        raiz.insert(QStringLiteral("resumo"), res);
        raiz.insert(QStringLiteral("linhas"), linhas);
        raiz.insert(QStringLiteral("bloqueadores"), bl);
        saida << QJsonDocument(raiz).toJson(QJsonDocument::Indented);
        return;
    }
    if (o.formato == u"csv") {
        // One output, one table.
        const auto escreve = [&](const QStringList &valores) {
            QStringList l;
            for (const QString &v : valores)
                l << campoCsv(v);
            saida << l.join(u',') << '\n';
        };
        if (o.tabela == u"bloqueadores") {
            escreve(titulosBloqueadores());
            for (const auto &b : bloqueadores)
                escreve(linhaBloqueador(b));
            return;
        }
        escreve(campos);
        for (int r = 0; r < lista.recordCount(); ++r) {
            QStringList l;
            for (int c = 0; c < campos.size(); ++c)
                l << lista.value(r, c).toString();
            escreve(l);
        }
        return;
    }
    // texto
    saida << dados.tipo->nome() << ' ' << dados.conexao.base << ": ";
    if (lista.isEmpty()) {
        saida << "nenhuma sessão bloqueada\n";
        return;
    }
    const int n = resumo.sessoesBloqueadas;
    saida << n << (n == 1 ? " sessão bloqueada" : " sessões bloqueadas") << ", " << resumo.bloqueadores
          << (resumo.bloqueadores == 1 ? " bloqueador" : " bloqueadores") << ", " << resumo.cabecas
          << (resumo.cabecas == 1 ? " cabeça de cadeia" : " cabeças de cadeia");
    if (resumo.maiorEspera >= 0)
        saida << ", maior espera " << espera(resumo.maiorEspera) << " s";
    saida << '\n';
    if (!o.tabelaEscolhida || o.tabela == u"sessoes") {
        QList<QStringList> linhas;
        for (int r = 0; r < lista.recordCount(); ++r) {
            QStringList l;
            for (int c = 0; c < campos.size(); ++c)
                l << textoCurto(lista.value(r, c).toString(), 60);
            linhas << l;
        }
        imprimeTabela(saida, campos, linhas);
    }
    if (!o.tabelaEscolhida || o.tabela == u"bloqueadores") {
        if (!o.tabelaEscolhida)
            saida << '\n' << "Bloqueadores:\n";
        QList<QStringList> lb;
        for (const auto &b : bloqueadores)
            lb << linhaBloqueador(b);
        imprimeTabela(saida, titulosBloqueadores(), lb);
    }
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

// 1 when a session blocks another one (a session waiting on itself blocks nobody).
int codigoDa(const SessaoLock &sessao)
{
    return sessao.resumo().bloqueadores > 0 ? ComBloqueio : SemBloqueio;
}

int executaComando(const Opcoes &o, QTextStream &saida, QTextStream &erros, const Terminal &terminal)
{
    const Dados dados = leDados(o);
    Cadeia cadeia;
    SessaoLock sessao(*cadeia.conexao, *cadeia.cdsLock, *cadeia.SQL);
    sessao.setTipo(*dados.tipo);
    sessao.setBase(dados.conexao.base);
    sessao.setProtecao(dados.protecao);
    cadeia.conexao->AfterConnect = [&sessao] { sessao.aposConectar(); };
    sessao.abre(dados.conexao);

    sessao.lista();
    imprimeLista(saida, o, dados, *cadeia.cdsLock, sessao.bloqueadores());
    if (o.listar)
        return codigoDa(sessao);

    QVector<Bloqueadores::Bloqueador> alvos;
    for (const auto &b : sessao.bloqueadores()) {
        if (b.comando.isEmpty() || b.naoSessao)
            continue;
        if (o.somenteCabecas && b.bloqueado)
            continue;
        if (o.esperaMinima && !(b.maiorEspera >= *o.esperaMinima))
            continue;
        alvos << b;
    }
    // Protected blockers go with the others so that the record names them; none is ended.
    const qsizetype aEliminar = std::count_if(alvos.cbegin(), alvos.cend(),
                                              [](const auto &b) { return b.protegidaPor.isEmpty(); });
    saida.flush();
    if (alvos.isEmpty()) {
        erros << "Nenhuma sessão a eliminar." << Qt::endl;
        return codigoDa(sessao);
    }
    if (aEliminar == 0) {
        erros << "Nenhuma sessão a eliminar: as bloqueadoras estão protegidas (NUNCA_ELIMINAR)." << Qt::endl;
    } else if (!o.sim) {
        if (!terminal.interativo || !terminal.leResposta) {
            erros << "erro: sem terminal, --eliminar só elimina com --sim." << Qt::endl;
            return Erro;
        }
        erros << (aEliminar == 1 ? QStringLiteral("Eliminar 1 sessão bloqueadora? [s/N] ")
                                 : QStringLiteral("Eliminar %1 sessões bloqueadoras? [s/N] ").arg(aEliminar))
              << Qt::flush;
        const QString resposta = terminal.leResposta().trimmed().toLower();
        if (resposta != u"s" && resposta != u"sim" && resposta != u"y" && resposta != u"yes") {
            erros << "Nada foi eliminado." << Qt::endl;
            return codigoDa(sessao);
        }
    }

    RegistroEliminacoes registro;
    // The statements go with the list in text; apart from it when the list is data.
    QTextStream &relato = o.formato == u"texto" ? saida : erros;
    const auto semRegistro = [&](const QString &erro) {
        erros << "aviso: não foi possível gravar o registro de eliminações em "
              << QDir::toNativeSeparators(registro.caminho()) << ": " << erro << Qt::endl;
        return o.semRegistro;
    };
    const SessaoLock::Walk walk =
        sessao.elimina(alvos, registro, semRegistro, [&](const SessaoLock::Resultado &r) {
            relato << r.comando << ": " << r.resultado;
            if (!r.mensagem.isEmpty())
                relato << ": " << r.mensagem;
            relato << Qt::endl;
        });
    if (walk.interrompida) {
        erros << "erro: eliminações interrompidas: sem o registro nenhuma sessão é eliminada "
                 "(--sem-registro elimina mesmo assim)."
              << Qt::endl;
        return Erro;
    }
    if (aEliminar == 0)
        return codigoDa(sessao);
    ui().pause(3000);
    sessao.lista();
    imprimeLista(saida, o, dados, *cadeia.cdsLock, sessao.bloqueadores());
    return codigoDa(sessao);
}

} // namespace

bool pedida(const QStringList &argumentos)
{
    // Any other argument is left to Qt (-platform, -style ...) and the window opens.
    for (const QString &a : argumentos) {
        const QString nome = a.section(u'=', 0, 0);
        if (nome == u"--listar" || nome == u"--eliminar" || nome == u"--help" || nome == u"-h" || nome == u"--ajuda"
            || nome == u"--version" || nome == u"--versao")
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
        "  --tabela sessoes|bloqueadores  a tabela do csv (padrão: sessoes; o json traz as duas,\n"
        "                           o texto as duas quando não se escolhe uma)\n"
        "  --conexao ARQUIVO        o conexao.dat a ler (padrão: conexao.dat da pasta atual)\n"
        "  --banco oracle|sqlserver|postgresql   troca o BANCODADOS do arquivo\n"
        "  --base TEXTO             troca o DATABASE do arquivo (Oracle: serviço; SQL Server:\n"
        "                           servidor:base; PostgreSQL: host[:porta]/base)\n"
        "  --usuario NOME           usuário do Oracle e do PostgreSQL (padrão: KVO)\n"
        "  --sim                    elimina sem perguntar (obrigatório sem terminal)\n"
        "  --somente-cabecas        elimina só quem bloqueia sem estar bloqueado (a cabeça da cadeia)\n"
        "  --espera-minima SEGUNDOS elimina só bloqueadores cuja vítima mais antiga espera há pelo menos\n"
        "                           esse tempo\n"
        "  --sem-registro           continua eliminando quando o registro de eliminações não pode ser\n"
        "                           gravado (sem ela, para e sai com 3)\n"
        "  --version                a versão do programa\n"
        "  --help                   esta ajuda\n"
        "\n"
        "A lista traz, para cada bloqueador, quantas sessões esperam por ele diretamente e através de\n"
        "cadeias, e se ele próprio está bloqueado. Cada eliminação é gravada em eliminacoes.jsonl na\n"
        "pasta de dados do usuário (ou no arquivo de GERLOCK_LOG_ELIMINACOES).\n"
        "\n"
        "Antes de eliminar, uma consulta confere cada bloqueador: só é eliminada a mesma sessão da\n"
        "lista que ainda bloqueia outra; as demais ficam no registro como \"ignorado\".\n"
        "\n"
        "Saída: 0 nenhuma sessão bloqueia outra, 1 há bloqueio, 3 erro (a mensagem vai para a saída\n"
        "de erros; também quando o registro de eliminações não pode ser gravado, sem --sem-registro).\n"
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
    if (o.versao) {
        saida << "gerenciador-lock " GERLOCK_VERSAO "\n";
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
