// The command panel's grouping, expansion and chart commands: "Agrupar Tudo" collapses,
// "Expandir Tudo" expands (the data groups of the active view, its rows one by one, or
// both, as TipoAgrupaExpande says), "Exibir Gráfico" shows the chart view; and the
// automatic state of the two grouping buttons.
#include "cxDBGridPanelKVO.h"

#include "GridColumn.h"
#include "GridControl.h"
#include "GridDataController.h"
#include "GridTableView.h"
#include "BusyLoop.h"
#include "UiServices.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QList>
#include <QPointer>

#include <exception>

namespace {

// The row-by-row pass sets every row's text but lets the window's events run only when this
// much time has gone by since they last ran (and always at the first and the last row): a
// fraction of a frame, so the window still paints and answers at screen rate, while a pass
// over many fast rows does not spend most of its time looking for events.
constexpr qint64 kFatiaNs = 1'000'000;

// The table view behind a view of the table kinds (plain or banded), else none.
GridTableView *tabelaDe(::GridView *view)
{
    if (!view || (view->Kind() != GridViewKind::Table && view->Kind() != GridViewKind::BandedTable))
        return nullptr;
    return static_cast<GridTableView *>(view->widget());
}

// While the row-by-row pass runs, the message strip covers the panel, so a click reaches
// only the strip. Keys still reach the control that has the focus: this drops the input
// of every other control of the panel for the pass, so that no second command starts
// while the first one lets the window's events run.
class EntradaRetida : public QObject
{
public:
    explicit EntradaRetida(TcxDBGridPanelKVO *painel)
    {
        const QList<QWidget *> filhos = painel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *w : filhos) {
            if (w == painel->fPanelMsg)
                continue;
            w->installEventFilter(this);
            m_alvos << w;
        }
    }
    ~EntradaRetida() override
    {
        for (const QPointer<QWidget> &w : m_alvos)
            if (w)
                w->removeEventFilter(this);
    }
    EntradaRetida(const EntradaRetida &) = delete;
    EntradaRetida &operator=(const EntradaRetida &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        return isUserInput(event->type()) || QObject::eventFilter(watched, event);
    }

private:
    QList<QPointer<QWidget>> m_alvos;
};

} // namespace

// ---------------------------------------------------------------- grouping state

bool TcxDBGridPanelKVO::ViewAgrupada(::GridView *View)
{
    GridTableView *tabela = tabelaDe(View);
    if (!tabela)
        return false;
    for (const GridColumn *coluna : tabela->columns())
        if (coluna->GroupIndex() != -1)
            return true;
    return false;
}

// ---------------------------------------------------------------- collapse and expand

void TcxDBGridPanelKVO::AgrupaExpande(bool Expandir)
{
    // 1.
    if (!GridAssociada())
        return;
    // 2. every data group of every level at once
    if (TipoAgrupaExpande == teGrupo || TipoAgrupaExpande == teTodos) {
        if (GridTableView *tabela = tabelaDe(fcxDBGridKVO->ActiveView())) {
            if (Expandir)
                tabela->DataController()->FullExpand();
            else
                tabela->DataController()->FullCollapse();
        }
    }
    // 3. the rows one by one
    if (TipoAgrupaExpande == teMasterDetail || TipoAgrupaExpande == teTodos)
        ExpandeLinhas(Expandir);
}

void TcxDBGridPanelKVO::ExpandeLinhas(bool Expandir)
{
    // 1. the texts
    const bool es = fIdioma == 2;
    const QString confirmacao = es ? QStringLiteral("¡Esta operación puede ser demorada!\n¿Desea proseguir?")
                                   : QStringLiteral("Esta operação pode ser demorada!\nDeseja Prosseguir?");
    const QString acao = es ? QStringLiteral("Acción ") : QStringLiteral("Ação ");
    const QString de = QStringLiteral(" de ");
    // 2.
    if (!GridAssociada())
        return;
    // 3.
    bPvCancelar = false;
    // 4. only a plain table view is passed row by row, its repainting held back throughout
    ::GridView *ativa = fcxDBGridKVO->ActiveView();
    QPointer<GridTableView> view;
    if (ativa && ativa->Kind() == GridViewKind::Table)
        view = static_cast<GridTableView *>(ativa->widget());
    // The window's events run between rows: the view, and even the panel, may be gone
    // when they have run.
    const QPointer<TcxDBGridPanelKVO> painel(this);
    if (view)
        view->BeginUpdate();
    // 8. on every way out: the view's update ended, the strip hidden
    auto termina = [&] {
        if (view)
            view->EndUpdate();
        if (painel)
            EscondeMensagem();
    };
    try {
        if (view) {
            // 5. the count, taken once
            const int ultimo = view->rowCountShown() - 1;
            // 6.
            const bool prossegue =
                ultimo <= 50
                || ui().message(UiServices::Kind::Confirmation, confirmacao, UiServices::Buttons::YesNo)
                       == UiServices::Answer::Yes;
            if (prossegue && painel && view) {
                const EntradaRetida retida(this);
                const QString deUltimo = de + QString::number(ultimo);
                // 7. A click on the strip is taken when the events run; the pass stops
                // after the row in hand then.
                QElapsedTimer desdeEventos;
                for (int i = 0; i <= ultimo; ++i) {
                    const QString texto = acao + QString::number(i) + deUltimo;
                    if (i == 0 || i == ultimo || desdeEventos.nsecsElapsed() >= kFatiaNs) {
                        MostraMensagem(texto); // lets the window's events run
                        desdeEventos.start();
                        if (!painel || !view)
                            break;
                    } else {
                        fPanelMsg->setText(texto);
                    }
                    // A collapse during the pass can leave fewer rows than were counted:
                    // an index past the end names no row and is left alone.
                    if (i < view->rowCountShown()) {
                        if (Expandir) {
                            if (!view->rowExpanded(i))
                                view->expandRow(i, true);
                        } else if (view->rowExpanded(i)) {
                            view->collapseRow(i, true);
                        }
                    }
                    if (bPvCancelar)
                        break; // a silent stop: the rows handled keep their new state
                }
            }
        }
    } catch (...) {
        termina();
        throw;
    }
    termina();
}

// ---------------------------------------------------------------- chart

void TcxDBGridPanelKVO::ExibeGrafico()
{
    // 1.
    if (!GraficoAssociado())
        return;
    // 2. the series chosen by a part of their component name
    QString sufixo;
    switch (TipoGrafico) {
    case gValor: sufixo = QStringLiteral("_VLR"); break;
    case gQuantidade: sufixo = QStringLiteral("_QTD"); break;
    case gPercentuais: sufixo = QStringLiteral("_PER"); break;
    case gTodos: break;
    }
    // The chart is built once, with the defaults and the series chosen.
    GridChartView *grafico = fGrafico;
    grafico->BeginUpdate();
    // 3.
    if (SetarGraficoPadrao && fcxDBGridKVO)
        fcxDBGridKVO->SetarPadraoGraficoKVO(grafico);
    // 4. the chart's level, visible and shown
    if (GridControl *grade = grafico->Grid()) {
        if (GridLevel *nivel = grade->levelOfView(grafico)) {
            nivel->setVisible(true);
            grade->setActiveLevel(nivel);
        }
    }
    // 5.
    for (int i = 0; i < grafico->SeriesCount(); ++i) {
        GridChartSeries *serie = grafico->Series(i);
        serie->setVisible(sufixo.isEmpty() || serie->Name().contains(sufixo, Qt::CaseSensitive));
    }
    grafico->EndUpdate();
}
