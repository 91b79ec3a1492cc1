#pragma once

#include "GridTableView.h"

// A band: a caption over the columns whose Position.bandIndex names it.
class GridBand : public QObject
{
    Q_OBJECT
public:
    explicit GridBand(QObject *parent = nullptr) : QObject(parent) {}
    QString caption;
    bool visible = true;
};

// A data table view with bands over its columns. Columns keep the order of their bands
// (band 0 first); inside a band, their order among the view's columns.
class GridBandedTableView : public GridTableView
{
    Q_OBJECT
public:
    explicit GridBandedTableView(QWidget *parent = nullptr);

    GridViewKind kind() const override { return GridViewKind::BandedTable; }

    int bandCount() const { return int(m_bands.size()); }
    GridBand *bands(int index) const { return m_bands.value(index); }
    GridBand *createBand();
    // Applies the bands' captions and visibility after they were changed.
    void bandsChanged();

    // Band headers shown above the column headers.
    bool bandHeaders = true;

    // The horizontal extent of a band in viewport coordinates (empty when it shows no
    // column).
    QPair<int, int> bandExtent(int band) const;

protected:
    void arrangeColumns() override;
    bool arrangesColumns() const override { return true; }

private:
    QList<GridBand *> m_bands;
};
