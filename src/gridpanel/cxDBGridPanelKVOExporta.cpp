// The export commands of the panel: the standard spreadsheet export (XLS, or CSV for views
// longer or wider than a sheet), the HTML export and the single-line export of a master-detail grid.
#include "ComandosPainel.h"
#include "cxDBGridPanelKVO.h"


#include "ClientDataSet.h"
#include "DataSource.h"
#include "Error.h"
#include "GridControl.h"
#include "GridDataController.h"
#include "GridTableView.h"
#include "TextWriters.h"
#include "UiServices.h"
#include "ValueCompare.h"
#include "ValueHash.h"
#include "ViewExport.h"
#include "ViewWalk.h"
#include "XlsWriter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <unordered_map>
#include <vector>

namespace {

// Permission number checked before each export, but only when the panel's language is 1. The
// refusal text comes from PermissaoFuncao::MensagemSemPermissao with this same number.
constexpr int PermissaoExportar = 339;
// Row limit for the standard export. A table view with exactly 65536 shown rows still goes to XLS
// because the test is "<=", while 65537 rows switch the export to CSV.
constexpr int LimiteLinhasXls = 65536;

QString junta(const QString &pasta, const QString &nome)
{
    // Joins with the platform separator and does not look for one already ending the folder, so
    // folder "C:\x" and name "a.xls" give "C:\x\a.xls".
    return pasta + QDir::separator() + nome;
}

// "yymmddhhnnssz": the milliseconds without leading zeros.
QString carimbo()
{
    const QDateTime agora = QDateTime::currentDateTime();
    // The milliseconds are not padded, so the stamp is 13 to 15 characters long. 7 ms adds a final
    // "7" and 123 ms adds "123".
    return agora.toString(QStringLiteral("yyMMddHHmmss")) + QString::number(agora.time().msec());
}

// Every doubled backslash made single.
QString barrasSimples(QString caminho)
{
    // Pairs are replaced left to right without overlap, so three backslashes become two and four
    // also become two.
    return caminho.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
}

// The path with its extension replaced by `ext` (added when it has none).
QString comExtensao(const QString &caminho, const QString &ext)
{
    // Both separator kinds are searched on every platform, so a dot inside a folder name is never
    // taken for the extension. "C:\a.b\file" gets ".xls" appended instead of being cut at "a".
    const int barra = qMax(caminho.lastIndexOf(QLatin1Char('/')), caminho.lastIndexOf(QLatin1Char('\\')));
    const int ponto = caminho.lastIndexOf(QLatin1Char('.'));
    // Only the last dot after the last separator starts the extension. "x.tar.gz" with "csv" gives
    // "x.tar.csv", and "x." gives "x.csv".
    const QString base = ponto > barra ? caminho.left(ponto) : caminho;
    return base + QLatin1Char('.') + ext;
}

// Whether the folder part of the path (up to its last separator) names an existing folder;
// a path without a folder part does not.
bool pastaExiste(const QString &caminho)
{
    int barra = caminho.lastIndexOf(QLatin1Char('/'));
#ifdef Q_OS_WIN
    // A backslash counts as a separator only on Windows. Elsewhere a path written only with
    // backslashes has no folder part, so the function returns false.
    barra = qMax(barra, int(caminho.lastIndexOf(QLatin1Char('\\'))));
#endif
    if (barra < 0)
        return false;
    // The folder keeps its trailing separator, and a relative folder is resolved by QFileInfo
    // against the process's current directory.
    const QString pasta = caminho.left(barra + 1);
    return QFileInfo(pasta).isDir();
}

// Opens the exported file with the application the desktop associates with it. When
// none starts (no association, no desktop), a message says where the file was written.
void abreArquivo(const QString &caminho, int idioma)
{
    // A true result from openFile is taken to mean an application took the file, and nothing more
    // is shown.
    if (ui().openFile(caminho))
        return;
    // The message shows the absolute path with native separators, so a relative export path
    // appears as resolved against the current directory.
    const QString completo = QDir::toNativeSeparators(QFileInfo(caminho).absoluteFilePath());
    ui().message(UiServices::Kind::Information,
                 (idioma == 2 ? QStringLiteral("El archivo fue generado, pero ningún programa pudo abrirlo:\n")
                              : QStringLiteral("O arquivo foi gerado, mas nenhum programa pôde abri-lo:\n"))
                     + completo,
                 UiServices::Buttons::Ok);
}

bool ehVisaoTabela(const GridView *v)
{
    // Covers plain and banded table views. A null view gives false, so callers can pass
    // activeView() without checking it first.
    return v && (v->kind() == GridViewKind::Table || v->kind() == GridViewKind::BandedTable);
}

// Auto-height of the cells is switched on for the export and set back afterwards.
class AlturaAutomatica
{
public:
    // The table view is reached through widget() and held in a QPointer. If that widget is
    // destroyed during the export, the destructor finds the pointer null and restores nothing.
    explicit AlturaAutomatica(GridView *v) : m_view(ehVisaoTabela(v) ? static_cast<GridTableView *>(v->widget()) : nullptr)
    {
        if (m_view) {
            // The user's setting is saved before it is forced to true, so the destructor puts back
            // exactly what was there.
            m_antes = m_view->OptionsView.cellAutoHeight;
            m_view->OptionsView.cellAutoHeight = true;
        }
    }
    // Runs on every exit from the enclosing scope, including a KvoError thrown after the workbook
    // is written. That is why GeraExcel keeps this object in an inner block.
    ~AlturaAutomatica()
    {
        if (m_view)
            m_view->OptionsView.cellAutoHeight = m_antes;
    }

private:
    QPointer<GridTableView> m_view;
    bool m_antes = false;
};

// The folder the default export names go to: the program's folder, or the user's
// documents folder where the program's folder cannot be written.
QString PastaPrograma()
{
    // The program folder is used when it is writable. Otherwise the documents location is used, or
    // the home folder when no documents location is reported, and it is created with mkpath before
    // being returned.
    const QString pasta = QCoreApplication::applicationDirPath();
    if (QFileInfo(pasta).isWritable())
        return QDir::toNativeSeparators(pasta);
    QString documentos = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documentos.isEmpty())
        documentos = QDir::homePath();
    QDir().mkpath(documentos);
    return QDir::toNativeSeparators(documentos);
}

} // namespace


