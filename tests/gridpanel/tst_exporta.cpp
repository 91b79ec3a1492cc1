// The panel's export commands, end to end: the grid's view as laid out, written by the
// panel, read back by xlrd, ssconvert and Python's csv and html.parser; the target-path
// rules, messages and what is opened through the recording UI services; the single-line
// export of master-detail grids.
#include "ClientDataSet.h"
#include "DataSource.h"
#include "FileSizeLimit.h"
#include "GridCardView.h"
#include "GridChartView.h"
#include "GridColumn.h"
#include "GridDataController.h"
#include "GridTableView.h"
#include "ReadBack.h"
#include "PainelTeste.h"
#include "RecordingUiServices.h"
#include "TableViewModel.h"
#include "TextWriters.h"
#include "ViewExport.h"
#include "cxDBGridKVO.h"
#include "cxDBGridPanelKVO.h"
#include "prxVestra.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Exact text of the error that permissaoRecusada expects when permission 339 is refused; compared
// whole, so any change to the wording must be made here too.
const QString kSemPermissao = QStringLiteral("Usuário não possui permissão (339) para utilizar esta opção.");
// The warning that comes first when an Excel export falls back to CSV; limiteDeLinhas and
// csvQueFalhaMantemAnterior expect it for too many rows, and fichasVaoParaCsv expects it for a
// card view of only four records.
const QString kAvisoCsv = QStringLiteral("Quantidade de registros excede o limite de 65.536 para exportação em XLS. "
                                         "O arquivo de exportação será gerado em CSV.");
// The column counterpart of kAvisoCsv, expected by colunasDemais as the first of two messages when
// more than 256 visible columns go to CSV.
const QString kAvisoColunas = QStringLiteral("Quantidade de colunas excede o limite de 256 para exportação em XLS. "
                                             "O arquivo de exportação será gerado em CSV.");

// The fields of the sessions listed: number, host, login, wait (shown as money), start.
QVector<FieldDef> camposSessoes()
{
    // Each entry is name, type and a third value that is nonzero only for the two string fields;
    // the order here is the column order of every view built by Janela.
    return {{"Id", FieldType::Integer, 0},
            {"Host", FieldType::String, 20},
            {"Login", FieldType::String, 30},
            {"Espera", FieldType::Float, 0},
            {"Inicio", FieldType::Date, 0}};
}

// Record i holds Id i+1, host pc-a for even i and pc-b for odd i, the i-th login for i < 4 and
// "u<i>" after, Espera 1234.5*(i+1) except a null at i == 3, and 2024-01-01 plus i days; so i = 1
// gives 2, pc-b, "José <adm> & cia", 2469.0 and 2024-01-02, the values excelNativoOuTexto reads in
// sheet row 2.
RecordData sessoes(int n = 4)
{
    RecordData d;
    d.fields = camposSessoes();
    // A quote, the HTML characters <, > and &, and an empty string, so the four default records
    // check quoting, escaping and empty cells in every format.
    const QStringList logins{QStringLiteral("ana \"a\""), QStringLiteral("José <adm> & cia"), QStringLiteral("caio"),
                             QString()};
    for (int i = 0; i < n; ++i)
        d.cells += QVector<QVariant>{i + 1, i % 2 ? QStringLiteral("pc-b") : QStringLiteral("pc-a"),
                                     i < 4 ? QVariant(logins.at(i)) : QVariant(QStringLiteral("u%1").arg(i)),
                                     i == 3 ? QVariant() : QVariant(1234.5 * (i + 1)),
                                     QDate(2024, 1, 1).addDays(i)};
    return d;
}

// A window with a grid of one table view over `data` and a panel bound to it.
struct Janela
{
    // Parent of the grid and the panel, which are created as its children and are deleted with it.
    QWidget form;
    TcxDBGridKVO *grade;
    GridTableView *visao;
    TcxDBGridPanelKVO *painel;
    ClientDataSet ds;
    DataSource fonte;

    // Builds, in order, the grid, its level and table view, the data set and source, then one
    // column per field in field order; the panel is created and bound only after the view has its
    // columns.
    explicit Janela(RecordData data = sessoes())
    {
        grade = new TcxDBGridKVO(&form);
        grade->setObjectName(QStringLiteral("cxgrdLista"));
        GridLevel *nivel = grade->createLevel(QStringLiteral("nivel"));
        visao = grade->createTableView(QStringLiteral("cxgrdbtblvwLista"));
        grade->setLevelView(nivel, visao);
        ds.setData(std::move(data));
        fonte.setDataSet(&ds);
        visao->setDataSource(&fonte);
        // Column creation is batched between beginUpdate and endUpdate, as colunasDemais does when
        // it hides columns.
        visao->beginUpdate();
        for (const FieldDef &f : ds.fieldDefs()) {
            GridColumn *c = visao->createColumn();
            c->setFieldName(f.name);
            // An empty caption leaves the header at the field name, which is why headers read back
            // as "Id" or "Login"; only Espera gets a caption of its own.
            c->setCaption(f.name == QLatin1String("Espera") ? QStringLiteral("Espera (s)") : QString());
            // Currency properties, an assigned display format and a width of 120 give Espera the
            // format string and the wider column that excelNativoOuTexto reads back from the
            // native export.
            if (f.name == QLatin1String("Espera")) {
                c->setProperties(GridColumn::PropertiesKind::Currency);
                c->setDisplayFormatAssigned(true);
                c->setDisplayFormat(QStringLiteral("#,##0.00"));
                c->setWidth(120);
            }
        }
        visao->endUpdate();
        painel = new TcxDBGridPanelKVO(&form);
        painel->setcxDBGridKVO(grade);
        // Both grid and panel start at language 0; caminhos and semProgramaParaAbrir switch both
        // to 2 for the Spanish texts, and permissaoRecusada switches only the panel to 1.
        grade->setIdioma(0);
        painel->setIdioma(0); // no permission check
    }
    // The export runs inside the click: each test inspects files and recorded messages right after
    // the call returns.
    void clicaExcel() { QTest::mouseClick(botao(painel, "fBtnExcel"), Qt::LeftButton); }
    void clicaHtml() { QTest::mouseClick(botao(painel, "fBtnHTML"), Qt::LeftButton); }
};

// Locks ("Id", "Objeto") shown under a window's records as a detail level, linked by "Id".
struct Bloqueios
{
    // Members, not locals of anexa, so the detail view keeps a live data source after anexa
    // returns.
    ClientDataSet ds;
    DataSource fonte;

    // Cells come flat, two per lock (Id, Objeto): {3, "conta", 1, "cliente", 3, "banco"} is three
    // locks, two of them under master Id 3.
    void anexa(Janela &j, const QList<QVariant> &cells)
    {
        RecordData d;
        d.fields = {{"Id", FieldType::Integer, 0}, {"Objeto", FieldType::String, 20}};
        d.cells = cells;
        ds.setData(d);
        fonte.setDataSet(&ds);
        GridTableView *detalhe = j.grade->createTableView(QStringLiteral("bloqueios"));
        detalhe->setDataSource(&fonte);
        // Only Objeto gets a column, so each exported detail line is one cell under a one-cell
        // "Objeto" header.
        detalhe->createColumn()->setFieldName(QStringLiteral("Objeto"));
        // The master's key field that detail records are matched on; the detail level below is
        // added under the window's only level.
        j.visao->dataController()->KeyFieldNames = QStringLiteral("Id");
        j.grade->levels().first()->add(QStringLiteral("nivelBloqueios"))->setGridView(detalhe);
    }
};

