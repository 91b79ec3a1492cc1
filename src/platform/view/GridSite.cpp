/*
 * Places a GridTableView inside a frame of optional parts: a group-by box on top, a band bar above
 * the cells, an indicator on the left, a footer, a separate horizontal scroll bar and a filter bar
 * at the bottom. relayout() runs on show, resize and band-bar changes. It creates the group-by
 * box, indicator, filter bar and footer the first time they are needed and hides them when not.
 * The view points back at the site, and the destructor clears that pointer.
 */
#include "GridSite.h"

#include "GridTableView.h"

#include <QScrollBar>

GridSite::GridSite(GridTableView *view, QWidget *parent) : QWidget(parent), m_view(view), m_hbar(new QScrollBar(Qt::Horizontal, this))
{
    m_hbar->setObjectName(QStringLiteral("horizontalBar"));
    m_hbar->hide();
}

GridSite::~GridSite()
{
    if (m_view)
        m_view->m_site = nullptr;
}

void GridSite::setBandBar(QWidget *bar)
{
    m_bandBar = bar;
    if (bar) {
        bar->setParent(this);
        bar->setObjectName(QStringLiteral("bandBar"));
    }
    relayout();
}

void GridSite::resizeEvent(QResizeEvent *)
{
    relayout();
}

// Repaints only the parts on screen; relayout() calls it after placing them.
void GridSite::refreshParts()
{
    if (m_indicator && m_indicator->isVisible())
        m_indicator->update();
    if (m_footer && m_footer->isVisible())
        m_footer->update();
    if (m_bandBar && m_bandBar->isVisible())
        m_bandBar->update();
    if (m_groupByBox && m_groupByBox->isVisible())
        m_groupByBox->update();
    if (m_filterBar && m_filterBar->isVisible())
        m_filterBar->update();
}

void GridSite::showEvent(QShowEvent *)
{
    relayout();
}

void GridSite::relayout()
{
    // Parts are made and placed when the site is on screen.
    if (!m_view || m_inLayout || !isVisible())
        return;
    // Set while parts are placed, so a nested call returns at once instead of laying out again.
    m_inLayout = true;
    const int w = width();
    const int h = height();
    int top = 0;
    if (m_view->OptionsView.GroupByBox) {
        if (!m_groupByBox) {
            m_groupByBox = new GroupByBox(m_view, this);
            m_groupByBox->setObjectName(QStringLiteral("groupByBox"));
        }
        const int gh = m_groupByBox->sizeHint().height();
        m_groupByBox->setGeometry(0, 0, w, gh);
        m_groupByBox->show();
        top += gh;
    } else if (m_groupByBox) {
        m_groupByBox->hide();
    }
    int left = 0;
    if (m_view->OptionsView.Indicator) {
        if (!m_indicator) {
            m_indicator = new IndicatorBar(m_view, this);
            m_indicator->setObjectName(QStringLiteral("indicator"));
        }
        left = IndicatorBar::kWidth;
    } else if (m_indicator) {
        m_indicator->hide();
    }
    int bottom = h;
    if (m_view->isFiltered()) {
        if (!m_filterBar) {
            m_filterBar = new FilterBar(m_view, this);
            m_filterBar->setObjectName(QStringLiteral("filterBar"));
        }
        const int fh = m_filterBar->sizeHint().height();
        m_filterBar->setGeometry(0, h - fh, w, fh);
        m_filterBar->show();
        bottom -= fh;
    } else if (m_filterBar) {
        m_filterBar->hide();
    }
    // The site's own bar is shown only when the view's inner bar has a range, and it copies that
    // range, the steps and the value.
    QScrollBar *inner = m_view->horizontalScrollBar();
    const bool needH = inner->maximum() > inner->minimum();
    const int hh = needH ? m_hbar->sizeHint().height() : 0;
    int footH = 0;
    if (m_view->OptionsView.Footer) {
        if (!m_footer) {
            m_footer = new FooterBar(m_view, this);
            m_footer->setObjectName(QStringLiteral("footer"));
        }
        footH = m_footer->sizeHint().height();
    } else if (m_footer) {
        m_footer->hide();
    }
    const int bandH = m_bandBar ? m_bandBar->sizeHint().height() : 0;
    const int treeTop = top + bandH;
    // For example, height 400 with a 30-high group-by box, 20 band bar, 25 filter bar, 15 scroll
    // bar and 20 footer gives cells from 50 to 340, the footer at 340, the bar at 360 and the
    // filter bar at 375; qMax keeps the height from going negative.
    const int treeBottom = qMax(treeTop, bottom - hh - footH);
    m_view->setGeometry(left, treeTop, qMax(0, w - left), treeBottom - treeTop);
    // The band bar, footer and bar take the viewport's x and width, so they line up with the cell
    // columns rather than the view's frame.
    const int vx = left + m_view->viewport()->x();
    const int vw = m_view->viewport()->width();
    if (m_bandBar) {
        m_bandBar->setGeometry(vx, top, vw, bandH);
        m_bandBar->show();
    }
    if (m_footer && footH > 0) {
        m_footer->setGeometry(vx, treeBottom, vw, footH);
        m_footer->show();
    }
    if (needH) {
        m_hbar->setRange(inner->minimum(), inner->maximum());
        m_hbar->setPageStep(inner->pageStep());
        m_hbar->setSingleStep(inner->singleStep());
        m_hbar->setValue(inner->value());
        m_hbar->setGeometry(vx, treeBottom + footH, vw, hh);
        m_hbar->show();
    } else {
        m_hbar->hide();
    }
    // The indicator runs only alongside the cells, from treeTop to treeBottom.
    if (m_indicator && left > 0) {
        m_indicator->setGeometry(0, treeTop, left, treeBottom - treeTop);
        m_indicator->show();
    }
    m_inLayout = false;
    refreshParts();
}
