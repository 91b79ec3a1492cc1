#pragma once

#include <QWidget>

class GridTableView;
class QToolButton;

// At the bottom while a filter is in force: the filter's text and a button to clear it.
class FilterBar : public QWidget
{
    Q_OBJECT
public:
    explicit FilterBar(GridTableView *view, QWidget *parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    GridTableView *m_view;
    QToolButton *m_clear;
};
