// Grouping, expanding and collapsing all groups: a million sessions against a hundred
// thousand. The worst of the three ratios.
#include "GridBench.h"

using namespace gridbench;

namespace {
// Medians in milliseconds for one row count.
struct Times
{
    double group, expand, collapse;
};

// Each size gets its own data set and shown view, so nothing is shared between the two
// measurements. Each of the five rounds groups, expands, collapses and then ungroups.
Times measure(const Pools &pools, int n)
{
    ClientDataSet ds;
    load(ds, pools, n);
    Shown shown(ds);
    GridColumn *login = shown.view->columnByFieldName(QStringLiteral("Login"));
    GridDataController *dc = shown.view->dataController();
    std::vector<double> g, e, c;
    for (int k = 0; k < 5; ++k) {
        g.push_back(msOf([&] {
            shown.view->groupBy(login);
            shown.paint();
        }));
        e.push_back(msOf([&] {
            dc->fullExpand();
            shown.paint();
        }));
        c.push_back(msOf([&] {
            dc->fullCollapse();
            shown.paint();
        }));
        // Ungrouping and its paint stay untimed and return the view to ungrouped, so the next
        // round's grouping starts from the same state.
        shown.view->ungroup(login);
        shown.paint();
    }
    return {median(g), median(e), median(c)};
}
} // namespace

int main(int argc, char *argv[])
{
    start(argc, argv);
    QApplication app(argc, argv);
    const Pools pools;
    const Times small = measure(pools, 100000);
    const Times large = measure(pools, 1000000);
    std::printf("group    100k: %7.1f ms   1M: %7.1f ms\n", small.group, large.group);
    std::printf("expand   100k: %7.1f ms   1M: %7.1f ms\n", small.expand, large.expand);
    std::printf("collapse 100k: %7.1f ms   1M: %7.1f ms\n", small.collapse, large.collapse);
    // Ten times the rows against a goal of 12 leaves room for slightly worse than linear growth.
    // For example, grouping in 40 ms for 100k rows and 500 ms for 1M gives 12.5, over the goal.
    const double worst = std::max({large.group / small.group, large.expand / small.expand,
                                   large.collapse / small.collapse});
    std::printf("grid_scale: ratio %.2f (goal <= 12)\n", worst);
    return 0;
}
