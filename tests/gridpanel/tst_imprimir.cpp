// The print command of the panel: the permission, the popup menu, the page texts by
// language, the logo, the date-time, the panel's print properties, the preview's page
// set-up; the report is saved from the preview and read back with poppler.
#include "ClientDataSet.h"
#include "DataSource.h"
#include "GridReport.h"
#include "GridTableView.h"
#include "PdfReader.h"
#include "PrintPreview.h"
#include "PainelTeste.h"
#include "RecordingUiServices.h"
#include "SQLConnection.h"
#include "cxDBGridKVO.h"
#include "cxDBGridPanelKVO.h"

#include <QBuffer>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds a three-column data set of `rows` rows. Host cycles through three values, Login pads the
// index to four digits and Wait is half the index. For example, row 13 gives "host1", "user0013"
// and 6.5. The padding makes the last login unique text, so later checks can look for "user0199"
// with 200 rows or "user0004" with 5 rows.
RecordData sessions(int rows)
{
    RecordData d;
    d.fields = {{"Host", FieldType::String, 20}, {"Login", FieldType::String, 20}, {"Wait", FieldType::Float, 0}};
    for (int i = 0; i < rows; ++i)
        d.cells += QVector<QVariant>{QStringLiteral("host%1").arg(i % 3), QStringLiteral("user%1").arg(i, 4, 10, QLatin1Char('0')),
                                     i * 0.5};
    return d;
}

