// The report of a table view, written as PDF and read back with poppler (pdftotext,
// pdfimages): page header and footer on every page, page numbers, the options, pages
// down and across.
#include "ClientDataSet.h"
#include "DataSource.h"
#include "GridBandedTableView.h"
#include "GridColumn.h"
#include "GridControl.h"
#include "GridReport.h"
#include "GridTableView.h"
#include "PdfReader.h"
#include "TableViewSource.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// `rows` sessions over 5 hosts; `wide` adds columns until the view is far wider than a
// portrait page.
RecordData sessions(int rows, bool wide)
{
    // Row i gets host i % 5, so the five hosts cycle host0 to host4, and the login "user" plus i
    // padded to four digits. The padding keeps a search for user0001 from also matching inside
    // user0010. Wait is i * 1.5, so for example i = 7 gives host2, user0007 and 10.5.
    RecordData d;
    d.fields = {{"Host", FieldType::String, 20}, {"Login", FieldType::String, 20}, {"Wait", FieldType::Float, 0}};
    // The twelve extra columns are named Extra0 to Extra11. The tests take CapExtra11 and the x11r
    // values as the marks of the last column.
    const int extra = wide ? 12 : 0;
    for (int e = 0; e < extra; ++e)
        d.fields.append({QStringLiteral("Extra%1").arg(e), FieldType::String, 20});
    // Each row lists its values in field order: the three fixed fields first, then one value per
    // extra field.
    for (int i = 0; i < rows; ++i) {
        QVector<QVariant> r{QStringLiteral("host%1").arg(i % 5), QStringLiteral("user%1").arg(i, 4, 10, QLatin1Char('0')),
                            i * 1.5};
        for (int e = 0; e < extra; ++e)
            r << QStringLiteral("x%1r%2").arg(e).arg(i);
        // Cells hold the values row after row. Cell (row, field) therefore sits at row *
        // fields.size() + field, which options() relies on when it rewrites the Host column.
        d.cells += r;
    }
    return d;
}

// Members are built in declaration order and destroyed in reverse, so the grid goes before the
// data source and data set whose addresses it was handed.
struct Fixture
{
    ClientDataSet ds;
    DataSource source;
    GridControl grid;
    GridTableView *view;

    // Delegates to the RecordData constructor with the generated sessions.
    explicit Fixture(int rows = 40, bool wide = false) : Fixture(sessions(rows, wide)) {}
    explicit Fixture(RecordData data)
    {
        ds.setData(std::move(data));
        source.setDataSet(&ds);
        // The level caption "Sessoes bloqueadas" is the text the caption option looks for.
        view = grid.createTableView(QStringLiteral("tvSessoes"));
        GridLevel *level = grid.createLevel(QStringLiteral("nivel"));
        level->caption = QStringLiteral("Sessoes bloqueadas");
        grid.setLevelView(level, view);
        view->setDataSource(&source);
        view->beginUpdate();
        for (const FieldDef &f : ds.fieldDefs()) {
            GridColumn *c = view->createColumn();
            // Captions get the "Cap" prefix so a test can tell header text (CapLogin) from cell
            // values (user0001).
            c->setObjectName(QStringLiteral("col") + f.name);
            c->setFieldName(f.name);
            c->setCaption(QStringLiteral("Cap") + f.name);
            // With wide data there are 3 + 12 = 15 columns of 90 each, 1350 in all, which is what
            // forces pages across.
            c->setWidth(90);
        }
        view->endUpdate();
        grid.resize(800, 600);
    }
    // Callers dereference the result without checking it, so the field name must exist in the
    // view.
    GridColumn *col(const char *field) const { return view->columnByFieldName(QString::fromLatin1(field)); }

