/*
 * Runs the program without a window. executa parses the arguments into Opcoes; executaComando then
 * lists or ends blocking sessions on one server, and hands several servers, the monitoring check,
 * the prometheus format and the metrics exporter to executaVarios. leDados takes the settings from
 * conexao.dat and the password file, and command-line options override them. Lists go to saida as
 * text, csv, json or prometheus, messages go to erros through ServicosConsole, and the result is
 * an exit code: SemBloqueio, ComBloqueio or Erro.
 */
#include "LinhaComando.h"

#include "Bloqueadores.h"
#include "BusyLoop.h"
#include "ClientDataSet.h"
#include "ConexaoDat.h"
#include "DataSetProvider.h"
#include "Error.h"
#include "ExportadorMetricas.h"
#include "KVOUtils.h"
#include "ListaParalela.h"
#include "Metricas.h"
#include "RegistroEliminacoes.h"
#include "SQLConnection.h"
#include "SQLDataSet.h"
#include "SessaoLock.h"
#include "TipoBanco.h"
#include "UiServices.h"
#include "Versao.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace LinhaComando {

namespace {

// The services of the command line: messages go to standard error, nothing is asked.
class ServicosConsole : public UiServices
{
public:
    explicit ServicosConsole(QTextStream &erros) : m_erros(erros) {}
    // Prints the message with a prefix chosen by its kind and answers as a user who declines: No
    // to yes/no questions and Ok otherwise, so nothing that needs consent goes ahead.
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
    // Keeps what setUi returns and gives it back to setUi on destruction, so the earlier services
    // come back when executa returns or throws.
    explicit ServicosInstalados(UiServices *servicos) : m_anteriores(setUi(servicos)) {}
    ~ServicosInstalados() { setUi(m_anteriores); }

private:
    UiServices *m_anteriores;
};

// An empty optional means the option was not given, so the value from the connection file, or the
// default, stays in place.
struct Opcoes
{
    bool listar = false;
    bool eliminar = false;
    bool ajuda = false;
    bool versao = false;
    QString formato = QStringLiteral("texto");
    QString tabela = QStringLiteral("sessoes");
    bool tabelaEscolhida = false;
    QStringList conexoes; // files, or folders of them; empty: conexao.dat of the current folder
    const TipoBanco *banco = nullptr;
    std::optional<QString> base;
    std::optional<QString> usuario;
    bool sim = false;
    bool somenteCabecas = false;
    bool semRegistro = false; // go on killing when the record of kills cannot be written
    std::optional<double> esperaMinima;
    std::optional<double> aviso;   // a monitoring check on the longest wait
    std::optional<double> critico;
    std::optional<QString> servirMetricas; // the exporter's address
    int paralelo = 8;                     // servers listed at once
};

// Accepts a comma as the decimal mark, so "1,5" gives 1.5; negatives, NaN, infinity and text that
// is not a number throw with the option's name.
double segundosDe(const QString &nome, const QString &v)
{
    bool ok = false;
    const double s = QString(v).trimmed().replace(u',', u'.').toDouble(&ok);
    if (!ok || !std::isfinite(s) || s < 0)
        throw KvoError(QStringLiteral("%1 pede um número de segundos, não \"%2\".").arg(nome, v));
    return s;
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
        // Both "--opt value" and "--opt=value" work; only names starting with -- are split, and
        // only at the first =, so a value may itself contain = signs.
        if (nome.startsWith(QStringLiteral("--")) && igual > 0) {
            valor = nome.mid(igual + 1);
            nome = nome.left(igual);
            temValor = true;
        }
        // Takes the next argument as the value when none came after =, and advances i so the loop
        // skips it; at the end of the list it throws.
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
            if (o.formato != u"texto" && o.formato != u"csv" && o.formato != u"json" && o.formato != u"prometheus")
                throw KvoError(QStringLiteral("Formato desconhecido: %1 (texto, csv, json ou prometheus).").arg(o.formato));
        } else if (nome == u"--tabela") {
            o.tabela = proximo().trimmed().toLower();
            o.tabelaEscolhida = true;
            if (o.tabela != u"sessoes" && o.tabela != u"bloqueadores")
                throw KvoError(QStringLiteral("Tabela desconhecida: %1 (sessoes ou bloqueadores).").arg(o.tabela));
        } else if (nome == u"--conexao")
            o.conexoes << proximo();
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
            // Same rule as segundosDe: a comma is the decimal mark, and negative, infinite or
            // non-numeric values throw.
            if (!ok || !std::isfinite(s) || s < 0)
                throw KvoError(QStringLiteral("--espera-minima pede um número de segundos, não \"%1\".").arg(v));
            o.esperaMinima = s;
        } else if (nome == u"--aviso")
            o.aviso = segundosDe(nome, proximo());
        else if (nome == u"--critico")
            o.critico = segundosDe(nome, proximo());
        else if (nome == u"--servir-metricas")
            o.servirMetricas = proximo();
        else if (nome == u"--paralelo") {
            const QString v = proximo();
            bool ok = false;
            o.paralelo = v.trimmed().toInt(&ok);
            // Values outside 1..256, or text that is not an integer, are refused.
            if (!ok || o.paralelo < 1 || o.paralelo > 256)
                throw KvoError(QStringLiteral("--paralelo pede um número de 1 a 256, não \"%1\".").arg(v));
        } else
            throw KvoError(QStringLiteral("Opção desconhecida: %1").arg(argumentos.at(i)));
    }
    // Help and version need no mode, so the checks below are skipped for them.
    if (o.ajuda || o.versao)
        return o;
    // Exactly one mode is allowed: the exporter alone, or exactly one of --listar and --eliminar;
    // giving both, or neither, throws.
    if (o.servirMetricas) {
        if (o.listar || o.eliminar)
            throw KvoError(QStringLiteral("--servir-metricas não se usa com --listar nem --eliminar."));
    } else if (o.listar == o.eliminar)
        throw KvoError(QStringLiteral("Escolha --listar ou --eliminar."));
    if ((o.aviso || o.critico) && !o.listar)
        throw KvoError(QStringLiteral("--aviso e --critico só valem com --listar."));
    // The two are compared only when both are given; either one alone is accepted.
    if (o.aviso && o.critico && *o.aviso > *o.critico)
        throw KvoError(QStringLiteral("--aviso não pode ser maior que --critico."));
    if (o.eliminar && o.conexoes.size() > 1)
        throw KvoError(QStringLiteral("--eliminar trabalha com uma --conexao só."));
    if (o.base && o.conexoes.size() > 1)
        throw KvoError(QStringLiteral("--base não se usa com várias --conexao: cada arquivo tem a sua."));
    if (o.eliminar && o.formato == u"prometheus")
        throw KvoError(QStringLiteral("O formato prometheus é só para --listar."));
    return o;
}