QString ComandosExportacao::ResolveCaminhoExportacao(const QString &NomePadrao, bool Html, bool UsaDiretorioPadrao)
{
    // The folder for the default name is computed once. It is both the last-resort folder and the
    // fallback when a configured folder turns out not to exist.
    const QString pasta = PastaPrograma();
    // the grid's setting, the panel's, or the program's folder
    const TcxDBGridKVO *grade = m_painel.cxDBGridKVO();
    // The grid's own setting takes precedence over the panel's. Both are full paths, file name
    // included.
    const QString daGrade = Html ? grade->ArqHTMLExporta() : grade->ArqExcelExporta();
    const QString doPainel = Html ? m_painel.ArqHTMLExporta : m_painel.ArqExcelExporta;
    // Worked case: the grid setting "Z:\out\a.xls" with no such folder falls through the checks
    // below to PastaPrograma() plus NomePadrao, so the configured file name is dropped as well.
    // When UsaDiretorioPadrao is true and the application folder is set, that folder replaces all
    // three sources.
    QString caminho = !daGrade.isEmpty() ? daGrade : !doPainel.isEmpty() ? doPainel : junta(pasta, NomePadrao);
    // the application-wide export folder
    if (UsaDiretorioPadrao && !DiretorioExportacaoPadrao.isEmpty())
        caminho = junta(DiretorioExportacaoPadrao, NomePadrao);
    // a folder that does not exist
    if (!pastaExiste(caminho))
        caminho = junta(pasta, NomePadrao);
    // Spanish: the save dialog proposes the path
    if (m_painel.Idioma() == 2) {
        // The save dialog opens at the proposed folder with the proposed file name. Cancelling
        // returns an empty string, which leaves the computed path unchanged.
        const QFileInfo proposto(caminho);
        const QString escolhido =
            Html ? ui().saveFileName(QStringLiteral("Exportación de Archivo HTML"), proposto.path(), proposto.fileName(),
                                     QStringLiteral("Archivo HTML (*.html);;Otros (*.*)"))
                 : ui().saveFileName(QStringLiteral("Exportación de Archivo XLS"), proposto.path(), proposto.fileName(),
                                     QStringLiteral("Archivo XLS (*.xls);;Otros (*.*)"));
        // A typed name without a suffix gets ".html" or ".xls". A name with any other suffix, such
        // as "dados.txt", is kept as typed.
        if (!escolhido.isEmpty())
            caminho = QFileInfo(escolhido).suffix().isEmpty()
                          ? escolhido + (Html ? QStringLiteral(".html") : QStringLiteral(".xls"))
                          : escolhido;
    }
    return caminho;
}