    // Each call builds a new report over the same view, so changes made to the view before the
    // call show in it.
    std::unique_ptr<GridReport> report() const
    {
        auto r = std::make_unique<GridReport>(std::make_unique<report::TableViewSource>(view));
        GridReport::PageParts header;
        header.left = QStringList{QStringLiteral("Empresa: ACME"), QStringLiteral("Revenda: Centro")};
        // Two empty center lines put the title on the third header line, level with nothing on the
        // left.
        header.center = QStringList{QString(), QString(), QStringLiteral("Relatorio de sessoes")};
        // "[Página #]" is replaced by the page number; printedPageNumber reads that number back.
        header.right = QStringList{QStringLiteral("Página: [Página #]"), QStringLiteral("  Data: 31/01/2024 14:25:30")};
        r->setPageHeader(header);
        GridReport::PageParts footer;
        footer.right = QStringList{QStringLiteral("Operador Jose")};
        r->setPageFooter(footer);
        return r;
    }
};

// Writes the PDF, then returns its text with one string per page, in page order.
QStringList render(GridReport &r, const QString &path)
{
    r.savePdf(path);
    return pdf::pages(path);
}

// The page number printed after "Página:" on a page.
int printedPageNumber(const QString &page)
{
    // Returns -1 when a page has no "Página: n", so a missing header fails the comparison with i +
    // 1.
    const QRegularExpression re(QStringLiteral("Página: (\\d+)"));
    const auto m = re.match(page);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

class TstGridReport : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/tst_gridreport-XXXXXX")};
    QString file(const QString &name) const { return m_dir.filePath(name); }

private slots:
    // Setting KEEP_PDF to a non-empty value keeps the written PDFs for inspection.
    void initTestCase() { m_dir.setAutoRemove(qEnvironmentVariableIsEmpty("KEEP_PDF")); }
    void headerAndFooterOnEveryPage();
    void options_data();
    void options();
    void pageCounts_data();
    void pageCounts();
    void columnBandsAcross();
    void groupsAsExpanded();
    void footNotesAtTheEnd();
    void logoImage();
    void pagesComeBeforeTheEnd();
    void numbersAlignRight();
    void bandHeaders_data();
    void bandHeaders();
    void emptyView();
    void lineBreaksInCells();
    void textWithoutLigatures();
};

void TstGridReport::headerAndFooterOnEveryPage()
{
    // 300 rows are enough to run past three pages.
    Fixture f(300);
    auto r = f.report();
    const QStringList pages = render(*r, file("every.pdf"));
    QVERIFY(pages.size() > 3);
    // The page count must agree three ways: the extracted text, the PDF's own page count, and the
    // report's pageCount().
    QCOMPARE(pages.size(), r->pageCount());
    QCOMPARE(pdf::pageCount(file("every.pdf")), r->pageCount());
    for (int i = 0; i < pages.size(); ++i) {
        const QString &p = pages[i];
        QCOMPARE(printedPageNumber(p), i + 1);
        QVERIFY2(p.contains("Empresa: ACME") && p.contains("Revenda: Centro"), qPrintable(p));
        QVERIFY(p.contains("Relatorio de sessoes"));
        QVERIFY(p.contains("Data: 31/01/2024 14:25:30"));
        QVERIFY(p.contains("Operador Jose"));
        // column headers repeat on every page
        QVERIFY(p.contains("CapLogin"));
    }
    // every record once, in order
    QString all = pages.join(QString());
    // at starts at -1, and indexOf returns -1 for a missing login. So an absent record fails the
    // strict "next > at" check just as an out-of-order one does.
    int at = -1;
    for (int i = 0; i < 300; ++i) {
        const int next = all.indexOf(QStringLiteral("user%1").arg(i, 4, 10, QLatin1Char('0')));
        QVERIFY2(next > at, qPrintable(QString::number(i)));
        at = next;
    }
    // The header stands 2.5 mm from the top: the first line of text is the header's.
    QVERIFY(pages[0].trimmed().startsWith("Empresa: ACME"));
}