// The settings of conexao.dat and senhabd.dat, then the command line's own.
struct Dados
{
    const TipoBanco *tipo = nullptr;
    TipoBanco::DadosConexao conexao;
    ListaProtecao protecao; // NUNCA_ELIMINAR= of conexao.dat
};

// Builds the settings in layers: defaults, then whatever conexao.dat sets through the callbacks,
// then the command line. An empty conexao means conexao.dat in the current folder, which may be
// absent; a named file is read even if it does not exist.
Dados leDados(const Opcoes &o, const QString &conexao)
{
    Dados d;
    // These defaults stay when the file sets no user or no password file is found.
    d.conexao.usuario = QStringLiteral("KVO");
    d.conexao.senha = QStringLiteral("vuldorikast");
    const TipoBanco *tipo = nullptr;
    const QString arquivo = conexao.isEmpty() ? QStringLiteral("conexao.dat") : conexao;
    if (!conexao.isEmpty() || QFile::exists(arquivo)) {
        ConexaoDat::Aplicador aplicador;
        // An index outside the known types is ignored, which leaves the type to --banco or to the
        // missing-bank error below.
        aplicador.selecionaBanco = [&](int indice) {
            if (indice >= 0 && indice < TipoBanco::todos().size())
                tipo = &TipoBanco::doIndice(indice);
        };
        aplicador.baseDados = [&](const QString &texto) { d.conexao.base = texto; };
        aplicador.usuarioOracle = [&](const QString &texto) { d.conexao.usuario = texto; };
        aplicador.protegido = [&](const QString &padrao) { d.protecao.adiciona(padrao); };
        const QString pasta = ConexaoDat::le(arquivo, aplicador);
        // The password file is looked up in the folder that ConexaoDat::le returns; when that is
        // empty or the file is absent, the default password stays.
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

// Turns line breaks and tabs into spaces and cuts the text to limite characters, ellipsis
// included: with limite 60, a 70-character text keeps 59 characters plus the ellipsis.
QString textoCurto(QString texto, int limite)
{
    texto.replace(u'\r', u' ').replace(u'\n', u' ').replace(u'\t', u' ');
    texto = texto.trimmed();
    if (texto.size() > limite)
        texto = texto.left(limite - 1) + QChar(0x2026);
    return texto;
}

// Every field is quoted and inner quotes are doubled, so a"b becomes "a""b".
QString campoCsv(const QString &texto)
{
    QString t = texto;
    t.replace(u'"', QStringLiteral("\"\""));
    return u'"' + t + u'"';
}

// A negative value means no known wait and prints as empty; otherwise three decimals, so 2.5 gives
// "2.500".
QString espera(double segundos)
{
    return segundos < 0 ? QString() : QString::number(segundos, 'f', 3);
}

// Null or invalid variants give JSON null; integer, floating and bool types keep their JSON kind;
// every other type, dates included, is written as its text.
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

// Each column is as wide as its widest cell, header included; the last column is not padded, so
// lines carry no trailing spaces.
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

// The last column shows a non-session blocker's description; a session with no statement to end it
// is marked as not ended.
QStringList linhaBloqueador(const Bloqueadores::Bloqueador &b)
{
    return {b.sessao, b.login, b.maquina, b.programa, b.base, QString::number(b.vitimasDiretas),
            QString::number(b.vitimasTotais), b.bloqueado ? QStringLiteral("sim") : QStringLiteral("nao"),
            espera(b.maiorEspera),
            b.naoSessao ? QStringLiteral("nao e sessao: ") + b.descricao
                        : b.comando.isEmpty() ? QStringLiteral("sessao (nao eliminada)") : QStringLiteral("sessao")};
}

// Several servers in one output: each one's name in a column (csv) or key (json, whose
// documents are gathered into one), the csv's titles once.
struct VariosServidores
{
    // The server's name, written in the servidor column of csv or under the servidor key of json.
    QString servidor;
    // False for every server after the first printed one, so the csv titles appear once and text
    // puts a blank line between servers.
    bool titulos = true;
    // When set, each server's json document is appended here instead of being printed.
    QJsonArray *json = nullptr;
};

// Writes one server's list in the chosen format. json carries both tables and a summary, csv only
// the table picked by --tabela, and text a summary line followed by both tables unless one was
// picked.
void imprimeLista(QTextStream &saida, const Opcoes &o, const Dados &dados, DataSet &lista,
                  const QVector<Bloqueadores::Bloqueador> &bloqueadores, const VariosServidores *varios = nullptr)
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
        if (varios)
            raiz.insert(QStringLiteral("servidor"), varios->servidor);
        raiz.insert(QStringLiteral("banco"), dados.tipo->nome());
        raiz.insert(QStringLiteral("base"), dados.conexao.base);
        raiz.insert(QStringLiteral("resumo"), res);
        raiz.insert(QStringLiteral("linhas"), linhas);
        raiz.insert(QStringLiteral("bloqueadores"), bl);
        // With several servers the documents are collected so that a single json document is
        // written at the end.
        if (varios && varios->json)
            varios->json->append(raiz);
        else
            saida << QJsonDocument(raiz).toJson(QJsonDocument::Indented);
        return;
    }
    if (o.formato == u"csv") {
        // One output, one table.
        const auto escreve = [&](const QStringList &valores) {
            QStringList l;
            if (varios)
                l << campoCsv(varios->servidor);
            for (const QString &v : valores)
                l << campoCsv(v);
            saida << l.join(u',') << '\n';
        };
        const auto titulos = [&](const QStringList &nomes) {
            if (varios && !varios->titulos)
                return;
            QStringList l;
            if (varios)
                l << campoCsv(QStringLiteral("servidor"));
            for (const QString &n : nomes)
                l << campoCsv(n);
            saida << l.join(u',') << '\n';
        };
        // csv holds only one table, so choosing bloqueadores replaces the sessions table instead
        // of adding to it.
        if (o.tabela == u"bloqueadores") {
            titulos(titulosBloqueadores());
            for (const auto &b : bloqueadores)
                escreve(linhaBloqueador(b));
            return;
        }
        titulos(campos);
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
    // In text an empty list prints just the header line, with no tables.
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
        // The heading separates the tables only when both are printed.
        if (!o.tabelaEscolhida)
            saida << '\n' << "Bloqueadores:\n";
        QList<QStringList> lb;
        for (const auto &b : bloqueadores)
            lb << linhaBloqueador(b);
        imprimeTabela(saida, titulosBloqueadores(), lb);
    }
}

