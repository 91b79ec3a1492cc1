/*
 * Lays out the rows of a report::RowSource on pages and paints them to a printer or a PDF. Each
 * setter stores its setting and calls invalidate(), so the next prepare() measures everything
 * again: the body area, the column scale or the bands across (m_slices), and the fixed heights.
 * paginateMore() then walks body positions a few at a time and records in m_starts the position
 * each page down begins at. ensurePage() and pageCount() drive that walk. paintPage() turns a page
 * number into a band across and a page down, then paints the header and footer parts, the title,
 * caption and filter, the repeated header rows, the rows and the end items, and finally the grid
 * lines that Metrics gathered.
 */
#include "GridReport.h"

#include "Error.h"
#include "ProductName.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using report::Row;
using report::RowKind;

namespace {

// Layout works in points; 1 mm is 72/25.4 ≈ 2.835 pt.
constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kPointsPerPixel = 0.75; // the screen's 96 dots per inch
constexpr double kGap = 4;               // between the page header or footer and the body
constexpr double kPad = 2;               // inside a cell, left and right
// About 56.7 pt; taller images in the page parts are scaled down to this.
constexpr double kMaxImageHeight = 20 * kPointsPerMm;
// paintParts() replaces this with the page number, counted from 1 across all bands.
const QString kPageToken = QStringLiteral("[Página #]");

// A device of 72 dots per inch: metrics measured on it are in points.
const QImage &pointDevice()
{
    // Built once. 72/0.0254 ≈ 2834.6 rounds to 2835 dots per meter, so layout measures fonts in
    // points whatever device later paints them.
    static const QImage image = [] {
        QImage i(1, 1, QImage::Format_RGB32);
        i.setDotsPerMeterX(qRound(72 / 0.0254));
        i.setDotsPerMeterY(qRound(72 / 0.0254));
        return i;
    }();
    return image;
}

double lineSpacingPt(const QFont &font)
{
    // prepare() and lineHeight() use this because no painting device exists yet when pages are
    // laid out.
    return QFontMetricsF(font, &pointDevice()).lineSpacing();
}

QFont scaledFont(const QFont &font, double factor)
{
    QFont f(font);
    // Scales the point size, e.g. the 8 pt base font times 1.5 gives a 12 pt title.
    f.setPointSizeF(font.pointSizeF() * factor);
    return f;
}

// The source's rows are followed by two extra positions: m_rowCount is the view's footer and
// m_rowCount + 1 is the footnotes.
enum Suffix { SuffixFooter = 0, SuffixFootNotes = 1, SuffixCount = 2 };

bool isLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Lets paintRow() copy only the texts that actually hold a break.
bool hasLineBreak(const QString &text)
{
    for (QChar c : text)
        if (isLineBreak(c.unicode()))
            return true;
    return false;
}

// The text on one line: each line break (CR LF counted once) a blank.
QString withoutLineBreaks(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (!isLineBreak(c)) {
            out += QChar(c);
            continue;
        }
        // "a\r\nb" becomes "a b", while "a\n\rb" becomes "a  b" with two blanks.
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1).unicode() == u'\n')
            ++i;
        out += QLatin1Char(' ');
    }
    return out;
}

} // namespace

// Fonts and units of one painting.
struct GridReport::Metrics
{
    double u = 1; // device units per point
    // Advances of the body font's characters, measured once each: shaping a whole text to
    // measure it costs as much as painting it.
    double advance[256];
    // Sums cached advances for characters below 256; at the first character above that it measures
    // the whole text instead. paintPage() sets every slot to -1, which marks it as not yet
    // measured.
    double textWidth(const QString &text)
    {
        double w = 0;
        for (QChar ch : text) {
            const char16_t c = ch.unicode();
            if (c < 256) {
                if (advance[c] < 0)
                    advance[c] = bodyFm.horizontalAdvance(ch);
                w += advance[c];
            } else {
                return bodyFm.horizontalAdvance(text);
            }
        }
        return w;
    }
    QFont body, header, caption, title;
    // These need a font to be constructed; paintPage() replaces them with metrics taken on the
    // painting device.
    QFontMetricsF bodyFm{QFont()}, headerFm{QFont()}, captionFm{QFont()}, titleFm{QFont()};
    QPen line;

