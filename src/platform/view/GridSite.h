#pragma once

// The frame around a table view: group-by box, band row, row indicator, footer, filter
// bar and horizontal scroll bar. Internal to the grid platform.

#include "FilterBar.h"
#include "FooterBar.h"
#include "GridHeaderView.h"
#include "GridItemDelegate.h"
#include "GroupByBox.h"
#include "IndicatorBar.h"

#include <QPointer>
#include <QWidget>

class GridTableView;
class QScrollBar;

class GridSite : public QWidget
{
    Q_OBJECT
public:
    GridSite(GridTableView *view, QWidget *parent);
    ~GridSite() override;

    GridTableView *view() const { return m_view; }
    void detachView() { m_view = nullptr; }
    // Shows, hides and places the parts after options or contents changed.
    void relayout();
    // Repaints the parts that follow the rows.
    void refreshParts();

    GroupByBox *groupByBox() const { return m_groupByBox; }
    IndicatorBar *indicator() const { return m_indicator; }
    FooterBar *footer() const { return m_footer; }
    FilterBar *filterBar() const { return m_filterBar; }
    QScrollBar *horizontalBar() const { return m_hbar; }
    // A widget shown between the group-by box and the rows (band headers), or none.
    void setBandBar(QWidget *bar);
    QWidget *bandBar() const { return m_bandBar; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    GridTableView *m_view;
    QPointer<GroupByBox> m_groupByBox;
    QPointer<IndicatorBar> m_indicator;
    QPointer<FooterBar> m_footer;
    QPointer<FilterBar> m_filterBar;
    QPointer<QWidget> m_bandBar;
    QScrollBar *m_hbar;
    bool m_inLayout = false;
};