// Reads the workbook with xlrd and returns one sheet as JSON; the tests read its "nrows", "ncols",
// "widths" and "name" keys.
QJsonObject planilha(const QString &path, int index = 0)
{
    return readback::xlrd(path).value(QStringLiteral("sheets")).toArray().at(index).toObject();
}

// Column 0 of every row of a sheet as xlrd reads it.
QStringList primeiraColuna(const QJsonObject &sheet)
{
    QStringList out;
    // A numeric cell comes back as a double, so Id 2 reads as "2" after the variant's toString.
    for (int r = 0; r < sheet.value(QStringLiteral("nrows")).toInt(); ++r)
        out << readback::cell(sheet, r, 0).value.toVariant().toString();
    return out;
}

} // namespace

class TestExporta : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function, so an export folder left set by caminhos cannot
    // redirect the files of later tests.
    void init()
    {
        DiretorioExportacaoPadrao.clear();
        QVERIFY(m_dir.isValid());
    }
    void excelNativoOuTexto_data();
    void excelNativoOuTexto();
    void gruposComoNaTela();
    void mestreDetalheExpandido();
    void rodapeComTotais();
    void fichasVaoParaCsv();
    void csvComoNaTela();
    void csvLongoComoNaTela_data();
    void csvLongoComoNaTela();
    void graficoComoTabela();
    void limiteDeLinhas_data();
    void limiteDeLinhas();
    void csvQueFalhaMantemAnterior();
    void csvSemFormulas();
    void colunasDemais_data();
    void colunasDemais();
    void caminhos_data();
    void caminhos();
    void nomeDaAba_data();
    void nomeDaAba();
    void html();
    void permissaoRecusada();
    void linhaUnica_data();
    void linhaUnica();
    void semProgramaParaAbrir_data();
    void semProgramaParaAbrir();

private:
    // One temporary folder for the whole run; tests that reuse a file name, such as lista.xls,
    // overwrite the earlier file.
    QTemporaryDir m_dir;
};

void TestExporta::excelNativoOuTexto_data()
{
    QTest::addColumn<bool>("nativo");
    // Native values with formats versus the grid's display text as plain strings.
    QTest::newRow("native format") << true;
    QTest::newRow("display text") << false;
}

void TestExporta::excelNativoOuTexto()
{
    QFETCH(bool, nativo);
    // Recording UI services for this test only; they collect opened files, messages and the busy
    // depth inspected below.
    ScopedUi ui;
    Janela j;
    const QString path = m_dir.filePath(QStringLiteral("lista.xls"));
    j.grade->setArqExcelExporta(path);
    j.painel->FormatoNativo = nativo;
    j.clicaExcel();
    // The file is opened exactly once, under the configured path, with no message, and busy state
    // ends balanced at depth 0.
    QCOMPARE(ui->openedFiles, QStringList{path});
    QVERIFY(ui->messages.isEmpty());
    QCOMPARE(ui->busyDepth, 0);

    const QJsonObject s = planilha(path);
    // Header plus the four default records, one column per field.
    QCOMPARE(s.value(QStringLiteral("nrows")).toInt(), 5);
    QCOMPARE(s.value(QStringLiteral("ncols")).toInt(), 5);
    QCOMPARE(readback::cell(s, 0, 3).value.toString(), QStringLiteral("Espera (s)"));
    QCOMPARE(readback::cell(s, 2, 2).value.toString(), QStringLiteral("José <adm> & cia"));
    // Record 4 has a null Espera; xlrd may report a formatted empty cell as "blank", so either
    // type passes.
    QVERIFY(QStringList({"empty", "blank"}).contains(readback::cell(s, 4, 3).type));
    // The empty login must leave no cell at all, so here only "empty" passes.
    QCOMPARE(readback::cell(s, 4, 2).type, QStringLiteral("empty"));
    const QJsonArray widths = s.value(QStringLiteral("widths")).toArray();
    // Espera's width of 120 must reach the sheet and come out wider than Id's column.
    QVERIFY(widths.at(3).toInt() > widths.at(0).toInt());
    const readback::XlsCell espera = readback::cell(s, 2, 3);
    const readback::XlsCell inicio = readback::cell(s, 2, 4);
    if (nativo) {
        QCOMPARE(readback::cell(s, 1, 0).type, QStringLiteral("number"));
        QCOMPARE(espera.type, QStringLiteral("number"));
        // Sheet row 2 is record 2, so Espera is 1234.5 * 2 = 2469.0, kept as a number with the
        // column's display format.
        QCOMPARE(espera.value.toDouble(), 2469.0);
        QCOMPARE(espera.format, QStringLiteral("#,##0.00"));
        QCOMPARE(inicio.type, QStringLiteral("xldate"));
        QCOMPARE(inicio.value.toDouble(), 45293.0); // 2024-01-02
    } else {
        QCOMPARE(readback::cell(s, 1, 0).type, QStringLiteral("text"));
        QCOMPARE(espera.type, QStringLiteral("text"));
        // Sheet row 2 is view row 1 once the header row is taken away.
        QCOMPARE(espera.value.toString(), j.visao->viewModel()->displayText(1, 3));
        QCOMPARE(inicio.value.toString(), j.visao->viewModel()->displayText(1, 4));
    }
    // A second reader, ssconvert, must see the same five rows and the login's double quotes
    // intact.
    const auto conv = readback::ssconvert(path);
    QCOMPARE(conv.at(0).size(), 5);
    QCOMPARE(conv.at(0).at(1).at(2), QStringLiteral("ana \"a\""));
}

void TestExporta::gruposComoNaTela()
{
    ScopedUi ui;
    Janela j;
    const QString path = m_dir.filePath(QStringLiteral("grupos.xls"));
    j.grade->setArqExcelExporta(path);
    // Grouping by Host and collapsing everything leaves only the header and the two group rows.
    j.visao->columnByFieldName(QStringLiteral("Host"))->setGroupIndex(0);
    j.visao->dataController()->fullCollapse();
    j.clicaExcel();
    QCOMPARE(primeiraColuna(planilha(path)), (QStringList{QStringLiteral("Id"), QStringLiteral("Host : pc-a"),
                                                          QStringLiteral("Host : pc-b")}));
    // Group pc-b holds the odd records, Ids 2 and 4, which appear under it once expanded.
    j.visao->expandRow(1); // pc-b
    j.clicaExcel();
    const QJsonObject s = planilha(path);
    QCOMPARE(primeiraColuna(s), (QStringList{QStringLiteral("Id"), QStringLiteral("Host : pc-a"),
                                             QStringLiteral("Host : pc-b"), QStringLiteral("2"), QStringLiteral("4")}));
    QVERIFY(readback::cell(s, 1, 0).bold);
    // Group pc-a stayed collapsed, so the export must not expand rows to reach its records.
    QCOMPARE(j.visao->rowExpanded(0), false); // nothing expanded for the export
}