    // The grid lines of a page, drawn at once when the page is done. Rows one under the
    // other with the same column edges share one vertical line per edge.
    std::vector<double> runEdges;
    double runTop = 0;
    double runBottom = 0;
    QVector<QLineF> lines;
    // Extends the current run when the edges match and the row starts where the run ended. For
    // example, rows 10–20, 20–30 and 30–40 with the same edges give one line per edge from 10 to
    // 40.
    void rowLines(const std::vector<double> &edges, double top, double bottom)
    {
        if (edges == runEdges && std::abs(top - runBottom) < 1e-6) {
            runBottom = bottom;
            return;
        }
        flushRun();
        runEdges = edges;
        runTop = top;
        runBottom = bottom;
    }
    // Must be called after the last row of a page, or the last run never reaches `lines`;
    // paintPage() calls it before drawing.
    void flushRun()
    {
        for (double x : runEdges)
            lines.append(QLineF(x, runTop, x, runBottom));
        runEdges.clear();
    }
};

// The defaults are A4 portrait with 10 mm margins and an 8 pt font.
GridReport::GridReport(std::unique_ptr<report::RowSource> source)
    : m_source(std::move(source)),
      m_layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter)
{
    m_font = QFont(QStringLiteral("DejaVu Sans"));
    m_font.setStyleHint(QFont::SansSerif);
    m_font.setPointSizeF(8);
    // Letters as they are, without ligatures ("fi" as two letters), so that a search of the PDF
    // finds the words; the fonts of titles and headers are made from this one.
    m_font.setStyleStrategy(QFont::PreferNoShaping);
}

GridReport::~GridReport() = default;

// Pagination then starts again from position 0 on the next call that needs it.
void GridReport::invalidate()
{
    m_prepared = false;
    m_starts.clear();
    m_pos = 0;
    m_y = 0;
    m_onPage = 0;
    m_pageOpen = false;
    m_done = false;
}

void GridReport::setPageLayout(const QPageLayout &layout)
{
    m_layout = layout;
    // The page layout is kept in millimeters, like the constructor's layout.
    m_layout.setUnits(QPageLayout::Millimeter);
    invalidate();
}

void GridReport::setOrientation(QPageLayout::Orientation orientation)
{
    m_layout.setOrientation(orientation);
    invalidate();
}

void GridReport::setHeaderDistanceMm(double mm)
{
    m_headerDistanceMm = mm;
    invalidate();
}

void GridReport::setOptions(const Options &options)
{
    m_options = options;
    invalidate();
}

void GridReport::setPageHeader(const PageParts &parts)
{
    m_header = parts;
    invalidate();
}

void GridReport::setPageFooter(const PageParts &parts)
{
    m_footer = parts;
    invalidate();
}

void GridReport::setImages(const QList<QImage> &images)
{
    m_images = images;
    invalidate();
}

void GridReport::setTitle(const QString &title)
{
    m_title = title;
    invalidate();
}

void GridReport::setFootNotes(const QString &text, Qt::Alignment alignment)
{
    m_footNotes = text;
    m_footNotesAlignment = alignment;
    invalidate();
}

QSizeF GridReport::pageSizePoints() const
{
    // The whole sheet, margins included.
    return m_layout.fullRectPoints().size();
}

// ---------------------------------------------------------------- layout