void TstGridReport::options_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("text");
    // text that shows exactly when the option is on
    QTest::newRow("caption on") << "caption" << true << "Sessoes bloqueadas";
    // Every option is listed on and off with the same text; options() expects the text present
    // exactly when the option is on.
    QTest::newRow("caption off") << "caption" << false << "Sessoes bloqueadas";
    QTest::newRow("headers on") << "headers" << true << "CapHost";
    QTest::newRow("headers off") << "headers" << false << "CapHost";
    QTest::newRow("footer on") << "footer" << true << "SOMA";
    QTest::newRow("footer off") << "footer" << false << "SOMA";
    QTest::newRow("filter bar on") << "filterBar" << true << "host1";
    QTest::newRow("filter bar off") << "filterBar" << false << "host1";
    QTest::newRow("group footers on") << "groupFooters" << true << "GRP";
    QTest::newRow("group footers off") << "groupFooters" << false << "GRP";
}

void TstGridReport::options()
{
    QFETCH(QString, option);
    QFETCH(bool, on);
    QFETCH(QString, text);
    Fixture f(40);
    GridColumn *wait = f.col("Wait");
    // Each branch sets up the view so the option has something to print: a footer sum, a filter,
    // or a group footer sum.
    if (option == "footer") {
        wait->setFooterSummary(GridSummaryKind::Sum, QStringLiteral("SOMA #,##0.00"));
        f.view->OptionsView.Footer = true;
    } else if (option == "filterBar") {
        f.col("Host")->setFilterValues({QStringLiteral("host1")});
    } else if (option == "groupFooters") {
        wait->setGroupFooterSummary(GridSummaryKind::Sum, QStringLiteral("GRP #,##0.00"));
        f.view->OptionsView.GroupFooters = gfVisibleWhenExpanded;
    }
    // optionsChanged is called inside an update bracket, matching how the fixture's columns were
    // added.
    f.view->beginUpdate();
    f.view->optionsChanged();
    f.view->endUpdate();
    // Replacing every Host value with "hostall" collapses the data into one group. Row 0 is then
    // that group, and expanding it shows all 40 rows and their group footer.
    if (option == "groupFooters") {
        // Grouped by a column whose value is the same in every row: one group of 40.
        RecordData d = sessions(40, false);
        for (int i = 0; i < 40; ++i)
            d.cells[i * d.fields.size()] = QStringLiteral("hostall");
        f.ds.setData(std::move(d));
        f.view->groupBy(f.col("Host"));
        f.view->expandRow(0, true);
    }
    auto r = f.report();
    // Only the field named by the row changes; the rest keep their defaults.
    GridReport::Options o;
    if (option == "caption") o.caption = on;
    if (option == "headers") o.headers = on;
    // With footersOnEveryPage off, the footer sum must print once, which the count check below
    // asserts.
    if (option == "footer") { o.footer = on; o.footersOnEveryPage = false; }
    if (option == "filterBar") o.filterBar = on;
    if (option == "groupFooters") o.groupFooters = on;
    r->setOptions(o);
    const QStringList pages = render(*r, file(QStringLiteral("opt-%1-%2.pdf").arg(option).arg(on)));
    // A form feed between pages keeps text from the end of one page and the start of the next from
    // joining into a false match.
    const QString all = pages.join(QLatin1Char('\f'));
    // The filter keeps only the host1 rows (i % 5 == 1), so user0002 (host2) is gone whether the
    // bar prints or not. Only the filter text depends on the option.
    if (option == "filterBar") {
        // The filter bar names the filtered column; the rows of the other hosts are gone either way.
        QCOMPARE(all.contains("user0002"), false);
        QCOMPARE(all.contains(f.view->filterText()), on);
        return;
    }
    // On failure, the last 1500 characters are shown, where footers end up.
    QVERIFY2(all.contains(text) == on, qPrintable(all.right(1500)));
    if (option == "footer" && on) // once, at the end
        QCOMPARE(all.count(text), 1);
}