void TestExporta::mestreDetalheExpandido()
{
    ScopedUi ui;
    Janela j;
    Bloqueios bloqueios;
    // Record 3 gets "conta" and "banco"; record 1's "cliente" stays hidden because its row is
    // never expanded.
    bloqueios.anexa(j, {3, "conta", 1, "cliente", 3, "banco"});
    j.visao->expandRow(2); // Id 3
    const QString path = m_dir.filePath(QStringLiteral("md.xls"));
    j.grade->setArqExcelExporta(path);
    j.clicaExcel();
    // Detail lines follow their master at once, header "Objeto" first, in the detail data's order,
    // before record 4.
    QCOMPARE(primeiraColuna(planilha(path)),
             (QStringList{QStringLiteral("Id"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                          QStringLiteral("Objeto"), QStringLiteral("conta"), QStringLiteral("banco"), QStringLiteral("4")}));
}

void TestExporta::rodapeComTotais()
{
    ScopedUi ui;
    Janela j;
    GridColumn *espera = j.visao->columnByFieldName(QStringLiteral("Espera"));
    // A sum in Espera's footer with a format that differs from the column's own, so the footer
    // cell's format can be told apart.
    espera->setFooterSummary(GridSummaryKind::Sum, QStringLiteral("#,##0.0"));
    j.visao->OptionsView.Footer = true;
    // Setting OptionsView.Footer alone is followed by optionsChanged so that the view takes the
    // new option.
    j.visao->optionsChanged();
    const QString path = m_dir.filePath(QStringLiteral("rodape.xls"));
    j.grade->setArqExcelExporta(path);
    j.clicaExcel();
    const QJsonObject s = planilha(path);
    // Header, four records and the footer row.
    QCOMPARE(s.value(QStringLiteral("nrows")).toInt(), 6);
    const readback::XlsCell total = readback::cell(s, 5, 3);
    QCOMPARE(total.type, QStringLiteral("number"));
    // The null Espera of record 4 adds nothing: 1234.5 + 2469 + 3703.5 = 1234.5 * 6.
    QCOMPARE(total.value.toDouble(), 1234.5 * 6);
    QCOMPARE(total.format, QStringLiteral("#,##0.0"));
    QVERIFY(total.bold);
}

void TestExporta::fichasVaoParaCsv()
{
    ScopedUi ui;
    Janela j;
    // A card view over the same source, with rows Login then Host, made the active level so the
    // export works on it.
    GridCardView *fichas = j.grade->createCardView(QStringLiteral("fichas"));
    fichas->setDataSource(&j.fonte);
    for (const char *f : {"Login", "Host"})
        fichas->createRow()->setFieldName(QString::fromLatin1(f));
    fichas->rowsChanged();
    GridLevel *nivel = j.grade->createLevel(QStringLiteral("nivelFichas"));
    j.grade->setLevelView(nivel, fichas);
    j.grade->setActiveLevel(nivel);
    const QString path = m_dir.filePath(QStringLiteral("fichas.xls"));
    j.grade->setArqExcelExporta(path);
    j.clicaExcel();
    // messages.value(0) yields an empty message when none was recorded, so the comparison fails
    // instead of crashing.
    QCOMPARE(ui->messages.value(0).text, kAvisoCsv);
    const QString csv = m_dir.filePath(QStringLiteral("fichas.csv"));
    // The .xls path becomes .csv beside it; columns follow the card rows' order and the empty
    // login is an empty field.
    QCOMPARE(readback::csv(csv), (QList<QStringList>{{"Login", "Host"}, {"ana \"a\"", "pc-a"},
                                                     {"José <adm> & cia", "pc-b"}, {"caio", "pc-a"}, {"", "pc-b"}}));
    // The CSV route opens nothing; it reports through messages.
    QVERIFY(ui->openedFiles.isEmpty());
}

// Every kind of value a lock list holds, written to CSV: each cell as the grid shows it,
// groups and details as expanded on screen.
void TestExporta::csvComoNaTela()
{
    ScopedUi ui;
    RecordData d;
    d.fields = {{"Spid", FieldType::Integer, 0},    {"Lidas", FieldType::LargeInt, 0},
                {"Cpu", FieldType::Float, 0},       {"Saldo", FieldType::Float, 0},
                {"Dia", FieldType::Date, 0},        {"Lote", FieldType::DateTime, 0},
                {"Texto", FieldType::String, 40},   {"Grupo", FieldType::String, 10}};
    const QDateTime lote(QDate(2024, 12, 11), QTime(8, 5, 9));
    // Cases that display text can spoil: 0.1 + 0.2, a 64-bit value beyond 2^53, 1e20 and 1e-7, a
    // leap day, a time one second before midnight, a UTC date-time, quotes with a semicolon, CJK
    // text with an emoji, a row of nulls, INT_MAX and 999.995.
    const QList<QVector<QVariant>> valores{
        {51, qlonglong(123456789012345678), 0.1 + 0.2, 1234567.891, QDate(2024, 2, 29), lote, QStringLiteral("diz \"oi\"; \"\""), "a"},
        {-7, qlonglong(-1), -2.5, -0.004, QDate(1999, 12, 31), lote.addSecs(86399), QStringLiteral("日本語 😀"), "b"},
        {0, qlonglong(0), 1e20, 0.0, QDate(2024, 1, 1), QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC), QString(), "a"},
        {QVariant(), QVariant(), 1e-7, QVariant(), QVariant(), QVariant(), QVariant(), "b"},
        {2147483647, qlonglong(1) << 40, 3.0, 999.995, QDate(2024, 2, 29), lote.addSecs(60), QStringLiteral("\""), "a"},
    };
    for (const QVector<QVariant> &v : valores)
        d.cells += v;
    Janela j(d);
    GridColumn *saldo = j.visao->columnByFieldName(QStringLiteral("Saldo"));
    saldo->setProperties(GridColumn::PropertiesKind::Currency);
    saldo->setDisplayFormatAssigned(true);
    // Three sections: positives, negatives in parentheses, and the literal "zero" for 0.0.
    saldo->setDisplayFormat(QStringLiteral("#,##0.00;(#,##0.00);zero"));

    const QString path = m_dir.filePath(QStringLiteral("tela.csv"));
    // Writes the view in table view form to the same path each time and reads the result back
    // through Python's csv.
    const auto exporta = [&] {
        CsvWriter w(path);
        writeView(j.visao, w, false);
        return readback::csv(path);
    };
    const TableViewModel *m = j.visao->viewModel();
    // The expected file is built from the view model's own display text, so CSV must match the
    // grid cell for cell rather than some fixed formatting.
    QList<QStringList> esperado{{"Spid", "Lidas", "Cpu", "Saldo", "Dia", "Lote", "Texto", "Grupo"}};
    for (int r = 0; r < valores.size(); ++r) {
        QStringList linha;
        for (int c = 0; c < d.fieldCount(); ++c)
            linha << m->displayText(r, c);
        esperado << linha;
    }
    QCOMPARE(esperado.at(1).at(6), QStringLiteral("diz \"oi\"; \"\""));
    QCOMPARE(esperado.at(1).at(3), QStringLiteral("1,234,567.89"));
    // Row 3 is record index 2, whose Saldo is 0.0, so the format's third section applies.
    QCOMPARE(esperado.at(3).at(3), QStringLiteral("zero"));
    QCOMPARE(exporta(), esperado);

    // grouped by "Grupo", only "b" expanded
    j.visao->columnByFieldName(QStringLiteral("Grupo"))->setGroupIndex(0);
    j.visao->dataController()->fullCollapse();
    j.visao->expandRow(1);
    const QList<QStringList> agrupado = exporta();
    // Header, group a collapsed, group b, then its two records, indices 1 and 3.
    QCOMPARE(agrupado.size(), 5);
    QCOMPARE(agrupado.at(0).size(), 7); // the grouping column is not shown
    QCOMPARE(agrupado.at(1), QStringList{QStringLiteral("Grupo : a")});
    QCOMPARE(agrupado.at(2), QStringList{QStringLiteral("Grupo : b")});
    // Grupo is the last field, so mid(0, 7) drops it from the ungrouped rows, matching the seven
    // header columns.
    QCOMPARE(agrupado.at(3), esperado.at(2).mid(0, 7));
    QCOMPARE(agrupado.at(4), esperado.at(4).mid(0, 7));
}

