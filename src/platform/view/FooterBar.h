#pragma once

#include <QWidget>

class GridTableView;

// Under the rows: the footer summaries, aligned with the columns.
class FooterBar : public QWidget
{
    Q_OBJECT
public:
    explicit FooterBar(GridTableView *view, QWidget *parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    GridTableView *m_view;
};