// A bitmap file's bytes as the property carries them: one character per byte, through
// the ANSI code page.
QString logoText()
{
    // Only the bytes matter here: a small solid image saved as BMP gives a valid bitmap to feed
    // the panel's logo property.
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(QColor(0x20, 0x80, 0xE0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    QString text;
    // Each byte becomes exactly one character, so the string's length equals the byte count.
    // badLogo relies on this when it cuts the string in half to get a truncated bitmap.
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Windows-1252 for 0x80..0x9F where it has a character; the rest is Latin-1.
        static const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                          0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                          0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                          0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
        text += (b >= 0x80 && b <= 0x9F) ? QChar(high[b - 0x80]) : QChar(b);
    }
    return text;
}

// One form holding a grid and a panel, wired to a SQLite database in a temporary directory.
// Members are destroyed in reverse order, so the form and its child widgets go before the data
// source, data set, connection and directory they point to.
struct Window
{
    QTemporaryDir dir;
    SQLConnection connection;
    ClientDataSet ds;
    DataSource source;
    QWidget form;
    // grid and panel are created with the form as parent, so the form deletes them.
    TcxDBGridKVO *grid;
    GridTableView *view;
    TcxDBGridPanelKVO *panel;

    // User 7 holds function 340, user 8 does not.
    explicit Window(int rows = 30)
    {
        // The database file lives in this Window's own temporary directory, so every Window starts
        // with a new file and a freshly created table.
        connection.driverName = QStringLiteral("QSQLITE");
        connection.Params = QStringList{QStringLiteral("DataBase=") + dir.filePath("funcoes.db")};
        connection.open();
        connection.executeDirect(QStringLiteral("create table GER_FUNCAO_USUARIO (USUARIO integer, FUNCAO integer)"));
        connection.executeDirect(QStringLiteral("insert into GER_FUNCAO_USUARIO (USUARIO, FUNCAO) values (7, 340)"));
        ds.setData(sessions(rows));
        source.setDataSet(&ds);
        grid = new TcxDBGridKVO(&form);
        grid->setObjectName(QStringLiteral("grdLista"));
        // The level caption gives the grid a title. The view is bound to the level before it gets
        // its data source and columns.
        GridLevel *level = grid->createLevel();
        level->caption = QStringLiteral("Lista de sessoes");
        view = grid->createTableView(QStringLiteral("tvLista"));
        grid->setLevelView(level, view);
        view->setDataSource(&source);
        // One column per field of the data set, each 100 wide, added inside a single begin/end
        // update.
        view->beginUpdate();
        for (const FieldDef &f : ds.fieldDefs()) {
            GridColumn *c = view->createColumn();
            c->setFieldName(f.name);
            c->setWidth(100);
        }
        view->endUpdate();
        // The connection and user are set before the panel is attached, so the panel sees a fully
        // set-up grid. Tests that change the grid's language attach the panel again, because the
        // panel takes the language when attached.
        grid->setSQLConnection(&connection);
        grid->setUsuario(7);
        panel = new TcxDBGridPanelKVO(&form);
        panel->setcxDBGridKVO(grid);
        form.resize(700, 500);
    }
};

// What one print request showed: the preview's report as built, and the PDF saved from
// the preview.
struct Shown
{
    // Counts preview dialogs that opened. It stays 0 when the request is refused before any
    // preview.
    int previews = 0;
    // Copies of the report's page header and footer, taken after any changes made inside the
    // preview.
    GridReport::PageParts header, footer;
    GridReport::Options options;
    QPageLayout layout;
    // Extracted text of each page; index 0 is page 1.
    QStringList pages;
    // Page numbers starting at 1, as pageTexts checks `contains(1)` for the first page.
    QList<int> pagesWithImages;
    // Answers the dialogs the preview opens (page set-up, print).
    std::function<int(QDialog &)> nested;
};

// Installs a dialog handler that, in the preview, optionally runs `inPreview`, then saves
// the report as `pdfPath` through the preview's button and closes it.
void answerPreview(RecordingUiServices &rec, Shown &shown, const QString &pdfPath,
                   const std::function<void(PrintPreviewDialog &)> &inPreview = {})
{
    // rec and shown are captured by reference, so both must outlive every click that opens a
    // dialog. pdfPath and inPreview are copied because the handler outlives this call. Calling
    // answerPreview again replaces the handler, so each request fills its own Shown. Dialogs other
    // than the preview go to shown.nested, or are rejected. The report is read after inPreview
    // runs, so a page set-up done there shows up. The save answer is queued before the click so
    // the save dialog takes pdfPath. With an empty path nothing is saved and pages stays empty.
    rec.dialogHandler = [&rec, &shown, pdfPath, inPreview](QDialog &dialog) {
        auto *preview = qobject_cast<PrintPreviewDialog *>(&dialog);
        if (!preview)
            return shown.nested ? shown.nested(dialog) : int(QDialog::Rejected);
        ++shown.previews;
        if (inPreview)
            inPreview(*preview);
        shown.header = preview->report().pageHeader();
        shown.footer = preview->report().pageFooter();
        shown.options = preview->report().options();
        shown.layout = preview->report().pageLayout();
        if (!pdfPath.isEmpty()) {
            rec.saveAnswers << pdfPath;
            QTest::mouseClick(preview->findChild<QPushButton *>(QStringLiteral("salvarPdf")), Qt::LeftButton);
            shown.pages = pdf::pages(pdfPath);
            shown.pagesWithImages = pdf::pagesWithImages(pdfPath);
        }
        return int(QDialog::Rejected);
    };
}

void clickPrint(Window &w)
{
    // Clicks the panel's print button, taking the same path as a user instead of calling Imprimir.
    QTest::mouseClick(botao(w.panel, "fBtnImprimir"), Qt::LeftButton);
}

} // namespace

class TstImprimir : public QObject
{
    Q_OBJECT
    QTemporaryDir m_out;
    // One temporary directory serves the whole test object. File names carry the data tag or a
    // number so rows and requests don't overwrite each other.
    QString file(const QString &name) const { return m_out.filePath(name); }

private slots:
    // Runs before each test and resets the default locale, so locale-formatted text such as the
    // dd/MM/yyyy date checked below is the same on every machine.
    void init() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void pageTexts_data();
    void pageTexts();
    void pageNumbersAndDateTime();
    void permission_data();
    void permission();
    void noGrid();
    void badLogo();
    void properties_data();
    void properties();
    void setupLastsOnePreview();
    void pdfExtension_data();
    void pdfExtension();
};

