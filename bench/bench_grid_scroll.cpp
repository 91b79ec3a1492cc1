// Scrolling a table view of a million sessions: the rows whose values are read at each
// position (the SPID cells count the texts made of them) against the rows the viewport shows.
#include "GridBench.h"

#include "../tests/support/CountedText.h"
#include "TableViewModel.h"

#include <QScrollBar>

#include <set>

using namespace gridbench;

int main(int argc, char *argv[])
{
    start(argc, argv);
    QApplication app(argc, argv);
    const Pools pools;
    const int n = 1000000;
    ClientDataSet ds;
    {
        RecordData d = rows(pools, n);
        const int spid = d.indexOf(QStringLiteral("SPID"));
        for (int r = 0; r < n; ++r)
            d.at(r, spid) = QVariant::fromValue(CountedText{r});
        ds.setData(std::move(d));
    }
    Shown shown(ds);
    GridTableView *v = shown.view.get();
    TextReads &reads = TextReads::instance();
    const int rowHeight = v->visualRect(v->viewModel()->index(0, 0)).height();
    const int visible = (v->viewport()->height() + rowHeight - 1) / rowHeight + 1; // a partial row at each end
    QScrollBar *bar = v->verticalScrollBar();
    double worst = 0;
    long totalReads = 0;
    const int steps = 200;
    for (int s = 0; s < steps; ++s) {
        reads.clear();
        bar->setValue(int((qint64(bar->maximum()) * s) / (steps - 1)));
        v->viewport()->repaint();
        if (reads.rows.empty()) {
            std::fprintf(stderr, "no row was read at position %d\n", s);
            return 1;
        }
        worst = std::max(worst, double(reads.rows.size()) / visible);
        totalReads += reads.count;
    }
    std::printf("rows on screen: %d; SPID texts made per position: %.0f\n", visible, double(totalReads) / steps);
    std::printf("grid_scroll: ratio %.2f (goal <= 1)\n", worst);
    return 0;
}