int GridReport::imageIndex(const QString &line, QString *rest) const
{
    // Only the first "[Image=N]" counts. The result is -1 with no tag, -2 when N has no usable
    // image, and N otherwise; in both of the last two cases the tag is removed from `rest`. For
    // example, "[Image=1] Sales" with two images gives 1 and "Sales".
    static const QRegularExpression re(QStringLiteral("\\[Image=(\\d+)\\]"));
    const QRegularExpressionMatch m = re.match(line);
    if (!m.hasMatch())
        return -1;
    if (rest)
        *rest = QString(line).remove(m.capturedStart(), m.capturedLength()).trimmed();
    const int index = m.captured(1).toInt();
    return index < m_images.size() && !m_images.at(index).isNull() ? index : -2;
}

// The height of an image of the page's image list, in points.
static QSizeF imageSizePt(const QImage &image)
{
    // A 200×100 pixel image is 150×75 pt. That is taller than about 56.7 pt, so it becomes about
    // 113.4×56.7 pt.
    QSizeF s(image.width() * kPointsPerPixel, image.height() * kPointsPerPixel);
    if (s.height() > kMaxImageHeight)
        s *= kMaxImageHeight / s.height();
    return s;
}

double GridReport::lineHeight(const QString &line) const
{
    const double text = lineSpacingPt(m_font);
    const int image = imageIndex(line);
    // The extra point keeps the next line clear of the image.
    if (image >= 0)
        return std::max(text, imageSizePt(m_images.at(image)).height() + 1);
    return text;
}

double GridReport::partHeight(const QStringList &lines) const
{
    double h = 0;
    for (const QString &line : lines)
        h += lineHeight(line);
    return h;
}

