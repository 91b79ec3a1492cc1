// The grid: levels and views, the active view, detail tabs, the paint hook; the chart
// view on Qt Charts and the card view.
#include "ClientDataSet.h"
#include "DataSource.h"
#include "GridBandedTableView.h"
#include "GridCardView.h"
#include "GridChartView.h"
#include "GridControl.h"
#include "GridTableView.h"

#include <QAbstractBarSeries>
#include <QAbstractItemModelTester>
#include <QAreaSeries>
#include <QBarSet>
#include <QChart>
#include <QComboBox>
#include <QLegend>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QTabBar>
#include <QToolButton>
#include <QtTest>

namespace {

// Counts how often the grid's Paint hook runs so paintHookRunsAfterPainting can compare counts
// before and after a burst of repaints; the override does not call GridControl's own Paint, so
// only the count changes when the hook runs.
class CountingGrid : public GridControl
{
public:
    int paints = 0;

protected:
    void Paint() override { ++paints; }
};

// Three sales rows with a month string of up to 10 characters, a float total and an integer order
// count. The cells are listed row after row, three values each, so "fev", 20.0, 5 is row 1. The
// tests lean on these numbers: the bar value at index 1 is 20.0, line point 2 is (2, 7.25) and
// card 1 reads "fev" and 20.
RecordData vendas()
{
    RecordData d;
    d.fields = {{"Mes", FieldType::String, 10}, {"Total_VLR", FieldType::Float, 0}, {"Pedidos_QTD", FieldType::Integer, 0}};
    d.cells = {"jan", 10.5, 3, "fev", 20.0, 5, "mar", 7.25, 2};
    return d;
}

// The sales rows in a client data set behind a data source, for the views to show.
struct Vendas
{
    // Declared before the source, so the source is built after it and destroyed before it, while
    // the rows it points at still exist.
    ClientDataSet ds;
    DataSource source;
    // The rows are loaded before the source is bound, so any view given this source finds three
    // records from the start.
    Vendas()
    {
        ds.setData(vendas());
        source.setDataSet(&ds);
    }
};

// Shows a widget at a fixed 640 x 420, waits until it is exposed and then processes pending
// events, so layout and painting queued by the show have run before the caller checks visibility
// or counts.
void show(QWidget *w)
{
    w->resize(640, 420);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCoreApplication::processEvents();
}

} // namespace

class TestGridControl : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test. With the C locale as default, texts such as "Total_VLR: 20" in the
    // card view do not depend on a locale a previous test left behind.
    void init() { QLocale::setDefault(QLocale::c()); }
    void levelsViewsAndActiveView();
    void viewExistsUntilTheViewGoes();
    void detailTabsSwitchLevels();
    void paintHookRunsAfterPainting();
    void chartIsBuiltOnlyWhenShown();
    void chartCaptionPositions_data();
    void chartCaptionPositions();
    void lineCaptionOffsets();
    void chartLegendToolBoxAndSeries();
    void cardViewListsRecords();
};

