// The command panel's row-by-row expansion ("Expandir Tudo" on master rows): 100,000
// master rows with two detail rows each, expanded by the row-by-row pass with its progress
// text per row and the window's events let run between rows about every millisecond,
// against the same expansion of the same rows in one call, inside one update bracket,
// without texts or events.
#include "GridBench.h"

#include "GridControl.h"
#include "UiServices.h"

#include <QColor>
#include <QDialog>
#include "cxDBGridKVO.h"
#include "cxDBGridPanelKVO.h"

using namespace gridbench;

namespace {

// Answers Yes to the confirmation, shows nothing.
class SemDialogos : public UiServices
{
public:
    // Any Yes/No question gets Yes, so a confirmation the panel asks for goes on without a user;
    // every other button set gets Ok.
    Answer message(Kind, const QString &, Buttons buttons) override
    {
        return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    }
    // Errors still reach stderr, so a failure inside the timed pass shows in the output even
    // though no dialog appears.
    void showError(const QString &text) override { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
    void setBusyCursor(bool) override {}
    void pause(int) override {}
    bool openFile(const QString &) override { return true; }
    QString saveFileName(const QString &, const QString &, const QString &, const QString &) override { return {}; }
    int execDialog(QDialog &) override { return 0; }
    bool chooseColor(QColor &) override { return false; }
    void beep() override {}
};

// Every master row expanded, or every one collapsed, in one bracket.
void expandeTodas(GridTableView *v, bool expandir)
{
    // One bracket around all the changes is the baseline's whole point: the 100,000 expansions
    // count as a single update, not one per row.
    v->beginUpdate();
    // The count is read once, before any row changes. Rows already in the wanted state are
    // skipped, so repeating a call with the same flag changes nothing.
    const int n = v->rowCountShown();
    for (int i = 0; i < n; ++i) {
        if (v->rowExpanded(i) == expandir)
            continue;
        if (expandir)
            v->expandRow(i, true);
        else
            v->collapseRow(i, true);
    }
    v->endUpdate();
}

// Counts the rows whose expanded flag is set. The main loop expects kMestres after each pass and
// returns 1 otherwise, so a pass that stops partway fails the benchmark instead of timing less
// work.
int expandidas(GridTableView *v)
{
    int n = 0;
    for (int i = 0; i < v->rowCountShown(); ++i)
        n += v->rowExpanded(i) ? 1 : 0;
    return n;
}

} // namespace

int main(int argc, char *argv[])
{
    // start() sets the offscreen platform variable unless it is already set, so it must run before
    // QApplication reads it.
    start(argc, argv);
    QApplication app(argc, argv);
    SemDialogos dialogos;
    // From here on, the panel's messages go to SemDialogos.
    setUi(&dialogos);
    constexpr int kMestres = 100000;

    const Pools pools;
    ClientDataSet mestres;
    load(mestres, pools, kMestres);
    RecordData d;
    d.fields = {{"SPID", FieldType::Integer, 0}, {"Objeto", FieldType::String, 40}, {"Modo", FieldType::String, 5}};
    // Two detail rows of three cells per master: 100000 * 2 * 3 = 600,000 cells.
    d.cells.reserve(qsizetype(kMestres) * 2 * 3);
    for (int i = 0; i < kMestres; ++i) {
        // Both details of master i carry its SPID 50 + i. For example, i = 95 gives tabela95 / X
        // and indice6 / S (95 % 89 = 6).
        d.cells << 50 + i << QStringLiteral("tabela%1").arg(i % 97) << QStringLiteral("X");
        d.cells << 50 + i << QStringLiteral("indice%1").arg(i % 89) << QStringLiteral("S");
    }
    ClientDataSet detalhes;
    detalhes.setData(d);

    QWidget form;
    form.resize(1000, 700);
    auto *grid = new TcxDBGridKVO(&form);
    grid->setGeometry(0, 0, 1000, 640);
    GridLevel *nivel = grid->createLevel(QStringLiteral("nivelSessoes"));
    GridTableView *v = grid->createTableView(QStringLiteral("sessoes"));
    nivel->setGridView(v);
    DataSource fonteMestres;
    fonteMestres.setDataSet(&mestres);
    DataSource fonteDetalhes;
    fonteDetalhes.setDataSet(&detalhes);
    v->OptionsView.GroupByBox = false;
    v->optionsChanged();
    v->beginUpdate();
    for (const FieldDef &f : mestres.fieldDefs()) {
        GridColumn *c = v->createColumn();
        c->setFieldName(f.name);
        c->setWidth(90);
    }
    v->endUpdate();
    v->setDataSource(&fonteMestres);
    GridTableView *dv = grid->createTableView(QStringLiteral("bloqueios"));
    dv->setDataSource(&fonteDetalhes);
    for (const char *name : {"Objeto", "Modo"})
        dv->createColumn()->setFieldName(QString::fromLatin1(name));
    // The two views are linked through SPID: each master row's details are the detail rows with
    // the same SPID.
    v->dataController()->KeyFieldNames = QStringLiteral("SPID");
    dv->dataController()->detailKeyFieldNames = QStringLiteral("SPID");
    nivel->add(QStringLiteral("nivelBloqueios"))->setGridView(dv);

    auto *painel = new TcxDBGridPanelKVO(&form);
    painel->setGeometry(11, 650, 310, 33);
    painel->setcxDBGridKVO(grid);
    painel->TipoAgrupaExpande = teMasterDetail;
    painel->setEnableDesagrupa(true);
    // The loop clicks the panel's own button, found by object name, so the measured path is the
    // one a user triggers.
    auto *expandir = painel->findChild<TBitBtn *>(QStringLiteral("fBtnDesagrupa"));
    form.show();
    // The form is shown and its pending events run before any timing starts.
    QCoreApplication::processEvents();

    auto pinta = [&] {
        QCoreApplication::processEvents();
        v->viewport()->repaint();
    };
    std::vector<double> umaChamada, passagem;
    // Three rounds of each kind; median() then takes the middle of the three.
    for (int k = 0; k < 3; ++k) {
        // Each timed expansion starts from every row collapsed. The collapse and its paint stay
        // outside the timer.
        expandeTodas(v, false);
        pinta();
        umaChamada.push_back(msOf([&] {
            expandeTodas(v, true);
            pinta();
        }));
        if (expandidas(v) != kMestres)
            return 1;
        expandeTodas(v, false);
        pinta();
        passagem.push_back(msOf([&] {
            expandir->click(); // "Expandir Tudo": the row-by-row pass
            pinta();
        }));
        // Besides all rows being expanded, the progress panel must be hidden again once the pass
        // ends.
        if (expandidas(v) != kMestres || !painel->findChild<TPanelMsg *>(QStringLiteral("fPanelMsg"))->isHidden())
            return 1;
    }
    const double base = median(umaChamada);
    const double p = median(passagem);
    std::printf("expanding %d master rows in one call:           %.1f ms\n", kMestres, base);
    std::printf("ExpandeLinhas(True), a text per row, events:    %.1f ms\n", p);
    // For example, a 150 ms pass against a 100 ms single call gives 1.50, just at the goal.
    std::printf("expand_pass: ratio %.2f (goal <= 1.5)\n", p / base);
    return 0;
}