// idioma 1 and 0 both expect Portuguese texts and 2 expects Spanish. In Spanish, "Empresa:"
// carries an extra space to line up with "Sucursal:". The "[Image=0]" line and an image on page 1
// are expected only for Portuguese with a logo; Spanish with a logo expects neither. An empty
// panel still prints the labels, with nothing after them.
void TstImprimir::pageTexts_data()
{
    QTest::addColumn<int>("idioma");
    QTest::addColumn<bool>("logo");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QString>("datePrefix");
    QTest::addColumn<bool>("image");
    QTest::newRow("portuguese") << 1 << false << false
                                << QStringList{"Empresa: ACME Ltda", "Revenda: Filial Centro"} << "  Data: " << false;
    QTest::newRow("portuguese with logo") << 1 << true << false
                                          << QStringList{"[Image=0]", "Empresa: ACME Ltda", "Revenda: Filial Centro"}
                                          << "  Data: " << true;
    QTest::newRow("spanish with logo") << 2 << true << false
                                       << QStringList{"Empresa:  ACME Ltda", "Sucursal: Filial Centro"} << " Fecha: "
                                       << false;
    QTest::newRow("language 0 is portuguese") << 0 << false << false
                                              << QStringList{"Empresa: ACME Ltda", "Revenda: Filial Centro"}
                                              << "  Data: " << false;
    QTest::newRow("everything empty, as the main window") << 1 << false << true
                                                          << QStringList{"Empresa: ", "Revenda: "} << "  Data: " << false;
}

void TstImprimir::pageTexts()
{
    QFETCH(int, idioma);
    QFETCH(bool, logo);
    QFETCH(bool, empty);
    QFETCH(QStringList, left);
    QFETCH(QString, datePrefix);
    QFETCH(bool, image);
    ScopedUi rec;
    Window w;
    w.grid->setIdioma(idioma);
    w.panel->setcxDBGridKVO(w.grid); // the panel takes the grid's language
    if (!empty) {
        w.panel->DescEmpresa = QStringLiteral("ACME Ltda");
        w.panel->DescRevenda = QStringLiteral("Filial Centro");
        w.panel->TituloRelatorio = QStringLiteral("Sessoes bloqueadas");
        w.panel->NomeUsuario = QStringLiteral("Maria Operadora");
    }
    if (logo)
        w.panel->LogoTipo = logoText();
    // The data tag keeps each row's PDF apart.
    Shown shown;
    const QString path = file(QStringLiteral("textos-%1.pdf").arg(QTest::currentDataTag()));
    answerPreview(rec.recorder(), shown, path);
    clickPrint(w);
    QVERIFY2(rec->errorTexts().isEmpty(), qPrintable(rec->errorTexts().join('\n')));
    QCOMPARE(shown.previews, 1);
    QCOMPARE(shown.header.left, left);
    // The center has three lines, and only the third carries the title; it is empty when the panel
    // has none.
    QCOMPARE(shown.header.center, (QStringList{QString(), QString(), empty ? QString() : "Sessoes bloqueadas"}));
    QCOMPARE(shown.header.right.size(), 2);
    // The page-number placeholder stays literal in the header; the PDF check below sees it
    // replaced by the page number.
    QCOMPARE(shown.header.right[0], QStringLiteral("Página: [Página #]"));
    // The date line must be the exact prefix followed straight away by a digit, so the spacing of
    // the prefix counts.
    QVERIFY2(shown.header.right[1].startsWith(datePrefix) && shown.header.right[1][datePrefix.size()].isDigit(),
             qPrintable(shown.header.right[1]));
    QCOMPARE(shown.footer.right, QStringList{empty ? QString() : QStringLiteral("Maria Operadora")});

    // The PDF: the texts on the page, the logo only where its line is.
    QVERIFY(!shown.pages.isEmpty());
    const QString page = shown.pages.first();
    // Lines starting with "[" are markers such as the image line, not printed text. For the
    // others, any whitespace is allowed between the label and its value, since extracted PDF text
    // need not keep the padding. For example, "Empresa:  ACME Ltda" becomes `Empresa:\s*ACME
    // Ltda`.
    for (const QString &line : left) {
        if (line.startsWith('['))
            continue;
        const QString pattern = QRegularExpression::escape(line.section(':', 0, 0) + ':') + "\\s*"
                                + QRegularExpression::escape(line.section(':', 1).trimmed());
        QVERIFY2(page.contains(QRegularExpression(pattern)), qPrintable(pattern + "\n" + page));
    }
    QVERIFY(page.contains(QRegularExpression(idioma == 2 ? "Fecha: \\d" : "Data: \\d")));
    QVERIFY(page.contains("Página: 1"));
    QCOMPARE(page.contains("Sessoes bloqueadas"), !empty);
    QCOMPARE(page.contains("Maria Operadora"), !empty);
    QVERIFY(!page.contains("[Image"));
    // The image must be on page 1 exactly when the row expects it, which makes the "[Image=0]"
    // line the only way the logo reaches the page.
    QCOMPARE(shown.pagesWithImages.contains(1), image);
}