// Without an associated grid nothing is exported; update() still repaints the panel, as it does
// after every export path below.
void ComandosExportacao::ExportaExcel()
{
    if (!m_painel.GridAssociada()) {
        m_painel.update();
        return;
    }
    const bool es = m_painel.Idioma() == 2;
    // The stamp gives each standard export a new default name. The HTML and single-line exports
    // use fixed names and overwrite their previous default file.
    const QString nome = (es ? QStringLiteral("ArchivoExportación_") : QStringLiteral("ArquivoExportação_"))
                         + carimbo() + QStringLiteral(".xls");
    // Path resolution and generation share one try block. BusyCursor is a local of that block, so
    // it is destroyed during unwinding before any error box appears.
    try {
        BusyCursor ampulheta;
        // The third argument lets the application-wide export folder override the grid and panel
        // paths for this export.
        const QString caminho = ResolveCaminhoExportacao(nome, false, true);
        GeraExcel(caminho, m_painel.cxDBGridKVO());
    } catch (const KvoError &e) {
        ui().message(UiServices::Kind::Error, e.message(), UiServices::Buttons::Ok);
    } catch (const std::exception &e) {
        ui().message(UiServices::Kind::Error, QString::fromLocal8Bit(e.what()), UiServices::Buttons::Ok);
    }
    m_painel.update();
}

void ComandosExportacao::GeraExcel(const QString &NomeArquivo, TcxDBGridKVO *Grade)
{
    // permission 339 first
    if (m_painel.Idioma() == 1 && !m_painel.VerificaPermissao(PermissaoExportar)) {
        // A refusal returns after the message without throwing, so ExportaExcel's error boxes are
        // not involved.
        ui().message(UiServices::Kind::Error, PermissaoFuncao::MensagemSemPermissao(PermissaoExportar),
                     UiServices::Buttons::Ok);
        return;
    }
    // A null grid or a grid without an active view is reported through the caller's catch of
    // KvoError.
    GridView *visao = Grade ? Grade->activeView() : nullptr;
    if (!visao)
        throw KvoError(QStringLiteral("A grade não tem visão ativa para exportar."));
    // Worked cases: a table view showing 70000 rows gives CSV, and one showing 65536 gives XLS. A
    // chart view is always tried as XLS, and any other kind, such as a card view, goes straight to
    // CSV.
    bool xls = false;
    {
        // auto-height bracket (set back when the export ends, also on an error)
        AlturaAutomatica altura(visao);
        // XLS for a table view that fits a sheet and for a chart view; CSV otherwise
        if (ehVisaoTabela(visao))
            xls = static_cast<GridTableView *>(visao->widget())->rowCountShown() <= LimiteLinhasXls;
        else
            xls = visao->kind() == GridViewKind::Chart;
        // Columns are counted only while XLS is still chosen. largaDemais therefore stays false
        // for the row-limit case and selects the row-limit warning text below.
        const bool largaDemais = xls && ViewWalk(visao).columns().size() > XlsWriter::MaxColumns;
        if (largaDemais)
            xls = false;

        if (xls) {
            // the workbook, with the worksheet name given directly when the file lands at the path given
            const QString destino = comExtensao(NomeArquivo, QStringLiteral("xls"));
            QString nomeAba = QStringLiteral("Planilha1");
            QString erroAba;
            // The panel's sheet name is used only when the given path already ended in ".xls"
            // exactly. "A.XLS" becomes "A.xls", differs from NomeArquivo, and keeps "Planilha1".
            if (!m_painel.NomeAbaExcel.isEmpty() && destino == NomeArquivo) {
                try {
                    // checkSheetName throws KvoError for a name it rejects. The error is kept
                    // rather than rethrown, so the workbook is still written under "Planilha1".
                    XlsWriter::checkSheetName(m_painel.NomeAbaExcel);
                    nomeAba = m_painel.NomeAbaExcel;
                } catch (const KvoError &e) {
                    erroAba = e.message(); // the file is written as it is, then the error shown
                }
            }
            // The native-format flag of the panel is passed only to the XLS writer; the CSV and
            // HTML writes below always pass false.
            XlsWriter escritor(destino, nomeAba);
            writeView(visao, escritor, m_painel.FormatoNativo);
            // Thrown after the write, so the file exists. The open step at the end is skipped,
            // AlturaAutomatica restores the view, and the caller shows the sheet-name error.
            if (!erroAba.isEmpty())
                throw KvoError(erroAba);
        } else {
            // text: a warning says why, then the file and a message of success
            ui().message(UiServices::Kind::Warning,
                         largaDemais
                             ? QStringLiteral("Quantidade de colunas excede o limite de %1 para exportação em XLS. "
                                              "O arquivo de exportação será gerado em CSV.")
                                   .arg(XlsWriter::MaxColumns)
                             : QStringLiteral("Quantidade de registros excede o limite de 65.536 para exportação em XLS. "
                                              "O arquivo de exportação será gerado em CSV."),
                         UiServices::Buttons::Ok);
            // Every ".xls", in any case, becomes ".csv". comExtensao then forces the csv extension
            // for the writer, so "dados.XLS" is written as "dados.csv".
            QString caminho = NomeArquivo;
            caminho.replace(QRegularExpression(QStringLiteral("\\.xls"), QRegularExpression::CaseInsensitiveOption),
                            QStringLiteral(".csv"));
            CsvWriter escritor(comExtensao(caminho, QStringLiteral("csv")));
            writeView(visao, escritor, false);
            // The success box appears only if a file exists at the renamed path. A CSV file is
            // never opened with the associated application.
            if (QFileInfo::exists(caminho))
                ui().message(UiServices::Kind::Information,
                             QStringLiteral("Arquivo [") + barrasSimples(caminho) + QStringLiteral("] gerado com sucesso!"),
                             UiServices::Buttons::Ok);
            // Leaving here skips the open step below, and the auto-height bracket is still closed
            // by the block's end.
            return;
        }
    }
    // the file opened
    if (QFileInfo::exists(NomeArquivo))
        abreArquivo(NomeArquivo, m_painel.Idioma());
}