void TstGridReport::pageCounts_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("one group per page") << "groups";
    QTest::newRow("landscape, wide view") << "landscape";
    QTest::newRow("shrink to page width") << "shrink";
    QTest::newRow("automatic column width") << "autowidth";
}

void TstGridReport::pageCounts()
{
    QFETCH(QString, change);
    // The groups case uses 40 narrow rows; the others use 150 rows of the wide 15-column layout.
    Fixture f(change == "groups" ? 40 : 150, change != "groups");
    if (change == "groups") {
        f.view->groupBy(f.col("Host"));
        // Expanding from the bottom up means the rows an expansion inserts lie below it. The
        // indices of groups not yet visited stay valid.
        for (int row = f.view->rowCountShown() - 1; row >= 0; --row)
            if (f.view->rowIsGroup(row))
                f.view->expandRow(row, true);
    }
    // A report with default options gives the page count to compare against.
    auto plain = f.report();
    const QStringList before = render(*plain, file(change + "-before.pdf"));
    auto r = f.report();
    GridReport::Options o;
    if (change == "groups")
        o.oneGroupPerPage = true;
    else if (change == "shrink")
        o.shrinkToPageWidth = true;
    else if (change == "autowidth")
        o.autoWidth = true;
    r->setOptions(o);
    if (change == "landscape")
        r->setOrientation(QPageLayout::Landscape);
    const QStringList after = render(*r, file(change + "-after.pdf"));

    if (change == "groups") {
        // 5 hosts, 8 rows each: before they share a page, after each starts its own.
        QCOMPARE(before.size(), 1);
        QVERIFY(after.size() >= 5);
        for (int h = 0; h < 5; ++h) {
            int pagesWithHost = 0;
            for (const QString &p : after)
                pagesWithHost += p.contains(QStringLiteral("host%1").arg(h)) ? 1 : 0;
            // Each host must appear on exactly one page once groups start their own pages.
            QCOMPARE(pagesWithHost, 1);
        }
    } else if (change == "landscape") {
        QVERIFY2(after.size() < before.size(), qPrintable(QStringLiteral("%1 -> %2").arg(before.size()).arg(after.size())));
    } else {
        // one page across: every page shows the first and the last column
        QVERIFY(after.size() < before.size());
        for (const QString &p : after)
            QVERIFY2(p.contains("host") && p.contains("x11r"), qPrintable(p));
    }
}

void TstGridReport::columnBandsAcross()
{
    Fixture f(150, true);
    auto r = f.report();
    const QStringList pages = render(*r, file("across.pdf"));
    // The first pages hold the first columns for all rows, then the next columns follow.
    int firstWithLast = -1;
    // Holds the last page that still has the last row under the first columns, which is the end of
    // the first band of pages down.
    int lastRowFirstBand = -1;
    for (int i = 0; i < pages.size(); ++i) {
        if (firstWithLast < 0 && pages[i].contains("CapExtra11"))
            firstWithLast = i;
        if (pages[i].contains("user0149") && pages[i].contains("CapHost"))
            lastRowFirstBand = i;
    }
    // The last column must be missing from page 0 and first appear after every row has been
    // printed with the first columns.
    QVERIFY(firstWithLast > 0);
    QVERIFY(lastRowFirstBand >= 0 && lastRowFirstBand < firstWithLast);
    QVERIFY(!pages[0].contains("CapExtra11"));
    // numbers run on through all pages
    for (int i = 0; i < pages.size(); ++i)
        QCOMPARE(printedPageNumber(pages[i]), i + 1);
    // Every band of columns takes the same number of pages down. For example, a first band of 4
    // pages and two bands give 8 pages.
    QCOMPARE(pages.size() % (lastRowFirstBand + 1), 0);
}

