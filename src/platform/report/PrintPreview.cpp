/*
 * Shows a GridReport as a scrolling column of page images and drives its pagination from the GUI.
 * PrintPreviewDialog places a PreviewPages widget in a scroll area and runs a zero-interval timer
 * that calls paginateMore in chunks of 2000 rows. Each chunk resizes the widget and refreshes the
 * status label. The widget paints only the pages inside the exposed rectangle, rasterising each
 * one through paintPage and keeping at most eight in a cache. After a change of zoom or page
 * layout, setZoom clears that cache. PageSetupDialog only gathers paper, orientation and margins
 * into a QPageLayout for the report.
 */
#include "PrintPreview.h"

#include "ErrorGuard.h"
#include "GridReport.h"
#include "UiServices.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {
// pageTop, pageAt and sizeHint all assume this same spacing, so the three must stay in step.
constexpr int kGap = 12;      // between pages and around them
// When this many images are held, pageImage evicts the page inserted earliest, first in first out;
// a cache hit does not change the order.
constexpr int kCachePages = 8; // pages kept drawn
// The dialog selects index 3, the 1.0 step, at start, so adding steps before it shifts the default
// zoom.
const double kZooms[] = {0.25, 0.5, 0.75, 1.0, 1.5, 2.0};
} // namespace

// ---------------------------------------------------------------- PreviewPages

PreviewPages::PreviewPages(GridReport &report, QWidget *parent) : QWidget(parent), m_report(report)
{
    // paintEvent covers every exposed pixel itself (grey fill, then pages), so Qt need not clear
    // the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setObjectName(QStringLiteral("paginas"));
}

// Converts the sheet from points to 96 dpi pixels, then applies the zoom: a 600×800 pt sheet at
// zoom 0.5 gives 400×533 pixels.
QSize PreviewPages::pageSize() const
{
    const QSizeF pt = m_report.pageSizePoints();
    return QSize(qRound(pt.width() * 96 / 72 * m_zoom), qRound(pt.height() * 96 / 72 * m_zoom));
}

QSize PreviewPages::sizeHint() const
{
    // The height follows pagesReady, not the final count, so the scroll range lengthens as pages
    // are found; one page is reserved even before any is known. For example, 3 pages of 400×533
    // give 424×(3×545+12) = 424×1647.
    const QSize page = pageSize();
    const int pages = std::max(1, m_report.pagesReady());
    return QSize(page.width() + 2 * kGap, pages * (page.height() + kGap) + kGap);
}

void PreviewPages::setZoom(double zoom)
{
    // Every cached image was rasterised at the old size and must go; callers also use
    // setZoom(zoom()) just to flush the cache after a layout change.
    m_zoom = zoom;
    m_cache.clear();
    m_cacheOrder.clear();
    reportChanged();
}

void PreviewPages::reportChanged()
{
    // Applies the new sizeHint as the widget's real size, which sets the scroll area's range, then
    // schedules a repaint.
    resize(sizeHint());
    update();
}


int PreviewPages::pageTop(int page) const
{
    // Page 0 starts kGap down, and each later page adds a page height plus a gap: with 533 px
    // pages, page 2 starts at 12+2×545 = 1102.
    return kGap + page * (pageSize().height() + kGap);
}

int PreviewPages::pageAt(int y) const
{
    // Inverts pageTop by integer division: a y in the gap below page n still maps to n, and any y
    // above the first page is clamped to 0.
    return std::max(0, (y - kGap) / std::max(1, pageSize().height() + kGap));
}