// Unlike ExportaExcel, the HTML export checks permission itself, outside the try block, and before
// looking for an associated grid.
void ComandosExportacao::ExportaHTML()
{
    // the permission comes before the grid check; its errors go to the standard error box
    if (m_painel.Idioma() == 1 && !m_painel.VerificaPermissao(PermissaoExportar)) {
        ui().message(UiServices::Kind::Error, PermissaoFuncao::MensagemSemPermissao(PermissaoExportar),
                     UiServices::Buttons::Ok);
        return;
    }
    if (!m_painel.GridAssociada()) {
        m_painel.update();
        return;
    }
    // The default name carries no timestamp, so each HTML export with the default name replaces
    // the previous file.
    const QString nome = m_painel.Idioma() == 2 ? QStringLiteral("ArchivoExportación.html")
                                                : QStringLiteral("ArquivoExportação.html");
    try {
        BusyCursor ampulheta;
        const QString caminho = ResolveCaminhoExportacao(nome, true, true);
        GeraHTML(caminho, m_painel.cxDBGridKVO());
    } catch (const KvoError &e) {
        ui().message(UiServices::Kind::Error, e.message(), UiServices::Buttons::Ok);
    } catch (const std::exception &e) {
        ui().message(UiServices::Kind::Error, QString::fromLocal8Bit(e.what()), UiServices::Buttons::Ok);
    }
    m_painel.update();
}

// Does no permission check of its own; ExportaHTML makes it first. Unlike GeraExcel, it leaves the
// view's cell auto-height as it is.
void ComandosExportacao::GeraHTML(const QString &NomeArquivo, TcxDBGridKVO *Grade)
{
    GridView *visao = Grade ? Grade->activeView() : nullptr;
    if (!visao)
        throw KvoError(QStringLiteral("A grade não tem visão ativa para exportar."));
    // The view's Name is passed to the writer with the path, and the html extension is forced as
    // in the XLS case.
    HtmlWriter escritor(comExtensao(NomeArquivo, QStringLiteral("html")), visao->Name());
    writeView(visao, escritor, false);
    if (QFileInfo::exists(NomeArquivo))
        abreArquivo(NomeArquivo, m_painel.Idioma());
}