// 1 when a session blocks another one (a session waiting on itself blocks nobody).
int codigoDa(const SessaoLock &sessao)
{
    return sessao.resumo().bloqueadores > 0 ? ComBloqueio : SemBloqueio;
}

// The files of --conexao: a folder gives each of its *.dat files but senhabd.dat, by name.
QStringList arquivosDeConexao(const QStringList &conexoes)
{
    // With no --conexao the result is one empty name, which leDados reads as conexao.dat in the
    // current folder.
    if (conexoes.isEmpty())
        return {QString()};
    QStringList arquivos;
    for (const QString &c : conexoes) {
        const QFileInfo info(c);
        if (!info.isDir()) {
            arquivos << c;
            continue;
        }
        // Readable *.dat files only, sorted by name, with senhabd.dat left out in any letter case;
        // the emptiness check below counts the names before that filter.
        const QStringList nomes = QDir(c).entryList({QStringLiteral("*.dat")}, QDir::Files | QDir::Readable, QDir::Name);
        for (const QString &n : nomes)
            if (n.compare(QStringLiteral("senhabd.dat"), Qt::CaseInsensitive) != 0)
                arquivos << QDir(c).filePath(n);
        if (nomes.isEmpty())
            throw KvoError(QStringLiteral("A pasta %1 não tem arquivos .dat de conexão.").arg(QDir::toNativeSeparators(c)));
    }
    return arquivos;
}