const QImage &PreviewPages::pageImage(int page)
{
    auto it = m_cache.find(page);
    if (it != m_cache.end())
        return *it;
    // Rasterises at device pixels (logical size times the pixel ratio), so the preview stays sharp
    // on high-density screens.
    const QSize size = pageSize() * devicePixelRatioF();
    QImage image(size, QImage::Format_RGB32);
    // paintPage paints in the units of the painter's device, so the image carries the on-screen
    // resolution. For example, zoom 1.5 on a 2× screen gives 288 dpi, stored as 11339 dots per
    // meter.
    const double dpi = 96 * m_zoom * devicePixelRatioF();
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    // A Format_RGB32 image starts with undefined contents, so it is filled white before the report
    // paints on it.
    image.fill(Qt::white);
    {
        // The painter lives in its own block, so it has ended before the pixel ratio is set and
        // the image is copied into the cache.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        m_report.paintPage(p, page);
    }
    // The ratio is set only after painting, so the painter worked in raw device pixels; drawImage
    // then shows the image at its logical size.
    image.setDevicePixelRatio(devicePixelRatioF());
    // A page that is already cached returns early above, so m_cacheOrder never holds a page twice.
    if (m_cacheOrder.size() >= kCachePages)
        m_cache.remove(m_cacheOrder.takeFirst());
    m_cacheOrder << page;
    // The returned reference points into m_cache and holds only until the next insert or clear.
    return *m_cache.insert(page, image);
}

void PreviewPages::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.fillRect(event->rect(), QColor(0x80, 0x80, 0x80));
    const QSize page = pageSize();
    // Centres the pages in the widget, with at least kGap on the left when the widget is narrower
    // than a page.
    const int x = std::max(kGap, (width() - page.width()) / 2);
    const int first = pageAt(event->rect().top());
    const int last = pageAt(event->rect().bottom());
    for (int i = first; i <= last; ++i) {
        // Pages beyond those known so far are paginated on demand, so scrolling ahead of the timer
        // still shows them; the loop stops at the first page the report does not have.
        if (i >= m_report.pagesReady() && !m_report.ensurePage(i))
            break;
        const QRect r(x, pageTop(i), page.width(), page.height());
        if (!r.intersects(event->rect()))
            continue;
        // A darker copy of the page rectangle, offset 3 px right and down and drawn first, so the
        // page covers all of it but the edge.
        p.fillRect(r.translated(3, 3), QColor(0x50, 0x50, 0x50));
        guard([&] { p.drawImage(r.topLeft(), pageImage(i)); });
    }
}

// ---------------------------------------------------------------- PageSetupDialog