// ------------------------------------------------------------------ single-line export

namespace {

// A data-aware table view (not banded, chart or card).
GridTableView *visaoTabelaDados(GridView *v)
{
    // Excludes banded views, unlike ehVisaoTabela, so the single-line export only combines plain
    // table views.
    return v && v->kind() == GridViewKind::Table ? static_cast<GridTableView *>(v->widget()) : nullptr;
}

ClientDataSet *dadosCliente(GridTableView *v)
{
    // A null view, a view without a data source, a source without a data set and a data set of
    // another class all lead to the same error below.
    DataSet *ds = v && v->dataSource() ? v->dataSource()->dataSet() : nullptr;
    auto *cds = qobject_cast<ClientDataSet *>(ds);
    if (!cds)
        throw KvoError(QStringLiteral("A visão \"%1\" não está ligada a um ClientDataSet.").arg(v ? v->Name() : QString()));
    return cds;
}

} // namespace

// Unlike the standard export, the third argument is false, so the application-wide export folder
// is never used here. The default name is fixed.
void ComandosExportacao::ExportaExcelLinhaUnica()
{
    if (!m_painel.GridAssociada()) {
        m_painel.update();
        return;
    }
    const QString nome = m_painel.Idioma() == 2 ? QStringLiteral("ArchivoExportación.xls")
                                                : QStringLiteral("ArquivoExportação.xls");
    try {
        BusyCursor ampulheta;
        const QString caminho = ResolveCaminhoExportacao(nome, false, false);
        GeraExcelLinhaUnica(caminho, m_painel.cxDBGridKVO());
    } catch (const KvoError &e) {
        ui().message(UiServices::Kind::Error, e.message(), UiServices::Buttons::Ok);
    } catch (const std::exception &e) {
        ui().message(UiServices::Kind::Error, QString::fromLocal8Bit(e.what()), UiServices::Buttons::Ok);
    }
    m_painel.update();
}

// Steps run in order: build the combined field structure, fill it with one line per master and
// detail pairing, bind it to a temporary grid, and write that grid as XLS.
void ComandosExportacao::GeraExcelLinhaUnica(const QString &NomeArquivo, TcxDBGridKVO *Grade)
{
    if (m_painel.Idioma() == 1 && !m_painel.VerificaPermissao(PermissaoExportar)) {
        ui().message(UiServices::Kind::Error, PermissaoFuncao::MensagemSemPermissao(PermissaoExportar),
                     UiServices::Buttons::Ok);
        return;
    }
    GridView *ativa = Grade->activeView();
    // The active view's auto-height is only read, to copy it onto the temporary view. The user's
    // grid is not changed here.
    const bool lembrou = ehVisaoTabela(ativa);
    const bool alturaAuto = lembrou && static_cast<GridTableView *>(ativa->widget())->OptionsView.cellAutoHeight;

    // The combined data set is declared before the temporary grid and source. Locals are destroyed
    // in reverse order, so the source and grid go before the data they point to.
    std::unique_ptr<ClientDataSet> combinada(MontaEstrutura(Grade));
    PreencheRegistros(Grade, combinada.get());
    GridControl temporaria;
    DataSource fonte;
    GridTableView *visao = MontaGradeTemporaria(Grade, combinada.get(), temporaria, fonte);
    if (lembrou)
        visao->OptionsView.cellAutoHeight = alturaAuto;
    // Written with the writer's default sheet name. The panel's NomeAbaExcel and the XLS or CSV
    // choice of GeraExcel do not apply to this export.
    XlsWriter escritor(comExtensao(NomeArquivo, QStringLiteral("xls")));
    writeView(visao, escritor, m_painel.FormatoNativo);
    if (QFileInfo::exists(NomeArquivo))
        abreArquivo(NomeArquivo, m_painel.Idioma());
}