// Several servers (or the formats of monitoring): listed in parallel, one output; the
// exporter serves them until it is told to end.
int executaVarios(const Opcoes &o, const QStringList &arquivos, QTextStream &saida, QTextStream &erros)
{
    std::vector<std::unique_ptr<AlvoLista>> alvos;
    QVector<Dados> dados;
    QSet<QString> vistos;
    for (const QString &arquivo : arquivos) {
        const Dados d = leDados(o, arquivo);
        // The bank's name plus the base identifies a server; the same pair coming from two files
        // throws before anything is listed.
        const QString chave = d.tipo->nome() + u'\n' + d.conexao.base;
        if (vistos.contains(chave))
            throw KvoError(QStringLiteral("%1 %2 aparece em mais de uma conexão (%3).")
                               .arg(d.tipo->nome(), d.conexao.base, QDir::toNativeSeparators(arquivo)));
        vistos.insert(chave);
        dados << d;
        alvos.push_back(std::make_unique<AlvoLista>(*d.tipo, d.conexao));
    }
    // The exporter takes ownership of the targets and does its own listing on every scrape.
    if (o.servirMetricas)
        return ExportadorMetricas::serve(std::move(alvos), *o.servirMetricas, o.paralelo, erros);

    QVector<AlvoLista *> lista;
    for (const auto &a : alvos)
        lista << a.get();
    // At most o.paralelo targets are listed at once; the loops below use the same index for
    // leituras, dados and alvos.
    const QVector<Metricas::Leitura> leituras = ListaParalela::lista(lista, o.paralelo);
    // The monitoring check replaces the list: it prints one line and returns its own code.
    if (o.aviso || o.critico) {
        const Metricas::Verificacao v = Metricas::verifica(leituras, o.aviso, o.critico);
        saida << v.linha << '\n';
        return v.codigo;
    }
    // Erro wins over blocking: one server that did not answer makes the code Erro even when others
    // show blocks, and ComBloqueio is set only while the code is still SemBloqueio.
    int codigo = SemBloqueio;
    for (const Metricas::Leitura &l : leituras) {
        if (!l.up) {
            erros << "erro: " << l.banco << ' ' << l.base << ": " << l.erro << Qt::endl;
            codigo = Erro;
        } else if (l.resumo.bloqueadores > 0 && codigo == SemBloqueio)
            codigo = ComBloqueio;
    }
    if (o.formato == u"prometheus") {
        saida << Metricas::exposicao(leituras);
        return codigo;
    }
    QJsonArray json;
    for (qsizetype i = 0; i < leituras.size(); ++i) {
        if (!leituras.at(i).up)
            continue;
        VariosServidores varios;
        varios.servidor = leituras.at(i).base;
        // The titles go with the first server that answered: if server 0 failed and server 1
        // answered, i = 1 finds no earlier reading that is up and prints the csv titles.
        varios.titulos = i == 0 || std::none_of(leituras.begin(), leituras.begin() + i, [](const auto &l) { return l.up; });
        varios.json = &json;
        if (o.formato == u"texto" && !varios.titulos)
            saida << '\n';
        imprimeLista(saida, o, dados.at(i), alvos.at(std::size_t(i))->linhas(), alvos.at(std::size_t(i))->bloqueadores(),
                     &varios);
    }
    if (o.formato == u"json") {
        QJsonObject raiz;
        raiz.insert(QStringLiteral("servidores"), json);
        saida << QJsonDocument(raiz).toJson(QJsonDocument::Indented);
    }
    return codigo;
}