// Views are made without any level, so the grid has views but no active view until a level carries
// one; the active view always comes from the active level.
void TestGridControl::levelsViewsAndActiveView()
{
    GridControl grid;
    QVERIFY(!grid.activeView());
    GridTableView *table = grid.createTableView(QStringLiteral("tabela"));
    GridBandedTableView *banded = grid.createBandedTableView(QStringLiteral("faixas"));
    GridChartView *chart = grid.createChartView(QStringLiteral("grafico"));
    GridCardView *cards = grid.createCardView(QStringLiteral("fichas"));
    // Views are numbered by creation order, 0 to 3 here; views(4) is past the end and is expected
    // to give null.
    QCOMPARE(grid.viewCount(), 4);
    QCOMPARE(grid.views(0), static_cast<GridView *>(table));
    QCOMPARE(grid.views(3), static_cast<GridView *>(cards));
    QVERIFY(!grid.views(4));
    // Kinds tell the classes apart (a banded view is a table view of its own kind).
    QCOMPARE(table->kind(), GridViewKind::Table);
    QCOMPARE(banded->kind(), GridViewKind::BandedTable);
    QCOMPARE(chart->kind(), GridViewKind::Chart);
    QCOMPARE(cards->kind(), GridViewKind::Card);
    QCOMPARE(chart->Name(), QStringLiteral("grafico"));
    QCOMPARE(table->grid(), &grid);
    QVERIFY(!grid.activeView()); // no level yet

    // No level is made active explicitly: the test expects the first level created to be the
    // active one once it has a view.
    GridLevel *one = grid.createLevel(QStringLiteral("nivel1"));
    GridLevel *two = grid.createLevel(QStringLiteral("nivel2"));
    // Both ways of putting a view on a level are used, the grid's setLevelView and the level's
    // setGridView, and levelOfView finds the level either way.
    grid.setLevelView(one, table);
    two->setGridView(chart);
    QCOMPARE(grid.activeLevel(), one);
    QCOMPARE(grid.activeView(), static_cast<GridView *>(table));
    QCOMPARE(grid.levelOfView(chart), two);
    // Once shown, only the active level's view is visible; the chart on the other level stays
    // hidden and has not built its Qt Charts objects yet.
    show(&grid);
    QVERIFY(table->site()->isVisible());
    QVERIFY(!chart->isVisible());
    QVERIFY(!chart->chartBuilt());

    grid.setActiveLevel(two);
    QCOMPARE(grid.activeView(), static_cast<GridView *>(chart));
    QVERIFY(!table->site()->isVisible());
    QVERIFY(chart->isVisible());
    // A hidden level gives way to the next visible one.
    two->setVisible(false);
    QCOMPARE(grid.activeView(), static_cast<GridView *>(table));
    one->setVisible(false);
    QVERIFY(!grid.activeView());
    QVERIFY(!grid.activeLevel());

    // Detail levels hang under their level and are never shown themselves.
    one->setVisible(true);
    // A detail level added under level one takes the banded view, yet level one's table stays the
    // active view and the banded view's site stays hidden.
    GridLevel *detail = one->add(QStringLiteral("detalhe"));
    detail->setGridView(banded);
    QCOMPARE(detail->parentLevel(), one);
    QCOMPARE(grid.levelOfView(banded), detail);
    QCOMPARE(grid.activeView(), static_cast<GridView *>(table));
    QVERIFY(!banded->site()->isVisible());
}

// ViewExists answers only for views this grid holds: a view of another grid and null both give
// false.
void TestGridControl::viewExistsUntilTheViewGoes()
{
    GridControl grid;
    GridLevel *level = grid.createLevel();
    GridTableView *table = grid.createTableView(QStringLiteral("tabela"));
    level->setGridView(table);
    QVERIFY(grid.ViewExists(table));
    GridControl other;
    GridTableView *foreign = other.createTableView(QStringLiteral("outra"));
    QVERIFY(!grid.ViewExists(foreign));
    QVERIFY(!grid.ViewExists(nullptr));

    // The view is deleted directly, not through the grid; the test expects the grid to drop it
    // from its count, its active view and its level all the same.
    delete table;
    QVERIFY(!grid.ViewExists(table));
    QCOMPARE(grid.viewCount(), 0);
    QVERIFY(!grid.activeView());
    QVERIFY(!level->gridView());

    // A view made elsewhere and put on a level joins the grid.
    auto *adopted = new GridTableView;
    level->setGridView(adopted);
    QVERIFY(grid.ViewExists(adopted));
    QCOMPARE(adopted->site()->parentWidget(), &grid);
    QCOMPARE(adopted->grid(), &grid);
}