void TstImprimir::pageNumbersAndDateTime()
{
    ScopedUi rec;
    // 400 rows make more than three pages, so page numbering and the date are checked across
    // several pages.
    Window w(400);
    Shown first, second;
    // The bounds are widened by a second on each side because the printed stamp has only whole
    // seconds.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    answerPreview(rec.recorder(), first, file("numeros-1.pdf"));
    clickPrint(w);
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    QVERIFY(first.pages.size() > 3);
    const QRegularExpression re(QStringLiteral("Página: (\\d+)"));
    const QRegularExpression date(QStringLiteral("Data: (\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d)"));
    QString stamp;
    for (int i = 0; i < first.pages.size(); ++i) {
        // Each page's number must equal its position: page i+1 at index i.
        QCOMPARE(re.match(first.pages[i]).captured(1).toInt(), i + 1);
        const QString d = date.match(first.pages[i]).captured(1);
        QVERIFY2(!d.isEmpty(), qPrintable(first.pages[i]));
        if (i == 0)
            stamp = d;
        QCOMPARE(d, stamp); // fixed when the report was built
    }
    const QDateTime printed = QDateTime::fromString(stamp, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    QVERIFY2(printed >= before && printed <= after, qPrintable(stamp));
    // A second request builds a new report with a new moment.
    QTest::qWait(1100);
    answerPreview(rec.recorder(), second, file("numeros-2.pdf"));
    clickPrint(w);
    const QString stamp2 = date.match(second.pages.value(0)).captured(1);
    QVERIFY(!stamp2.isEmpty());
    QVERIFY(stamp2 != stamp);
    // The second report keeps the same left header, so only the moment changes between requests.
    QCOMPARE(second.header.left, first.header.left);
}

// Printing checks permission 340 only in Portuguese, so user 8 in Spanish still gets a preview.
// With a popup menu set, a permitted click opens the menu and prints nothing. A refused click
// shows the error whether or not a menu is set.
void TstImprimir::permission_data()
{
    QTest::addColumn<int>("idioma");
    QTest::addColumn<int>("usuario");
    QTest::addColumn<bool>("popup");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("menuOpens");
    QTest::addColumn<bool>("previewShown");
    QTest::newRow("granted") << 1 << 7 << false << false << false << true;
    QTest::newRow("refused") << 1 << 8 << false << true << false << false;
    QTest::newRow("refused with a popup menu") << 1 << 8 << true << true << false << false;
    QTest::newRow("granted with a popup menu: the menu, no printing") << 1 << 7 << true << false << true << false;
    QTest::newRow("spanish: no check") << 2 << 8 << false << false << false << true;
    QTest::newRow("spanish with a popup menu") << 2 << 8 << true << false << true << false;
}

void TstImprimir::permission()
{
    QFETCH(int, idioma);
    QFETCH(int, usuario);
    QFETCH(bool, popup);
    QFETCH(bool, refused);
    QFETCH(bool, menuOpens);
    QFETCH(bool, previewShown);
    ScopedUi rec;
    Window w;
    w.grid->setIdioma(idioma);
    w.grid->setUsuario(usuario);
    w.panel->setcxDBGridKVO(w.grid);
    // The single item records whether it ran, which proves the click only opens the menu and does
    // not pick an item.
    QMenu menu(&w.form);
    bool itemRan = false;
    menu.addAction(QStringLiteral("Relatório resumido"), [&] { itemRan = true; });
    if (popup)
        w.panel->setPopUpImprimir(&menu);
    // The form is shown so the popup menu can actually become visible.
    w.form.show();
    Shown shown;
    // With an empty path the preview is only counted and closed, and nothing is saved.
    answerPreview(rec.recorder(), shown, QString());
    clickPrint(w);
    const QString refusal = QStringLiteral("Usuário não possui permissão (340) para utilizar esta opção.");
    QCOMPARE(rec->messageTexts().contains(refusal), refused);
    // A refusal must be the last message shown and must be an error.
    if (refused)
        QCOMPARE(rec->messages.last().kind, UiServices::Kind::Error);
    QCOMPARE(menu.isVisible(), menuOpens);
    QCOMPARE(shown.previews, previewShown ? 1 : 0);
    QVERIFY(!itemRan);
    // The menu is hidden before it goes out of scope.
    menu.hide();
}

// A panel with no grid at all. The language is set on the panel directly because there is no grid
// to take it from, and Imprimir is called directly because there is no Window.
void TstImprimir::noGrid()
{
    ScopedUi rec;
    QWidget form;
    auto *panel = new TcxDBGridPanelKVO(&form);
    panel->setIdioma(2);
    Shown shown;
    answerPreview(rec.recorder(), shown, QString());
    panel->Imprimir();
    QCOMPARE(rec->messageTexts(), QStringList{QStringLiteral("¡Grada no asociada!")});
    QCOMPARE(shown.previews, 0);
}

void TstImprimir::badLogo()
{
    // Each case must be refused before any preview opens. Case 1 is plain text, case 2 is the
    // first half of a valid bitmap, case 3 changes its first two characters, and case 4 appends a
    // character above 0xFF that cannot stand for one byte.
    ScopedUi rec;
    Window w;
    const QString good = logoText();
    const QString cases[] = {QStringLiteral("not a bitmap"), good.left(good.size() / 2),
                             QString(good).replace(0, 2, QStringLiteral("PK")), good + QChar(0x4E2D)};
    for (const QString &logo : cases) {
        // Clearing the recorder between cases makes the error check see only the current case.
        rec->clear();
        w.panel->LogoTipo = logo;
        Shown shown;
        answerPreview(rec.recorder(), shown, QString());
        clickPrint(w);
        QCOMPARE(shown.previews, 0);
        QCOMPARE(rec->errorTexts(), QStringList{QStringLiteral("O logotipo não é um bitmap (BMP) válido.")});
        // Any busy state entered before the logo is rejected must be left again.
        QCOMPARE(rec->busyDepth, 0);
    }
}

// `value` is the non-default being set. The three page-fitting options are turned on and the
// others are turned off.
void TstImprimir::properties_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("value");
    QTest::newRow("AjustarAPagina") << "AjustarAPagina" << "autoWidth" << true;
    QTest::newRow("EncolherAPagina") << "EncolherAPagina" << "shrinkToPageWidth" << true;
    QTest::newRow("ImprimirUmGrupoPorPagina") << "ImprimirUmGrupoPorPagina" << "oneGroupPerPage" << true;
    QTest::newRow("ImprimirBandHeaders") << "ImprimirBandHeaders" << "bandHeaders" << false;
    QTest::newRow("ImprimirGroupFooters") << "ImprimirGroupFooters" << "groupFooters" << false;
    QTest::newRow("ImprimirCaption") << "ImprimirCaption" << "caption" << false;
    QTest::newRow("ImprimirHeaders") << "ImprimirHeaders" << "headers" << false;
    QTest::newRow("ImprimirFooters") << "ImprimirFooters" << "footer" << false;
    QTest::newRow("ImprimirFilterBar") << "ImprimirFilterBar" << "filterBar" << false;
}

