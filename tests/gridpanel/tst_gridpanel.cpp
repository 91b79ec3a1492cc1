// The command panel: children, layouts, glyphs, texts, association, chooser, guards and
// message strip, headless.
#include "BusyLoop.h"
#include "GridTableView.h"
#include "ComandosPainel.h"
#include "PainelTeste.h"
#include "RecordingUiServices.h"
#include "ScriptedSqlDriver.h"
#include "SQLConnection.h"
#include "SQLDataSet.h"
#include "cxDBGridKVO.h"
#include "cxDBGridPanelKVO.h"
#include "prxVestra.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QGroupBox>
#include <QTabWidget>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Builds a grid with one level bound to one table view, named from `name` ("grade" gives
// "gradeNivel" and "gradeView"). The HelpKeyword property is set only when `helpKeyword` is
// non-null, so the default leaves it unset, while an explicit blank such as "   " sets it to
// blanks, which the chooser test relies on.
TcxDBGridKVO *makeGrid(QWidget *parent, const QString &name, const QString &helpKeyword = QString())
{
    auto *grid = new TcxDBGridKVO(parent);
    grid->setObjectName(name);
    if (!helpKeyword.isNull())
        grid->setProperty("HelpKeyword", helpKeyword);
    GridLevel *level = grid->createLevel(name + QStringLiteral("Nivel"));
    GridTableView *view = grid->createTableView(name + QStringLiteral("View"));
    grid->setLevelView(level, view);
    return grid;
}

// Returns the nine panel buttons, looked up by object name through botao, in a fixed panel order.
// The expected glyph lists, tooltip lists and left positions in the tests follow this same order,
// so reordering it breaks every such comparison.
QList<TBitBtn *> buttons(TcxDBGridPanelKVO &p)
{
    QList<TBitBtn *> out;
    for (const char *nome : {"fBtnDefault", "fBtnExcel", "fBtnHTML", "fBtnImprimir", "fBtnSalvarConf",
                             "fBtnRestaurarConf", "fBtnAgrupa", "fBtnDesagrupa", "fBtnGrafico"})
        out << botao(&p, nome);
    return out;
}

// Uses isHidden rather than isVisible, so a button counts as shown even while the form has never
// been shown, as long as it was not explicitly hidden.
QStringList visibleNames(TcxDBGridPanelKVO &p)
{
    QStringList names;
    for (TBitBtn *b : buttons(p))
        if (!b->isHidden())
            names << b->objectName();
    return names;
}

// Returns the x positions in the order of the list given, so callers compare them against ordered
// expected lists.
QList<int> lefts(const QList<TBitBtn *> &list)
{
    QList<int> out;
    for (TBitBtn *b : list)
        out << b->x();
    return out;
}

// A pointer movement over `w`, as the window system delivers it.
void moveOver(QWidget *w)
{
    // The event is sent with sendEvent, so it is delivered synchronously: any refresh, message box
    // or nested wait it triggers has finished by the time moveOver returns. The local point (3, 3)
    // is mapped to global coordinates to fill both positions.
    QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

// These are the expected error texts for actions that need a grid, shared by the guard data rows.
// An unknown language value also expects the Portuguese text.
const QString kGradePt = QStringLiteral("Grade não associada!");
const QString kGradeEs = QStringLiteral("¡Grada no asociada!");

} // namespace

// QTest runs each private slot as a test function, and each `name_data` slot supplies rows for the
// slot of the same name. `init` runs before every test function and every data row.
class TestGridPanel : public QObject
{
    Q_OBJECT
private slots:
    // Clears the global defaults before every test, so a panel created in one test never copies a
    // technology, remote server or client-server connection left behind by another test.
    void init() { TecnologiaPadrao.clear(); RemoteServerPadrao.clear(); ConexaoSCPadrao.clear(); }

