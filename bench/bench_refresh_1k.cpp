// An automatic refresh that brings back the same 1,000 sessions (a new reading: equal values,
// none shared with the rows shown) against filling a fresh table view with them. Both with
// the data already fetched; what is timed is the data set, the model and the view, with
// whatever painting each leaves pending done. The refresh must also leave the current row
// and the scroll position where they were.
#include "GridBench.h"

#include <QScrollBar>

using namespace gridbench;

namespace {

// The rows as a driver hands them again: every text a new string.
RecordData lidas(const Pools &p, int n)
{
    RecordData d = rows(p, n);
    for (QVariant &v : d.cells)
        if (v.typeId() == QMetaType::QString) {
            const QString s = v.toString();
            v = QVariant(QString(s.constData(), s.size()));
        }
    return d;
}

int linhaAtual(const GridTableView &v)
{
    const QModelIndex atual = v.currentIndex();
    for (int r = 0; r < v.rowCountShown(); ++r)
        if (v.rowIndex(r).row() == atual.row() && v.rowIndex(r).parent() == atual.parent())
            return r;
    return -1;
}

void pendente()
{
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char *argv[])
{
    start(argc, argv);
    QApplication app(argc, argv);
    const Pools pools;
    const int n = 1000;
    const int voltas = 60;

    std::vector<double> frescas, recargas, atualizacoes, poucas;
    ClientDataSet ds;
    ds.setData(lidas(pools, n));
    Shown mostrada(ds);
    GridTableView &v = *mostrada.view;
    v.setCurrentIndex(v.rowIndex(600));
    v.verticalScrollBar()->setValue(v.verticalScrollBar()->maximum() / 2);
    pendente();
    const int rolagem = v.verticalScrollBar()->value();

    for (int k = 0; k < voltas; ++k) {
        // Baseline: a fresh view filled with the rows (model built, first paint).
        {
            ClientDataSet outro;
            outro.setData(lidas(pools, n));
            frescas.push_back(msOf([&] {
                Shown s(outro);
                pendente();
            }));
        }
        // For information: the same rows loaded again into the view shown (a reset).
        {
            ClientDataSet outro;
            outro.setData(lidas(pools, n));
            Shown s(outro);
            RecordData a = lidas(pools, n);
            recargas.push_back(msOf([&] {
                outro.setData(std::move(a));
                pendente();
            }));
        }
        // The refresh: the same rows again into the view the user looks at.
        RecordData b = lidas(pools, n);
        atualizacoes.push_back(msOf([&] {
            ds.refreshData(std::move(b));
            pendente();
        }));
        if (v.rowRecord(linhaAtual(v)) != 600 || v.verticalScrollBar()->value() != rolagem) {
            std::printf("refresh_1k: the current row or the scroll position moved\n");
            return 1;
        }
        // For information: five waits changed.
        RecordData c = lidas(pools, n);
        for (int r = 0; r < 5; ++r)
            c.at(r * 173, 13) = 1000.0 + k + r;
        poucas.push_back(msOf([&] {
            ds.refreshData(std::move(c));
            pendente();
        }));
        ds.refreshData(lidas(pools, n));
        pendente();
    }
    const double f = median(frescas);
    const double r = median(recargas);
    const double a = median(atualizacoes);
    const double p = median(poucas);
    std::printf("fill a fresh view with 1,000 rows x 18 columns:   %.3f ms\n", f);
    std::printf("load them again into the view shown (reset):      %.3f ms\n", r);
    std::printf("refresh bringing back the same rows:              %.3f ms\n", a);
    std::printf("refresh with five rows changed:                   %.3f ms\n", p);
    std::printf("refresh_1k: ratio %.3f (goal <= 0.5)\n", a / f);
    return 0;
}