void TstImprimir::properties()
{
    QFETCH(QString, property);
    QFETCH(QString, option);
    QFETCH(bool, value);
    ScopedUi rec;
    Window w;
    // Member pointers pair each panel property with its report option, so one loop sets a property
    // and checks every option.
    struct Map { const char *property; bool TcxDBGridPanelKVO::*field; const char *option; bool GridReport::Options::*flag; };
    const Map maps[] = {
        {"AjustarAPagina", &TcxDBGridPanelKVO::AjustarAPagina, "autoWidth", &GridReport::Options::autoWidth},
        {"EncolherAPagina", &TcxDBGridPanelKVO::EncolherAPagina, "shrinkToPageWidth", &GridReport::Options::shrinkToPageWidth},
        {"ImprimirUmGrupoPorPagina", &TcxDBGridPanelKVO::ImprimirUmGrupoPorPagina, "oneGroupPerPage", &GridReport::Options::oneGroupPerPage},
        {"ImprimirBandHeaders", &TcxDBGridPanelKVO::ImprimirBandHeaders, "bandHeaders", &GridReport::Options::bandHeaders},
        {"ImprimirGroupFooters", &TcxDBGridPanelKVO::ImprimirGroupFooters, "groupFooters", &GridReport::Options::groupFooters},
        {"ImprimirCaption", &TcxDBGridPanelKVO::ImprimirCaption, "caption", &GridReport::Options::caption},
        {"ImprimirHeaders", &TcxDBGridPanelKVO::ImprimirHeaders, "headers", &GridReport::Options::headers},
        {"ImprimirFooters", &TcxDBGridPanelKVO::ImprimirFooters, "footer", &GridReport::Options::footer},
        {"ImprimirFilterBar", &TcxDBGridPanelKVO::ImprimirFilterBar, "filterBar", &GridReport::Options::filterBar},
    };
    // Defaults first: every option at the report's default, footers once at the end.
    Shown plain;
    answerPreview(rec.recorder(), plain, QString());
    clickPrint(w);
    // A default-constructed Options is the reference for what an untouched panel must produce.
    const GridReport::Options defaults;
    for (const Map &m : maps)
        QCOMPARE(plain.options.*(m.flag), defaults.*(m.flag));
    QCOMPARE(plain.options.footersOnEveryPage, false);
    // The one property changed: its option follows, the others stay.
    for (const Map &m : maps)
        if (property == QLatin1String(m.property))
            w.panel->*(m.field) = value;
    // For the AjustarAPagina row, EncolherAPagina is turned on too. The expected values below
    // therefore set both autoWidth and shrinkToPageWidth to true.
    if (property == "AjustarAPagina")
        w.panel->EncolherAPagina = true; // both at once: both set
    Shown changed;
    answerPreview(rec.recorder(), changed, QString());
    clickPrint(w);
    for (const Map &m : maps) {
        bool expected = defaults.*(m.flag);
        if (option == QLatin1String(m.option) || (property == "AjustarAPagina" && QLatin1String(m.option) == "shrinkToPageWidth"))
            expected = value;
        QCOMPARE(changed.options.*(m.flag), expected);
    }
    // Orientation
    w.panel->RelOrientacao = PSPaisagem;
    Shown landscape;
    answerPreview(rec.recorder(), landscape, QString());
    clickPrint(w);
    QCOMPARE(landscape.layout.orientation(), QPageLayout::Landscape);
}