PageSetupDialog::PageSetupDialog(const QPageLayout &layout, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Configurar página"));
    auto *form = new QFormLayout;
    m_paper = new QComboBox(this);
    m_paper->setObjectName(QStringLiteral("papel"));
    const QPageSize::PageSizeId sizes[] = {QPageSize::A4, QPageSize::Letter, QPageSize::Legal, QPageSize::A3,
                                           QPageSize::A5};
    // Each paper size's id is stored as item data for pageLayout(); a layout on any other paper
    // leaves the first entry, A4, selected.
    for (QPageSize::PageSizeId id : sizes) {
        m_paper->addItem(QPageSize::name(id), int(id));
        if (layout.pageSize().id() == id)
            m_paper->setCurrentIndex(m_paper->count() - 1);
    }
    form->addRow(QStringLiteral("Papel:"), m_paper);
    m_portrait = new QRadioButton(QStringLiteral("Retrato"), this);
    m_portrait->setObjectName(QStringLiteral("retrato"));
    m_landscape = new QRadioButton(QStringLiteral("Paisagem"), this);
    m_landscape->setObjectName(QStringLiteral("paisagem"));
    (layout.orientation() == QPageLayout::Landscape ? m_landscape : m_portrait)->setChecked(true);
    auto *orientation = new QHBoxLayout;
    orientation->addWidget(m_portrait);
    orientation->addWidget(m_landscape);
    form->addRow(QStringLiteral("Orientação:"), orientation);
    const QMarginsF margins = layout.margins(QPageLayout::Millimeter);
    // The values are in left, top, right, bottom order, the same order in which pageLayout() hands
    // them to QMarginsF.
    const double values[] = {margins.left(), margins.top(), margins.right(), margins.bottom()};
    const char *names[] = {"margemEsquerda", "margemSuperior", "margemDireita", "margemInferior"};
    const char *labels[] = {"Margem esquerda (mm):", "Margem superior (mm):", "Margem direita (mm):",
                            "Margem inferior (mm):"};
    for (int i = 0; i < 4; ++i) {
        m_margins[i] = new QDoubleSpinBox(this);
        m_margins[i]->setObjectName(QLatin1String(names[i]));
        // The range is set before the value, so a margin above 100 mm is clamped when shown.
        m_margins[i]->setRange(0, 100);
        m_margins[i]->setDecimals(1);
        m_margins[i]->setValue(values[i]);
        // The labels contain accented letters in UTF-8, hence fromUtf8 here, while the ASCII
        // object names use QLatin1String.
        form->addRow(QString::fromUtf8(labels[i]), m_margins[i]);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addWidget(buttons);
}

QPageLayout PageSetupDialog::pageLayout() const
{
    // Builds a fresh layout from the controls alone, in millimetres; nothing else of the layout
    // passed to the constructor is carried over.
    const QPageSize size(QPageSize::PageSizeId(m_paper->currentData().toInt()));
    QPageLayout layout(size, m_landscape->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(m_margins[0]->value(), m_margins[1]->value(), m_margins[2]->value(),
                                 m_margins[3]->value()),
                       QPageLayout::Millimeter);
    return layout;
}

// ---------------------------------------------------------------- PrintPreviewDialog

PrintPreviewDialog::PrintPreviewDialog(GridReport &report, QWidget *parent) : QDialog(parent), m_report(report)
{
    setWindowTitle(QStringLiteral("Visualizar impressão"));
    setModal(true);
    auto *bar = new QHBoxLayout;
    auto button = [&](const char *name, const QString &text, void (PrintPreviewDialog::*slot)()) {
        // autoDefault is off, so pressing Enter in the dialog does not trigger a toolbar button.
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, guarded([this, slot] { (this->*slot)(); }));
        bar->addWidget(b);
        return b;
    };
    button("imprimir", QStringLiteral("Imprimir..."), &PrintPreviewDialog::printReport);
    button("configurarPagina", QStringLiteral("Configurar página..."), &PrintPreviewDialog::pageSetup);
    button("salvarPdf", QStringLiteral("Salvar PDF..."), &PrintPreviewDialog::savePdf);
    button("reduzir", QStringLiteral("-"), &PrintPreviewDialog::zoomOut);
    m_zoom = new QComboBox(this);
    m_zoom->setObjectName(QStringLiteral("zoom"));
    for (double z : kZooms)
        m_zoom->addItem(QStringLiteral("%1%").arg(qRound(z * 100)), z);
    // Index 3 is the 1.0 step; it is chosen before the change signal is connected, so no setZoom
    // runs for it.
    m_zoom->setCurrentIndex(3);
    bar->addWidget(m_zoom);
    button("ampliar", QStringLiteral("+"), &PrintPreviewDialog::zoomIn);
    bar->addStretch();
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("situacao"));
    bar->addWidget(m_status);
    auto *close = new QPushButton(QStringLiteral("Fechar"), this);
    close->setObjectName(QStringLiteral("fechar"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    bar->addWidget(close);

    // Created without a parent; setWidget reparents it under the scroll area, which then owns it.
    m_pages = new PreviewPages(report);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("rolagem"));
    m_scroll->setWidget(m_pages);
    m_scroll->setAlignment(Qt::AlignHCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    auto *box = new QVBoxLayout(this);
    box->addLayout(bar);
    box->addWidget(m_scroll, 1);
    resize(900, 700);

    connect(m_zoom, &QComboBox::currentIndexChanged, this, guarded([this] {
                m_pages->setZoom(m_zoom->currentData().toDouble());
                updateStatus();
            }));
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateStatus(); });
    // The first page is ready at once; the rest of the report is paginated a slice at a
    // time while the window stays responsive.
    m_report.ensurePage(0);
    // Sizes the widget to the pages known after ensurePage(0), before the window is first shown.
    m_pages->reportChanged();
    m_timer = new QTimer(this);
    // A zero interval fires whenever the event loop is otherwise idle, so chunks of pagination
    // alternate with painting and input.
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, guarded([this] { paginateSome(); }));
    if (!m_report.paginationDone())
        m_timer->start();
    updateStatus();
}