// Detail tabs appear only when DetailTabsPosition asks for them; each tab shows the level's
// caption, or the view's name when the level has no caption.
void TestGridControl::detailTabsSwitchLevels()
{
    GridControl grid;
    GridLevel *one = grid.createLevel(QStringLiteral("nivel1"));
    one->caption = QStringLiteral("Tabela");
    GridLevel *two = grid.createLevel(QStringLiteral("nivel2"));
    GridTableView *table = grid.createTableView(QStringLiteral("tabela"));
    GridChartView *chart = grid.createChartView(QStringLiteral("grafico"));
    one->setGridView(table);
    two->setGridView(chart);
    QVERIFY(!grid.detailTabs());
    // Assigning the option alone does not rebuild anything: optionsChanged applies it, and only
    // after that does detailTabs() return a bar.
    grid.RootLevelOptions.DetailTabsPosition = dtpTop;
    grid.optionsChanged();
    show(&grid);
    QTabBar *tabs = grid.detailTabs();
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Tabela"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("grafico")); // no caption: the view's name
    // The view's site sits directly below the tab bar, so its y equals the bar's height.
    QCOMPARE(table->site()->y(), tabs->height());

    // The tabs and the active level follow each other both ways: a click on tab 1 activates level
    // two, and setActiveLevel(one) moves the bar back to index 0.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QCOMPARE(grid.activeLevel(), two);
    QCOMPARE(grid.activeView(), static_cast<GridView *>(chart));
    grid.setActiveLevel(one);
    QCOMPARE(tabs->currentIndex(), 0);

    // With tabs turned off the bar is removed and the view's site fills the whole grid rectangle
    // again.
    grid.RootLevelOptions.DetailTabsPosition = dtpNone;
    grid.optionsChanged();
    QVERIFY(!grid.detailTabs());
    QCOMPARE(table->site()->geometry(), grid.rect());
}

void TestGridControl::paintHookRunsAfterPainting()
{
    CountingGrid grid;
    GridTableView *table = grid.createTableView();
    grid.createLevel()->setGridView(table);
    QCOMPARE(grid.paints, 0);
    show(&grid);
    QTRY_VERIFY(grid.paints >= 1);
    // A burst of paints runs the hook once, after the painting.
    const int before = grid.paints;
    table->viewport()->repaint();
    table->viewport()->repaint();
    QCOMPARE(grid.paints, before);
    QCoreApplication::processEvents();
    QCOMPARE(grid.paints, before + 1);
}

// The chart's Qt Charts objects are built lazily: setting data source, categories and series and
// calling optionsChanged builds nothing until the view is shown.
void TestGridControl::chartIsBuiltOnlyWhenShown()
{
    Vendas vendasDs;
    auto &[ds, source] = vendasDs;
    GridChartView chart;
    chart.setDataSource(&source);
    chart.categories.dataBinding.fieldName = QStringLiteral("Mes");
    chart.createSeries(QStringLiteral("serieTotal_VLR"))->dataBinding.fieldName = QStringLiteral("Total_VLR");
    chart.optionsChanged();
    QVERIFY(!chart.chartBuilt());
    QVERIFY(!chart.toolBox()); // nothing asked for one
    show(&chart);
    QVERIFY(chart.chartBuilt());
    // The default diagram gives a bar series with one bar set per chart series; value 1 of that
    // set is February's 20.0.
    auto *bars = qobject_cast<QAbstractBarSeries *>(chart.chart()->series().value(0));
    QVERIFY(bars);
    QCOMPARE(bars->count(), 1);
    QCOMPARE(bars->barSets().first()->at(1), 20.0);
    // New rows reach a built chart.
    ds.append();
    ds.setFieldByName(QStringLiteral("Mes"), QStringLiteral("abr"));
    ds.setFieldByName(QStringLiteral("Total_VLR"), 1.0);
    ds.post();
    bars = qobject_cast<QAbstractBarSeries *>(chart.chart()->series().value(0));
    QCOMPARE(bars->barSets().first()->count(), 4);
}