void TstGridReport::groupsAsExpanded()
{
    // Of the 20 rows, host1 holds rows 1, 6, 11 and 16.
    Fixture f(20);
    f.view->groupBy(f.col("Host"));
    // expand host1 only
    for (int row = 0; row < f.view->rowCountShown(); ++row)
        if (f.view->rowIsGroup(row) && f.view->rowIndex(row).data().toString().contains("host1"))
            f.view->expandRow(row);
    auto r = f.report();
    const QString all = render(*r, file("groups.pdf")).join(QString());
    for (int h = 0; h < 5; ++h)
        QVERIFY2(all.contains(QStringLiteral("host%1").arg(h)), qPrintable(all));
    // Host1's rows print, while rows of collapsed groups such as user0000 (host0) and user0002
    // (host2) do not. Every group row still prints its host.
    QVERIFY(all.contains("user0001") && all.contains("user0006"));
    QVERIFY(!all.contains("user0000") && !all.contains("user0002"));
}

void TstGridReport::footNotesAtTheEnd()
{
    Fixture f(300);
    auto r = f.report();
    r->setFootNotes(QStringLiteral("Nota de rodape do relatorio"), Qt::AlignLeft);
    const QStringList pages = render(*r, file("notes.pdf"));
    QVERIFY(pages.size() > 1);
    // Every page but the last must be free of the foot note.
    for (int i = 0; i + 1 < pages.size(); ++i)
        QVERIFY(!pages[i].contains("Nota de rodape"));
    const QString last = pages.last();
    QVERIFY(last.contains("Nota de rodape do relatorio"));
    QVERIFY(last.indexOf("Nota de rodape") > last.indexOf("user0299"));
    // left-aligned: the note starts at the left edge, as the rows do
    const QString line = last.section(QLatin1Char('\n'), 0, -1).split(QLatin1Char('\n')).filter("Nota de rodape").first();
    const QString row = last.split(QLatin1Char('\n')).filter("user0299").first();
    // The note's start and the row's first non-space character may differ by up to 2 text columns.
    QVERIFY2(qAbs(line.indexOf("Nota") - row.indexOf(QRegularExpression("\\S"))) <= 2, qPrintable(line + "\n" + row));
}

void TstGridReport::logoImage()
{
    Fixture f(300);
    auto r = f.report();
    QImage logo(60, 30, QImage::Format_RGB32);
    logo.fill(Qt::red);
    r->setImages({logo});
    GridReport::PageParts header = r->pageHeader();
    // "[Image=0]" refers to image 0 of setImages and becomes the first left header line.
    header.left.prepend(QStringLiteral("[Image=0]"));
    r->setPageHeader(header);
    const QStringList pages = render(*r, file("logo.pdf"));
    const QList<int> withImages = pdf::pagesWithImages(file("logo.pdf"));
    QVERIFY(withImages.contains(1));
    // on every page, and the placeholder itself is never printed
    QCOMPARE(QSet<int>(withImages.begin(), withImages.end()).size(), pages.size());
    QVERIFY(!pages.join(QString()).contains("[Image"));
    // without the line, no image
    header.left.removeFirst();
    r->setPageHeader(header);
    render(*r, file("nologo.pdf"));
    QVERIFY(pdf::pagesWithImages(file("nologo.pdf")).isEmpty());
}

void TstGridReport::pagesComeBeforeTheEnd()
{
    // 5000 rows give more than 50 pages, so paginating part of the report differs visibly from
    // paginating all of it.
    Fixture f(5000);
    auto r = f.report();
    // Page 0 is ready before pagination finishes; pageCount() then paginates everything.
    QVERIFY(r->ensurePage(0));
    QVERIFY(!r->paginationDone());
    QVERIFY(r->pagesReady() >= 1);
    const int total = r->pageCount();
    QVERIFY(r->paginationDone());
    QVERIFY(total > 50);
    // Pages are counted from 0, so index total is one past the last page and must be refused.
    QVERIFY(!r->ensurePage(total));
    // page 1 painted before the rest is the same as page 1 of the whole report
    QImage a(600, 850, QImage::Format_RGB32), b(600, 850, QImage::Format_RGB32);
    a.fill(Qt::white);
    b.fill(Qt::white);
    // The fresh report has had no pageCount() call, while r has been fully paginated. The two
    // paintings of page 0 must be equal pixel for pixel.
    auto fresh = f.report();
    {
        QPainter p(&a);
        fresh->paintPage(p, 0);
    }
    {
        QPainter p(&b);
        r->paintPage(p, 0);
    }
    QCOMPARE(a, b);
}

