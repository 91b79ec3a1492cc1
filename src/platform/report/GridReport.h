#pragma once

#include "ReportSource.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QPagedPaintDevice;
class QPainter;

// The printed report of a laid-out view. It knows nothing of dialogs: it paints its pages
// onto any paged device (a printer, a PDF writer) or onto any painter, one page at a time.
//
// The rows come from a RowSource in screen order. The report splits them into pages
// (rows down; column bands across when the columns are wider than the page: all rows of
// the first columns, then the next columns), keeping only where each page starts, and
// paints page N when asked. Pagination runs as far as it is asked for, so the first
// page of a long report is ready before the last row has been looked at.
//
// Every page carries the page header (left, middle and right parts) and the page
// footer's right part, each a list of lines: "[Página #]" becomes the page number and a
// line holding "[Image=N]" shows image N of the page's image list.
class GridReport
{
public:
    struct Options
    {
        bool autoWidth = false;          // columns fitted to the page width
        bool shrinkToPageWidth = false;  // the whole report made smaller to fit the page width
        bool oneGroupPerPage = false;    // every top-level group starts a page
        bool footersOnEveryPage = true;  // the view's footer on every page, else once at the end
        bool caption = true;             // the view's caption
        bool filterBar = true;           // the filter, when the view is filtered
        bool bandHeaders = true;
        bool headers = true;             // column headers, repeated on every page
        bool groupFooters = true;
        bool footer = true;              // the view's footer (summaries)
    };
    struct PageParts
    {
        QStringList left;
        QStringList center;
        QStringList right;
    };

    explicit GridReport(std::unique_ptr<report::RowSource> source);
    ~GridReport();
    GridReport(const GridReport &) = delete;
    GridReport &operator=(const GridReport &) = delete;

    // Page set-up: paper, orientation, margins. The header and the footer stand
    // headerDistanceMm from the top and the bottom edge of the sheet.
    QPageLayout pageLayout() const { return m_layout; }
    void setPageLayout(const QPageLayout &layout);
    void setOrientation(QPageLayout::Orientation orientation);
    double headerDistanceMm() const { return m_headerDistanceMm; }
    void setHeaderDistanceMm(double mm);

    Options options() const { return m_options; }
    void setOptions(const Options &options);

    PageParts pageHeader() const { return m_header; }
    void setPageHeader(const PageParts &parts);
    PageParts pageFooter() const { return m_footer; }
    void setPageFooter(const PageParts &parts);
    // The page's image list, read by "[Image=N]".
    QList<QImage> images() const { return m_images; }
    void setImages(const QList<QImage> &images);
    // A title printed once above the report (none when empty).
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    // Footnotes printed once at the end of the report.
    QString footNotes() const { return m_footNotes; }
    Qt::Alignment footNotesAlignment() const { return m_footNotesAlignment; }
    void setFootNotes(const QString &text, Qt::Alignment alignment = Qt::AlignLeft);

    // Pages: pageCount() paginates the whole report; pagesReady() tells how many pages
    // are known so far (all of them once paginationDone()); paginateMore() goes on for
    // about `rows` more rows and tells whether the report is complete.
    int pageCount();
    int pagesReady() const;
    bool paginationDone() const { return m_done; }
    bool paginateMore(int rows);
    // Makes page `page` (0-based) known, paginating as far as needed; false when the
    // report has fewer pages.
    bool ensurePage(int page);

    // The sheet in points (1/72 inch), orientation applied.
    QSizeF pageSizePoints() const;
    // Paints page `page` (0-based) with the painter's origin at the top left corner of the
    // sheet, in the units of the painter's device.
    void paintPage(QPainter &painter, int page);
    // Prints pages fromPage..toPage (1-based; 0: to the end) onto `device`, which gets
    // the report's paper and orientation and no margins of its own.
    void print(QPagedPaintDevice *device, int fromPage = 1, int toPage = 0);
    // Writes the report as a PDF file; throws KvoError when the file cannot be written.
    void savePdf(const QString &path, const QString &documentTitle = QString());

private:
    struct Slice
    {
        double x0 = 0;
        double x1 = 0;
    };
    struct Metrics;

    void invalidate();
    void prepare();
    double partHeight(const QStringList &lines) const;
    double lineHeight(const QString &line) const;
    int imageIndex(const QString &line, QString *rest = nullptr) const;
    double rowHeight(report::RowKind kind) const;
    bool skipped(report::RowKind kind) const;
    double itemHeight(int pos, report::RowKind kind) const;
    bool itemAt(int pos, report::RowKind &kind, int &level);
    void paintParts(QPainter &p, const Metrics &m, const PageParts &parts, double top, bool bottomAligned,
                    int pageNumber) const;
    void paintRow(QPainter &p, Metrics &m, const report::Row &row, const Slice &slice, double y,
                  double h) const;

    std::unique_ptr<report::RowSource> m_source;
    QPageLayout m_layout;
    double m_headerDistanceMm = 2.5;
    Options m_options;
    PageParts m_header;
    PageParts m_footer;
    QList<QImage> m_images;
    QString m_title;
    QString m_footNotes;
    Qt::Alignment m_footNotesAlignment = Qt::AlignLeft;
    QFont m_font;

    // Layout, made by prepare()
    bool m_prepared = false;
    double m_bodyTop = 0;
    double m_bodyBottom = 0;
    double m_bodyLeft = 0;
    double m_bodyWidth = 0;
    double m_scale = 1;      // shrink of the body
    double m_unitX = 0.75;   // points per view unit, across
    double m_rowH = 12;
    double m_prefixH = 0;    // title, caption, filter bar on the first page
    double m_repeatH = 0;    // band headers and column headers on every page
    double m_pageFooterH = 0; // the view's footer on every page
    double m_footNotesH = 0;
    bool m_hasBandRow = false;
    bool m_hasHeaderRow = false;
    bool m_hasFooterRow = false;
    QString m_caption;
    QString m_filter;
    std::vector<Slice> m_slices;

    // Pagination: where each page down starts (body position: rows 0..n-1, then the
    // items after the rows: the view's footer, the footnotes).
    std::vector<int> m_starts;
    int m_pos = 0;
    double m_y = 0;
    int m_onPage = 0;
    bool m_pageOpen = false;
    bool m_done = false;
    int m_rowCount = -1; // known once the rows ended
};