void TestExporta::csvLongoComoNaTela_data()
{
    QTest::addColumn<QString>("caso");
    // Data order, a view sort, a data-set filter, and an expanded master deep in the list.
    QTest::newRow("in arrival order") << QStringLiteral("chegada");
    QTest::newRow("sorted by login, descending") << QStringLiteral("ordenada");
    QTest::newRow("filtered by the data set") << QStringLiteral("filtrada");
    QTest::newRow("a master expanded far down") << QStringLiteral("mestre");
}

// A long list goes out line for line as the grid shows it, however its rows are ordered and
// chosen, and with a master record's details open in the middle of it.
void TestExporta::csvLongoComoNaTela()
{
    QFETCH(QString, caso);
    ScopedUi ui;
    // 20,000 rows, under the 65,536-row limit, long enough for errors that only show far into the
    // file.
    const int n = 20000;
    RecordData d;
    d.fields = camposSessoes();
    // Login is null every 7th row, a quoted text with a semicolon every 5th otherwise, else "u<i>
    // ação"; Espera is null every 11th row and negative when i is a multiple of 3, so i = 10 gives
    // "diz \"oi\"; 10" and a wait of 12.5.
    for (int i = 0; i < n; ++i)
        d.cells += QVector<QVariant>{i + 1, QStringLiteral("pc-%1").arg(i % 13),
                                     i % 7 == 0   ? QVariant()
                                     : i % 5 == 0 ? QVariant(QStringLiteral("diz \"oi\"; %1").arg(i))
                                                  : QVariant(QStringLiteral("u%1 ação").arg(i)),
                                     i % 11 == 0 ? QVariant() : QVariant((i % 3 ? 1.25 : -0.5) * i),
                                     QDate(2024, 1, 1).addDays(i % 400)};
    Janela j(d);
    Bloqueios bloqueios;
    int mestre = -1;
    if (caso == QLatin1String("ordenada")) {
        // The sort is on the view, not the data set, so display order differs from data order.
        j.visao->columnByFieldName(QStringLiteral("Login"))->setSortOrder(GridSortOrder::Descending);
    } else if (caso == QLatin1String("filtrada")) {
        // Ids 5001 to 20000 remain, which is the n - 5000 checked below.
        j.ds.setFilter(QStringLiteral("Id > 5000"));
        j.ds.setFiltered(true);
    } else if (caso == QLatin1String("mestre")) {
        // Two locks under Id 15000 with a quoted object, and one under Id 3 that is never
        // expanded.
        bloqueios.anexa(j, {15000, "conta", 3, "cliente", 15000, "banco \"central\""});
        mestre = 14999; // Id 15000
        j.visao->expandRow(mestre);
    }

    const TableViewModel *m = j.visao->viewModel();
    // Rows the view holds after the filter; the loop takes display text by view row, so sorting is
    // already applied.
    const int linhas = j.visao->dataController()->recordCount();
    QCOMPARE(linhas, caso == QLatin1String("filtrada") ? n - 5000 : n);
    QList<QStringList> esperado{{"Id", "Host", "Login", "Espera (s)", "Inicio"}};
    for (int r = 0; r < linhas; ++r) {
        QStringList linha;
        for (int c = 0; c < d.fieldCount(); ++c)
            linha << m->displayText(r, c);
        esperado << linha;
        if (r == mestre)
            esperado << QList<QStringList>{{"Objeto"}, {"conta"}, {"banco \"central\""}};
    }
    if (caso == QLatin1String("ordenada"))
        QCOMPARE(esperado.at(1).at(2), QStringLiteral("u9999 ação"));

    const QString path = m_dir.filePath(QStringLiteral("longa.csv"));
    {
        CsvWriter w(path);
        // writeView's result counts every line written, header and detail lines included; the
        // inner block ends the writer before the file is read.
        QCOMPARE(writeView(j.visao, w, false), int(esperado.size()));
    }
    const QList<QStringList> lido = readback::csv(path);
    QCOMPARE(lido.size(), esperado.size());
    for (int r = 0; r < lido.size(); ++r)
        QCOMPARE(lido.at(r), esperado.at(r)); // stops at the first line that differs
}

void TestExporta::graficoComoTabela()
{
    ScopedUi ui;
    Janela j;
    GridChartView *grafico = j.grade->createChartView(QStringLiteral("grafico"));
    grafico->setDataSource(&j.fonte);
    // The category takes its values from Login with the caption "Usuário"; the one series takes
    // Espera.
    grafico->categories.dataBinding.fieldName = QStringLiteral("Login");
    grafico->categories.displayText = QStringLiteral("Usuário");
    GridChartSeries *serie = grafico->createSeries(QStringLiteral("serieEspera"));
    serie->dataBinding.fieldName = QStringLiteral("Espera");
    serie->displayText = QStringLiteral("Espera");
    GridLevel *nivel = j.grade->createLevel(QStringLiteral("nivelGrafico"));
    j.grade->setLevelView(nivel, grafico);
    j.grade->setActiveLevel(nivel);
    const QString path = m_dir.filePath(QStringLiteral("grafico.xls"));
    j.grade->setArqExcelExporta(path);
    j.clicaExcel();
    QCOMPARE(ui->openedFiles, QStringList{path});
    const QJsonObject s = planilha(path);
    // The chart goes out as a table: header, then one row per category.
    QCOMPARE(s.value(QStringLiteral("nrows")).toInt(), 5);
    QCOMPARE(readback::cell(s, 0, 0).value.toString(), QStringLiteral("Usuário"));
    QCOMPARE(readback::cell(s, 0, 1).value.toString(), QStringLiteral("Espera"));
    QCOMPARE(readback::cell(s, 3, 0).value.toString(), QStringLiteral("caio"));
    // Sheet row 3 is record 3: login "caio" and Espera 1234.5 * 3 = 3703.5.
    QCOMPARE(readback::cell(s, 3, 1).value.toDouble(), 3703.5);
}