int executaComando(const Opcoes &o, QTextStream &saida, QTextStream &erros, const Terminal &terminal)
{
    const QStringList arquivos = arquivosDeConexao(o.conexoes);
    // Checked again here because a single folder given to --conexao can expand into several files
    // after leOpcoes counted one.
    if (o.eliminar && arquivos.size() > 1)
        throw KvoError(QStringLiteral("--eliminar trabalha com uma --conexao só."));
    // Everything except a plain list or kill on one server goes through executaVarios.
    if (o.servirMetricas || arquivos.size() > 1 || o.formato == u"prometheus" || o.aviso || o.critico)
        return executaVarios(o, arquivos, saida, erros);
    const Dados dados = leDados(o, arquivos.at(0));
    CadeiaLock cadeia;
    SessaoLock sessao(*cadeia.conexao, *cadeia.cdsLock, *cadeia.SQL);
    sessao.setTipo(*dados.tipo);
    sessao.setBase(dados.conexao.base);
    sessao.setProtecao(dados.protecao);
    // Set before abre, so the session's own setup runs when the connection is made.
    cadeia.conexao->AfterConnect = [&sessao] { sessao.aposConectar(); };
    sessao.abre(dados.conexao);

    // The list is made and printed first, and the choices below are made from this same list.
    sessao.lista();
    imprimeLista(saida, o, dados, *cadeia.cdsLock, sessao.bloqueadores());
    if (o.listar)
        return codigoDa(sessao);

    // Skips blockers with no statement to end them and those that are not sessions;
    // --somente-cabecas keeps only blockers that are not themselves blocked, and --espera-minima
    // keeps only those whose longest wait reaches it, so an unknown, negative wait fails the
    // comparison.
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
    // Flushed so the list appears before any prompt written to erros.
    saida.flush();
    if (alvos.isEmpty()) {
        erros << "Nenhuma sessão a eliminar." << Qt::endl;
        return codigoDa(sessao);
    }
    // When every target is protected, nothing is asked and elimina still runs so that the record
    // names them.
    if (aEliminar == 0) {
        erros << "Nenhuma sessão a eliminar: as bloqueadoras estão protegidas (NUNCA_ELIMINAR)." << Qt::endl;
    } else if (!o.sim) {
        // Without --sim a question is required; with no terminal to ask, the run refuses instead
        // of ending sessions unasked.
        if (!terminal.interativo || !terminal.leResposta) {
            erros << "erro: sem terminal, --eliminar só elimina com --sim." << Qt::endl;
            return Erro;
        }
        erros << (aEliminar == 1 ? QStringLiteral("Eliminar 1 sessão bloqueadora? [s/N] ")
                                 : QStringLiteral("Eliminar %1 sessões bloqueadoras? [s/N] ").arg(aEliminar))
              << Qt::flush;
        const QString resposta = terminal.leResposta().trimmed().toLower();
        // Only s, sim, y or yes, in any letter case, give consent; anything else, an empty answer
        // included, ends nothing.
        if (resposta != u"s" && resposta != u"sim" && resposta != u"y" && resposta != u"yes") {
            erros << "Nada foi eliminado." << Qt::endl;
            return codigoDa(sessao);
        }
    }

    RegistroEliminacoes registro;
    // The statements go with the list in text; apart from it when the list is data.
    QTextStream &relato = o.formato == u"texto" ? saida : erros;
    // Called when the record cannot be written: it warns and returns whether to go on, which is
    // true only with --sem-registro.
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
    // With only protected blockers nothing was ended, so the list is not made again.
    if (aEliminar == 0)
        return codigoDa(sessao);
    // Waits 3 s so the ended sessions have time to go before listing again; the exit code comes
    // from this second list.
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
        // Only the part before = is compared, so "--servir-metricas=:9100" also counts.
        const QString nome = a.section(u'=', 0, 0);
        if (nome == u"--listar" || nome == u"--eliminar" || nome == u"--help" || nome == u"-h" || nome == u"--ajuda"
            || nome == u"--version" || nome == u"--versao" || nome == u"--servir-metricas")
            return true;
    }
    return false;
}

