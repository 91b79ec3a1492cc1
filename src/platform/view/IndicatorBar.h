#pragma once

#include <QWidget>

class GridTableView;

// Left of the rows: marks the current row.
class IndicatorBar : public QWidget
{
    Q_OBJECT
public:
    explicit IndicatorBar(GridTableView *view, QWidget *parent);
    static constexpr int kWidth = 12;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    GridTableView *m_view;
};