// Gathers the fields of all plain table views in view order, master first. The caller owns the
// returned data set.
ClientDataSet *ComandosExportacao::MontaEstrutura(TcxDBGridKVO *Grade)
{
    RecordData estrutura;
    for (int i = 0; i < Grade->viewCount(); ++i) {
        GridTableView *v = visaoTabelaDados(Grade->views(i));
        if (!v || !v->dataSource() || !v->dataSource()->dataSet())
            continue;
        for (const FieldDef &f : v->dataSource()->dataSet()->fieldDefs()) {
            if (estrutura.indexOf(f.name) >= 0)
                continue; // a name taken before, whatever its case
            FieldDef novo = f;
            // Required is cleared on each copy because a master line without a matching detail
            // leaves that detail's fields empty.
            novo.required = false;
            estrutura.fields.append(novo);
        }
    }
    auto *combinada = new ClientDataSet;
    combinada->setData(std::move(estrutura));
    return combinada;
}

// The match keys are the KeyFieldNames of view 0, split on ";" and trimmed. "Emp; Pedido" gives
// the indexes of Emp and Pedido in the master data.
ComandosExportacao::Filtro ComandosExportacao::MontaFiltro(const ClientDataSet *Mestre) const
{
    Filtro filtro;
    GridTableView *mestre = visaoTabelaDados(m_painel.cxDBGridKVO()->views(0));
    const QString chaves = mestre ? mestre->dataController()->KeyFieldNames : QString();
    // An empty KeyFieldNames gives an empty filter. Every row then hashes to 0 and compares equal,
    // so each master row is paired with every detail row.
    for (const QString &nome : chaves.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString campo = nome.trimmed();
        const int f = Mestre->data().indexOf(campo);
        // Reached when a key field named by the master view is not a field of its own data set.
        if (f < 0)
            throw KvoError(QStringLiteral("Campo \"%1\" não encontrado.").arg(campo));
        filtro.camposMestre.append(f);
        filtro.nomes.append(campo);
    }
    return filtro;
}