    void construction()
    {
        // `ui` records the messages and errors the panel would show. Each test that holds one
        // checks what was recorded, usually that nothing was.
        ScopedUi ui;
        QWidget form;
        TcxDBGridPanelKVO p(&form);
        QCOMPARE(p.FormPai.data(), &form);
        QCOMPARE(p.size(), QSize(285, 33));
        // children in creation order: later ones lie above earlier ones
        QStringList order;
        // Only widget children are collected, so any non-widget helper objects owned by the panel
        // do not affect the expected order.
        for (QObject *c : p.children())
            if (c->isWidgetType())
                order << c->objectName();
        QCOMPARE(order, (QStringList{"fPanelMsg", "fImgGrid", "fBtnDefault", "fBtnExcel", "fBtnHTML",
                                     "fBtnImprimir", "fBtnSalvarConf", "fBtnRestaurarConf", "fBtnAgrupa",
                                     "fBtnDesagrupa", "fBtnGrafico"}));
        // Buttons start at 23 and step by 31, which is the width of 29 plus a gap of 2. The last
        // one is at 23 + 31 * 8 = 271.
        QCOMPARE(lefts(buttons(p)), (QList<int>{23, 54, 85, 116, 147, 178, 209, 240, 271}));
        for (TBitBtn *b : buttons(p)) {
            QCOMPARE(b->y(), 4);
            QCOMPARE(b->size(), QSize(29, 25));
            QVERIFY(b->isEnabled());
            QVERIFY(!b->isHidden());
            QVERIFY(b->text().isEmpty());
        }
        // The chooser image sits at x = 5, left of the first button at 23, which is why the
        // buttons start later whenever the image keeps its place.
        QCOMPARE(seletor(&p)->geometry(), QRect(5, 10, 16, 15));
        QVERIFY(faixa(&p)->isHidden());
        // The message strip covers the whole panel while hidden. After the resize and show below,
        // it is expected to follow the panel to 310 x 33.
        QCOMPARE(faixa(&p)->geometry(), p.rect());
        p.resize(310, 33);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(faixa(&p)->geometry(), QRect(0, 0, 310, 33));
        // initial properties
        QCOMPARE(p.Idioma(), 1);
        QVERIFY(!p.PanelSimples());
        QVERIFY(p.VisibleBtnGrafico());
        QVERIFY(!p.ExpExcelRegistroUnico);
        QCOMPARE(p.TipoAgrupaExpande, teGrupo);
        QCOMPARE(p.TipoGrafico, gTodos);
        QCOMPARE(p.RelOrientacao, PSRetrato);
        QVERIFY(p.SetarGraficoPadrao && p.HabilitarBotoesAgrupamentoAutomatico && p.FormatoNativo);
        QVERIFY(!p.AjustarAPagina && !p.EncolherAPagina && !p.ImprimirUmGrupoPorPagina);
        QVERIFY(p.ImprimirBandHeaders && p.ImprimirGroupFooters && p.ImprimirCaption && p.ImprimirHeaders
                && p.ImprimirFooters && p.ImprimirFilterBar);
        QVERIFY(p.ArqExcelExporta.isEmpty() && p.TituloRelatorio.isEmpty() && p.LogoTipo.isEmpty());
        // After construction the panel has no grid, chart, grid container or print popup
        // associated.
        QVERIFY(!p.cxDBGridKVO() && !p.Grafico() && !p.ComponentePaiGrid() && !p.PopUpImprimir());
        // popup menus are made on first need, not at creation
        QVERIFY(!seletor(&p)->popupMenu() && !botao(&p, "fBtnRestaurarConf")->popupMenu()
            && !botao(&p, "fBtnSalvarConf")->popupMenu() && !botao(&p, "fBtnExcel")->popupMenu());
        QVERIFY(ui->messages.isEmpty());
    }

    void glyphs()
    {
        // This test holds no ScopedUi, so nothing here checks recorded messages.
        QWidget form;
        TcxDBGridPanelKVO p(&form);
        const QStringList expected{"DEFAULT", "EXCEL", "HTML", "IMPRESSORA", "SALVAR", "RESTAURAR",
                                   "AGRUPAR", "EXPANDIR", "GRAFICO"};
        const QList<TBitBtn *> list = buttons(p);
        for (int i = 0; i < list.size(); ++i) {
            QCOMPARE(list[i]->glyphName(), expected[i]);
            // Each glyph is a 32 x 16 strip holding a normal and a disabled 16 x 16 image, which
            // is why the icon size is half the glyph width.
            QCOMPARE(list[i]->glyph().size(), QSize(32, 16));
            QCOMPARE(list[i]->iconSize(), QSize(16, 16));
            // a normal and a disabled image side by side, and they differ
            const QImage g = list[i]->glyph();
            QVERIFY(g.copy(0, 0, 16, 16) != g.copy(16, 0, 16, 16));
            QVERIFY(!list[i]->icon().isNull());
        }
        QCOMPARE(seletor(&p)->pictureName(), QString("GRIDS"));
        QCOMPARE(seletor(&p)->pixmap().size(), QSize(15, 12));

        // a print popup switches the print glyph, clearing it switches back
        QMenu menu;
        // Setting a print popup swaps in a wider glyph: 44 x 16 split into two halves gives a 22 x
        // 16 icon. The button's y stays at 4.
        p.setPopUpImprimir(&menu);
        QCOMPARE(p.PopUpImprimir(), &menu);
        QCOMPARE(botao(&p, "fBtnImprimir")->glyphName(), QString("IMPPOPUP"));
        QCOMPARE(botao(&p, "fBtnImprimir")->glyph().size(), QSize(44, 16));
        QCOMPARE(botao(&p, "fBtnImprimir")->iconSize(), QSize(22, 16));
        QCOMPARE(botao(&p, "fBtnImprimir")->y(), 4);
        // a right click on the print button opens its popup menu
        QContextMenuEvent context(QContextMenuEvent::Mouse, QPoint(3, 3),
                                  botao(&p, "fBtnImprimir")->mapToGlobal(QPoint(3, 3)));
        QApplication::sendEvent(botao(&p, "fBtnImprimir"), &context);
        QVERIFY(menu.isVisible());
        menu.hide();
        // Clearing the popup with nullptr restores the plain printer glyph and the 16 x 16 icon
        // size.
        p.setPopUpImprimir(nullptr);
        QCOMPARE(botao(&p, "fBtnImprimir")->glyphName(), QString("IMPRESSORA"));
        QCOMPARE(botao(&p, "fBtnImprimir")->iconSize(), QSize(16, 16));

        // hiding the chart button moves it to minus its height
        p.setVisibleBtnGrafico(false);
        QVERIFY(!p.VisibleBtnGrafico());
        QVERIFY(botao(&p, "fBtnGrafico")->isHidden());
        QCOMPARE(botao(&p, "fBtnGrafico")->y(), -25);
        QCOMPARE(botao(&p, "fBtnGrafico")->x(), 271);
        p.setVisibleBtnGrafico(true);
        QCOMPARE(botao(&p, "fBtnGrafico")->y(), 4);
        QVERIFY(p.VisibleBtnGrafico());
    }

