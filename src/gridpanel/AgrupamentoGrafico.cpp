// The command panel's grouping, expansion and chart commands: "Agrupar Tudo" collapses,
// "Expandir Tudo" expands (the data groups of the active view, its rows one by one, or
// both, as TipoAgrupaExpande says), "Exibir Gráfico" shows the chart view.
#include "ComandosPainel.h"
#include "cxDBGridPanelKVO.h"

#include "GridColumn.h"
#include "GridControl.h"
#include "GridDataController.h"
#include "GridTableView.h"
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
    if (!view || (view->kind() != GridViewKind::Table && view->kind() != GridViewKind::BandedTable))
        return nullptr;
    return static_cast<GridTableView *>(view->widget());
}

} // namespace

// ---------------------------------------------------------------- grouping state

bool ComandosAgrupamento::ViewAgrupada(::GridView *View)
{
    GridTableView *tabela = tabelaDe(View);
    if (!tabela)
        return false;
    for (const GridColumn *coluna : tabela->columns())
        if (coluna->groupIndex() != -1)
            return true;
    return false;
}

// ---------------------------------------------------------------- collapse and expand

void ComandosAgrupamento::AgrupaExpande(bool Expandir)
{
    if (!m_painel.GridAssociada())
        return;
    TcxDBGridKVO *grade = m_painel.cxDBGridKVO();
    const gTipoExpansao TipoAgrupaExpande = m_painel.TipoAgrupaExpande;
    // every data group of every level at once
    if (TipoAgrupaExpande == teGrupo || TipoAgrupaExpande == teTodos) {
        if (GridTableView *tabela = tabelaDe(grade->activeView())) {
            if (Expandir)
                tabela->dataController()->fullExpand();
            else
                tabela->dataController()->fullCollapse();
        }
    }
    // the rows one by one
    if (TipoAgrupaExpande == teMasterDetail || TipoAgrupaExpande == teTodos)
        ExpandeLinhas(Expandir);
}

void ComandosAgrupamento::ExpandeLinhas(bool Expandir)
{
    const bool es = m_painel.Idioma() == 2;
    const QString confirmacao = es ? QStringLiteral("¡Esta operación puede ser demorada!\n¿Desea proseguir?")
                                   : QStringLiteral("Esta operação pode ser demorada!\nDeseja Prosseguir?");
    const QString acao = es ? QStringLiteral("Acción ") : QStringLiteral("Ação ");
    const QString de = QStringLiteral(" de ");
    if (!m_painel.GridAssociada())
        return;
    m_cancelar = false;
    // only a plain table view is passed row by row, its repainting held back throughout
    ::GridView *ativa = m_painel.cxDBGridKVO()->activeView();
    QPointer<GridTableView> view;
    if (ativa && ativa->kind() == GridViewKind::Table)
        view = static_cast<GridTableView *>(ativa->widget());
    // The window's events run between rows: the view, and even the panel, may be gone
    // when they have run.
    const QPointer<TcxDBGridPanelKVO> painel(&m_painel);
    if (view)
        view->beginUpdate();
    // on every way out: the view's update ended, the strip hidden
    auto termina = [&] {
        if (view)
            view->endUpdate();
        if (painel)
            m_painel.EscondeMensagem();
    };
    try {
        if (view) {
            // the count, taken once
            const int ultimo = view->rowCountShown() - 1;
            // a long pass only when the user confirms
            const bool prossegue =
                ultimo <= 50
                || ui().message(UiServices::Kind::Confirmation, confirmacao, UiServices::Buttons::YesNo)
                       == UiServices::Answer::Yes;
            if (prossegue && painel && view) {
                const QString deUltimo = de + QString::number(ultimo);
                // A click on the strip is taken when the events run; the pass stops
                // after the row in hand then.
                QElapsedTimer desdeEventos;
                for (int i = 0; i <= ultimo; ++i) {
                    const QString texto = acao + QString::number(i) + deUltimo;
                    if (i == 0 || i == ultimo || desdeEventos.nsecsElapsed() >= kFatiaNs) {
                        m_painel.MostraMensagem(texto); // lets the window's events run
                        desdeEventos.start();
                        if (!painel || !view)
                            break;
                    } else {
                        m_painel.fPanelMsg->setText(texto);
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
                    if (m_cancelar)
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

void ComandosAgrupamento::ExibeGrafico()
{
    if (!m_painel.GraficoAssociado())
        return;
    // the series chosen by a part of their component name
    QString sufixo;
    switch (m_painel.TipoGrafico) {
    case gValor: sufixo = QStringLiteral("_VLR"); break;
    case gQuantidade: sufixo = QStringLiteral("_QTD"); break;
    case gPercentuais: sufixo = QStringLiteral("_PER"); break;
    case gTodos: break;
    }
    // The chart is built once, with the defaults and the series chosen.
    GridChartView *grafico = m_painel.Grafico();
    TcxDBGridKVO *grade = m_painel.cxDBGridKVO();
    grafico->beginUpdate();
    // the grid's chart defaults
    if (m_painel.SetarGraficoPadrao && grade)
        grade->SetarPadraoGraficoKVO(grafico);
    // the chart's level, visible and shown
    if (GridControl *controle = grafico->grid()) {
        if (GridLevel *nivel = controle->levelOfView(grafico)) {
            nivel->setVisible(true);
            controle->setActiveLevel(nivel);
        }
    }
    // the series of the chosen kind shown, the others hidden
    for (int i = 0; i < grafico->seriesCount(); ++i) {
        GridChartSeries *serie = grafico->series(i);
        serie->setVisible(sufixo.isEmpty() || serie->Name().contains(sufixo, Qt::CaseSensitive));
    }
    grafico->endUpdate();
}
