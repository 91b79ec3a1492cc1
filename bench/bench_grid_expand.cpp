// Expanding and collapsing all groups of a million sessions grouped by one column, shown,
// against a stable sort of that column's texts, already taken out of the rows.
#include "GridBench.h"

using namespace gridbench;

int main(int argc, char *argv[])
{
    start(argc, argv);
    QApplication app(argc, argv);
    const Pools pools;
    ClientDataSet ds;
    load(ds, pools, 1000000);
    Shown shown(ds);
    shown.view->groupBy(shown.view->columnByFieldName(QStringLiteral("Login")));
    shown.paint();
    GridDataController *dc = shown.view->dataController();
    const int field = ds.fieldIndex(QStringLiteral("Login"));
    std::vector<double> sorts, expands, collapses;
    for (int k = 0; k < 5; ++k) {
        sorts.push_back(floorSortMs(ds, field));
        expands.push_back(msOf([&] {
            dc->fullExpand();
            shown.paint();
        }));
        if (shown.view->rowCountShown() != 1000000 + dc->groupCount())
            return 1;
        collapses.push_back(msOf([&] {
            dc->fullCollapse();
            shown.paint();
        }));
    }
    const double s = median(sorts);
    const double e = median(expands);
    const double c = median(collapses);
    std::printf("stable sort of 1M Login texts:      %.1f ms\n", s);
    std::printf("expanding all %d groups, shown:    %.1f ms\n", dc->groupCount(), e);
    std::printf("collapsing all groups, shown:       %.1f ms\n", c);
    std::printf("grid_expand: ratio %.2f (goal <= 2)\n", std::max(e, c) / s);
    return 0;
}
