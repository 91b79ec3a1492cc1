// Printing benchmarks.
//
// print_pdf: a report of 100,000 rows x 18 columns written as PDF, against the floor of
// painting the same texts at the same places with QPainter::drawText into a PDF of the
// same pages (no layout, no lines, no fills), in the same run.
//
// print_preview_first_page: from Imprimir to the preview's first page painted, for a
// view of 100,000 rows against one of 1,000 rows.
#include "GridBench.h"

#include "GridReport.h"
#include "PrintPreview.h"
#include "TableViewSource.h"
#include "UiServices.h"
#include "cxDBGridKVO.h"
#include "cxDBGridPanelKVO.h"

#include <QDialog>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextItem>

#include <cstdio>
#include <ctime>

using namespace gridbench;

namespace {

// CPU time of this thread: the machine is shared, and wall time would count the others.
double cpuMsOf(const std::function<void()> &f)
{
    // Thread CPU time in milliseconds, where the seconds term absorbs a negative nanosecond
    // difference: from 1.9 s to 2.1 s gives 1000 + (-800) = 200 ms.
    timespec a{}, b{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    f();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    return (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6;
}

// A device that keeps the texts painted on it and where they went.
struct PlacedText
{
    // Zero-based page index, taken from the recorder's page field when the text is drawn.
    int page;
    QPointF at;
    QString text;
    QFont font;
};

// A paint engine that drops everything but text; it ignores state changes, so the font is read
// from each text item instead.
class TextRecorder : public QPaintEngine
{
public:
    // Must point to the vector that collects the texts before any painting starts.
    std::vector<PlacedText> *out = nullptr;
    int page = 0;
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath &) override {}
    void drawLines(const QLineF *, int) override {}
    void drawRects(const QRectF *, int) override {}
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        out->push_back({page, p, item.text(), item.font()});
    }
    Type type() const override { return User; }
};

// Reports the size and resolution it was given, so the report lays out its pages exactly as it
// would on a real page at that resolution.
class RecordingDevice : public QPaintDevice
{
public:
    explicit RecordingDevice(QSize size, int dpi) : m_size(size), m_dpi(dpi) {}
    QPaintEngine *paintEngine() const override { return &m_engine; }
    TextRecorder &engine() { return m_engine; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return m_dpi;
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    QSize m_size;
    int m_dpi;
    // Mutable because paintEngine is const and still has to hand back the engine that records.
    mutable TextRecorder m_engine;
};

// Shows nothing: the preview is painted once, offscreen, and closed.
class BenchUi : public UiServices
{
public:
    Answer message(Kind, const QString &, Buttons) override { return Answer::Ok; }
    void showError(const QString &text) override { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
    void setBusyCursor(bool) override {}
    void pause(int) override {}
    bool openFile(const QString &) override { return true; }
    QString saveFileName(const QString &, const QString &, const QString &, const QString &) override { return {}; }
    // Grabbing the dialog renders it once into a pixmap, which paints the preview's first page;
    // returning Rejected then closes it without printing.
    int execDialog(QDialog &dialog) override
    {
        dialog.resize(900, 700);
        (void)dialog.grab(); // paints what shows: the first page
        return QDialog::Rejected;
    }
    bool chooseColor(QColor &) override { return false; }
    void beep() override {}
};

int printPdf(int rows)
{
    Pools pools;
    ClientDataSet ds;
    load(ds, pools, rows);
    Shown shown(ds);
    QTemporaryDir dir;
    // Builds a new report on every call, so each timed run of ours includes building the report as
    // well as writing it.
    auto makeReport = [&] {
        auto r = std::make_unique<GridReport>(std::make_unique<report::TableViewSource>(shown.view.get()));
        GridReport::PageParts header;
        header.left = QStringList{QStringLiteral("Empresa: ACME"), QStringLiteral("Revenda: Centro")};
        header.right = QStringList{QStringLiteral("Página: [Página #]"), QStringLiteral("  Data: 31/01/2024 14:25:30")};
        r->setPageHeader(header);
        return r;
    };

    // The texts and their places, gathered once (not timed).
    std::vector<PlacedText> texts;
    int pages = 0;
    if (!qEnvironmentVariableIsSet("BENCH_PRINT_OURS_ONLY")) {
        auto r = makeReport();
        pages = r->pageCount();
        const QSizeF pt = r->pageSizePoints();
        // The recording device gets the page size at 600 dpi, the same resolution the floor's PDF
        // writer uses, so the recorded positions fit those pages: for 595 × 842 points that is
        // 4958 × 7016 pixels.
        RecordingDevice device(QSize(int(pt.width() * 600 / 72), int(pt.height() * 600 / 72)), 600);
        device.engine().out = &texts;
        // Each page gets a painter of its own, with the page number set first so every text is
        // tagged with its page.
        for (int i = 0; i < pages; ++i) {
            device.engine().page = i;
            QPainter p(&device);
            r->paintPage(p, i);
        }
    }
    // The floor draws only the recorded texts on A4 pages with no margins; it changes the font
    // only when it differs from the previous text's font.
    auto floor = [&] {
        QPdfWriter writer(dir.filePath("floor.pdf"));
        writer.setResolution(600);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        QPainter p(&writer);
        int page = 0;
        QFont font;
        for (const PlacedText &t : texts) {
            // A loop rather than a single step, so that pages without any text still get emitted.
            while (page < t.page) {
                writer.newPage();
                ++page;
            }
            if (t.font != font) {
                font = t.font;
                p.setFont(font);
            }
            p.drawText(t.at, t.text);
        }
    };
    auto ours = [&] { makeReport()->savePdf(dir.filePath("report.pdf")); };
    // With this variable set, only our report is timed, once, and the texts are never gathered.
    if (qEnvironmentVariableIsSet("BENCH_PRINT_OURS_ONLY")) { // for profiling
        std::printf("%.0f ms\n", cpuMsOf(ours));
        return 0;
    }
    std::vector<double> f, o;
    // Floor and report runs alternate, so a burst of load on the machine weighs alike on both.
    for (int run = 0; run < 2; ++run) {
        f.push_back(cpuMsOf(floor));
        o.push_back(cpuMsOf(ours));
    }
    // the better of two runs each (the machine is shared)
    f = {*std::min_element(f.begin(), f.end())};
    o = {*std::min_element(o.begin(), o.end())};
    // Each vector now holds one value, so median returns that best run unchanged.
    const double ratio = median(o) / median(f);
    std::printf("report %d pages, %zu texts: %.0f ms CPU; drawText floor: %.0f ms CPU\n", pages, texts.size(), median(o),
                median(f));
    std::printf("print_pdf: ratio %.2f (goal <= 2)\n", ratio);
    return 0;
}

// Builds a shown form with a grid that has one 90-pixel column per field and a panel bound to it;
// processEvents lets the first show and paint finish before Imprimir is timed, and the median of
// five runs is returned.
double firstPageMs(int rows)
{
    Pools pools;
    ClientDataSet ds;
    load(ds, pools, rows);
    QWidget form;
    auto *grid = new TcxDBGridKVO(&form);
    GridLevel *level = grid->createLevel();
    GridTableView *view = grid->createTableView(QStringLiteral("tv"));
    grid->setLevelView(level, view);
    DataSource source;
    source.setDataSet(&ds);
    view->setDataSource(&source);
    view->beginUpdate();
    for (const FieldDef &fd : ds.fieldDefs()) {
        GridColumn *c = view->createColumn();
        c->setFieldName(fd.name);
        c->setWidth(90);
    }
    view->endUpdate();
    auto *panel = new TcxDBGridPanelKVO(&form);
    panel->setcxDBGridKVO(grid);
    form.resize(800, 600);
    form.show();
    QCoreApplication::processEvents();
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run)
        runs.push_back(cpuMsOf([&] { panel->Imprimir(); }));
    return median(runs);
}

// The same form is built with 1,000 and with 100,000 rows, so the ratio shows how the time to the
// first page grows with the row count.
int previewFirstPage()
{
    const double small = firstPageMs(1000);
    const double large = firstPageMs(100000);
    std::printf("first page painted: 1,000 rows %.1f ms; 100,000 rows %.1f ms\n", small, large);
    std::printf("print_preview_first_page: ratio %.2f (goal <= 1.5)\n", large / small);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    start(argc, argv);
    QApplication app(argc, argv);
    BenchUi bench;
    // Routes every dialog and message to BenchUi, so the preview is painted offscreen and closed
    // without waiting for input.
    setUi(&bench);
    const QString which = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    if (which == QLatin1String("preview"))
        return previewFirstPage();
    // The first argument chooses the benchmark: "preview" runs the preview measure, anything else
    // the PDF one, whose row count comes from the second argument (100,000 by default).
    return printPdf(argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 100000);
}
