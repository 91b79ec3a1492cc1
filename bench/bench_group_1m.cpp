// Grouping a shown million-row view by a text column (997 logins), up to the first paint,
// against a stable sort of that column's texts already taken out into a typed vector.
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
    GridColumn *login = shown.view->columnByFieldName(QStringLiteral("Login"));
    const int field = ds.fieldIndex(QStringLiteral("Login"));
    GridDataController *dc = shown.view->dataController();
    std::vector<double> floors, groups;
    for (int k = 0; k < 5; ++k) {
        floors.push_back(floorSortMs(ds, field));
        groups.push_back(msOf([&] {
            shown.view->groupBy(login);
            shown.paint();
        }));
        if (dc->groupCount() != 997) {
            std::fprintf(stderr, "grouping gave %d groups\n", dc->groupCount());
            return 1;
        }
        shown.view->ungroup(login);
        shown.paint();
    }
    const double f = median(floors);
    const double g = median(groups);
    std::printf("stable sort of 1M Login texts (typed vector): %.1f ms\n", f);
    std::printf("grouping by Login to first paint:            %.1f ms\n", g);
    std::printf("group_1m: ratio %.2f (goal <= 1.5)\n", g / f);
    return 0;
}