void TestExporta::limiteDeLinhas_data()
{
    QTest::addColumn<int>("linhas");
    QTest::addColumn<QString>("configurado");
    QTest::addColumn<QString>("escrito");
    QTest::newRow("65,536 rows: XLS") << 65536 << QStringLiteral("grande.xls") << QStringLiteral("grande.xls");
    // One row past the limit goes to CSV; the extension is matched without regard to case and
    // written as lower-case ".csv" beside "GRANDE".
    QTest::newRow("65,537 rows: CSV, .XLS in capitals") << 65537 << QStringLiteral("GRANDE.XLS") << QStringLiteral("GRANDE.csv");
}

void TestExporta::limiteDeLinhas()
{
    QFETCH(int, linhas);
    QFETCH(QString, configurado);
    QFETCH(QString, escrito);
    ScopedUi ui;
    // Past the fourth record logins are "u<i>" and every Espera has a value.
    Janela j(sessoes(linhas));
    const QString path = m_dir.filePath(configurado);
    j.grade->setArqExcelExporta(path);
    j.clicaExcel();
    const QString out = m_dir.filePath(escrito);
    QVERIFY(QFileInfo::exists(out));
    if (linhas <= 65536) {
        QCOMPARE(ui->openedFiles, QStringList{path});
        QVERIFY(ui->messages.isEmpty());
        // 65,536 records plus a header exceed one XLS sheet's 65,536 rows, so the records are
        // summed over every sheet, one header taken off each.
        const QJsonObject book = readback::xlrd(out, {linhas});
        int total = 0;
        for (const QJsonValue &s : book.value(QStringLiteral("sheets")).toArray())
            total += s.toObject().value(QStringLiteral("nrows")).toInt() - 1; // each sheet under the header
        QCOMPARE(total, linhas);
    } else {
        QVERIFY(ui->openedFiles.isEmpty());
        QCOMPARE(ui->messages.size(), 2);
        QCOMPARE(ui->messages.at(0).kind, UiServices::Kind::Warning);
        QCOMPARE(ui->messages.at(0).text, kAvisoCsv);
        // The warning comes while the busy state is still held; the success message that follows
        // names the CSV path.
        QCOMPARE(ui->messages.at(0).busyDepth, 1);
        QCOMPARE(ui->messages.at(1).kind, UiServices::Kind::Information);
        QCOMPARE(ui->messages.at(1).text, QStringLiteral("Arquivo [") + out + QStringLiteral("] gerado com sucesso!"));
        const QList<QStringList> rows = readback::csv(out);
        QCOMPARE(rows.size(), linhas + 1);
        QCOMPARE(rows.at(1).at(2), QStringLiteral("ana \"a\""));
        // The last line carries the highest Id, which equals the record count.
        QCOMPARE(rows.last().at(0), QString::number(linhas));
    }
}

// The CSV route on a disk that fills up midway: the error box instead of the success
// message, the older file of that name as it was, no temporary file left beside it.
void TestExporta::csvQueFalhaMantemAnterior()
{
    ScopedUi ui;
    // One record over the row limit, to take the CSV route.
    Janela j(sessoes(65537));
    const QString pasta = m_dir.filePath(QStringLiteral("disco-cheio"));
    QVERIFY(QDir().mkpath(pasta));
    const QString csv = pasta + QStringLiteral("/grande.csv");
    {
        // An older file with the target CSV's name, whose bytes must survive the failed export.
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("anterior");
    }
    j.grade->setArqExcelExporta(pasta + QStringLiteral("/grande.xls"));
    {
        // The limit holds only inside this block, so the readback below is not held to it.
        FileSizeLimit cheio(256 * 1024);
        j.clicaExcel();
    }
    QVERIFY(ui->openedFiles.isEmpty());
    QCOMPARE(ui->messages.size(), 2);
    QCOMPARE(ui->messages.at(0).text, kAvisoCsv);
    QCOMPARE(ui->messages.at(1).kind, UiServices::Kind::Error);
    // The error text must name the CSV path; the actual text is printed if it does not.
    QVERIFY2(ui->messages.at(1).text.contains(csv), qPrintable(ui->messages.at(1).text));
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("anterior"));
    // Only the older CSV is in the folder: no .xls, no partial or hidden file.
    QCOMPARE(QDir(pasta).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("grande.csv")});
}

// Host and program names come from the client machines: a name a spreadsheet program would
// run as a formula goes out with an apostrophe before it; numbers, negative ones too, as the
// grid shows them.
void TestExporta::csvSemFormulas()
{
    ScopedUi ui;
    RecordData d;
    d.fields = {{"Spid", FieldType::Integer, 0}, {"Host", FieldType::String, 40}, {"Programa", FieldType::String, 40},
                {"Cpu", FieldType::Float, 0}, {"Saldo", FieldType::Float, 0}};
    // Each text starts with a character a spreadsheet treats as a formula or control: =, +, @, -,
    // tab and carriage return.
    d.cells += QVector<QVariant>{-7, QStringLiteral("=1+1"), QStringLiteral("+cmd|' /C calc'!A0"), -2.5, -1234.5};
    d.cells += QVector<QVariant>{8, QStringLiteral("@SUM(A1:A2)"), QStringLiteral("-2+3+cmd|' /C calc'!A0"), 1e-7, 0.5};
    d.cells += QVector<QVariant>{-1, QStringLiteral("\tpc-9"), QStringLiteral("\r=1+1"), -1e-7, -0.004};
    // '=' not at the start and a plain program name must go out unchanged; the nulls go out as
    // empty fields.
    d.cells += QVector<QVariant>{2, QStringLiteral("pc=1"), QStringLiteral("sqlcmd -S"), QVariant(), QVariant()};
    Janela j(d);
    GridColumn *saldo = j.visao->columnByFieldName(QStringLiteral("Saldo"));
    saldo->setProperties(GridColumn::PropertiesKind::Currency);
    saldo->setDisplayFormatAssigned(true);
    saldo->setDisplayFormat(QStringLiteral("#,##0.00"));
    const TableViewModel *m = j.visao->viewModel();
    // With a one-section format a negative currency keeps its minus sign, with no parentheses.
    QCOMPARE(m->displayText(0, 4), QStringLiteral("-1,234.50"));
    const QString path = m_dir.filePath(QStringLiteral("formulas.csv"));
    {
        CsvWriter w(path);
        writeView(j.visao, w, false);
    }
    // Spid, Cpu and Saldo of view row r as the grid shows them; numeric columns get no apostrophe
    // even when negative.
    auto numeros = [&](int r) { return QStringList{m->displayText(r, 0)} << m->displayText(r, 3) << m->displayText(r, 4); };
    const QList<QStringList> lido = readback::csv(path);
    QCOMPARE(lido.size(), 5);
    QCOMPARE(lido.at(1), (QStringList{numeros(0)[0], "'=1+1", "'+cmd|' /C calc'!A0", numeros(0)[1], numeros(0)[2]}));
    QCOMPARE(lido.at(2), (QStringList{numeros(1)[0], "'@SUM(A1:A2)", "'-2+3+cmd|' /C calc'!A0", numeros(1)[1], numeros(1)[2]}));
    QCOMPARE(lido.at(3), (QStringList{numeros(2)[0], "'\tpc-9", "'\r=1+1", numeros(2)[1], numeros(2)[2]}));
    QCOMPARE(lido.at(4), (QStringList{"2", "pc=1", "sqlcmd -S", "", ""}));
    // "-7" and Cpu's "-1e-7" as shown keep their leading minus sign in the file.
    QVERIFY(lido.at(1).at(0).startsWith(QLatin1Char('-')) && lido.at(3).at(3).startsWith(QLatin1Char('-')));
}

