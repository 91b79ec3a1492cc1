// Restoring the layout of a 200-column table view from its layout block against creating
// the same 200 columns by code, each into a fresh view, in the same run.
#include "GridColumn.h"
#include "GridTableView.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Each view gets 200 columns. With 40 rounds, median() returns element 20 of the sorted times.
constexpr int kColumns = 200;
constexpr int kRounds = 40;

// Of the 200 columns, those with i % 7 == 0 (0, 7, …, 196) are hidden. Only i = 0, 50, 100 and 150
// get a footer sum. Widths run from 40 to 139 and then repeat.
void createByCode(GridTableView &v)
{
    v.beginUpdate();
    for (int i = 0; i < kColumns; ++i) {
        GridColumn *c = v.createColumn();
        c->setObjectName(QStringLiteral("coluna%1").arg(i));
        c->setFieldName(QStringLiteral("CAMPO_%1").arg(i));
        c->setCaption(QStringLiteral("Coluna número %1").arg(i));
        c->setWidth(40 + i % 100);
        c->setVisible(i % 7 != 0);
        if (i % 50 == 0)
            c->setFooterSummary(GridSummaryKind::Sum);
    }
    v.endUpdate();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main(int argc, char **argv)
{
    // Set unconditionally, unlike start() in the shared header, which this file does not include.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QByteArray block;
    {
        // The layout block is taken from one view built once; that view is destroyed at the end of
        // the scope, before any timing.
        GridTableView designed;
        createByCode(designed);
        block = designed.storeToBytes();
    }
    std::vector<double> byCode, restored;
    for (int r = 0; r < kRounds; ++r) {
        {
            // A fresh view each round, so neither side adds columns to a view that already has
            // some.
            GridTableView v;
            QElapsedTimer t;
            t.start();
            createByCode(v);
            byCode.push_back(t.nsecsElapsed() / 1e6);
        }
        {
            GridTableView v;
            QElapsedTimer t;
            t.start();
            v.restoreFromBytes(block);
            restored.push_back(t.nsecsElapsed() / 1e6);
            // A restore that yields any other column count ends the run with 1 instead of printing
            // a ratio.
            if (v.columnCount() != kColumns)
                return 1;
        }
    }
    const double c = median(byCode), s = median(restored);
    std::printf("creating %d columns by code:    %.3f ms\n", kColumns, c);
    std::printf("restoring them from the block:  %.3f ms (block of %lld bytes)\n", s, (long long)block.size());
    std::printf("grid_layout: ratio %.2f (goal <= 2)\n", s / c);
    return 0;
}