void GridReport::prepare()
{
    if (m_prepared)
        return;
    const QRectF paper = m_layout.fullRectPoints();
    const QMarginsF margins = m_layout.marginsPoints();
    const double distance = m_headerDistanceMm * kPointsPerMm;

    // A part's height is that of the tallest of its three columns.
    const double headerH = std::max({partHeight(m_header.left), partHeight(m_header.center), partHeight(m_header.right)});
    const double footerH = std::max({partHeight(m_footer.left), partHeight(m_footer.center), partHeight(m_footer.right)});
    // The body begins below the header block, or at the top margin if that is lower. For example,
    // a 5 mm distance (≈14.2 pt) plus a 10 pt header plus the 4 pt gap gives 28.2 pt, which is
    // less than a 10 mm margin (≈28.35 pt), so the margin wins.
    m_bodyTop = std::max(margins.top(), headerH > 0 ? distance + headerH + kGap : 0.0);
    m_bodyBottom = std::min(paper.height() - margins.bottom(),
                            footerH > 0 ? paper.height() - distance - footerH - kGap : paper.height());
    m_bodyLeft = margins.left();
    m_bodyWidth = std::max(1.0, paper.width() - margins.left() - margins.right());

    // Columns: fitted, shrunk, or cut into bands across.
    const auto extents = m_source->columnExtents();
    double left = 0, right = 0;
    if (!extents.empty()) {
        left = extents.front().first;
        right = extents.back().second;
    }
    const double widthPt = (right - left) * kPointsPerPixel;
    m_scale = 1;
    m_unitX = kPointsPerPixel;
    m_slices.clear();
    // autoWidth stretches or shrinks the columns to fill the body width exactly while fonts keep
    // their size. shrinkToPageWidth only shrinks, and it scales the fonts too. For example, 1000
    // units (750 pt) on a 538 pt body gives a scale of about 0.717.
    if (widthPt > 0 && m_options.autoWidth) {
        m_unitX = m_bodyWidth / (right - left);
        m_slices.push_back({left, right});
    } else if (widthPt > m_bodyWidth && m_options.shrinkToPageWidth) {
        m_scale = m_bodyWidth / widthPt;
        m_unitX = kPointsPerPixel * m_scale;
        m_slices.push_back({left, right});
    } else if (!extents.empty()) {
        // Columns are packed into bands greedily, and a column wider than a page gets a band of
        // its own. With a span of 717 and columns [0,300], [300,600] and [600,900], the bands are
        // [0,600] and [600,900].
        const double span = m_bodyWidth / kPointsPerPixel; // view units across one page
        Slice s{extents.front().first, extents.front().first};
        for (const auto &[a, b] : extents) {
            if (b - s.x0 > span && s.x1 > s.x0) {
                m_slices.push_back(s);
                s = Slice{a, a};
            }
            s.x1 = b;
        }
        m_slices.push_back(s);
    } else {
        // With no columns there is one band as wide as the body.
        m_slices.push_back({0, m_bodyWidth / kPointsPerPixel});
    }

    // Every row has the scaled line spacing plus 3 pt of padding, also scaled.
    m_rowH = lineSpacingPt(scaledFont(m_font, m_scale)) + 3 * m_scale;
    Row scratch;
    // `scratch` only tests whether each row exists; paintPage() fetches the rows again.
    m_hasBandRow = m_options.bandHeaders && m_source->bandHeaderRow(scratch);
    m_hasHeaderRow = m_options.headers && m_source->headerRow(scratch);
    m_hasFooterRow = m_options.footer && m_source->footerRow(scratch);
    m_caption = m_options.caption ? m_source->caption() : QString();
    m_filter = m_options.filterBar ? m_source->filterText() : QString();

    // The prefix (title, caption and filter bar) is taken into account only on the first page
    // down.
    m_prefixH = 0;
    if (!m_title.isEmpty())
        m_prefixH += lineSpacingPt(scaledFont(m_font, 1.5)) + kGap;
    if (!m_caption.isEmpty())
        m_prefixH += lineSpacingPt(scaledFont(m_font, 1.25 * m_scale)) + 2 * m_scale;
    if (!m_filter.isEmpty())
        m_prefixH += m_rowH;
    m_repeatH = (m_hasBandRow ? m_rowH : 0) + (m_hasHeaderRow ? m_rowH : 0);
    // With footersOnEveryPage the footer row's height is held back on each page; otherwise the
    // footer prints once, as the first end item.
    m_pageFooterH = m_hasFooterRow && m_options.footersOnEveryPage ? m_rowH : 0;
    m_footNotesH = 0;
    if (!m_footNotes.isEmpty()) {
        // Footnotes are measured wrapped to the body width in the base font.
        const QRectF r = QFontMetricsF(m_font, &pointDevice())
                             .boundingRect(QRectF(0, 0, m_bodyWidth, 1e6), Qt::TextWordWrap | m_footNotesAlignment,
                                           m_footNotes);
        m_footNotesH = r.height() + kGap;
    }
    m_prepared = true;
}

bool GridReport::skipped(RowKind kind) const
{
    switch (kind) {
    case RowKind::GroupFooter: return !m_options.groupFooters;
    case RowKind::BandHeader: return !m_options.bandHeaders;
    case RowKind::Header: return !m_options.headers;
    case RowKind::Footer: return !m_options.footer;
    default: return false;
    }
}

// Every kind of row has the same height.
double GridReport::rowHeight(RowKind) const
{
    return m_rowH;
}

// Body position `pos`: a row of the source, or after the rows the view's footer (once at
// the end) and the footnotes. False past the end.
bool GridReport::itemAt(int pos, RowKind &kind, int &level)
{
    // A negative m_rowCount means the end of the source is not yet known. The first position where
    // kindAt() fails becomes the count, and the positions after it become the end items.
    if (m_rowCount < 0 || pos < m_rowCount) {
        if (m_source->kindAt(pos, kind, level))
            return true;
        m_rowCount = pos;
    }
    const int s = pos - m_rowCount;
    if (s >= SuffixCount)
        return false;
    kind = RowKind::Footer;
    level = s; // the footer (0) or the footnotes (1)
    return true;
}