void TestExporta::colunasDemais_data()
{
    QTest::addColumn<int>("colunas");
    QTest::addColumn<int>("ocultas");
    QTest::newRow("256 columns: XLS") << 256 << 0;
    QTest::newRow("257 columns: CSV") << 257 << 0;
    // 258 columns with two hidden leave 256 visible, so only visible columns count towards the
    // limit.
    QTest::newRow("258 columns, two hidden: XLS") << 258 << 2;
    QTest::newRow("400 columns: CSV") << 400 << 0;
}

// A view wider than a worksheet goes to CSV, as a view longer than one does, with a warning
// that names the column limit.
void TestExporta::colunasDemais()
{
    QFETCH(int, colunas);
    QFETCH(int, ocultas);
    ScopedUi ui;
    RecordData d;
    // Columns C0, C1, ...; each of the three records holds "v<row>.<column>".
    for (int c = 0; c < colunas; ++c)
        d.fields.append({QStringLiteral("C%1").arg(c), FieldType::String, 10});
    for (int r = 0; r < 3; ++r) {
        QVector<QVariant> linha;
        for (int c = 0; c < colunas; ++c)
            linha << QVariant(QStringLiteral("v%1.%2").arg(r).arg(c));
        d.cells += linha;
    }
    Janela j(d);
    j.visao->beginUpdate();
    // Hiding the first columns keeps the last one visible, which the checks below read.
    for (int c = 0; c < ocultas; ++c)
        j.visao->columns().at(c)->setVisible(false);
    j.visao->endUpdate();
    const int visiveis = colunas - ocultas;
    const QString path = m_dir.filePath(QStringLiteral("largo%1.xls").arg(colunas));
    j.grade->setArqExcelExporta(path);
    j.clicaExcel();
    // Going to CSV is a warning, never an error, whatever the width.
    QCOMPARE(ui->errorTexts(), QStringList());
    if (visiveis <= 256) {
        QVERIFY2(ui->messages.isEmpty(), qPrintable(ui->messages.value(0).text));
        QCOMPARE(ui->openedFiles, QStringList{path});
        const QJsonObject s = planilha(path);
        QCOMPARE(s.value(QStringLiteral("ncols")).toInt(), visiveis);
        // Sheet row 3 is the third record and its last visible cell is the last original column:
        // with 258 columns and two hidden, cell (3, 255) reads "v2.257".
        QCOMPARE(readback::cell(s, 3, visiveis - 1).value.toString(), QStringLiteral("v2.%1").arg(colunas - 1));
        return;
    }
    const QString csv = m_dir.filePath(QStringLiteral("largo%1.csv").arg(colunas));
    QVERIFY(ui->openedFiles.isEmpty());
    QCOMPARE(ui->messages.size(), 2);
    QCOMPARE(ui->messages.at(0).kind, UiServices::Kind::Warning);
    QCOMPARE(ui->messages.at(0).text, kAvisoColunas);
    QCOMPARE(ui->messages.at(1).kind, UiServices::Kind::Information);
    QCOMPARE(ui->messages.at(1).text, QStringLiteral("Arquivo [") + csv + QStringLiteral("] gerado com sucesso!"));
    // With too many columns no .xls is written; only the CSV beside it.
    QVERIFY(!QFileInfo::exists(path));
    const QList<QStringList> rows = readback::csv(csv);
    QCOMPARE(rows.size(), 4);
    for (const QStringList &row : rows)
        QCOMPARE(row.size(), visiveis);
    QCOMPARE(rows.at(0).last(), QStringLiteral("C%1").arg(colunas - 1));
    QCOMPARE(rows.at(3).last(), QStringLiteral("v2.%1").arg(colunas - 1));
}

void TestExporta::caminhos_data()
{
    QTest::addColumn<QString>("daGrade");
    QTest::addColumn<QString>("doPainel");
    QTest::addColumn<QString>("diretorioPadrao");
    QTest::addColumn<int>("idioma");
    QTest::addColumn<QString>("respostaDialogo"); // "-": no dialog expected; "": cancelled
    QTest::addColumn<QString>("esperado");         // "@prog/<prefix>": generated name in the program's folder
    QTest::addColumn<bool>("aberto");
    const QString d = QStringLiteral("$TMP/");
    // "$TMP/" stands for the temporary folder; the grid's path wins over the panel's.
    QTest::newRow("grid's setting wins") << d + "grade.xls" << d + "painel.xls" << "" << 0 << "-" << d + "grade.xls" << true;
    QTest::newRow("panel's setting") << "" << d + "painel.xls" << "" << 0 << "-" << d + "painel.xls" << true;
    // With no path, a missing folder or a bare file name, the file goes to the program's folder
    // under a generated name.
    QTest::newRow("nothing set: program folder") << "" << "" << "" << 0 << "-" << "@prog/ArquivoExportação_" << true;
    QTest::newRow("missing folder: program folder") << d + "nao/existe.xls" << "" << "" << 0 << "-" << "@prog/ArquivoExportação_" << true;
    QTest::newRow("no folder part: program folder") << "solto.xls" << "" << "" << 0 << "-" << "@prog/ArquivoExportação_" << true;
    // A set export folder replaces the grid's path with a generated name in that folder.
    QTest::newRow("export folder replaces the setting") << d + "grade.xls" << "" << "$TMP" << 0 << "-" << d + "ArquivoExportação_" << true;
    QTest::newRow("other extension: .xls beside it, not opened") << d + "planilha.xlsx" << "" << "" << 0 << "-" << d + "planilha.xls" << false;
    // Language 2 shows a save dialog; an empty answer is a cancel that keeps the configured path.
    QTest::newRow("Spanish: dialog cancelled keeps the path") << d + "grade.xls" << "" << "" << 2 << "" << d + "grade.xls" << true;
    QTest::newRow("Spanish: dialog chooses") << d + "grade.xls" << "" << "" << 2 << d + "elegido.xls" << d + "elegido.xls" << true;
    QTest::newRow("Spanish name in the program folder") << "" << "" << "" << 2 << "" << "@prog/ArchivoExportación_" << true;
}

