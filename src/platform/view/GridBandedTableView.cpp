/*
 * Adds bands above the columns of the table view. Bands are created on the view and kept in its
 * list, and each column names its band by index. arrangeColumns stable-sorts the column list so
 * the columns of one band sit next to each other. A bar widget installed on the view's site paints
 * one header per visible band, spanning the shown columns of that band as bandExtent measures them
 * from viewport positions. Creating a band or reporting a band change reapplies all settings.
 */
#include "GridBandedTableView.h"

#include "GridSite.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionHeader>

#include <algorithm>

namespace {
// The band headers, aligned with the columns below them.
class BandBar : public QWidget
{
public:
    explicit BandBar(GridBandedTableView *view) : m_view(view) {}

    QSize sizeHint() const override
    {
        // The height is one text line plus 8 pixels of padding. It is 0 when band headers are off
        // or there are no bands, so the bar then takes no room. The width of 100 is only a hint.
        return QSize(100, m_view->bandHeaders && m_view->bandCount() > 0 ? fontMetrics().height() + 8 : 0);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        for (int b = 0; b < m_view->bandCount(); ++b) {
            const GridBand *band = m_view->bands(b);
            if (!band->visible)
                continue;
            // The extent is in viewport coordinates, so the headers follow horizontal scrolling.
            const auto [left, right] = m_view->bandExtent(b);
            // A band whose columns are all hidden gets {0, 0} from bandExtent and is skipped here.
            if (right <= left)
                continue;
            QStyleOptionHeader opt;
            opt.initFrom(this);
            opt.rect = QRect(left, 0, right - left, height());
            opt.text = band->caption;
            opt.textAlignment = Qt::AlignCenter;
            opt.position = QStyleOptionHeader::Middle;
            style()->drawControl(QStyle::CE_Header, &opt, &p, this);
        }
    }

private:
    GridBandedTableView *m_view;
};
} // namespace

GridBandedTableView::GridBandedTableView(QWidget *parent) : GridTableView(parent)
{
    gridSite()->setBandBar(new BandBar(this));
}

GridBand *GridBandedTableView::createBand()
{
    auto *band = new GridBand(this);
    m_bands.append(band);
    applyAll();
    return band;
}

void GridBandedTableView::bandsChanged()
{
    applyAll();
}

void GridBandedTableView::arrangeColumns()
{
    QList<GridColumn *> &cols = columnList();
    // stable_sort keeps the relative order of the columns inside a band. For example, band indexes
    // [1, 0, 1, 0] become [0, 0, 1, 1], with each pair in its former order.
    std::stable_sort(cols.begin(), cols.end(),
                     [](GridColumn *a, GridColumn *b) { return a->position().bandIndex < b->position().bandIndex; });
}

QPair<int, int> GridBandedTableView::bandExtent(int band) const
{
    // The edges start inverted so that the first shown column sets both. For example, columns at
    // x=0 with width 50 and at x=50 with width 30 give {0, 80}.
    int left = INT_MAX;
    int right = INT_MIN;
    for (int i = 0; i < columnCount(); ++i) {
        if (columns(i)->position().bandIndex != band || isColumnHidden(i))
            continue;
        const int x = columnViewportPosition(i);
        left = qMin(left, x);
        right = qMax(right, x + columnWidth(i));
    }
    if (left == INT_MAX)
        return {0, 0};
    return {left, right};
}