double GridReport::itemHeight(int pos, RowKind kind) const
{
    // The footer item is 0 high when there is no footer row or when it prints on every page; a 0
    // height makes pagination and painting skip it.
    if (m_rowCount >= 0 && pos >= m_rowCount) {
        if (pos - m_rowCount == SuffixFooter)
            return m_hasFooterRow && !m_options.footersOnEveryPage ? m_rowH : 0;
        return m_footNotesH;
    }
    if (skipped(kind))
        return 0;
    return rowHeight(kind);
}

// ---------------------------------------------------------------- pagination

bool GridReport::paginateMore(int rows)
{
    // `rows` limits the loop's turns, and a page break uses up one turn too. Because of the
    // m_onPage > 0 test, every page takes at least one item, even one taller than the body, so the
    // walk always moves forward.
    prepare();
    for (int n = 0; !m_done && n < rows; ++n) {
        if (!m_pageOpen) {
            m_starts.push_back(m_pos);
            m_y = m_bodyTop + m_repeatH + (m_starts.size() == 1 ? m_prefixH : 0);
            m_onPage = 0;
            m_pageOpen = true;
        }
        RowKind kind;
        int level = 0;
        if (!itemAt(m_pos, kind, level)) {
            m_done = true;
            break;
        }
        const double h = itemHeight(m_pos, kind);
        // Skipped kinds and empty end items take no space.
        if (h <= 0) {
            ++m_pos;
            continue;
        }
        const bool inRows = m_rowCount < 0 || m_pos < m_rowCount;
        const bool newGroup = inRows && m_options.oneGroupPerPage && kind == RowKind::Group && level == 0;
        if (m_onPage > 0 && (newGroup || m_y + h > m_bodyBottom - m_pageFooterH)) {
            m_pageOpen = false; // the item goes to the next page
            continue;
        }
        m_y += h;
        ++m_onPage;
        ++m_pos;
    }
    // True only once the last position has been placed.
    return m_done;
}

// Pages are counted from 0 here. Pages down in the first band are final as soon as the page after
// them has started. Pages in later bands depend on how many pages down there are, so they need the
// whole walk.
bool GridReport::ensurePage(int page)
{
    prepare();
    const int across = int(m_slices.size());
    if (page < 0)
        return false;
    // Pages of the first band across are known as soon as the next page has started.
    while (!m_done && int(m_starts.size()) <= page + 1)
        paginateMore(256);
    if (across > 1 && page >= int(m_starts.size())) {
        while (!m_done)
            paginateMore(1 << 16);
    }
    // Before the end, the last started page may still grow, so it is not counted. For example, 4
    // starts means 3 ready pages; when done, 4 starts times 2 bands gives 8.
    return page < (m_done ? int(m_starts.size() * m_slices.size()) : int(m_starts.size()) - 1);
}

int GridReport::pageCount()
{
    // Walks to the end of the source, however long it is.
    while (!paginateMore(1 << 16)) {
    }
    return int(m_starts.size() * m_slices.size());
}

// Reports progress without paginating any further.
int GridReport::pagesReady() const
{
    if (!m_prepared)
        return 0;
    if (m_done)
        return int(m_starts.size() * m_slices.size());
    return std::max(0, int(m_starts.size()) - 1);
}

// ---------------------------------------------------------------- painting