void TestExporta::caminhos()
{
    QFETCH(QString, daGrade);
    QFETCH(QString, doPainel);
    QFETCH(QString, diretorioPadrao);
    QFETCH(int, idioma);
    QFETCH(QString, respostaDialogo);
    QFETCH(QString, esperado);
    QFETCH(bool, aberto);
    const QString tmp = m_dir.path();
    // Replaces the placeholder with this run's temporary folder.
    auto fix = [&](QString s) { return s.replace(QStringLiteral("$TMP"), tmp); };
    ScopedUi ui;
    Janela j;
    j.grade->setArqExcelExporta(fix(daGrade));
    j.painel->ArqExcelExporta = fix(doPainel);
    // A global read by the export; cleared right after the click as well as in init.
    DiretorioExportacaoPadrao = fix(diretorioPadrao);
    j.painel->setIdioma(idioma);
    j.grade->setIdioma(idioma);
    if (respostaDialogo != QLatin1String("-"))
        ui->saveAnswers << fix(respostaDialogo);
    j.clicaExcel();
    DiretorioExportacaoPadrao.clear();
    QCOMPARE(ui->saveDialogs.size(), respostaDialogo == QLatin1String("-") ? 0 : 1);
    if (!ui->saveDialogs.isEmpty()) {
        QCOMPARE(ui->saveDialogs.at(0).caption, QStringLiteral("Exportación de Archivo XLS"));
        QVERIFY(ui->saveDialogs.at(0).filter.contains(QStringLiteral("*.xls")));
    }
    QVERIFY2(ui->errors.isEmpty() && ui->messages.isEmpty(), qPrintable(ui->messages.value(0).text));
    QString onde = fix(esperado);
    if (onde.startsWith(QLatin1String("@prog/")))
        onde = QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) + QDir::separator()
            + onde.mid(6); // the folder of the program, which it can write
    QString escrito;
    if (onde.endsWith(QLatin1Char('_'))) { // a generated name: prefix, 13 to 15 digits, .xls
        const QFileInfo prefixo(onde);
        // Exactly one file with the prefix; each row removes its file at the end so the next row's
        // glob cannot find two.
        const QStringList achados = QDir(prefixo.path()).entryList({prefixo.fileName() + QStringLiteral("*.xls")});
        QCOMPARE(achados.size(), 1);
        QVERIFY(QRegularExpression(QStringLiteral("^.*_\\d{13,15}\\.xls$")).match(achados.first()).hasMatch());
        escrito = prefixo.path() + QDir::separator() + achados.first();
    } else {
        escrito = onde;
    }
    QVERIFY2(QFileInfo::exists(escrito), qPrintable(escrito));
    QCOMPARE(planilha(escrito).value(QStringLiteral("nrows")).toInt(), 5);
    // Files with another extension are written as .xls and not opened.
    QCOMPARE(ui->openedFiles, aberto ? QStringList{escrito} : QStringList());
    QFile::remove(escrito);
}

void TestExporta::nomeDaAba_data()
{
    QTest::addColumn<QString>("nome");
    QTest::addColumn<int>("linhas");
    QTest::addColumn<QString>("aba");
    QTest::addColumn<QString>("erro");
    QTest::newRow("renamed") << QStringLiteral("Sessões") << 4 << QStringLiteral("Sessões") << QString();
    // 32 characters, one over the 31 allowed for a sheet name; the workbook is still written with
    // the default sheet name.
    QTest::newRow("over 31 characters: error, file stays") << QString(32, QLatin1Char('x')) << 4 << QStringLiteral("Planilha1")
                                                           << QStringLiteral("mais de 31");
    QTest::newRow("bracket: error, file stays") << QStringLiteral("a[1]") << 4 << QStringLiteral("Planilha1")
                                                << QStringLiteral("caractere inválido");
}

void TestExporta::nomeDaAba()
{
    QFETCH(QString, nome);
    QFETCH(int, linhas);
    QFETCH(QString, aba);
    QFETCH(QString, erro);
    ScopedUi ui;
    Janela j(sessoes(linhas));
    const QString path = m_dir.filePath(QStringLiteral("aba.xls"));
    j.grade->setArqExcelExporta(path);
    // The panel's sheet name; if refused, the sheet keeps "Planilha1".
    j.painel->NomeAbaExcel = nome;
    j.clicaExcel();
    QCOMPARE(planilha(path).value(QStringLiteral("name")).toString(), aba);
    if (erro.isEmpty()) {
        QVERIFY(ui->messages.isEmpty());
        QCOMPARE(ui->openedFiles, QStringList{path});
    } else {
        // One error naming the cause; the file stays, is not opened, and busy state is balanced.
        QCOMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->messages.at(0).kind, UiServices::Kind::Error);
        QVERIFY2(ui->messages.at(0).text.contains(erro), qPrintable(ui->messages.at(0).text));
        QVERIFY(ui->openedFiles.isEmpty());
        QCOMPARE(ui->busyDepth, 0);
    }
}

void TestExporta::html()
{
    ScopedUi ui;
    Janela j;
    const QString path = m_dir.filePath(QStringLiteral("lista.html"));
    // The grid's HTML path, as setArqExcelExporta is for Excel.
    j.grade->setArqHTMLExporta(path);
    j.clicaHtml();
    QCOMPARE(ui->openedFiles, QStringList{path});
    QString charset;
    // Each cell comes back as its tag, "th" or "td", a colon and its text, and the declared
    // charset is passed out.
    const QList<QStringList> rows = readback::html(path, &charset);
    QCOMPARE(charset.toLower(), QStringLiteral("utf-8"));
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows.at(0).at(3), QStringLiteral("th:Espera (s)"));
    // The <, > and & of the login must read back unchanged through the HTML parser.
    QCOMPARE(rows.at(2).at(2), QStringLiteral("td:José <adm> & cia"));
    QCOMPARE(rows.at(1).at(2), QStringLiteral("td:ana \"a\""));
    QCOMPARE(rows.at(1).at(3), QStringLiteral("td:") + j.visao->viewModel()->displayText(0, 3));
}

void TestExporta::permissaoRecusada()
{
    // Idioma 1 checks permission 339; without a connection it is refused and nothing is written.
    for (int botao = 0; botao < 2; ++botao) {
        ScopedUi ui;
        Janela j;
        // Only the panel's language changes; the grid keeps 0.
        j.painel->setIdioma(1);
        const QString xls = m_dir.filePath(QStringLiteral("negado.xls"));
        const QString html = m_dir.filePath(QStringLiteral("negado.html"));
        j.grade->setArqExcelExporta(xls);
        j.grade->setArqHTMLExporta(html);
        botao == 0 ? j.clicaExcel() : j.clicaHtml();
        QCOMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->messages.at(0).text, kSemPermissao);
        QCOMPARE(ui->messages.at(0).kind, UiServices::Kind::Error);
        QVERIFY(!QFileInfo::exists(xls) && !QFileInfo::exists(html));
        QVERIFY(ui->openedFiles.isEmpty());
    }
}

