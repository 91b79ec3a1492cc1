#pragma once

#include <QWidget>

class GridTableView;

// Above the rows: a button per grouped column, outermost first; a column header dropped
// on it groups by that column, a button dragged away ungroups it, a click on one turns
// its order around.
class GroupByBox : public QWidget
{
    Q_OBJECT
public:
    explicit GroupByBox(GridTableView *view, QWidget *parent);
    QSize sizeHint() const override;
    // Button rectangles of the grouped columns, outermost first.
    QList<QRect> buttonRects() const;
    static QString emptyText();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    int buttonAt(const QPoint &pos) const;
    GridTableView *m_view;
    int m_pressed = -1;
    QPoint m_pressPos;
};