void TestGridControl::chartCaptionPositions_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("barLabels");
    QTest::addColumn<int>("barPosition");
    QTest::addColumn<int>("pie");
    QTest::addColumn<bool>("pieLabels");
    QTest::addColumn<int>("piePosition");
    QTest::addColumn<bool>("pieArm");
    using B = QAbstractBarSeries;
    using S = QPieSlice;
    // The value -1 stands for no position to compare; chartCaptionPositions skips the position
    // checks when it sees a negative value, since labels are hidden in this row.
    QTest::newRow("none") << int(cdvcpNone) << false << -1 << int(pdvcpNone) << false << -1 << false;
    QTest::newRow("center") << int(cdvcpCenter) << true << int(B::LabelsCenter) << int(pdvcpCenter) << true
                            << int(S::LabelInsideHorizontal) << false;
    QTest::newRow("inside base") << int(cdvcpInsideBase) << true << int(B::LabelsInsideBase) << int(pdvcpInsideEnd)
                                 << true << int(S::LabelInsideNormal) << false;
    QTest::newRow("inside end") << int(cdvcpInsideEnd) << true << int(B::LabelsInsideEnd) << int(pdvcpOutsideEnd)
                                << true << int(S::LabelOutside) << false;
    // Both outside-end pie settings map to QPieSlice::LabelOutside; only the arm length factor
    // tells them apart, above zero with leader lines and zero without.
    QTest::newRow("outside end") << int(cdvcpOutsideEnd) << true << int(B::LabelsOutsideEnd)
                                 << int(pdvcpOutsideEndWithLeaderLines) << true << int(S::LabelOutside) << true;
}

// Each caption position reaches the Qt Charts objects of its diagram.
void TestGridControl::chartCaptionPositions()
{
    QFETCH(int, column);
    QFETCH(bool, barLabels);
    QFETCH(int, barPosition);
    QFETCH(int, pie);
    QFETCH(bool, pieLabels);
    QFETCH(int, piePosition);
    QFETCH(bool, pieArm);
    Vendas vendasDs;
    auto &[ds, source] = vendasDs;
    GridChartView chart;
    chart.setDataSource(&source);
    chart.categories.dataBinding.fieldName = QStringLiteral("Mes");
    chart.createSeries(QStringLiteral("s1"))->dataBinding.fieldName = QStringLiteral("Total_VLR");
    // Column and bar diagrams are given the same caption setting here, so one data row checks
    // both.
    chart.DiagramColumn.Values.CaptionPosition = GridChartColumnValueCaptionPosition(column);
    chart.DiagramBar.Values.CaptionPosition = GridChartColumnValueCaptionPosition(column);
    chart.DiagramPie.Values.CaptionPosition = GridChartPieValueCaptionPosition(pie);
    // Column becomes a vertical bar series and Bar a horizontal one; each switch replaces the
    // chart's series, so the series is read from the chart every time.
    for (GridChartDiagramKind kind : {GridChartDiagramKind::Column, GridChartDiagramKind::Bar}) {
        chart.setActiveDiagram(kind);
        auto *bars = qobject_cast<QAbstractBarSeries *>(chart.chart()->series().value(0));
        QVERIFY(bars);
        QCOMPARE(bars->type(), kind == GridChartDiagramKind::Bar ? QAbstractSeries::SeriesTypeHorizontalBar
                                                                 : QAbstractSeries::SeriesTypeBar);
        QCOMPARE(bars->isLabelsVisible(), barLabels);
        if (barPosition >= 0)
            QCOMPARE(int(bars->labelsPosition()), barPosition);
    }
    chart.setActiveDiagram(GridChartDiagramKind::Pie);
    auto *pieSeries = qobject_cast<QPieSeries *>(chart.chart()->series().value(0));
    QVERIFY(pieSeries);
    // The pie has one slice per record, three for the three sales rows.
    QCOMPARE(pieSeries->count(), 3);
    for (QPieSlice *slice : pieSeries->slices()) {
        QCOMPARE(slice->isLabelVisible(), pieLabels);
        if (piePosition >= 0)
            QCOMPARE(int(slice->labelPosition()), piePosition);
        if (piePosition == int(QPieSlice::LabelOutside))
            QCOMPARE(slice->labelArmLengthFactor() > 0, pieArm);
    }
}