void GridReport::paintParts(QPainter &p, const Metrics &m, const PageParts &parts, double top, bool bottomAligned,
                            int pageNumber) const
{
    const QRectF paper = m_layout.fullRectPoints();
    const QMarginsF margins = m_layout.marginsPoints();
    const double left = margins.left();
    const double right = paper.width() - margins.right();
    const QStringList *lists[] = {&parts.left, &parts.center, &parts.right};
    const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    p.setFont(m.header);
    for (int part = 0; part < 3; ++part) {
        const QStringList &lines = *lists[part];
        // With bottomAligned, each column's last line ends at `top`, so footers grow upward.
        double y = bottomAligned ? top - partHeight(lines) : top;
        for (const QString &raw : lines) {
            const double h = lineHeight(raw);
            QString text = raw;
            // The page number is put in before the image tag is looked for.
            text.replace(kPageToken, QString::number(pageNumber));
            QString rest;
            const int image = imageIndex(text, &rest);
            double x = left;
            // For -2 the tag is dropped and the text starts at the left margin without an image.
            if (image != -1) {
                text = rest;
                if (image >= 0) {
                    const QImage &img = m_images.at(image);
                    const QSizeF s = imageSizePt(img);
                    double ix = left;
                    if (aligns[part] == Qt::AlignHCenter)
                        ix = (left + right - s.width()) / 2;
                    else if (aligns[part] == Qt::AlignRight)
                        ix = right - s.width();
                    p.drawImage(QRectF(ix * m.u, y * m.u, s.width() * m.u, s.height() * m.u), img);
                    // Any text follows the image after a gap, in the rest of the width, still
                    // aligned as its column is.
                    x = ix + s.width() + kGap;
                }
            }
            if (!text.isEmpty()) {
                const QRectF r(x * m.u, y * m.u, (right - x) * m.u, h * m.u);
                p.drawText(r, int(aligns[part] | Qt::AlignVCenter) | Qt::TextSingleLine, text);
            }
            y += h;
        }
    }
}

void GridReport::paintRow(QPainter &p, Metrics &m, const Row &row, const Slice &slice, double y,
                          double h) const
{
    const double u = m.u;
    const double k = m_unitX;
    // m_unitX is points per view unit, so this is where the band's right edge falls on the page.
    const double sliceRight = m_bodyLeft + (slice.x1 - slice.x0) * k;
    const QFontMetricsF &fm = m.bodyFm;
    // The metrics are in device units, so the row's points are converted first; the text is
    // centered vertically in the row.
    const double baseline = (y + (h - (fm.ascent() + fm.descent()) / u) / 2) * u + fm.ascent();
    const bool header = row.kind == RowKind::Header || row.kind == RowKind::BandHeader
                        || row.kind == RowKind::DetailHeader;
    const bool spanning = row.kind == RowKind::Group;
    // Reused from row to row to save allocations; rowLines() copies it when a new run starts.
    thread_local std::vector<double> edges;
    edges.clear();
    for (const report::Cell &c : row.cells) {
        // The cell is cut to the band, and cells wholly outside the band are skipped.
        const double a = std::max(c.x, slice.x0);
        const double b = std::min(c.x + c.width, slice.x1);
        if (b <= a)
            continue;
        const double x0 = m_bodyLeft + (a - slice.x0) * k;
        const double x1 = m_bodyLeft + (b - slice.x0) * k;
        if (c.background.isValid())
            p.fillRect(QRectF(x0 * u, y * u, (x1 - x0) * u, h * u), c.background);
        // A group row spans its cells: only its first cell gets a left edge, so no lines are drawn
        // inside it.
        if (!spanning || &c == &row.cells.front())
            edges.push_back(x0 * u);
        if (c.text.isEmpty())
            continue;
        // The text: cut to the visible part of the cell, placed as the cell aligns it.
        const double cellLeft = (m_bodyLeft + (c.x - slice.x0) * k + kPad * m_scale) * u;
        const double cellRight = (m_bodyLeft + (c.x + c.width - slice.x0) * k - kPad * m_scale) * u;
        const double clipLeft = x0 * u, clipRight = x1 * u;
        const double avail = cellRight - cellLeft;
        if (avail <= 0)
            continue;
        QString text = c.text;
        // one line per row: the line breaks of a text printed as blanks, not dropped
        if (hasLineBreak(text))
            text = withoutLineBreaks(text);
        double w = m.textWidth(text);
        // Text too wide for the cell ends in an ellipsis, and the width is measured again to place
        // it.
        if (w > avail) {
            text = fm.elidedText(text, Qt::ElideRight, avail);
            w = fm.horizontalAdvance(text);
        }
        double tx = cellLeft;
        if (c.alignment & Qt::AlignRight)
            tx = cellRight - w;
        else if (c.alignment & Qt::AlignHCenter)
            tx = (cellLeft + cellRight - w) / 2;
        // The clip, with its save and restore, is used only when the text would reach past the
        // visible part by more than half a unit.
        if (tx < clipLeft - 0.5 || tx + w > clipRight + 0.5) {
            // A cell cut by the edge of the band across.
            p.save();
            p.setClipRect(QRectF(clipLeft, y * u, clipRight - clipLeft, h * u));
            p.drawText(QPointF(tx, baseline), text);
            p.restore();
        } else {
            p.drawText(QPointF(tx, baseline), text);
        }
    }
    // The band's right edge closes every row. A line goes under each row, and header rows get one
    // above as well.
    if (!row.cells.empty()) {
        edges.push_back(sliceRight * u);
        m.rowLines(edges, y * u, (y + h) * u);
        m.lines.append(QLineF(m_bodyLeft * u, (y + h) * u, sliceRight * u, (y + h) * u));
        if (header)
            m.lines.append(QLineF(m_bodyLeft * u, y * u, sliceRight * u, y * u));
    }
}