void TstImprimir::setupLastsOnePreview()
{
    ScopedUi rec;
    Window w(200);
    Shown first;
    // In the first preview the user turns the page to landscape and saves.
    const QString printed = file("impresso.pdf");
    // The system print dialog is answered by printing to a PDF file. The page set-up dialog is
    // answered by checking the landscape button and accepting. Any other dialog is rejected.
    first.nested = [printed](QDialog &d) {
        if (auto *print = qobject_cast<QPrintDialog *>(&d)) {
            // the system's print dialog: the user picks printing to a file
            print->printer()->setOutputFormat(QPrinter::PdfFormat);
            print->printer()->setOutputFileName(printed);
            return int(QDialog::Accepted);
        }
        auto *setup = qobject_cast<PageSetupDialog *>(&d);
        if (!setup)
            return int(QDialog::Rejected);
        setup->findChild<QRadioButton *>(QStringLiteral("paisagem"))->setChecked(true);
        return int(QDialog::Accepted);
    };
    // Inside the preview the page set-up runs before printing, so both the printed file and the
    // PDF saved afterwards are landscape.
    answerPreview(rec.recorder(), first, file("setup-1.pdf"), [&](PrintPreviewDialog &preview) {
        QTest::mouseClick(preview.findChild<QPushButton *>(QStringLiteral("configurarPagina")), Qt::LeftButton);
        QTest::mouseClick(preview.findChild<QPushButton *>(QStringLiteral("imprimir")), Qt::LeftButton);
    });
    clickPrint(w);
    QCOMPARE(first.previews, 1);
    QCOMPARE(first.layout.orientation(), QPageLayout::Landscape);
    // Exactly one page set-up dialog opened during the whole request.
    QVERIFY2(rec->dialogs.filter("PageSetupDialog").size() == 1, qPrintable(rec->dialogs.join('\n')));
    // The PDF is landscape: wider than high (pdfinfo's page size).
    const QString info = pdf::run(QStringLiteral("pdfinfo"), {file("setup-1.pdf")});
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)")).match(info);
    QVERIFY(size.hasMatch());
    QVERIFY(size.captured(1).toDouble() > size.captured(2).toDouble());
    // Printed through the print dialog: the same pages.
    QCOMPARE(pdf::pages(printed).size(), first.pages.size());
    QVERIFY(pdf::pages(printed).last().contains("user0199"));
    // The next request starts from the panel's settings again.
    Shown second;
    answerPreview(rec.recorder(), second, QString());
    clickPrint(w);
    // The landscape choice belonged only to the first preview's report; a new request builds from
    // the panel's settings, which are portrait.
    QCOMPARE(second.layout.orientation(), QPageLayout::Portrait);
}