// captionOffset gives the top-left corner of the caption rectangle relative to its point at the
// origin. For the center position the 10 x 6 rectangle must start at (-5, -3) so that its center
// lands on (0, 0).
void TestGridControl::lineCaptionOffsets()
{
    // Where the caption rectangle (10 x 6) sits around its point.
    const QSizeF t(10, 6);
    struct Case
    {
        GridChartLineValueCaptionPosition position;
        // The side tests are strict: QRectF::right() is x plus width, so a rectangle whose edge
        // merely touches the point's x does not count as left of it.
        bool left, right, above, below; // entirely on that side of the point
    };
    const Case cases[] = {
        {ldvcpLeft, true, false, false, false},  {ldvcpRight, false, true, false, false},
        {ldvcpAbove, false, false, true, false}, {ldvcpBelow, false, false, false, true},
        {ldvcpAboveLeft, true, false, true, false}, {ldvcpBelowRight, false, true, false, true},
        {ldvcpCenter, false, false, false, false},
    };
    for (const Case &c : cases) {
        const QRectF r(GridChartView::captionOffset(c.position, t), t);
        QCOMPARE(r.right() < 0, c.left);
        QCOMPARE(r.left() > 0, c.right);
        QCOMPARE(r.bottom() < 0, c.above);
        QCOMPARE(r.top() > 0, c.below);
        if (c.position == ldvcpCenter)
            QCOMPARE(r.center(), QPointF(0, 0));
    }
    // Line and area diagrams are built with their series over the categories.
    Vendas vendasDs;
    auto &[ds, source] = vendasDs;
    GridChartView chart;
    chart.setDataSource(&source);
    chart.createSeries(QStringLiteral("s1"))->dataBinding.fieldName = QStringLiteral("Total_VLR");
    chart.setActiveDiagram(GridChartDiagramKind::Line);
    auto *line = qobject_cast<QLineSeries *>(chart.chart()->series().value(0));
    QVERIFY(line);
    QCOMPARE(line->count(), 3);
    QCOMPARE(line->at(2), QPointF(2, 7.25));
    chart.setActiveDiagram(GridChartDiagramKind::Area);
    QVERIFY(qobject_cast<QAreaSeries *>(chart.chart()->series().value(0)));
}

