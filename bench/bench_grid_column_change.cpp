// Resizing, hiding and moving a column of a shown million-row view, against the same
// operations on a plain QTreeView over a model with the same row and column counts.
#include "GridBench.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTreeView>

using namespace gridbench;

namespace {
// The same counts, values read from the data set as they are.
class PlainModel : public QAbstractTableModel
{
public:
    explicit PlainModel(const DataSet &ds) : m_ds(ds) {}
    int rowCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : m_ds.recordCount(); }
    int columnCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : m_ds.fieldCount(); }
    QVariant data(const QModelIndex &i, int role) const override
    {
        return role == Qt::DisplayRole ? m_ds.value(i.row(), i.column()).toString() : QVariant();
    }

private:
    const DataSet &m_ds;
};

// One round: resize, hide, show, move there and back; painted after each step.
template <typename Resize, typename Hide, typename Move, typename Paint>
double round(Resize resize, Hide hide, Move move, Paint paint)
{
    return msOf([&] {
        resize(140);
        paint();
        resize(90);
        paint();
        hide(true);
        paint();
        hide(false);
        paint();
        move(2, 6);
        paint();
        move(6, 2);
        paint();
    });
}
} // namespace

int main(int argc, char *argv[])
{
    start(argc, argv);
    QApplication app(argc, argv);
    const Pools pools;
    ClientDataSet ds;
    load(ds, pools, 1000000);
    Shown shown(ds);
    GridTableView *view = shown.view.get();

    PlainModel plainModel(ds);
    QTreeView plain;
    plain.setRootIsDecorated(false);
    plain.setUniformRowHeights(true);
    plain.setModel(&plainModel);
    for (int i = 0; i < ds.fieldCount(); ++i)
        plain.header()->resizeSection(i, 90);
    plain.resize(1000, 600);
    plain.show();
    auto paintPlain = [&] {
        QCoreApplication::processEvents();
        plain.viewport()->repaint();
    };
    paintPlain();

    std::vector<double> grid, base;
    for (int k = 0; k < 5; ++k) {
        base.push_back(round([&](int w) { plain.header()->resizeSection(3, w); },
                             [&](bool h) { plain.setColumnHidden(3, h); },
                             [&](int from, int to) { plain.header()->moveSection(from, to); }, paintPlain));
        grid.push_back(round([&](int w) { view->columns(3)->setWidth(w); },
                             [&](bool h) { view->columns(3)->setVisible(!h); },
                             [&](int from, int to) { view->moveColumn(from, to); }, [&] { shown.paint(); }));
    }
    const double b = median(base);
    const double g = median(grid);
    std::printf("plain QTreeView, resize/hide/move, 1M rows: %.1f ms\n", b);
    std::printf("grid view, resize/hide/move, 1M rows:      %.1f ms\n", g);
    std::printf("column_change_1m: ratio %.2f (goal <= 2)\n", g / b);
    return 0;
}