// A name gets ".pdf" unless it already ends in it, in any letter case. A dot elsewhere in the name
// does not count as an extension.
void TstImprimir::pdfExtension_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("no extension: .pdf added") << "relatorio" << "relatorio.pdf";
    QTest::newRow("a dot in the name: .pdf added") << "sessoes.13-12" << "sessoes.13-12.pdf";
    QTest::newRow(".pdf kept") << "com-extensao.pdf" << "com-extensao.pdf";
    QTest::newRow(".PDF kept") << "MAIUSCULAS.PDF" << "MAIUSCULAS.PDF";
}

// "Salvar PDF" with a name typed without the extension saves "<name>.pdf".
void TstImprimir::pdfExtension()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    ScopedUi rec;
    Window w(5);
    const QString folder = file(QStringLiteral("extensao-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    // This handler only queues the typed name and clicks save; the report itself is not inspected.
    rec->dialogHandler = [&](QDialog &dialog) {
        if (auto *preview = qobject_cast<PrintPreviewDialog *>(&dialog)) {
            rec->saveAnswers << folder + QLatin1Char('/') + typed;
            QTest::mouseClick(preview->findChild<QPushButton *>(QStringLiteral("salvarPdf")), Qt::LeftButton);
        }
        return int(QDialog::Rejected);
    };
    clickPrint(w);
    QVERIFY2(rec->errorTexts().isEmpty(), qPrintable(rec->errorTexts().join('\n')));
    // Exactly one save dialog, and the folder must then hold only the expected name, with no extra
    // file under the typed name.
    QCOMPARE(rec->saveDialogs.size(), 1);
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{saved});
    const QStringList pages = pdf::pages(folder + QLatin1Char('/') + saved);
    QCOMPARE(pages.size(), 1);
    // Five rows fit on one page, so that page ends with the last login, "user0004".
    QVERIFY2(pages.first().contains("user0004"), qPrintable(pages.first()));
}

QTEST_MAIN(TstImprimir)
#include "tst_imprimir.moc"