void GridReport::paintPage(QPainter &p, int page)
{
    if (!ensurePage(page))
        return;
    // Until the pages down are all known, only pages of the first band across are asked for.
    const int down = m_done ? int(m_starts.size()) : page + 1;
    const int sliceIndex = page / down;
    const int v = page % down;
    const Slice &slice = m_slices.at(size_t(sliceIndex));

    Metrics m;
    // A 600 dpi PDF gives u ≈ 8.33 device units per point.
    m.u = p.device() ? p.device()->logicalDpiY() / 72.0 : 1.0;
    m.body = scaledFont(m_font, m_scale);
    m.header = m_font;
    m.caption = scaledFont(m_font, 1.25 * m_scale);
    m.caption.setBold(true);
    m.title = scaledFont(m_font, 1.5);
    m.title.setBold(true);
    m.bodyFm = QFontMetricsF(m.body, p.device());
    m.headerFm = QFontMetricsF(m.header, p.device());
    m.captionFm = QFontMetricsF(m.caption, p.device());
    m.titleFm = QFontMetricsF(m.title, p.device());
    m.line = QPen(QColor(0x80, 0x80, 0x80), 0.5 * m.u);
    // Marks every cached advance as not yet measured, as textWidth() requires.
    std::fill(std::begin(m.advance), std::end(m.advance), -1.0);
    const double u = m.u;

    p.save();
    p.setPen(Qt::black);
    // Page header and footer
    const QRectF paper = m_layout.fullRectPoints();
    const double distance = m_headerDistanceMm * kPointsPerMm;
    paintParts(p, m, m_header, distance, false, page + 1);
    paintParts(p, m, m_footer, paper.height() - distance, true, page + 1);

    double y = m_bodyTop;
    const double sliceWidth = std::min(m_bodyWidth, (slice.x1 - slice.x0) * m_unitX);
    // The title, caption and filter go only on the first page down of each band, which matches the
    // space prepare() and paginateMore() keep for them.
    if (v == 0) {
        if (!m_title.isEmpty()) {
            const double h = lineSpacingPt(m.title);
            p.setFont(m.title);
            p.drawText(QRectF(m_bodyLeft * u, y * u, m_bodyWidth * u, h * u), Qt::AlignHCenter | Qt::AlignVCenter,
                       m_title);
            y += h + kGap;
        }
        if (!m_caption.isEmpty()) {
            const double h = lineSpacingPt(m.caption) + 2 * m_scale;
            p.setFont(m.caption);
            p.drawText(QRectF(m_bodyLeft * u, y * u, sliceWidth * u, h * u), Qt::AlignLeft | Qt::AlignVCenter,
                       m_caption);
            y += h;
        }
        if (!m_filter.isEmpty()) {
            p.setFont(m.body);
            p.drawText(QRectF((m_bodyLeft + kPad) * u, y * u, sliceWidth * u, m_rowH * u),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_filter);
            y += m_rowH;
        }
    }
    p.setFont(m.body);
    Row row;
    // The band and header rows repeat at the top of every page.
    if (m_hasBandRow && m_source->bandHeaderRow(row)) {
        paintRow(p, m, row, slice, y, m_rowH);
        y += m_rowH;
    }
    if (m_hasHeaderRow && m_source->headerRow(row)) {
        paintRow(p, m, row, slice, y, m_rowH);
        y += m_rowH;
    }
    const int begin = m_starts.at(size_t(v));
    // The last page known ends where pagination has reached.
    const int end = size_t(v + 1) < m_starts.size() ? m_starts.at(size_t(v + 1)) : m_pos;
    for (int pos = begin; pos < end; ++pos) {
        RowKind kind;
        int level = 0;
        if (!itemAt(pos, kind, level))
            break;
        const double h = itemHeight(pos, kind);
        if (h <= 0)
            continue;
        if (m_rowCount >= 0 && pos >= m_rowCount) {
            if (pos - m_rowCount == SuffixFooter) {
                if (m_source->footerRow(row))
                    paintRow(p, m, row, slice, y, h);
            } else {
                p.setFont(m_font);
                p.drawText(QRectF(m_bodyLeft * u, (y + kGap) * u, m_bodyWidth * u, (h - kGap) * u),
                           int(m_footNotesAlignment | Qt::AlignTop) | Qt::TextWordWrap, m_footNotes);
                p.setFont(m.body);
            }
        } else {
            // The row is requested for the band's range, and its cells are cut to the band again
            // in paintRow().
            m_source->rowAt(pos, row, slice.x0, slice.x1);
            paintRow(p, m, row, slice, y, h);
        }
        y += h;
    }
    // The footer row printed on every page goes right under the last row, not at the bottom of the
    // body.
    if (m_pageFooterH > 0 && m_source->footerRow(row))
        paintRow(p, m, row, slice, y, m_pageFooterH);
    // Every grid line of the page is drawn at once with a grey half-point pen.
    m.flushRun();
    p.setPen(m.line);
    p.drawLines(m.lines.constData(), int(m.lines.size()));
    p.restore();
}