void TstGridReport::numbersAlignRight()
{
    // Numbers right-aligned as on screen: their right ends line up, the texts' left ends.
    Fixture f(12);
    auto r = f.report();
    r->savePdf(file("align.pdf"));
    // All 12 rows fit on the first page.
    const QStringList lines = pdf::pages(file("align.pdf")).first().split(QLatin1Char('\n'));
    QList<int> numberEnds, loginStarts;
    for (const QString &l : lines) {
        // Captures the login and the next token, the Wait value, whose values run from 0 to 16.5
        // and so differ in width.
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(user\\d{4})\\s+(\\S+)")).match(l);
        if (!m.hasMatch())
            continue;
        loginStarts << m.capturedStart(1);
        numberEnds << m.capturedEnd(2);
    }
    QCOMPARE(numberEnds.size(), 12);
    // All logins start in one column (left aligned), while the numbers must share their right end
    // instead.
    QCOMPARE(QSet<int>(loginStarts.begin(), loginStarts.end()).size(), 1);
    // (pdftotext places characters on a grid: one column of slack)
    QVERIFY(*std::max_element(numberEnds.begin(), numberEnds.end()) - *std::min_element(numberEnds.begin(), numberEnds.end()) <= 1);
}

void TstGridReport::bandHeaders_data()
{
    QTest::addColumn<bool>("on");
    QTest::newRow("band headers on") << true;
    QTest::newRow("band headers off") << false;
}

void TstGridReport::bandHeaders()
{
    QFETCH(bool, on);
    ClientDataSet ds;
    ds.setData(sessions(10, false));
    DataSource source;
    source.setDataSet(&ds);
    GridControl grid;
    GridBandedTableView *view = grid.createBandedTableView(QStringLiteral("bv"));
    grid.setLevelView(grid.createLevel(), view);
    // Band 0 ("Quem") gets the first field, Host; band 1 ("Quanto") gets Login and Wait, since
    // band is set to 1 after the first column.
    view->createBand()->caption = QStringLiteral("Quem");
    view->createBand()->caption = QStringLiteral("Quanto");
    view->setDataSource(&source);
    view->beginUpdate();
    int band = 0;
    for (const FieldDef &f : ds.fieldDefs()) {
        GridColumn *c = view->createColumn();
        c->setFieldName(f.name);
        c->setBandIndex(band);
        band = 1;
    }
    view->endUpdate();
    GridReport r(std::make_unique<report::TableViewSource>(view));
    GridReport::Options o;
    o.bandHeaders = on;
    r.setOptions(o);
    // value(0) yields an empty string when no page is produced, so the checks fail rather than
    // index out of range.
    const QString page = render(r, file(QStringLiteral("bands-%1.pdf").arg(on))).value(0);
    QCOMPARE(page.contains("Quem"), on);
    QCOMPARE(page.contains("Quanto"), on);
    QVERIFY(page.contains("user0009"));
    // No caption is set here, so the check looks for the field name Login in the column header.
    if (on) // the band row stands above the column headers
        QVERIFY(page.indexOf("Quem") < page.indexOf("Login"));
}