void TestGridControl::chartLegendToolBoxAndSeries()
{
    Vendas vendasDs;
    auto &[ds, source] = vendasDs;
    GridChartView chart;
    chart.setDataSource(&source);
    GridChartSeries *valor = chart.createSeries(QStringLiteral("serie_VLR"));
    valor->dataBinding.fieldName = QStringLiteral("Total_VLR");
    GridChartSeries *qtd = chart.createSeries(QStringLiteral("serie_QTD"));
    qtd->dataBinding.fieldName = QStringLiteral("Pedidos_QTD");
    // The display text becomes the series name in the chart, which the pie series' name() shows
    // below.
    qtd->displayText = QStringLiteral("Pedidos");
    QCOMPARE(chart.seriesCount(), 2);
    QCOMPARE(qtd->index(), 1);

    // Legend position none hides the Qt Charts legend, and toolbox border none gives the toolbox
    // frame NoFrame; both take effect only through optionsChanged.
    chart.Legend.Position = cppNone;
    chart.ToolBox.Border = tbNone;
    chart.ToolBox.DiagramSelector = true;
    chart.ToolBox.CustomizeButton = true;
    chart.optionsChanged();
    show(&chart);
    QVERIFY(!chart.chart()->legend()->isVisible());
    QVERIFY(chart.toolBox()->isVisible());
    QCOMPARE(static_cast<QFrame *>(chart.toolBox())->frameShape(), QFrame::NoFrame);
    QVERIFY(chart.diagramSelector()->isVisible());
    QVERIFY(chart.customizeButton()->isVisible());

    // The selector switches the diagram.
    chart.diagramSelector()->setCurrentIndex(chart.diagramSelector()->findData(int(GridChartDiagramKind::Pie)));
    // setCurrentIndex alone does not emit activated, which Qt sends only on user interaction, so
    // the test emits it to act as the user's choice.
    emit chart.diagramSelector()->activated(chart.diagramSelector()->currentIndex());
    QCOMPARE(chart.activeDiagram(), GridChartDiagramKind::Pie);
    // The pie diagram makes one pie series per chart series, two here, named after each series'
    // display text.
    QCOMPARE(chart.chart()->series().size(), 2); // one pie per series
    QCOMPARE(chart.chart()->series().at(1)->name(), QStringLiteral("Pedidos"));

    // A hidden series leaves the chart.
    valor->setVisible(false);
    QCOMPARE(chart.chart()->series().size(), 1);
    chart.setActiveDiagram(GridChartDiagramKind::Column);
    auto *bars = qobject_cast<QAbstractBarSeries *>(chart.chart()->series().value(0));
    QCOMPARE(bars->count(), 1);
    QCOMPARE(bars->barSets().first()->label(), QStringLiteral("Pedidos"));

    chart.Legend.Position = cppBottom;
    chart.ToolBox.Border = tbSingle;
    chart.ToolBox.DiagramSelector = false;
    chart.optionsChanged();
    QVERIFY(chart.chart()->legend()->isVisible());
    QCOMPARE(chart.chart()->legend()->alignment(), Qt::AlignBottom);
    QVERIFY(!chart.diagramSelector()->isVisible());
    QCOMPARE(static_cast<QFrame *>(chart.toolBox())->frameShape(), QFrame::Box);

    // After removal only the first series remains, and seriesCount reflects that.
    chart.removeSeries(qtd);
    QCOMPARE(chart.seriesCount(), 1);
}

void TestGridControl::cardViewListsRecords()
{
    Vendas vendasDs;
    auto &[ds, source] = vendasDs;
    GridCardView cards;
    // The model tester watches the card model from before the data source is set, so every later
    // reset and row insertion is checked for consistency.
    QAbstractItemModelTester tester(cards.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    cards.setDataSource(&source);
    GridColumn *mes = cards.createRow();
    mes->setFieldName(QStringLiteral("Mes"));
    mes->setCaption(QStringLiteral("Mês"));
    GridColumn *total = cards.createRow();
    total->setFieldName(QStringLiteral("Total_VLR"));
    // New rows reach the model only after rowsChanged; the data set's rows then give three cards.
    cards.rowsChanged();
    QCOMPARE(cards.model()->rowCount(), 3);
    // Each card joins its visible rows as caption, or field name when there is none, a colon and
    // the value, one per line; 20.0 is shown as "20".
    QCOMPARE(cards.model()->index(1, 0).data().toString(), QStringLiteral("Mês: fev\nTotal_VLR: 20"));
    total->setVisible(false);
    cards.rowsChanged();
    QCOMPARE(cards.model()->index(2, 0).data().toString(), QStringLiteral("Mês: mar"));
    ds.append();
    ds.setFieldByName(QStringLiteral("Mes"), QStringLiteral("abr"));
    ds.post();
    QCOMPARE(cards.model()->rowCount(), 4);
    // Closing the data set leaves the card model empty.
    ds.close();
    QCOMPARE(cards.model()->rowCount(), 0);
}

QTEST_MAIN(TestGridControl)
#include "tst_gridcontrol.moc"