    void layouts_data()
    {
        // Each row gives whether a grid is associated, whether the chart button is visible and
        // whether the compact layout is on, with the expected visible names and their lefts.
        QTest::addColumn<bool>("comGrade");
        QTest::addColumn<bool>("graficoVisivel");
        QTest::addColumn<bool>("simples");
        QTest::addColumn<QStringList>("visiveis");
        QTest::addColumn<QList<int>>("esquerdas"); // of the visible buttons, in panel order
        const QStringList all{"fBtnDefault", "fBtnExcel", "fBtnHTML", "fBtnImprimir", "fBtnSalvarConf",
                              "fBtnRestaurarConf", "fBtnAgrupa", "fBtnDesagrupa", "fBtnGrafico"};
        const QStringList compact{"fBtnDefault", "fBtnSalvarConf", "fBtnRestaurarConf", "fBtnGrafico"};
        // no grid: the chooser image keeps its place, the buttons start after it
        QTest::newRow("full, image") << false << true << false << all
                                     << QList<int>{23, 54, 85, 116, 147, 178, 209, 240, 271};
        // The compact layout keeps only Default, SalvarConf, RestaurarConf and Grafico, and packs
        // them from the same start of 23 at the same 31 step.
        QTest::newRow("compact, image") << false << true << true << compact << QList<int>{23, 54, 85, 116};
        // a grid without chooser container: the image is hidden, the buttons start at 5
        QTest::newRow("full, grid") << true << true << false << all
                                    << QList<int>{5, 36, 67, 98, 129, 160, 191, 222, 253};
        // With a grid and no chooser container, the start moves from 23 to 5: for example 5, 36,
        // 67, 98.
        QTest::newRow("compact, grid") << true << true << true << compact << QList<int>{5, 36, 67, 98};
        // The chart button is last in `all`, so dropping the last entry gives the list without it.
        QStringList allNoChart = all;
        allNoChart.removeLast();
        QTest::newRow("full, grid, no chart") << true << false << false << allNoChart
                                              << QList<int>{5, 36, 67, 98, 129, 160, 191, 222};
        QTest::newRow("compact, grid, no chart")
            << true << false << true << QStringList{"fBtnDefault", "fBtnSalvarConf", "fBtnRestaurarConf"}
            << QList<int>{5, 36, 67};
    }

    void layouts()
    {
        QFETCH(bool, comGrade);
        QFETCH(bool, graficoVisivel);
        QFETCH(bool, simples);
        QFETCH(QStringList, visiveis);
        QFETCH(QList<int>, esquerdas);
        ScopedUi ui;
        QWidget form;
        TcxDBGridKVO *grid = makeGrid(&form, "grade");
        TcxDBGridPanelKVO p(&form);
        // The grid is always created but is associated only for the rows that ask for it, so the
        // no-grid rows still keep the chooser image's place.
        if (comGrade)
            p.setcxDBGridKVO(grid);
        p.setVisibleBtnGrafico(graficoVisivel);
        p.setPanelSimples(simples);
        QCOMPARE(p.PanelSimples(), simples);
        QCOMPARE(visibleNames(p), visiveis);
        QList<TBitBtn *> shown;
        for (TBitBtn *b : buttons(p))
            if (!b->isHidden())
                shown << b;
        QCOMPARE(lefts(shown), esquerdas);
        // The expected y values are: the chart button hidden by its own flag sits at -25, any
        // other hidden button at -50, and visible buttons at 4. In the "compact, grid, no chart"
        // row the chart button takes the -25 case, not -50.
        for (TBitBtn *b : buttons(p)) {
            if (b == botao(&p, "fBtnGrafico") && !graficoVisivel)
                QCOMPARE(b->y(), -25);
            else
                QCOMPARE(b->y(), b->isHidden() ? -50 : 4);
        }
        // and back: the full order again, all visible at the top of the first button
        p.setPanelSimples(false);
        p.setVisibleBtnGrafico(true);
        // Restoring the full layout and the chart button brings back all nine at first + 31 * i.
        // With a grid that gives 5, 36, ..., 253; without one, 23, 54, ..., 271.
        const int first = comGrade ? 5 : 23;
        QList<int> full;
        for (int i = 0; i < 9; ++i)
            full << first + 31 * i;
        QCOMPARE(lefts(buttons(p)), full);
        QCOMPARE(visibleNames(p).size(), 9);
        for (TBitBtn *b : buttons(p))
            QCOMPARE(b->y(), 4);
        QVERIFY(ui->messages.isEmpty());
    }