void GridReport::print(QPagedPaintDevice *device, int fromPage, int toPage)
{
    // Paginates to the end to know the count. Page numbers here start at 1, and a toPage of 0 or
    // less means the last page.
    const int count = pageCount();
    const int first = std::max(1, fromPage);
    const int last = toPage <= 0 ? count : std::min(toPage, count);
    // Zero margins, because paintPage() places everything from the sheet's corner and applies the
    // layout's own margins itself.
    device->setPageLayout(QPageLayout(m_layout.pageSize(), m_layout.orientation(), QMarginsF(0, 0, 0, 0)));
    QPainter painter;
    if (!painter.begin(device))
        throw KvoError(QStringLiteral("Não foi possível iniciar a impressão."));
    for (int page = first; page <= last; ++page) {
        if (page > first)
            device->newPage();
        paintPage(painter, page - 1);
    }
    painter.end();
}

void GridReport::savePdf(const QString &path, const QString &documentTitle)
{
    {
        // Opening the file first turns a failure into an error that carries the system's reason,
        // before any writing starts.
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly))
            throw KvoError(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(path, probe.errorString()));
    }
    QPdfWriter writer(path);
    // 600 dots per inch, so paintPage() works with u = 600/72.
    writer.setResolution(600);
    writer.setCreator(productName());
    if (!documentTitle.isEmpty())
        writer.setTitle(documentTitle);
    print(&writer);
}