void TstGridReport::emptyView()
{
    // A view without columns or rows (the main window before its first list): one page
    // with its header and footer.
    ClientDataSet ds;
    DataSource source;
    source.setDataSet(&ds);
    GridControl grid;
    GridTableView *view = grid.createTableView(QStringLiteral("tv"));
    grid.setLevelView(grid.createLevel(), view);
    view->setDataSource(&source);
    // Fixture(0) gives columns but no rows, for the second half of the test; its header and footer
    // are also reused for the empty report.
    Fixture f(0);
    auto r = f.report();
    GridReport empty(std::make_unique<report::TableViewSource>(view));
    empty.setPageHeader(r->pageHeader());
    empty.setPageFooter(r->pageFooter());
    const QStringList pages = render(empty, file("empty.pdf"));
    QCOMPARE(pages.size(), 1);
    // Even the empty report prints its header with page number 1 and its footer.
    QVERIFY(pages[0].contains("Página: 1") && pages[0].contains("Operador Jose"));
    const QStringList noRows = render(*r, file("norows.pdf"));
    QCOMPARE(noRows.size(), 1);
    // With columns but no rows, the page still prints the column headers.
    QVERIFY(noRows[0].contains("CapLogin"));
}

// A cell holding line breaks prints its lines with a blank between them, not glued together.
void TstGridReport::lineBreaksInCells()
{
    RecordData d = sessions(3, false);
    // at(row, 1) is the Login field. The three cells use \n, then \r\n and a lone \r, then leading
    // and trailing breaks.
    d.at(0, 1) = QStringLiteral("a;b\"c\"d\nlinha2");
    d.at(1, 1) = QStringLiteral("um\r\ndois\rtres");
    d.at(2, 1) = QStringLiteral("\nquatro\n");
    Fixture f(d);
    // A width of 300 keeps each part of the cell on one line.
    f.col("Login")->setWidth(300);
    auto r = f.report();
    const QString all = render(*r, file("breaks.pdf")).join(QString());
    QVERIFY2(all.contains(QRegularExpression(QStringLiteral("a;b\"c\"d +linha2"))), qPrintable(all));
    QVERIFY2(all.contains(QRegularExpression(QStringLiteral("um +dois +tres"))), qPrintable(all));
    // Leading and trailing breaks leave no extra text. "quatro" sits between host2 and Wait 3 (2 *
    // 1.5).
    QVERIFY2(all.contains(QRegularExpression(QStringLiteral("host2 +quatro +3"))), qPrintable(all));
}

// The text is written letter by letter, so that a search of the PDF for a word finds it:
// no "fi" or "fl" ligature in its place.
void TstGridReport::textWithoutLigatures()
{
    RecordData d = sessions(2, false);
    // Each text below contains "fi" or "fl": cells, caption, title, header line and foot note.
    d.at(0, 1) = QStringLiteral("fiscal");
    d.at(1, 1) = QStringLiteral("fluxo official");
    Fixture f(d);
    f.col("Login")->setCaption(QStringLiteral("Conferência fiscal"));
    f.col("Login")->setWidth(200);
    auto r = f.report();
    r->setTitle(QStringLiteral("Relatório fiscal"));
    GridReport::PageParts header = r->pageHeader();
    header.left << QStringLiteral("Filial: Florianópolis");
    r->setPageHeader(header);
    r->setFootNotes(QStringLiteral("Notas fiscais afixadas"));
    const QString all = render(*r, file("ligatures.pdf")).join(QString());
    for (const char *word : {"Conferência fiscal", "Relatório fiscal", "Filial: Florianópolis", "Notas fiscais afixadas",
                             "fluxo official"})
        QVERIFY2(all.contains(QString::fromUtf8(word)), qPrintable(QString::fromUtf8(word) + "\n" + all));
    // Row 0's login follows its host on one line.
    QVERIFY2(all.contains(QRegularExpression(QStringLiteral("host0 +fiscal"))), qPrintable(all));
    // U+FB00 to U+FB06 are the Unicode Latin ligature characters such as ﬁ and ﬂ; none may appear
    // in the extracted text.
    for (QChar c : all)
        QVERIFY2(c.unicode() < 0xFB00 || c.unicode() > 0xFB06, qPrintable(all));
}

// The .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TstGridReport)
#include "tst_gridreport.moc"