void TestExporta::linhaUnica_data()
{
    QTest::addColumn<int>("detalhes");  // detail views
    QTest::addColumn<QStringList>("linhas");
    // master: Cliente (key Nome): O'Brien, Ana, Zé (no details)
    QTest::newRow("single view: one line per master") << 0
        << QStringList{"O'Brien|1|", "Ana|2|", "Zé|3|"};
    QTest::newRow("one detail view") << 1
        << QStringList{"O'Brien|1|p1", "O'Brien|1|p3", "Ana|2|p2", "Zé|3|"};
    // Per master, the first view's lines then the second's; a view with no rows for that master
    // adds one empty line, so Zé has two.
    QTest::newRow("two detail views: first A's lines, then B's") << 2
        << QStringList{"O'Brien|1|p1", "O'Brien|1|p3", "O'Brien|1|t1", "Ana|2|p2", "Ana|2|", "Zé|3|", "Zé|3|"};
}

void TestExporta::linhaUnica()
{
    QFETCH(int, detalhes);
    QFETCH(QStringList, linhas);
    ScopedUi ui;
    QWidget form;
    auto *grade = new TcxDBGridKVO(&form);
    GridLevel *nivel = grade->createLevel(QStringLiteral("nivel"));
    GridTableView *mestre = grade->createTableView(QStringLiteral("clientes"));
    grade->setLevelView(nivel, mestre);
    RecordData m;
    m.fields = {{"Nome", FieldType::String, 20}, {"Codigo", FieldType::Integer, 0}};
    // Flat cells, two per record: Nome then Codigo.
    m.cells = {"O'Brien", 1, "Ana", 2, "Zé", 3};
    ClientDataSet mds;
    mds.setData(m);
    mds.setFilter(QStringLiteral("Codigo = 2")); // the user's filter: not applied to the export, left alone
    mds.setFiltered(true);
    DataSource mfonte;
    mfonte.setDataSet(&mds);
    mestre->setDataSource(&mfonte);
    for (const char *f : {"Nome", "Codigo"})
        mestre->createColumn()->setFieldName(QString::fromLatin1(f));
    // Detail records are matched to masters by Nome.
    mestre->dataController()->KeyFieldNames = QStringLiteral("Nome");

    ClientDataSet pedidos, tarefas;
    DataSource pfonte, tfonte;
    if (detalhes >= 1) {
        RecordData p;
        p.fields = {{"NOME", FieldType::String, 20}, {"Item", FieldType::String, 10}}; // other case: one field
        // "Ninguém" matches no master, so p4 appears on no line.
        p.cells = {"O'Brien", "p1", "Ana", "p2", "O'Brien", "p3", "Ninguém", "p4"};
        pedidos.setData(p);
        pfonte.setDataSet(&pedidos);
        GridTableView *v = grade->createTableView(QStringLiteral("pedidos"));
        v->setDataSource(&pfonte);
        v->createColumn()->setFieldName(QStringLiteral("Item"));
        // Each detail view goes in its own child level under the master level.
        nivel->add(QStringLiteral("nivelPedidos"))->setGridView(v);
    }
    if (detalhes >= 2) {
        RecordData t;
        t.fields = {{"Nome", FieldType::String, 20}, {"Item", FieldType::String, 10}};
        t.cells = {"O'Brien", "t1"};
        tarefas.setData(t);
        tfonte.setDataSet(&tarefas);
        GridTableView *v = grade->createTableView(QStringLiteral("tarefas"));
        v->setDataSource(&tfonte);
        v->createColumn()->setFieldName(QStringLiteral("Item"));
        nivel->add(QStringLiteral("nivelTarefas"))->setGridView(v);
    }
    // The filter and the visible record count, compared after the export.
    const QString antes = mds.filter();
    const int registrosAntes = mds.recordCount();

    auto *painel = new TcxDBGridPanelKVO(&form);
    painel->ExpExcelRegistroUnico = true;
    painel->setcxDBGridKVO(grade);
    painel->setIdioma(0);
    const QString path = m_dir.filePath(QStringLiteral("linha.xls"));
    // The grid has no path of its own, so the panel's path is the one used.
    painel->ArqExcelExporta = path;
    QVERIFY(botao(painel, "fBtnExcel")->popupMenu());
    // The Excel button's menu; its second action starts the single-line export.
    botao(painel, "fBtnExcel")->popupMenu()->actions().at(1)->trigger();
    QVERIFY2(ui->messages.isEmpty(), qPrintable(ui->messages.value(0).text));
    QCOMPARE(ui->openedFiles, QStringList{path});

    const QJsonObject s = planilha(path);
    QCOMPARE(readback::cell(s, 0, 0).value.toString(), QStringLiteral("Nome"));
    QStringList lidas;
    for (int r = 1; r < s.value(QStringLiteral("nrows")).toInt(); ++r) {
        QStringList campos;
        for (int c = 0; c < 3; ++c) {
            const readback::XlsCell cell = readback::cell(s, r, c);
            // Numbers go through QString::number, so Codigo 1.0 reads "1"; empty cells read as
            // empty text.
            campos << (cell.type == QLatin1String("number") ? QString::number(cell.value.toDouble())
                                                             : cell.value.toVariant().toString());
        }
        lidas << campos.join(QLatin1Char('|'));
    }
    QCOMPARE(lidas, linhas);
    QCOMPARE(mds.filter(), antes); // the user's grid untouched
    QCOMPARE(mds.recordCount(), registrosAntes);
}

void TestExporta::semProgramaParaAbrir_data()
{
    QTest::addColumn<bool>("html");
    QTest::addColumn<int>("idioma");
    QTest::addColumn<QString>("aviso");
    const QString pt = QStringLiteral("O arquivo foi gerado, mas nenhum programa pôde abri-lo:\n");
    QTest::newRow("XLS") << false << 0 << pt;
    QTest::newRow("HTML") << true << 0 << pt;
    // The message text follows the language; the file's native absolute path is appended.
    QTest::newRow("HTML, Spanish") << true << 2
                                   << QStringLiteral("El archivo fue generado, pero ningún programa pudo abrirlo:\n");
}

// No application opens the file (no desktop, no association): a message says where it is.
void TestExporta::semProgramaParaAbrir()
{
    QFETCH(bool, html);
    QFETCH(int, idioma);
    QFETCH(QString, aviso);
    ScopedUi ui;
    // The recorded open reports failure, as when no program is associated with the file.
    ui->openSucceeds = false;
    Janela j;
    j.grade->setIdioma(idioma);
    j.painel->setIdioma(idioma);
    const QString path = m_dir.filePath(html ? QStringLiteral("lista.html") : QStringLiteral("lista.xls"));
    if (html) {
        j.grade->setArqHTMLExporta(path);
        j.clicaHtml();
    } else {
        j.grade->setArqExcelExporta(path);
        j.clicaExcel();
    }
    QVERIFY(QFileInfo::exists(path));
    // The open is still tried, once, with the configured path.
    QCOMPARE(ui->openedFiles, QStringList{path});
    // One message only: the prefix and the native absolute path of the file.
    QCOMPARE(ui->messageTexts(), QStringList{aviso + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())});
    QCOMPARE(ui->messages.first().kind, UiServices::Kind::Information);
    QVERIFY(ui->errors.isEmpty());
}

// Creates the application object Qt Test needs and runs each private slot.
QTEST_MAIN(TestExporta)
#include "tst_exporta.moc"