    void chooser()
    {
        ScopedUi ui;
        QWidget form;
        // Only grids inside `area`, including nested ones, should be listed. `fora` lives in a
        // sibling frame and must never appear in the chooser.
        auto *area = new QFrame(&form);
        area->setObjectName("area");
        TcxDBGridKVO *um = makeGrid(area, "grdUm", QStringLiteral("   "));
        auto *box = new QGroupBox(area);
        auto *outside = new QFrame(&form);
        TcxDBGridKVO *fora = makeGrid(outside, "grdFora");
        Q_UNUSED(fora);
        TcxDBGridPanelKVO p(&form);
        // A grid is associated first, so the container setting below has a current grid to check
        // in the menu.
        p.setcxDBGridKVO(um);
        // one grid in the container: no chooser
        p.setComponentePaiGrid(area);
        QVERIFY(seletor(&p)->popupMenu());
        QCOMPARE(seletor(&p)->popupMenu()->actions().size(), 1);
        QVERIFY(seletor(&p)->isHidden());
        QCOMPARE(seletor(&p)->y(), -50);
        QCOMPARE(botao(&p, "fBtnDefault")->x(), 5);
        // a second grid, inside a group box of the container: the chooser shows
        TcxDBGridKVO *dois = makeGrid(box, "grdDois", QStringLiteral("Segunda grade"));
        // The menu is rebuilt only by calling setComponentePaiGrid again; adding a grid alone does
        // not update it.
        p.setComponentePaiGrid(area);
        const QList<QAction *> items = seletor(&p)->popupMenu()->actions();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0]->text(), QString("grdUm"));         // blank HelpKeyword: the name
        QCOMPARE(items[1]->text(), QString("Segunda grade")); // else the HelpKeyword
        // The tooltip of each item is always the grid's object name, whatever the caption shows.
        QCOMPARE(items[0]->toolTip(), QString("grdUm"));
        QCOMPARE(items[1]->toolTip(), QString("grdDois"));
        QVERIFY(items[0]->isChecked());
        QVERIFY(!items[1]->isChecked());
        QVERIFY(!seletor(&p)->isHidden());
        // Once the chooser shows, the image returns to y = 10 and the buttons shift back to start
        // at 23.
        QCOMPARE(seletor(&p)->y(), 10);
                QCOMPARE(botao(&p, "fBtnDefault")->x(), 23);
        QCOMPARE(botao(&p, "fBtnGrafico")->x(), 271);
        // choosing the second grid associates it and moves the check mark
        items[1]->trigger();
        QCOMPARE(p.cxDBGridKVO(), dois);
        const QList<QAction *> after = seletor(&p)->popupMenu()->actions();
        QCOMPARE(after.size(), 2);
        QVERIFY(!after[0]->isChecked());
        QVERIFY(after[1]->isChecked());
        QCOMPARE(p.toolTip(), QString("Segunda grade"));
        QCOMPARE(seletor(&p)->toolTip(), QString("Segunda grade"));
        // an item whose grid no longer exists leaves the association alone
        delete um;
        after[0]->trigger();
        QCOMPARE(p.cxDBGridKVO(), dois);
        // an item whose name now belongs to a component that is not a grid: not associated
        TcxDBGridKVO *tres = makeGrid(box, "grdTres");
        p.setComponentePaiGrid(area);
        const QList<QAction *> comTres = seletor(&p)->popupMenu()->actions();
        QCOMPARE(comTres.size(), 2);
        QCOMPARE(comTres[1]->toolTip(), QString("grdTres"));
        // Renaming swaps which object carries the name "grdTres": now it is the group box, which
        // is not a grid, so triggering the item must not associate anything.
        tres->setObjectName(QStringLiteral("grdOutroNome"));
        box->setObjectName(QStringLiteral("grdTres"));
        comTres[1]->trigger();
        QCOMPARE(p.cxDBGridKVO(), dois);
        // a click on the image rebuilds the chooser and opens it
        QTest::mouseClick(seletor(&p), Qt::LeftButton);
        QCOMPARE(seletor(&p)->popupMenu()->actions().size(), 2);
        QVERIFY(seletor(&p)->popupMenu()->isVisible());
        seletor(&p)->popupMenu()->hide();
        QVERIFY(ui->messages.isEmpty());
    }

    void chooserAssociatesFirstGrid()
    {
        ScopedUi ui;
        QWidget form;
        auto *area = new QFrame(&form);
        // A tab widget created before grdSegunda holds a page grid. The test expects that page
        // grid to be listed first and associated, since no grid was set beforehand.
        auto *tabs = new QTabWidget(area);
        auto *page = new QWidget;
        tabs->addTab(page, "p");
        TcxDBGridKVO *primeira = makeGrid(page, "grdPagina");
        makeGrid(area, "grdSegunda");
        TcxDBGridPanelKVO p(&form);
        p.setComponentePaiGrid(area);
        QCOMPARE(p.cxDBGridKVO(), primeira);
        QCOMPARE(seletor(&p)->popupMenu()->actions().size(), 2);
        QVERIFY(seletor(&p)->popupMenu()->actions()[0]->isChecked());
        QVERIFY(!seletor(&p)->isHidden());
        QVERIFY(ui->messages.isEmpty());

        // an empty container changes nothing
        QWidget other;
        TcxDBGridPanelKVO q(&other);
        auto *empty = new QFrame(&other);
        q.setComponentePaiGrid(empty);
        QVERIFY(!q.cxDBGridKVO());
    }

    void hints_data()
    {
        QTest::addColumn<int>("idiomaPainel");
        QTest::addColumn<int>("idiomaGrade");
        QTest::addColumn<bool>("linhaUnica");
        // The expected list begins with the message strip's tooltip, followed by the nine buttons
        // in `buttons` order.
        QTest::addColumn<QStringList>("textos"); // fPanelMsg, then the nine buttons
        const QStringList pt{"Clique aqui para cancelar!", "Manutenção de Configurações",
                             "Exportar para planilha XLS", "Exportar para planilha HTML", "Imprimir grade",
                             "Gravar configuração padrão da grade", "Restaurar configuração padrão da grade",
                             "Agrupar Tudo", "Expandir Tudo", "Exibir Gráfico"};
        const QStringList es{"¡Clic aquí para cancelar!", "Mantenimiento de Configuraciones",
                             "Exportar para archivo XLS", "Exportar para archivo HTML", "Imprimir grada",
                             "Grabar configuración standard de la grada",
                             "Restaurar configuración standard de la grada", "Agrupar Todo", "Expandir Todo",
                             "Exhibir Gráfico"};
        QStringList ptLinha = pt;
        // The single-line option replaces only the Portuguese Excel hint. The text is kept exactly
        // as the panel produces it, including the "\n\r" sequences.
        ptLinha[2] = "Na expotação em linha única não será exportado para o excel os seguintes itens: "
                     "\n\r - Formatação \n\r - Cores \n\r - Icones \n\r - Totalizadores";
        QTest::newRow("pt") << 1 << 1 << false << pt;
        QTest::newRow("es") << 1 << 2 << false << es;
        // The language set on the panel is overridden by the grid's language at association: panel
        // 2 with grid 1 gives Portuguese. A grid language of 0 also falls back to Portuguese.
        QTest::newRow("panel es, grid pt") << 2 << 1 << false << pt;
        QTest::newRow("other value: pt") << 1 << 0 << false << pt;
        QTest::newRow("pt, single line") << 1 << 1 << true << ptLinha;
        QTest::newRow("es, single line") << 1 << 2 << true << es;
    }

    void hints()
    {
        QFETCH(int, idiomaPainel);
        QFETCH(int, idiomaGrade);
        QFETCH(bool, linhaUnica);
        QFETCH(QStringList, textos);
        ScopedUi ui;
        QWidget form;
        TcxDBGridKVO *grid = makeGrid(&form, "grdLista");
        grid->setIdioma(idiomaGrade);
        TcxDBGridPanelKVO p(&form);
        p.setIdioma(idiomaPainel);
        p.ExpExcelRegistroUnico = linhaUnica;
        p.setcxDBGridKVO(grid);
        // After association the panel's Idioma reports the grid's value, whatever was set on the
        // panel before.
        QCOMPARE(p.Idioma(), idiomaGrade);
        QStringList got{faixa(&p)->toolTip()};
        for (TBitBtn *b : buttons(p))
            got << b->toolTip();
        QCOMPARE(got, textos);
        // no HelpKeyword: the panel's hint is empty, the image's is the grid's name
        QCOMPARE(p.toolTip(), QString());
        QCOMPARE(seletor(&p)->toolTip(), QString("grdLista"));
        // the spreadsheet popup, with the same Portuguese captions in both languages
        if (linhaUnica) {
            QVERIFY(botao(&p, "fBtnExcel")->popupMenu());
            QCOMPARE(botao(&p, "fBtnExcel")->popupMenu()->parent(), &form);
            QStringList captions;
            for (QAction *a : botao(&p, "fBtnExcel")->popupMenu()->actions())
                captions << a->text();
            QCOMPARE(captions, (QStringList{"Exportação padrão", "Exportação em linha única"}));
            // a click opens it
            QTest::mouseClick(botao(&p, "fBtnExcel"), Qt::LeftButton);
            QVERIFY(botao(&p, "fBtnExcel")->popupMenu()->isVisible());
            botao(&p, "fBtnExcel")->popupMenu()->hide();
            // a new association without the option makes a plain button again
            p.ExpExcelRegistroUnico = false;
            p.setcxDBGridKVO(grid);
            QVERIFY(!botao(&p, "fBtnExcel")->popupMenu());
            QCOMPARE(botao(&p, "fBtnExcel")->glyphName(), QString("EXCEL"));
        } else {
            QVERIFY(!botao(&p, "fBtnExcel")->popupMenu());
            QVERIFY(!botao(&p, "fBtnExcel")->popupMenu()); // a plain button: its click exports (tst_exporta)
        }
        QVERIFY(ui->messages.isEmpty());
    }

    void hintsFollowHelpKeyword()
    {
        ScopedUi ui;
        QWidget form;
        // A non-blank HelpKeyword becomes both the panel's hint and the chooser image's hint.
        TcxDBGridKVO *grid = makeGrid(&form, "grdLista", QStringLiteral("Lista de sessões"));
        TcxDBGridPanelKVO p(&form);
        p.setcxDBGridKVO(grid);
        QCOMPARE(p.toolTip(), QString("Lista de sessões"));
        QCOMPARE(seletor(&p)->toolTip(), QString("Lista de sessões"));
        // texts are applied once per association; the language follows the grid at refresh
        grid->setIdioma(2);
        moveOver(botao(&p, "fBtnHTML")); // the pointer refresh applies the texts
        QCOMPARE(p.Idioma(), 2);
        QCOMPARE(botao(&p, "fBtnAgrupa")->toolTip(), QString("Agrupar Tudo"));
        p.setcxDBGridKVO(grid);
        QCOMPARE(botao(&p, "fBtnAgrupa")->toolTip(), QString("Agrupar Todo"));
    }

    void guardsWithoutGrid_data()
    {
        // Language 7 is neither 1 nor 2 and is expected to fall back to the Portuguese texts.
        QTest::addColumn<int>("idioma");
        QTest::addColumn<QString>("grade");
        QTest::addColumn<QString>("grafico");
        QTest::newRow("pt") << 1 << kGradePt << QString("Gráfico não associado!");
        QTest::newRow("es") << 2 << kGradeEs << QString("¡Gráfico no asociado!");
        QTest::newRow("other") << 7 << kGradePt << QString("Gráfico não associado!");
    }

    void guardsWithoutGrid()
    {
        QFETCH(int, idioma);
        QFETCH(QString, grade);
        QFETCH(QString, grafico);
        ScopedUi ui;
        QWidget form;
        TcxDBGridPanelKVO p(&form);
        p.setIdioma(idioma);
        // Without a grid, the grouping and chart buttons each show one error box with only an Ok
        // button instead of acting.
        botao(&p, "fBtnAgrupa")->click();
        botao(&p, "fBtnGrafico")->click();
        QCOMPARE(ui->messageTexts(), (QStringList{grade, grafico}));
        for (const auto &m : ui->messages) {
            QCOMPARE(m.kind, UiServices::Kind::Error);
            QCOMPARE(m.buttons, UiServices::Buttons::Ok);
        }
        // a pointer movement over any button or the image: once per refresh step that asks
        const QList<QWidget *> targets{seletor(&p), botao(&p, "fBtnDefault"), botao(&p, "fBtnGrafico")};
        for (QWidget *w : targets) {
            ui->clear();
            moveOver(w);
            QCOMPARE(ui->messageTexts(), (QStringList{grade, grade, grade}));
        }
        // the message strip has no movement handler
        ui->clear();
        moveOver(faixa(&p));
        QVERIFY(ui->messages.isEmpty());
        // writing none: from the grouping-button adjustment and from the texts
        ui->clear();
        // Associating nullptr runs the grouping adjustment and the texts step, each reporting the
        // missing grid. Turning automatic adjustment off drops the first report.
        p.setcxDBGridKVO(nullptr);
        QCOMPARE(ui->messageTexts(), (QStringList{grade, grade}));
        ui->clear();
        p.HabilitarBotoesAgrupamentoAutomatico = false;
        p.setcxDBGridKVO(nullptr);
        QCOMPARE(ui->messageTexts(), (QStringList{grade}));
        // the panel is unchanged after the messages
        QCOMPARE(lefts(buttons(p)), (QList<int>{23, 54, 85, 116, 147, 178, 209, 240, 271}));
        QVERIFY(ui->errors.isEmpty());
    }

    void pointerRefreshWithGrid()
    {
        ScopedUi ui;
        QWidget form;
        TcxDBGridKVO *grid = makeGrid(&form, "grdLista");
        // makeGrid binds a table view to the only level, so the active view's widget is a
        // GridTableView and the static_cast holds here.
        auto *view = static_cast<GridTableView *>(grid->activeView()->widget());
        view->OptionsView.GroupByBox = false;
        TcxDBGridPanelKVO p(&form);
        p.setcxDBGridKVO(grid);
        // a table view without group-by box and without grouping: both grouping buttons off
        QVERIFY(!p.EnableAgrupa());
        QVERIFY(!p.EnableDesagrupa());
        view->OptionsView.GroupByBox = true;
        // Only the first pointer movement re-adjusts, picking up the group-by box now switched on.
        // The movement after it leaves the buttons as they are.
        moveOver(botao(&p, "fBtnHTML"));
        QVERIFY(ui->messages.isEmpty());
        QVERIFY(p.EnableAgrupa());
        QVERIFY(p.EnableDesagrupa());
        // later movements do not adjust again
        view->OptionsView.GroupByBox = false;
        moveOver(botao(&p, "fBtnHTML"));
        QVERIFY(p.EnableAgrupa());
        // with the automatic adjustment off, nothing changes
        p.HabilitarBotoesAgrupamentoAutomatico = false;
        // AjustaOpcoesAgrupamento does nothing while automatic adjustment is off. Once it is on,
        // it reads the switched-off group-by box and disables grouping.
        p.AjustaOpcoesAgrupamento();
        QVERIFY(p.EnableAgrupa());
        p.HabilitarBotoesAgrupamentoAutomatico = true;
        p.AjustaOpcoesAgrupamento();
        QVERIFY(!p.EnableAgrupa());
        // a chart view: both enabled
        GridLevel *chartLevel = grid->createLevel("nivelGrafico");
        grid->setLevelView(chartLevel, grid->createChartView("grafico"));
        grid->setActiveLevel(chartLevel);
        p.AjustaOpcoesAgrupamento();
        QVERIFY(p.EnableAgrupa() && p.EnableDesagrupa());
        // Enable properties read and write the buttons
        p.setEnableHTML(false);
        QVERIFY(!botao(&p, "fBtnHTML")->isEnabled() && !p.EnableHTML());
        p.setEnableGrafico(false);
        QVERIFY(!p.EnableGrafico());
    }

    void clickWhileMenusAreBuilt_data()
    {
        QTest::addColumn<bool>("fails");
        // Rows cover a successful menu read, the same with the click delivered through the window
        // at form coordinates, and a failing read.
        QTest::addColumn<bool>("throughWindow"); // as the window system delivers it
        QTest::newRow("menus built") << false << false;
        QTest::newRow("menus built, click through the window") << false << true;
        QTest::newRow("reading them fails") << true << false;
    }

    // The first pointer movement over the panel reads the layout menus from the database.
    // A click on a panel button while it waits runs once the menus are built; when the
    // reading fails, its error box is the answer and the click is dropped.
    void clickWhileMenusAreBuilt()
    {
        QFETCH(bool, fails);
        QFETCH(bool, throughWindow);
        // The scripted driver answers statements by exact text (`on`) or by prefix (`onPrefix`).
        // `reset` drops the replies and recordings of earlier rows.
        ScriptedSql::install();
        ScriptedSql &script = ScriptedSql::instance();
        script.reset();
        const QString menus = QStringLiteral("select CONTADOR, DES_CONFIGURACAO");
        const QList<ScriptedColumn> columns{{"CONTADOR", QMetaType::Int, -1, OdbcType::Integer},
                                            {"DES_CONFIGURACAO", QMetaType::QString, 60, OdbcType::VarChar}};
        // The menu query reply is delayed by 400 ms, so the 100 ms timer below fires while the
        // panel is still waiting for it.
        script.onPrefix(menus, fails ? ScriptedReply::failure(QStringLiteral("Communication link failure")).delayed(400)
                                     : ScriptedReply::table(columns, {{1, "MINHA"}}).delayed(400));
        script.on(QStringLiteral("select CONTADOR from GER_GRID_USUARIO where 1 = 0"),
                  ScriptedReply::table({columns.first()}));
        // The permission reply has a column but no rows, and the expected outcome is the
        // no-permission (340) message. The statement recorded later is compared for equality with
        // this text, so the text must match character for character.
        const QString permission =
            QStringLiteral("select FUNCAO from GER_FUNCAO_USUARIO where USUARIO = 0 and FUNCAO  = 340");
        script.on(permission, ScriptedReply::table({{"FUNCAO", QMetaType::Int, -1, OdbcType::Integer}}));

        ScopedUi ui;
        QWidget form;
        form.setObjectName(QStringLiteral("Form1"));
        form.resize(400, 300);
        TcxDBGridKVO *grid = makeGrid(&form, "grdLista");
        grid->setGeometry(0, 0, 400, 250);
        TcxDBGridPanelKVO p(&form);
        p.setGeometry(0, 260, 310, 33);
        p.setcxDBGridKVO(grid);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // A short wait lets the grid paint once before a connection exists, so that paint issues
        // no statements.
        QTest::qWait(50); // the grid's first paint, before the database is open
        SQLConnection con;
        con.LoginPrompt = false;
        con.driverName = QString::fromLatin1(ScriptedSql::DriverName);
        con.open();
        grid->setSQLConnection(&con);
        // Clearing the recording leaves only the statements caused by the movement and click in
        // the list counted below.
        script.clearRecording();

        bool clickedWhileWaiting = false;
        // The flag is checked right after moveOver with no wait of its own, so the timer must fire
        // during the nested wait inside moveOver, while input is reported blocked.
        QTimer::singleShot(100, &p, [&] {
            clickedWhileWaiting = BusyLoop::inputBlocked();
            if (throughWindow)
                QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {},
                                  botao(&p, "fBtnImprimir")->mapTo(&form, botao(&p, "fBtnImprimir")->rect().center()));
            else
                QTest::mouseClick(botao(&p, "fBtnImprimir"), Qt::LeftButton);
        });
        moveOver(botao(&p, "fBtnHTML"));
        QVERIFY(clickedWhileWaiting);
        // On failure, the read error joins a fixed message and the driver's text in one error box.
        // No message is shown and the permission query never runs, so the click was dropped.
        if (fails) {
            QTest::qWait(100);
            QCOMPARE(ui->errorTexts(), QStringList{"Não foi possível ler as configurações gravadas da grade.\n\n"
                                                   "Communication link failure"});
            QVERIFY(ui->messages.isEmpty());
            QCOMPARE(script.count(permission), 0);
            return;
        }
        // the click runs once the menus are there: the print button asks for its permission
        QTRY_COMPARE(ui->messageTexts(),
                     QStringList{"Usuário não possui permissão (340) para utilizar esta opção."});
        const QStringList statements = script.statementTexts();
        // Three statements are expected: two starting with the menu query, then the exact
        // permission query from the delayed print click.
        QCOMPARE(statements.size(), 3);
        QVERIFY(statements.at(0).startsWith(menus) && statements.at(1).startsWith(menus));
        QCOMPARE(statements.at(2), permission);
        // The single scripted row ("MINHA") becomes the one item of the restore button's popup.
        QCOMPARE(botao(&p, "fBtnRestaurarConf")->popupMenu()->actions().size(), 1);
        QVERIFY(ui->errors.isEmpty());
    }

    void conexaoDisponivel_data()
    {
        QTest::addColumn<QString>("tecnologia");
        QTest::addColumn<bool>("grade");
        QTest::addColumn<bool>("conexao");
        QTest::addColumn<bool>("remoto");
        QTest::addColumn<bool>("esperado");
        // Only the upper-case "DATASNAP" counts as remote. Other texts, including the lower-case
        // one, behave as direct access.
        QTest::newRow("direct, no grid") << "" << false << false << false << false;
        // Direct access needs a grid with a connection, and a remote server does not help. Remote
        // access needs a server, and the grid does not matter.
        QTest::newRow("direct, grid without connection") << "" << true << false << true << false;
        QTest::newRow("direct, grid with connection") << "" << true << true << false << true;
        QTest::newRow("other case is direct") << "datasnap" << true << true << false << true;
        QTest::newRow("other case, remote only") << "datasnap" << true << false << true << false;
        QTest::newRow("remote without server") << "DATASNAP" << true << true << false << false;
        QTest::newRow("remote with server, no grid") << "DATASNAP" << false << false << true << true;
    }

    void conexaoDisponivel()
    {
        QFETCH(QString, tecnologia);
        QFETCH(bool, grade);
        QFETCH(bool, conexao);
        QFETCH(bool, remoto);
        QFETCH(bool, esperado);
        ScopedUi ui;
        QWidget form;
        SQLConnection connection;
        QObject server;
        TcxDBGridKVO *grid = makeGrid(&form, "grd");
        if (conexao)
            grid->setSQLConnection(&connection);
        TcxDBGridPanelKVO p(&form);
        if (grade)
            p.setcxDBGridKVO(grid);
        p.setTecnologia(tecnologia);
        if (remoto)
            p.setRemoteServer(&server);
        // Clears anything recorded during setup, so the check covers only the ConexaoDisponivel
        // call, which must report nothing.
        ui->clear();
        QCOMPARE(ConexaoDisponivel(p), esperado);
        QVERIFY(ui->messages.isEmpty()); // silent
    }

    void defaultsAreCopiedAtCreation()
    {
        QObject server;
        // The globals are set before creating the panel, and the panel is expected to copy them at
        // construction.
        TecnologiaPadrao = QStringLiteral("DATASNAP");
        RemoteServerPadrao = &server;
        QWidget form;
        TcxDBGridPanelKVO p(&form);
        QCOMPARE(p.Tecnologia(), QString("DATASNAP"));
        QCOMPARE(p.RemoteServer(), &server);
        // ConexaoSCPadrao was cleared by init, so the panel starts without a client-server
        // connection.
        QVERIFY(!p.ConexaoServerClient());
        // Restores the empty defaults, so panels made later copy nothing from this test.
        TecnologiaPadrao.clear();
        RemoteServerPadrao.clear();
    }
};

// QTEST_MAIN creates the application object and runs the slots. The moc include supplies the
// meta-object for the Q_OBJECT class defined in this .cpp file.
QTEST_MAIN(TestGridPanel)
#include "tst_gridpanel.moc"
