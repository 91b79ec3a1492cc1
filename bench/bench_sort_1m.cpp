// Sorting a shown million-row view by a click on a column's header, up to the first paint,
// against a stable sort of that column's values already taken out into a typed vector.
//   bench_sort_1m text    by Login: 997 distinct texts
//   bench_sort_1m number  by CPUTime: a million distinct numbers
#include "GridBench.h"

#include <QHeaderView>
#include <QTest>

#include <cstring>

using namespace gridbench;

namespace {
// A left click on the column's header section, away from its filter button.
void clickHeader(GridTableView *view, GridColumn *column, Qt::KeyboardModifiers modifiers = {})
{
    QHeaderView *h = view->header();
    const int i = column->index();
    const QPoint at(h->sectionViewportPosition(i) + h->sectionSize(i) / 3, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, modifiers, at);
}
} // namespace

int main(int argc, char *argv[])
{
    start(argc, argv);
    const bool text = argc < 2 || std::strcmp(argv[1], "number") != 0;
    QApplication app(argc, argv);
    const Pools pools;
    ClientDataSet ds;
    {
        RecordData d = rows(pools, 1000000);
        distinctNumbers(d, d.indexOf(QStringLiteral("CPUTime")));
        ds.setData(std::move(d));
    }
    Shown shown(ds);
    const QString name = text ? QStringLiteral("Login") : QStringLiteral("CPUTime");
    GridColumn *column = shown.view->columnByFieldName(name);
    const int field = ds.fieldIndex(name);
    GridDataController *dc = shown.view->dataController();
    std::vector<double> floors, clicks;
    for (int k = 0; k < 5; ++k) {
        floors.push_back(floorSortMs(ds, field));
        clicks.push_back(msOf([&] {
            clickHeader(shown.view.get(), column);
            shown.paint();
        }));
        bool sorted = dc->recordCount() == 1000000;
        for (int pos = 1; pos < dc->recordCount() && sorted; ++pos)
            sorted = compareValues(dc->value(pos - 1, field), dc->value(pos, field)) <= 0;
        if (!sorted) {
            std::fprintf(stderr, "the click did not sort the rows\n");
            return 1;
        }
        clickHeader(shown.view.get(), column, Qt::ControlModifier); // sorting off again
        shown.paint();
        if (!dc->settings().sorting.isEmpty()) {
            std::fprintf(stderr, "the control click did not clear the sorting\n");
            return 1;
        }
    }
    const double f = median(floors);
    const double c = median(clicks);
    const char *what = text ? "text" : "number";
    std::printf("stable sort of 1M %s keys (typed vector): %.1f ms\n", what, f);
    std::printf("header click to first paint, by %s:  %.1f ms\n", qPrintable(name), c);
    std::printf("sort_1m_%s: ratio %.2f (goal <= 2)\n", what, c / f);
    return 0;
}