void PrintPreviewDialog::paginateSome()
{
    // About 2000 rows per tick; the timer stops itself once paginateMore reports that the report
    // is complete.
    const bool done = m_report.paginateMore(2000);
    if (done)
        m_timer->stop();
    m_pages->reportChanged();
    updateStatus();
}

void PrintPreviewDialog::updateStatus()
{
    // The current page is the one at the viewport's top edge, 1-based. For example, scroll value
    // 600 with 533 px pages gives (588/545)+1 = page 2.
    const int page = m_pages->pageAt(m_scroll->verticalScrollBar()->value()) + 1;
    m_status->setText(m_report.paginationDone()
                          ? QStringLiteral("Página %1 de %2").arg(page).arg(m_report.pagesReady())
                          : QStringLiteral("Página %1 de %2...").arg(page).arg(m_report.pagesReady()));
}

void PrintPreviewDialog::printReport()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(m_report.pageLayout());
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Imprimir"));
    // pageCount paginates the whole report before the dialog opens, so the page range has a real
    // upper bound; on a long report this can take a while.
    dialog.setMinMax(1, m_report.pageCount());
    if (ui().execDialog(dialog) != QDialog::Accepted)
        return;
    // The dialog may have changed paper and orientation: they hold for this preview.
    m_report.setPageLayout(QPageLayout(printer.pageLayout().pageSize(), printer.pageLayout().orientation(),
                                       m_report.pageLayout().margins(QPageLayout::Millimeter),
                                       QPageLayout::Millimeter));
    // Full-page mode puts the origin at the sheet's corner, because print expects a device without
    // margins of its own.
    printer.setFullPage(true);
    int from = 1, to = 0;
    // Without a page range, the defaults 1 and 0 print the whole report, since 0 means "to the
    // end".
    if (printer.printRange() == QPrinter::PageRange) {
        from = printer.fromPage();
        to = printer.toPage();
    }
    BusyCursor busy;
    m_report.print(&printer, from, to);
    // The cached images were drawn for the old layout; setting the same zoom flushes them and
    // resizes the widget.
    m_pages->setZoom(m_pages->zoom());
}

void PrintPreviewDialog::pageSetup()
{
    PageSetupDialog dialog(m_report.pageLayout(), this);
    if (ui().execDialog(dialog) != QDialog::Accepted)
        return;
    m_report.setPageLayout(dialog.pageLayout());
    // Page 0 is made ready at once under the new layout; the timer below picks up any remaining
    // pagination.
    m_report.ensurePage(0);
    m_pages->setZoom(m_pages->zoom());
    if (!m_report.paginationDone())
        m_timer->start();
    updateStatus();
}

void PrintPreviewDialog::savePdf()
{
    QString path = ui().saveFileName(QStringLiteral("Salvar como PDF"), QString(), QStringLiteral("relatorio.pdf"),
                                     QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    // a name typed without the extension gets it
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    BusyCursor busy;
    // Throws KvoError when the file cannot be written; the button's slot was connected through
    // guarded.
    m_report.savePdf(path);
}

void PrintPreviewDialog::zoomIn()
{
    // Clamped to the last step: at 200% the index does not change, so no change signal fires.
    m_zoom->setCurrentIndex(std::min(m_zoom->count() - 1, m_zoom->currentIndex() + 1));
}

void PrintPreviewDialog::zoomOut()
{
    m_zoom->setCurrentIndex(std::max(0, m_zoom->currentIndex() - 1));
}
