#pragma once

#include <QHeaderView>

class GridTableView;

// Column headers: a filter button per column, and dragging a header down out of the
// header groups by that column.
class GridHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    explicit GridHeaderView(GridTableView *view);
    // The filter button of a section, in header coordinates (empty without one).
    QRect filterButtonRect(int logical) const;

signals:
    void filterButtonClicked(int logical, const QPoint &globalPos);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    GridTableView *m_view;
    int m_pressed = -1;
    QPoint m_pressPos;
};