QString ajuda()
{
    return QStringLiteral(
        "Uso: gerenciador-lock [--listar | --eliminar | --servir-metricas ENDEREÇO:PORTA] [opções]\n"
        "Sem opções abre a janela. Com --listar, --eliminar ou --servir-metricas trabalha sem janela.\n"
        "\n"
        "  --listar                 lista as sessões bloqueadas e quem as bloqueia\n"
        "  --eliminar               elimina os bloqueadores (as regras da janela), espera 3 s e lista de novo\n"
        "  --formato texto|csv|json|prometheus  formato da lista (padrão: texto; prometheus: as métricas\n"
        "                           no formato de texto do Prometheus)\n"
        "  --tabela sessoes|bloqueadores  a tabela do csv (padrão: sessoes; o json traz as duas,\n"
        "                           o texto as duas quando não se escolhe uma)\n"
        "  --conexao ARQUIVO        o conexao.dat a ler (padrão: conexao.dat da pasta atual); repetida ou\n"
        "                           com uma pasta (seus arquivos .dat), --listar lista todos os servidores\n"
        "                           em paralelo numa saída só, com a coluna servidor\n"
        "  --paralelo N             quantos servidores são listados ao mesmo tempo (padrão: 8)\n"
        "  --aviso SEGUNDOS         com --listar, uma verificação de monitoramento sobre a maior espera:\n"
        "  --critico SEGUNDOS       uma linha com o estado e dados de desempenho depois de \"|\"; saída\n"
        "                           0 OK, 1 aviso, 2 crítico, 3 desconhecido (um servidor não respondeu)\n"
        "  --servir-metricas ENDEREÇO:PORTA  serve GET /metrics ao Prometheus até SIGTERM, listando a\n"
        "                           cada coleta os servidores das --conexao (escuta em 127.0.0.1 sem\n"
        "                           ENDEREÇO; nunca elimina)\n"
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
        "Com --eliminar a saída vale para a lista feita depois das eliminações. Com vários servidores:\n"
        "3 quando algum não respondeu, senão 1 quando algum tem bloqueio.\n");
}

int executa(const QStringList &argumentos, QTextStream &saida, QTextStream &erros, const Terminal &terminal)
{
    ServicosConsole servicos(erros);
    // Installed before parsing, so every message of the run goes to erros and the earlier services
    // come back when executa returns.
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
        // Any std::exception from the run gives the code Erro, and saida is flushed first so that
        // partial output comes before the message.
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
// On Windows the same call is named _isatty.
#define isatty _isatty
#else
#include <unistd.h>
#endif
#include <cstdio>

// interativo tells whether standard input is a terminal; each call of leResposta reads one line
// from stdin.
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