void ComandosExportacao::PreencheRegistros(TcxDBGridKVO *Grade, ClientDataSet *Combinada)
{
    // View 0 is the master. It must be a plain table view with a data source, or the export stops
    // with the error below.
    GridTableView *visaoMestre = Grade->viewCount() > 0 ? visaoTabelaDados(Grade->views(0)) : nullptr;
    if (!visaoMestre || !visaoMestre->dataSource())
        throw KvoError(QStringLiteral("A primeira visão da grade deve ser uma visão de tabela ligada a dados."));
    // A reference into the master data set's records. It is only read while the combined data is
    // built.
    const RecordData &mestre = dadosCliente(visaoMestre)->data();
    const Filtro filtro = MontaFiltro(dadosCliente(visaoMestre));

    RecordData saida;
    // The output is stored row-major: each line is largura consecutive cells, in the column order
    // of the combined fields.
    saida.fields = Combinada->fieldDefs();
    const int largura = int(saida.fields.size());
    // Maps each source field to its output column, or to -1. A detail field whose name was already
    // taken maps to the earlier column, so its value overwrites the master's in that line.
    auto mapa = [&](const RecordData &origem) {
        QVector<int> m;
        for (const FieldDef &f : origem.fields)
            m.append(saida.indexOf(f.name));
        return m;
    };
    const QVector<int> mapaMestre = mapa(mestre);

    // each detail view: its rows by key, built once
    struct Detalhe
    {
        // Points into the detail view's own data set, which stays unchanged while the lines are
        // built.
        const RecordData *dados;
        QVector<int> mapa;
        // Indexes of the key fields in this detail, in the same order as filtro.camposMestre, so
        // position k compares like with like.
        QList<int> campos;
        // Rows grouped by key hash. Rows that differ but hash alike share a list, and the
        // candidate check below tells them apart.
        std::unordered_map<std::size_t, std::vector<int>> porChave;
    };
    std::vector<Detalhe> detalhes;
    // Detail views start at index 1. Views that are not plain or have no data source are skipped
    // and produce no lines.
    for (int i = 1; i < Grade->viewCount(); ++i) {
        GridTableView *v = visaoTabelaDados(Grade->views(i));
        if (!v || !v->dataSource())
            continue;
        Detalhe d;
        d.dados = &dadosCliente(v)->data();
        d.mapa = mapa(*d.dados);
        for (const QString &nome : filtro.nomes) {
            const int f = d.dados->indexOf(nome);
            if (f < 0)
                throw KvoError(QStringLiteral("Campo \"%1\" não encontrado em \"%2\".").arg(nome, v->Name()));
            d.campos.append(f);
        }
        for (int r = 0; r < d.dados->rowCount(); ++r) {
            std::size_t h = 0;
            for (int f : d.campos)
                h = h * 1000003u ^ valueHash(d.dados->at(r, f));
            d.porChave[h].push_back(r);
        }
        detalhes.push_back(std::move(d));
    }

    // Appends a blank line of largura cells, fills in the master's values, and returns the line's
    // start offset so the detail values can be added into it.
    auto linhaMestre = [&](int r) {
        const qsizetype inicio = saida.cells.size();
        saida.cells.resize(inicio + largura);
        for (int f = 0; f < mapaMestre.size(); ++f)
            if (mapaMestre.at(f) >= 0)
                saida.cells[inicio + mapaMestre.at(f)] = mestre.at(r, f);
        return inicio;
    };

    for (int r = 0; r < mestre.rowCount(); ++r) {
        // A grid with only the master view yields one line per master row.
        if (detalhes.empty()) {
            linhaMestre(r); // a master without detail views is a line of its own
            continue;
        }
        // Each detail view is paired with the master separately. A master with two detail views
        // matching 3 and 0 rows gives 3 + 1 = 4 lines, and rows of different detail views never
        // share a line.
        for (const Detalhe &d : detalhes) {
            std::size_t h = 0;
            bool nulo = false;
            for (int f : filtro.camposMestre) {
                h = h * 1000003u ^ valueHash(mestre.at(r, f));
                // A null in any master key field means the row is never matched. It gets a
                // master-only line for each detail view.
                nulo = nulo || mestre.at(r, f).isNull();
            }
            bool achou = false;
            const auto it = nulo ? d.porChave.end() : d.porChave.find(h);
            if (it != d.porChave.end()) {
                for (int dr : it->second) {
                    bool igual = true;
                    // The values are compared one by one with compareValues, so a candidate that
                    // only shares the hash is skipped.
                    for (int k = 0; k < d.campos.size() && igual; ++k)
                        igual = compareValues(mestre.at(r, filtro.camposMestre.at(k)), d.dados->at(dr, d.campos.at(k))) == 0;
                    if (!igual)
                        continue;
                    achou = true;
                    // Each matching detail row gets its own copy of the master line, with its own
                    // values written over it.
                    const qsizetype inicio = linhaMestre(r);
                    for (int f = 0; f < d.mapa.size(); ++f)
                        if (d.mapa.at(f) >= 0)
                            saida.cells[inicio + d.mapa.at(f)] = d.dados->at(dr, f);
                }
            }
            // A master row with no match in this detail view still gets one line, with the
            // detail's fields left empty.
            if (!achou)
                linhaMestre(r);
        }
    }
    // Replaces the structure-only data set set by MontaEstrutura with the same fields plus the
    // built rows.
    Combinada->setData(std::move(saida));
}

// Copies the columns of every plain table view, master included, in view order, taking caption,
// field name and visibility. Two views with a same-named field give two columns bound to the same
// combined field.
GridTableView *ComandosExportacao::MontaGradeTemporaria(TcxDBGridKVO *Grade, ClientDataSet *Combinada,
                                                       GridControl &Temporaria, DataSource &Fonte)
{
    GridTableView *visao = Temporaria.createTableView(QStringLiteral("cxgrdbtblvwTemporaria"));
    // The column creation and data binding sit between beginUpdate and endUpdate, so the view lays
    // out once.
    visao->beginUpdate();
    for (int i = 0; i < Grade->viewCount(); ++i) {
        GridTableView *v = visaoTabelaDados(Grade->views(i));
        if (!v)
            continue;
        for (GridColumn *c : v->columns()) {
            GridColumn *novo = visao->createColumn();
            novo->setCaption(c->caption());
            novo->setFieldName(c->fieldName());
            novo->setVisible(c->visible());
        }
    }
    // Fonte and Combinada belong to the caller and must outlive the view. GeraExcelLinhaUnica
    // keeps all of them alive until the write is done.
    Fonte.setDataSet(Combinada);
    visao->setDataSource(&Fonte);
    visao->endUpdate();
    // The level is created last and given the finished view, which makes it the temporary grid's
    // displayed view.
    Temporaria.createLevel(QStringLiteral("cxgrdlvlTemporaria"))->setGridView(visao);
    return visao;
}
