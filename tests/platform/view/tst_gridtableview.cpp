// The table view of the grid platform over an in-memory data set: the model (under
// QAbstractItemModelTester), sorting, filtering, grouping and expansion, summaries,
// master-detail, styles and the update bracket.
#include "ClientDataSet.h"
#include "CountedText.h"
#include "DataSource.h"
#include "GridBandedTableView.h"
#include "GridColumn.h"
#include "GridControl.h"
#include "GridDataController.h"
#include "GridTableView.h"
#include "TableViewModel.h"
#include "VclColor.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QScrollBar>
#include <QToolButton>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>
#include <set>

namespace {

const QVariant Null;

// Sessions in arrival order; Login names each row.
RecordData sessions()
{
    // Status is a five-character fixed field, so its values carry trailing blanks ("run  "); bia
    // has no Status and dani has no Wait. The ordering, filtering and summary expectations below
    // rely on these two empty cells.
    RecordData d;
    // Each entry gives a field name, its type and a size. The size is 0 where the type has no
    // length.
    d.fields = {{"Id", FieldType::Integer, 0},
                {"Host", FieldType::String, 20},
                {"Login", FieldType::String, 20},
                {"Wait", FieldType::Float, 0},
                {"Status", FieldType::FixedChar, 5}};
    // The expectations in the tests are traced from these six rows. Host pc-a holds bia and eva,
    // pc-b holds ana, caio and fil, and pc-c holds dani. Wait sums to 11.0 over five non-empty
    // values.
    const QList<QVariantList> rows = {
        {1, "pc-b", "ana", 1.5, "run  "},  {2, "pc-a", "bia", 2.0, Null},   {3, "pc-b", "caio", 0.5, "wait "},
        {4, "pc-c", "dani", Null, "run  "}, {5, "pc-a", "eva", 4.0, "wait "}, {6, "pc-b", "fil", 3.0, "run  "},
    };
    // cells is one flat list with one value per field, row after row. Each row's five values are
    // appended in field order, so record r starts at index 5*r.
    for (const QVariantList &r : rows)
        d.cells += QVector<QVariant>(r.begin(), r.end());
    return d;
}

// A view on `ds` with one column per field, named col<Field>.
struct Fixture
{
    // Declared before owned, so C++ destroys the owned view before the data source and data set
    // that it points at.
    ClientDataSet ds;
    DataSource source;
    // Empty when a grid owns the view (own is false). The fixture then never deletes it.
    std::unique_ptr<GridTableView> owned; // unless a grid owns the view
    // Always set, whether or not the fixture owns the view. Every helper below goes through this
    // pointer.
    GridTableView *view;

    // `v`: a view of a grid, or one the fixture takes over; none: a new one.
    explicit Fixture(RecordData data = sessions(), GridTableView *v = nullptr, bool own = true)
    {
        // The data goes in before the source is bound and columns are made, so the field
        // definitions walked below are already known.
        ds.setData(std::move(data));
        source.setDataSet(&ds);
        // A view passed in is used as it is, even a subclass such as the banded view. Only with no
        // view is a plain GridTableView made here.
        view = v ? v : new GridTableView;
        if (own)
            owned.reset(view);
        // The view is bound to the source only after the source holds the data set.
        view->setDataSource(&source);
        // The columns are created inside an update bracket, so the view applies all five at
        // endUpdate. updateBracketHoldsBack checks what such a bracket holds back.
        view->beginUpdate();
        for (const FieldDef &f : ds.fieldDefs()) {
            GridColumn *c = view->createColumn();
            // Names such as colLogin are what stored layouts match columns by in the restore
            // tests.
            c->setObjectName(QStringLiteral("col") + f.name);
            c->setFieldName(f.name);
        }
        view->endUpdate();
    }
    // Null when no column of the view is bound to the field.
    GridColumn *col(const char *field) const { return view->columnByFieldName(QString::fromLatin1(field)); }
    TableViewModel *model() const { return view->viewModel(); }
    GridDataController *dc() const { return view->dataController(); }
    // Logins of the records in view order.
    QString order() const
    {
        // Walks the data controller's records, not the shown rows, so records inside collapsed
        // groups count too. For example, with Host grouped and every group closed this gives "bia
        // eva ana caio fil dani" while only three rows are shown.
        QString out;
        // The Login field's index in the data set, used to read each record's login.
        const int f = ds.fieldIndex(QStringLiteral("Login"));
        for (int pos = 0; pos < dc()->recordCount(); ++pos)
            out += (out.isEmpty() ? "" : " ") + dc()->value(pos, f).toString();
        return out;
    }
    // The rows the view presents: group rows as "[text]", records by login.
    QString presented() const
    {
        // Unlike order(), walks only the rows the view presents, so a collapsed group contributes
        // just its own "[text]" entry.
        QStringList out;
        const int f = ds.fieldIndex(QStringLiteral("Login"));
        for (int r = 0; r < view->rowCountShown(); ++r) {
            if (view->rowIsGroup(r))
                out << QLatin1Char('[') + view->rowIndex(r).data().toString() + QLatin1Char(']');
            else
                out << ds.value(view->rowRecord(r), f).toString();
        }
        return out.join(QLatin1Char(' '));
    }
};

void show(QWidget *site, QSize size = QSize(700, 400))
{
    // Size is set before showing, so the first layout already uses it. The default 700x400 fits
    // the five columns of a fixture.
    site->resize(size);
    site->show();
    // Waits until the window is on screen, then processes pending events, so that layout and first
    // paints are done before geometry or pixels are read.
    QVERIFY(QTest::qWaitForWindowExposed(site));
    QCoreApplication::processEvents();
}

// A part of a view's frame (group-by box, indicator, footer, filter bar, band bar, the
// horizontal scroll bar), found by name as a user's tools would; null until it is made.
template <typename T = QWidget>
T *part(::GridView *view, const char *name)
{
    // Only direct children of the view's site are searched, by object name. The result is null
    // while the view has not created that part.
    return view->site()->findChild<T *>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

QColor pixelAt(QWidget *w, QPoint p)
{
    // grab renders the widget into a pixmap, so the colour is the one painting produces, not the
    // one a model role reports.
    return w->grab().toImage().pixelColor(p);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    // The counter watches paint events delivered to w from now on. The counting starts at zero.
    explicit PaintCounter(QWidget *w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        // Returning false lets every event through, so the widget still paints normally while
        // being counted.
        return false;
    }
};

} // namespace

class TestGridTableView : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test. With the C locale numbers render as "1.5"; footerAndGroupSummaries
    // switches to Portuguese (Brazil), and this resets it for the tests that follow.
    void init() { QLocale::setDefault(QLocale::c()); }

    void modelUnderTester_data();
    void modelUnderTester();
    void sortingFollowsHeaderClicks();
    void sortingIsStable();
    void groupingBuildsGroupsInValueOrder();
    void groupExpansionAllAtOnceAndOneByOne();
    void expansionSurvivesRegroupingAndReload();
    void twoGroupingLevels();
    void mixedKindsInOneGroup();
    void footerAndGroupSummaries();
    void groupFooterRows_data();
    void groupFooterRows();
    void columnFilters();
    void masterRowsAndDetails();
    void modelUnderEdits_data();
    void modelUnderEdits();
    void detailFollowsDetailData();
    void sharedStyleRepaintsEveryView();
    void specialColoursResolveWhenPainting();
    void oddRowsTakeContentOdd();
    void footerColourFromOnePlace();
    void updateBracketHoldsBack();
    void columnsCreatedMovedRemoved();
    void restoreBindsOnlyFieldsTheDataHas_data();
    void restoreBindsOnlyFieldsTheDataHas();
    void groupTextNamesTheGroupingColumn_data();
    void groupTextNamesTheGroupingColumn();
    void headerShowsColumnSettings_data();
    void headerShowsColumnSettings();
    void widthVisibilityAndCaptionTouchNoRows();
    void columnChangesUnderTester_data();
    void movedColumnsPaintAsBuilt();
    void detailColumnChangesRepaintTheMaster();
    void columnChangesUnderTester();
    void appendedRowsAreInsertedNotReset();
    void scrollingTouchesOnlyVisibleRows();
    void cellAutoHeight();
    void siteParts();
    void bandedViewKeepsColumnsInBands();
};

// ---------------------------------------------------------------- model

void TestGridTableView::modelUnderTester_data()
{
    // Each row names a setup step that shapes the tree before the tester watches it being
    // expanded, collapsed and reloaded.
    QTest::addColumn<QString>("setup");
    QTest::newRow("plain") << "";
    QTest::newRow("sorted") << "sort";
    QTest::newRow("filtered") << "filter";
    QTest::newRow("grouped") << "group";
    QTest::newRow("grouped twice, footers") << "group2";
    // "detail" adds a second level whose view holds lock rows keyed to the sessions.
    QTest::newRow("master-detail") << "detail";
}

// Every shape of the tree, checked by the tester while it is built, expanded, collapsed,
// fed new rows and reloaded.
void TestGridTableView::modelUnderTester()
{
    QFETCH(QString, setup);
    GridControl grid;
    // The master view goes on a level of a real grid, so the grid owns it and the fixture is made
    // with own set to false.
    GridLevel *level = grid.createLevel(QStringLiteral("nivel"));
    GridTableView *master = grid.createTableView(QStringLiteral("master"));
    level->setGridView(master);
    Fixture f(sessions(), master, false);

    ClientDataSet details;
    DataSource detailSource;
    if (setup == "detail") {
        RecordData d;
        d.fields = {{"SessionId", FieldType::Integer, 0}, {"Lock", FieldType::String, 20}};
        // Two values per record, SessionId then Lock. Session 1 has two locks, session 3 has one,
        // and 9 matches no session.
        d.cells = {1, "tab-x", 3, "tab-y", 1, "tab-z", 9, "orphan"};
        details.setData(d);
        detailSource.setDataSet(&details);
        GridTableView *dv = grid.createTableView(QStringLiteral("detalhe"));
        dv->setDataSource(&detailSource);
        for (const char *name : {"SessionId", "Lock"})
            dv->createColumn()->setFieldName(QString::fromLatin1(name));
        // The detail rows of a master are those whose SessionId equals the master's Id.
        dv->dataController()->masterKeyFieldNames = QStringLiteral("Id");
        dv->dataController()->detailKeyFieldNames = QStringLiteral("SessionId");
        // The detail view sits on a child level of the master's level.
        level->add(QStringLiteral("nivelDetalhe"))->setGridView(dv);
    }
    // The tester is attached before any change, so it checks every signal sequence that the steps
    // below produce.
    QAbstractItemModelTester tester(f.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);

    if (setup == "sort")
        f.col("Login")->setSortOrder(GridSortOrder::Descending);
    if (setup == "filter")
        f.col("Host")->setFilterValues({"pc-b", Null});
    if (setup == "group")
        master->groupBy(f.col("Host"));
    if (setup == "group2") {
        // Setting the option field alone is not applied; optionsChanged makes the view take it up.
        master->OptionsView.GroupFooters = gfVisibleWhenExpanded;
        master->optionsChanged();
        master->groupBy(f.col("Host"));
        master->groupBy(f.col("Status"));
        // The group footer summary is set after grouping, so the footers appear while the tree
        // already has group rows.
        f.col("Wait")->setGroupFooterSummary(GridSummaryKind::Sum);
    }
    // Expands all groups, then recursively expands every shown row with children, then collapses
    // everything. The tester checks each step.
    f.dc()->fullExpand();
    for (int r = 0; r < master->rowCountShown(); ++r)
        master->expandRow(r, true);
    f.dc()->fullCollapse();

    // A posted append is followed by a full reload with setData, so the tester sees an insertion
    // and then a reset.
    f.ds.append();
    f.ds.setFieldByName(QStringLiteral("Id"), 7);
    f.ds.setFieldByName(QStringLiteral("Host"), QStringLiteral("pc-d"));
    f.ds.setFieldByName(QStringLiteral("Login"), QStringLiteral("gil"));
    f.ds.post();
    f.ds.setData(sessions());
    // The tester reports through QtTest, so any inconsistency it found has already failed the
    // test. This line makes that explicit before the last check.
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(f.model()->rowCount() > 0, true);
}

// ---------------------------------------------------------------- sorting

void TestGridTableView::sortingFollowsHeaderClicks()
{
    Fixture f;
    show(f.view->site());
    QHeaderView *h = f.view->header();
    // Clicks 8 pixels into the column's header section, at half the header's height, on the
    // header's viewport. This is where a user's click lands.
    auto click = [&](const char *field, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const int logical = f.col(field)->index();
        const QPoint at(h->sectionViewportPosition(logical) + 8, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, mods, at);
    };
    // The first click on a column sorts it ascending.
    click("Login");
    QCOMPARE(f.col("Login")->sortOrder(), GridSortOrder::Ascending);
    QCOMPARE(f.order(), QStringLiteral("ana bia caio dani eva fil"));
    // A second click on the same column turns it to descending.
    click("Login");
    QCOMPARE(f.order(), QStringLiteral("fil eva dani caio bia ana"));
    // A plain click on another column replaces the sort. Login drops to None, and Host ascending
    // keeps arrival order for equal hosts: pc-a gives bia eva, pc-b gives ana caio fil, pc-c gives
    // dani.
    click("Host");
    QCOMPARE(f.col("Login")->sortOrder(), GridSortOrder::None);
    QCOMPARE(f.order(), QStringLiteral("bia eva ana caio fil dani"));
    // Shift adds a key, Ctrl takes one out.
    f.view->headerClicked(f.col("Wait"), true);
    f.view->headerClicked(f.col("Wait"), true);
    QCOMPARE(f.order(), QStringLiteral("eva bia fil ana caio dani"));
    // The header's sort indicator stays on Host, the first key.
    QCOMPARE(h->sortIndicatorSection(), f.col("Host")->index());
    // The third argument marks a Ctrl click, which drops Host. Wait descending alone gives 4.0,
    // 3.0, 2.0, 1.5, 0.5, with dani's empty Wait last.
    f.view->headerClicked(f.col("Host"), false, true);
    QCOMPARE(f.order(), QStringLiteral("eva fil bia ana caio dani"));
    // Columns that may not sort ignore clicks; so do views that do not sort.
    {
        // The options are copied, their sorting flag is cleared and they are written back through
        // setOptions.
        GridColumn::ColumnOptions o = f.col("Host")->Options();
        o.sorting = false;
        f.col("Host")->setOptions(o);
    }
    click("Host");
    QCOMPARE(f.col("Host")->sortOrder(), GridSortOrder::None);
    // The view-wide switch blocks sorting even for Login, whose own option still allows it.
    f.view->OptionsCustomize.columnSorting = false;
    click("Login");
    QCOMPARE(f.col("Login")->sortOrder(), GridSortOrder::None);
}

void TestGridTableView::sortingIsStable()
{
    // Equal keys keep the data set's order; the data set's own index comes first.
    Fixture f;
    // The Login index puts the data set in login order before any column sorts.
    f.ds.setIndexFieldNames(QStringLiteral("Login"));
    // Status ascending gives the empty Status first (bia), then "run  " (ana dani fil), then "wait
    // " (caio eva), each block in index order.
    f.col("Status")->setSortOrder(GridSortOrder::Ascending);
    QCOMPARE(f.order(), QStringLiteral("bia ana dani fil caio eva"));
    // Descending reverses the order of the blocks but not the records inside them, which keep the
    // index order.
    f.col("Status")->setSortOrder(GridSortOrder::Descending);
    QCOMPARE(f.order(), QStringLiteral("caio eva ana dani fil bia"));
}

// ---------------------------------------------------------------- grouping

void TestGridTableView::groupingBuildsGroupsInValueOrder()
{
    Fixture f;
    // The caption, not the field name, is what the group rows name.
    f.col("Host")->setCaption(QStringLiteral("Máquina"));
    f.view->groupBy(f.col("Host"));
    QVERIFY(f.dc()->isGrouped());
    // Three distinct hosts give three groups.
    QCOMPARE(f.dc()->groupCount(), 3);
    QCOMPARE(f.view->groupedColumnCount(), 1);
    QCOMPARE(f.view->groupedColumns(0), f.col("Host"));
    QVERIFY(f.view->isColumnHidden(f.col("Host")->index())); // grouped columns leave the header
    // Group rows read "<caption> : <value>". The groups start collapsed, so only they are
    // presented.
    QCOMPARE(f.presented(), QStringLiteral("[Máquina : pc-a] [Máquina : pc-b] [Máquina : pc-c]"));
    // order() still lists every record, grouped by host with arrival order inside each group.
    QCOMPARE(f.order(), QStringLiteral("bia eva ana caio fil dani"));
    QCOMPARE(f.view->rowCountShown(), 3);

    // A descending group column turns the groups around, not the rows inside.
    f.col("Host")->setSortOrder(GridSortOrder::Descending);
    // With Host descending the groups go pc-c (dani), pc-b (ana caio fil), pc-a (bia eva), while
    // the records inside keep arrival order.
    QCOMPARE(f.order(), QStringLiteral("dani ana caio fil bia eva"));
    // Sorting inside groups.
    f.col("Wait")->setSortOrder(GridSortOrder::Descending);
    // Wait descending inside the groups gives pc-b fil 3.0, ana 1.5, caio 0.5 and pc-a eva 4.0,
    // bia 2.0.
    QCOMPARE(f.order(), QStringLiteral("dani fil ana caio eva bia"));

    // Ungrouping brings the Host column back into the header and shows the six records as plain
    // rows.
    f.view->ungroup(f.col("Host"));
    QVERIFY(!f.dc()->isGrouped());
    QVERIFY(!f.view->isColumnHidden(f.col("Host")->index()));
    QCOMPARE(f.view->rowCountShown(), 6);
}

void TestGridTableView::groupExpansionAllAtOnceAndOneByOne()
{
    Fixture f;
    show(f.view->site());
    f.view->groupBy(f.col("Host"));
    // The groups start collapsed.
    QCOMPARE(f.presented(), QStringLiteral("[Host : pc-a] [Host : pc-b] [Host : pc-c]"));

    // Row 1 is pc-b; expanding it puts its three records right after it.
    f.view->expandRow(1);
    QCOMPARE(f.presented(), QStringLiteral("[Host : pc-a] [Host : pc-b] ana caio fil [Host : pc-c]"));
    QVERIFY(f.view->rowExpanded(1));
    QVERIFY(f.view->isExpanded(f.view->rowIndex(1)));
    // Row 2 is ana, a record; with no detail view a record has nothing to open.
    QVERIFY(!f.view->rowExpandable(2)); // a record without details

    // The user's click on the branch reaches the same state.
    const QModelIndex first = f.view->rowIndex(0);
    const QRect r = f.view->visualRect(first);
    // The click lands half an indentation left of the row's rectangle, on its branch mark, and
    // opens pc-a as expandRow would.
    QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, QPoint(r.left() - f.view->indentation() / 2, r.center().y()));
    QVERIFY(f.dc()->groupExpanded(0));
    // 3 group rows, 2 pc-a records and 3 pc-b records.
    QCOMPARE(f.view->rowCountShown(), 3 + 2 + 3);

    f.dc()->fullCollapse();
    // Only the three group rows remain.
    QCOMPARE(f.view->rowCountShown(), 3);
    QVERIFY(!f.view->isExpanded(f.view->rowIndex(1)));
    f.dc()->fullExpand();
    // 3 group rows and all 6 records.
    QCOMPARE(f.view->rowCountShown(), 9);
    for (int g = 0; g < 3; ++g)
        QVERIFY(f.view->isExpanded(f.view->viewModel()->groupIndex(g)));
    // After the full expand the rows are [pc-a] bia eva [pc-b] ana caio fil [pc-c] dani, so row 3
    // is pc-b.
    f.view->collapseRow(3);
    QCOMPARE(f.presented(), QStringLiteral("[Host : pc-a] bia eva [Host : pc-b] [Host : pc-c] dani"));
    QVERIFY(!f.view->isExpanded(f.view->viewModel()->groupIndex(1)));
}

void TestGridTableView::expansionSurvivesRegroupingAndReload()
{
    Fixture f;
    show(f.view->site());
    f.view->groupBy(f.col("Host"));
    // pc-b is opened before the rows are sorted again.
    f.view->expandRow(1); // pc-b
    f.col("Login")->setSortOrder(GridSortOrder::Descending);
    // The sort reorders the records inside pc-b, and pc-b stays open.
    QCOMPARE(f.presented(), QStringLiteral("[Host : pc-a] [Host : pc-b] fil caio ana [Host : pc-c]"));
    QVERIFY(f.view->isExpanded(f.view->rowIndex(1)));

    // New data: pc-b is still open, a new first group is not.
    RecordData more = sessions();
    // pc-0 sorts before pc-a, so after the reload pc-b moves from row 1 to row 2 and is still
    // expanded.
    more.cells += QVector<QVariant>{7, "pc-0", "gil", 1.0, Null};
    f.ds.setData(more);
    QCOMPARE(f.presented(), QStringLiteral("[Host : pc-0] [Host : pc-a] [Host : pc-b] fil caio ana [Host : pc-c]"));
    QVERIFY(f.view->isExpanded(f.view->rowIndex(2)));

    // Ungrouped and grouped again: the key is remembered.
    f.view->ungroup(f.col("Host"));
    // Grouping again by the same column finds pc-b, now group 2, expanded as before.
    f.view->groupBy(f.col("Host"));
    QVERIFY(f.dc()->groupExpanded(2));
}

void TestGridTableView::twoGroupingLevels()
{
    Fixture f;
    // Grouping by Status first and then inserting Host at position 0 makes Host the outer level
    // and pushes Status to index 1.
    f.view->groupBy(f.col("Status"));
    f.view->groupBy(f.col("Host"), 0); // Host outermost
    QCOMPARE(f.col("Host")->groupIndex(), 0);
    QCOMPARE(f.col("Status")->groupIndex(), 1);
    QCOMPARE(f.dc()->groupLevelCount(), 2);
    f.dc()->fullExpand();
    // Empty values group first; trailing blanks do not part "run" rows.
    QCOMPARE(f.presented(), QStringLiteral("[Host : pc-a] [Status : ] bia [Status : wait ] eva "
                                           "[Host : pc-b] [Status : run  ] ana fil [Status : wait ] caio "
                                           "[Host : pc-c] [Status : run  ] dani"));
    // Row addressing of nested rows.
    QCOMPARE(f.view->rowLevel(0), 0);
    // Row 1 is the Status subgroup and row 2 the record bia, one level deeper.
    QCOMPARE(f.view->rowLevel(1), 1);
    QCOMPARE(f.view->rowLevel(2), 2);
    // With everything expanded the rows are 0 [pc-a], 1 [Status : ], 2 bia, 3 [wait], 4 eva, 5
    // [pc-b]. The true flag also collapses pc-b's subgroups.
    f.view->collapseRow(5, true); // pc-b and its subgroups
    QVERIFY(!f.dc()->groupExpanded(1));
    QCOMPARE(f.presented(), QStringLiteral("[Host : pc-a] [Status : ] bia [Status : wait ] eva [Host : pc-b] "
                                           "[Host : pc-c] [Status : run  ] dani"));
    // Without recursion only pc-b opens. The 9 rows left after the collapse gain its two subgroup
    // rows, giving 11.
    f.view->expandRow(5, false);
    QCOMPARE(f.view->rowCountShown(), 11); // its subgroups stay collapsed
    f.view->expandRow(5, true);
    // Recursive expansion also opens pc-b's subgroups, adding ana, fil and caio back for 14.
    QCOMPARE(f.view->rowCountShown(), 14);
}

void TestGridTableView::mixedKindsInOneGroup()
{
    // Values that compare equal form one group whatever their kind, in arrival order.
    RecordData d;
    // K has no fixed type, so each cell keeps the kind it was given.
    d.fields = {{"K", FieldType::Unknown, 0}, {"Login", FieldType::String, 10}};
    // Pairs of K and Login: 1 a, 2.0 b, 1.0 c, "1" d, 2 e.
    d.cells = {1, "a", 2.0, "b", 1.0, "c", QStringLiteral("1"), "d", 2, "e"};
    Fixture f(d);
    f.view->groupBy(f.col("K"));
    // The values 1, 1.0 and "1" compare equal and form one group; 2.0 and 2 form the other.
    QCOMPARE(f.dc()->groupCount(), 2);
    // The group with value 1 sorts before the one with 2, and each lists its records in arrival
    // order: a c d, then b e.
    QCOMPARE(f.order(), QStringLiteral("a c d b e"));
}

// ---------------------------------------------------------------- summaries

void TestGridTableView::footerAndGroupSummaries()
{
    // This locale writes a decimal comma, as the expected texts show.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    Fixture f;
    // The footer option takes effect only with optionsChanged.
    f.view->OptionsView.Footer = true;
    f.view->optionsChanged();
    struct Case
    {
        const char *field;
        GridSummaryKind kind;
        const char *format;
        const char *footer;
        const char *groupPcB;
    };
    // Sum over all: 1.5+2.0+0.5+4.0+3.0 = 11, shown "11,00". Average 11/5 = 2.2. For pc-b the sum
    // is 1.5+0.5+3.0 = 5 and the average 5/3 = 1.67, which shows as "1,7" with "0.0".
    const Case cases[] = {
        {"Wait", GridSummaryKind::Sum, "#,##0.00", "11,00", "5,00"},
        {"Wait", GridSummaryKind::Average, "0.0", "2,2", "1,7"},
        {"Wait", GridSummaryKind::Count, "", "5", "3"},
        {"Login", GridSummaryKind::Min, "", "ana", "ana"},
        {"Login", GridSummaryKind::Max, "", "fil", "fil"},
        {"Status", GridSummaryKind::Count, "", "5", "3"},
    };
    f.view->groupBy(f.col("Host"));
    // Each case replaces that column's summaries. The last Wait case is Count, which the filtered
    // check below depends on.
    for (const Case &c : cases) {
        GridColumn *col = f.col(c.field);
        col->setFooterSummary(c.kind, QString::fromLatin1(c.format));
        col->setGroupFooterSummary(c.kind, QString::fromLatin1(c.format));
        // Row -1 asks for the view footer and row 1 for the group footer of pc-b, the second
        // group.
        QCOMPARE(f.model()->summaryText(-1, col->index()), QString::fromUtf8(c.footer));
        QCOMPARE(f.model()->summaryText(1, col->index()), QString::fromUtf8(c.groupPcB));
    }
    // A filter changes what is summed.
    f.col("Host")->setFilterValues({"pc-a"});
    QCOMPARE(f.model()->summaryText(-1, f.col("Wait")->index()), QStringLiteral("2")); // Count of 2.0 and 4.0
    // A column without a summary shows nothing.
    QCOMPARE(f.model()->summaryText(-1, f.col("Id")->index()), QString());
}

void TestGridTableView::groupFooterRows_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("footerChild");
    QTest::addColumn<bool>("tallCollapsedGroup");
    // The flags say whether a group gets a footer child row, and whether its collapsed row is
    // taller than its expanded one.
    QTest::newRow("invisible") << int(gfInvisible) << false << false;
    QTest::newRow("when expanded") << int(gfVisibleWhenExpanded) << true << false;
    QTest::newRow("always") << int(gfAlwaysVisible) << true << true;
}

void TestGridTableView::groupFooterRows()
{
    QFETCH(int, mode);
    QFETCH(bool, footerChild);
    QFETCH(bool, tallCollapsedGroup);
    Fixture f;
    // Sum with no format, so pc-b's footer reads "5".
    f.col("Wait")->setGroupFooterSummary(GridSummaryKind::Sum);
    f.view->OptionsView.GroupFooters = GridGroupFooters(mode);
    f.view->optionsChanged();
    f.view->groupBy(f.col("Host"));
    show(f.view->site());
    TableViewModel *m = f.model();
    const QModelIndex pcB = m->groupIndex(1);
    // The footer comes after a group's records, as one more child.
    QCOMPARE(m->rowCount(pcB), 3 + (footerChild ? 1 : 0));
    if (footerChild) {
        // Row 3 under pc-b follows its three records. Its Wait cell carries the summary.
        const QModelIndex footer = m->index(3, f.col("Wait")->index(), pcB);
        QCOMPARE(m->rowKind(footer), TableViewModel::RowKind::GroupFooter);
        QCOMPARE(footer.data().toString(), QStringLiteral("5"));
    }
    // Footers are not rows the view presents.
    f.dc()->fullExpand();
    // Footer children are not counted: 3 groups and 6 records give 9 rows in every mode.
    QCOMPARE(f.view->rowCountShown(), 9);
    f.dc()->fullCollapse();
    QCoreApplication::processEvents();
    // pc-a's group row is measured first collapsed and then expanded.
    const int groupHeight = f.view->visualRect(m->groupIndex(0)).height();
    f.view->expandRow(0);
    QCoreApplication::processEvents();
    const int expandedHeight = f.view->visualRect(m->groupIndex(0)).height();
    // Only gfAlwaysVisible makes the collapsed group row taller than the expanded one.
    QCOMPARE(groupHeight > expandedHeight, tallCollapsedGroup);
}

// ---------------------------------------------------------------- filtering

void TestGridTableView::columnFilters()
{
    Fixture f;
    show(f.view->site());
    // The filter bar may not exist yet. If it does, it is hidden while nothing is filtered.
    QVERIFY(!part(f.view, "filterBar") || !part(f.view, "filterBar")->isVisible());

    // The filter value "run" matches the stored "run  ".
    f.col("Status")->setFilterValues({"run"}); // trailing blanks do not matter
    QCOMPARE(f.order(), QStringLiteral("ana dani fil"));
    QCOMPARE(f.view->rowCountShown(), 3);
    // The filter text quotes the value as given, without the stored blanks.
    QCOMPARE(f.view->filterText(), QStringLiteral("Status = 'run'"));
    // Once a filter is set the bar exists and is shown.
    QVERIFY(part(f.view, "filterBar") && part(f.view, "filterBar")->isVisible());

    // The values offered for Host are those the Status filter lets through.
    QCOMPARE(f.view->filterValuesFor(f.col("Host")), QVariantList({"pc-b", "pc-c"}));
    // Those offered for Status ignore its own filter; empty values come first.
    QCOMPARE(f.view->filterValuesFor(f.col("Status")), QVariantList({Null, "run  ", "wait "}));

    // Values within one column are alternatives. The text keeps them in the order given and joins
    // columns with an outer conjunction.
    f.col("Host")->setFilterValues({"pc-b", "pc-a"});
    QCOMPARE(f.order(), QStringLiteral("ana fil"));
    QCOMPARE(f.view->filterText(), QStringLiteral("(Host = 'pc-b' ou Host = 'pc-a') e Status = 'run'"));
    // Null as the only value selects empty Statuses. With the Host filter still on, only bia
    // (pc-a) passes.
    f.col("Status")->setFilterValues({Null});
    QCOMPARE(f.order(), QStringLiteral("bia"));
    QCOMPARE(f.view->filterText(), QStringLiteral("(Host = 'pc-b' ou Host = 'pc-a') e Status é vazio"));

    // Many values use a lookup table; the result is the same.
    QVariantList ids;
    // 37 Ids from 3 to 39. Only 3 to 6 exist, so caio, dani, eva and fil pass.
    for (int i = 3; i < 40; ++i)
        ids << i;
    // Clearing first makes the Id filter the only one.
    f.view->clearFilter();
    f.col("Id")->setFilterValues(ids);
    QCOMPARE(f.order(), QStringLiteral("caio dani eva fil"));

    // The clear button of the filter bar.
    auto *clear = part(f.view, "filterBar")->findChild<QToolButton *>(QStringLiteral("filterClear"));
    QVERIFY(clear);
    clear->click();
    QVERIFY(!f.view->isFiltered());
    QCOMPARE(f.view->rowCountShown(), 6);
    QCoreApplication::processEvents();
    // The events are processed before the bar's visibility is read.
    QVERIFY(!part(f.view, "filterBar")->isVisible());
}

// ---------------------------------------------------------------- master-detail

namespace {
struct MasterDetail
{
    // The grid owns both views, the master with the sessions and the detail with the locks.
    GridControl grid;
    GridTableView *master;
    GridTableView *detail;
    std::unique_ptr<Fixture> f;
    ClientDataSet locks;
    DataSource lockSource;

    MasterDetail()
    {
        GridLevel *level = grid.createLevel(QStringLiteral("nivel"));
        master = grid.createTableView(QStringLiteral("sessoes"));
        level->setGridView(master);
        // The fixture binds the master to the sessions, with own set to false because the grid
        // owns the view.
        f = std::make_unique<Fixture>(sessions(), master, false);
        RecordData d;
        d.fields = {{"SessionId", FieldType::Integer, 0}, {"Object", FieldType::String, 20}, {"Mode", FieldType::String, 5}};
        // Three values per lock: SessionId, Object, Mode. Session 1 has cliente/S and agenda/X,
        // session 3 has conta/X and banco/S, and 9 has no session.
        d.cells = {3, "conta", "X", 1, "cliente", "S", 3, "banco", "S", 9, "orfao", "X", 1, "agenda", "X"};
        locks.setData(d);
        lockSource.setDataSet(&locks);
        detail = grid.createTableView(QStringLiteral("bloqueios"));
        detail->setDataSource(&lockSource);
        // The detail view has no SessionId column. The key still links through the data set's
        // field.
        for (const char *name : {"Object", "Mode"})
            detail->createColumn()->setFieldName(QString::fromLatin1(name));
        // The master key is set on the master's controller and the detail key on the detail's.
        master->dataController()->KeyFieldNames = QStringLiteral("Id");
        detail->dataController()->detailKeyFieldNames = QStringLiteral("SessionId");
        level->add(QStringLiteral("nivelBloqueios"))->setGridView(detail);
    }
    // The detail rows under master row `row` as "Object/Mode", header first.
    QString details(int row) const
    {
        // The children of a master row are read through the master's model, and the first child is
        // the detail header row.
        TableViewModel *m = master->viewModel();
        const QModelIndex parent = master->rowIndex(row);
        QStringList out;
        for (int i = 0; i < m->rowCount(parent); ++i)
            out << m->index(i, 0, parent).data().toString() + QLatin1Char('/') + m->index(i, 1, parent).data().toString();
        return out.join(QLatin1Char(' '));
    }
};
} // namespace

// Rows posted, deleted and edited under a shown view with its master records expanded:
// every change is signalled in Qt's order (the model tester checks), and each master
// keeps the detail rows of its own key.
void TestGridTableView::modelUnderEdits_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("logins"); // the master rows afterwards
    // With the Login index, bruno sorts between bia and caio. His Id 1 gives him ana's locks.
    QTest::newRow("insert in the middle under an index") << "insert" << "ana bia bruno caio dani eva fil";
    // Id 9 matches the orphan lock, so zeca gets a detail row.
    QTest::newRow("append") << "append" << "ana bia caio dani eva fil zeca";
    QTest::newRow("delete") << "delete" << "ana caio dani eva fil";
    QTest::newRow("delete the last") << "delete last" << "ana bia caio dani eva";
    QTest::newRow("key edited in place") << "key" << "ana bia caio dani eva fil";
    QTest::newRow("key edited under an index") << "key indexed" << "ana bia caio dani eva fil";
    // This row returns before the rows are compared, so its logins stay empty.
    QTest::newRow("group footers toggled") << "footers" << "";
}

void TestGridTableView::modelUnderEdits()
{
    QFETCH(QString, edit);
    QFETCH(QString, logins);
    MasterDetail md;
    ClientDataSet &ds = md.f->ds;
    // Both rows keep the data set ordered by Login, so the edit moves or places a row by index.
    if (edit == "insert" || edit == "key indexed")
        ds.setIndexFieldNames(QStringLiteral("Login"));
    // Only the footers case groups the master, so that footer children can appear under group 0.
    if (edit == "footers")
        md.master->groupBy(md.f->col("Host"));
    show(&md.grid);
    QAbstractItemModelTester tester(md.master->viewModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Expands every shown master that has details. Rows without details are left as they are.
    auto expandAll = [&] {
        for (int r = 0; r < md.master->rowCountShown(); ++r)
            if (md.master->rowExpandable(r))
                md.master->expandRow(r);
    };
    expandAll();
    const int id = ds.fieldIndex(QStringLiteral("Id"));
    const int login = ds.fieldIndex(QStringLiteral("Login"));
    auto post = [&](int key, const char *name) {
        ds.append();
        ds.setFieldValue(id, key);
        ds.setFieldValue(login, QString::fromLatin1(name));
        ds.post();
    };
    if (edit == "insert")
        post(1, "bruno"); // between bia and caio, with ana's locks
    else if (edit == "append")
        post(9, "zeca");
    else if (edit == "delete" || edit == "delete last") {
        // deleteRecord acts on the current record, which locate sets.
        QVERIFY(ds.locate(QStringLiteral("Login"), edit == "delete" ? "bia" : "fil"));
        ds.deleteRecord();
    } else if (edit.startsWith("key")) {
        QVERIFY(ds.locate(QStringLiteral("Login"), "caio"));
        ds.Edit();
        // caio's Id goes from 3 to 1, so after the edit caio shows cliente and agenda.
        ds.setFieldValue(id, 1); // caio's key becomes ana's: caio now shows ana's locks
        ds.post();
    } else if (edit == "footers") {
        const QModelIndex group = md.master->rowIndex(0);
        const int rows = md.master->viewModel()->rowCount(group);
        md.master->OptionsView.GroupFooters = gfAlwaysVisible;
        // Changing the field alone leaves the model as it was.
        QCOMPARE(md.master->viewModel()->rowCount(group), rows); // not before the view applies it
        md.master->optionsChanged();
        // rowIndex(0) is taken again after optionsChanged; the group gains one footer child.
        QCOMPARE(md.master->viewModel()->rowCount(md.master->rowIndex(0)), rows + 1);
        md.master->OptionsView.GroupFooters = gfInvisible;
        md.master->optionsChanged();
        QCOMPARE(md.master->viewModel()->rowCount(md.master->rowIndex(0)), rows);
        return;
    }
    // Expanded again, so a master that gained details by the edit is open too.
    expandAll();
    QCoreApplication::processEvents();
    QStringList shown;
    for (int r = 0; r < md.master->rowCountShown(); ++r) {
        const int record = md.master->rowRecord(r);
        shown << ds.value(record, login).toString();
        // The detail rows of this master: the locks of its own key.
        QStringList wanted;
        // The expected details come straight from the locks: fields 0, 1 and 2 are SessionId,
        // Object and Mode.
        for (int l = 0; l < md.locks.recordCount(); ++l)
            if (md.locks.value(l, 0) == ds.value(record, id))
                wanted << md.locks.value(l, 1).toString() + QLatin1Char('/') + md.locks.value(l, 2).toString();
        if (!wanted.isEmpty())
            wanted.prepend(QStringLiteral("Object/Mode"));
        QCOMPARE(md.details(r), wanted.join(QLatin1Char(' ')));
        if (!wanted.isEmpty())
            QVERIFY(md.master->rowExpanded(r));
    }
    QCOMPARE(shown.join(QLatin1Char(' ')), logins);
    // A paint after the edits draws through the changed model.
    md.master->viewport()->repaint();
}

void TestGridTableView::masterRowsAndDetails()
{
    MasterDetail md;
    GridTableView *v = md.master;
    show(&md.grid);
    // The view on the grid's first level is the active one.
    QCOMPARE(md.grid.activeView(), static_cast<GridView *>(v));
    QCOMPARE(v->detailView(), md.detail);
    // The root gets branch marks, because master rows can open.
    QVERIFY(v->rootIsDecorated());

    // Only masters with detail rows can open.
    QVERIFY(v->rowExpandable(0));  // 1: two locks
    QVERIFY(!v->rowExpandable(1)); // 2: none
    QVERIFY(v->rowExpandable(2));  // 3
    // Session 1's locks in arrival order, after the header row.
    QCOMPARE(md.details(0), QStringLiteral("Object/Mode cliente/S agenda/X"));
    QCOMPARE(md.details(2), QStringLiteral("Object/Mode conta/X banco/S"));
    // The first child of a master row is the detail header.
    const QModelIndex header = md.master->viewModel()->index(0, 0, v->rowIndex(0));
    QCOMPARE(md.master->viewModel()->rowKind(header), TableViewModel::RowKind::DetailHeader);

    // One by one; detail rows are not rows of the master view.
    v->expandRow(2);
    QVERIFY(v->rowExpanded(2));
    QVERIFY(v->isExpanded(v->rowIndex(2)));
    QVERIFY(!v->rowExpanded(0));
    // Detail rows are children, so the master still shows six rows.
    QCOMPARE(v->rowCountShown(), 6);
    QVERIFY(md.f->dc()->masterExpanded(2));
    v->collapseRow(2);
    QVERIFY(!v->isExpanded(v->rowIndex(2)));

    // Expanded masters stay open when the rows are sorted again, wherever they go.
    v->expandRow(0);
    // ana moves to row 5 and caio to row 3; ana stays open and caio, collapsed above, stays
    // closed.
    md.f->col("Login")->setSortOrder(GridSortOrder::Descending);
    QCOMPARE(md.f->order(), QStringLiteral("fil eva dani caio bia ana"));
    QVERIFY(v->isExpanded(v->rowIndex(5)));
    QVERIFY(!v->isExpanded(v->rowIndex(3)));

    // The detail view's sorting orders the detail rows.
    md.detail->columnByFieldName(QStringLiteral("Object"))->setSortOrder(GridSortOrder::Ascending);
    // Row 5 is ana. Sorting the detail's Object ascending puts agenda before cliente.
    QCOMPARE(md.details(5), QStringLiteral("Object/Mode agenda/X cliente/S"));

    // A grouped master view: records under groups still open their details.
    v->groupBy(md.f->col("Host"));
    md.f->dc()->fullExpand();
    // Grouping keeps the descending Login order inside each host: pc-a eva bia, pc-b fil caio ana,
    // pc-c dani.
    QCOMPARE(md.f->presented(), QStringLiteral("[Host : pc-a] eva bia [Host : pc-b] fil caio ana [Host : pc-c] dani"));
    QVERIFY(v->isExpanded(v->rowIndex(6))); // ana, still open
    // Row 5 is caio, inside pc-b.
    v->expandRow(5, true);
    QVERIFY(v->isExpanded(v->rowIndex(5)));
    // Row 3 is pc-b. The true flag also closes caio and ana inside it.
    v->collapseRow(3, true); // pc-b with what is open inside it
    QVERIFY(!md.f->dc()->groupExpanded(1));
    md.f->dc()->fullExpand();
    // fullExpand reopens the groups only; the masters closed with pc-b stay closed.
    QVERIFY(!v->isExpanded(v->rowIndex(5)));
    QVERIFY(!v->isExpanded(v->rowIndex(6)));

    // Without keys there is no link.
    md.detail->dataController()->detailKeyFieldNames = QStringLiteral("NoSuchField");
    v->detailsChanged();
    QVERIFY(!v->rowExpandable(6));
}

void TestGridTableView::detailFollowsDetailData()
{
    MasterDetail md;
    // Counts resets of the master's model caused by edits to the detail data.
    QSignalSpy resets(md.master->viewModel(), &QAbstractItemModel::modelReset);
    // Row 1 is bia, session 2, which has no locks.
    QCOMPARE(md.details(1), QString());
    md.locks.append();
    md.locks.setFieldByName(QStringLiteral("SessionId"), 2);
    md.locks.setFieldByName(QStringLiteral("Object"), QStringLiteral("fila"));
    md.locks.post();
    QVERIFY(resets.count() >= 1);
    // Mode was never set, so the new row reads "fila/".
    QCOMPARE(md.details(1), QStringLiteral("Object/Mode fila/"));
    QVERIFY(md.master->rowExpandable(1));
    // With the locks closed no master has details.
    md.locks.close();
    QVERIFY(!md.master->rowExpandable(0));

    // The detail view goes while a master is open: the master rows lose their details.
    RecordData d;
    d.fields = {{"SessionId", FieldType::Integer, 0}, {"Object", FieldType::String, 20}, {"Mode", FieldType::String, 5}};
    d.cells = {1, "cliente", "S"};
    // The locks are reloaded with a single lock for session 1, so ana can open again.
    md.locks.setData(d);
    md.master->expandRow(0);
    QVERIFY(md.master->isExpanded(md.master->rowIndex(0)));
    show(&md.grid);
    // Deleting the detail view unlinks it from the master, even with a master open and the grid
    // shown.
    delete md.detail;
    QVERIFY(!md.master->detailView());
    QVERIFY(!md.master->rowExpandable(0));
    // The master still paints after losing its details.
    md.master->viewport()->repaint();
}

// ---------------------------------------------------------------- styles

void TestGridTableView::sharedStyleRepaintsEveryView()
{
    // One style is set as the content style of two views. Its colour changes reach both.
    GridStyle shared;
    shared.setColor(VclColor::fromRgb(200, 0, 0));
    Fixture a;
    Fixture b;
    a.view->setContentStyle(&shared);
    b.view->setContentStyle(&shared);
    // Both views hide the group-by box.
    a.view->OptionsView.GroupByBox = b.view->OptionsView.GroupByBox = false;
    a.view->optionsChanged();
    b.view->optionsChanged();
    show(a.view->site());
    show(b.view->site());
    // Row 2, column 2 is caio's Login cell in each view.
    const QRect cellA = a.view->visualRect(a.model()->index(2, 2));
    const QRect cellB = b.view->visualRect(b.model()->index(2, 2));
    // The sample point is to the right of the cell's centre, still inside the cell.
    QCOMPARE(pixelAt(a.view->viewport(), cellA.center() + QPoint(cellA.width() / 3, 0)), QColor(200, 0, 0));

    // Only the style changes here. Both views repaint in the new colour without further calls.
    shared.setColor(VclColor::fromRgb(0, 0, 180));
    QCoreApplication::processEvents();
    QCOMPARE(pixelAt(a.view->viewport(), cellA.center() + QPoint(cellA.width() / 3, 0)), QColor(0, 0, 180));
    QCOMPARE(pixelAt(b.view->viewport(), cellB.center() + QPoint(cellB.width() / 3, 0)), QColor(0, 0, 180));

    // The same style or the same colour again: nothing is painted anew.
    {
        // Counts paints from here on. Setting the same style or the same colour must cause none.
        PaintCounter counter(a.view->viewport());
        a.view->setContentStyle(&shared);
        shared.setColor(VclColor::fromRgb(0, 0, 180));
        QTest::qWait(50);
        QCOMPARE(counter.paints, 0);
        shared.setColor(VclColor::fromRgb(0, 180, 0));
        // A real colour change repaints; QTRY polls until the paint arrives.
        QTRY_VERIFY(counter.paints > 0);
    }

    // A style that goes away leaves the views without it, not broken.
    {
        // The style is destroyed at the end of this block while the view still uses it.
        GridStyle gone;
        a.view->setHeaderStyle(&gone);
    }
    // The view drops the destroyed header style, and the header loses its background.
    QVERIFY(!a.view->styles().Header);
    QVERIFY(!a.model()->headerData(0, Qt::Horizontal, Qt::BackgroundRole).isValid());
}

void TestGridTableView::specialColoursResolveWhenPainting()
{
    Fixture f;
    GridStyle style;
    f.view->setContentStyle(&style);
    const QModelIndex cell = f.model()->index(0, 0);
    struct Case
    {
        quint32 value;
        // An invalid colour means the role has no value, so the view paints its default.
        QColor expected; // invalid: no colour of its own
    };
    // The system colour names resolve through the application palette when the model is asked.
    const QPalette pal = QGuiApplication::palette();
    const Case cases[] = {
        {VclColor::clDefault, QColor()},
        {VclColor::clNone, QColor()},
        {VclColor::clWindow, pal.color(QPalette::Base)},
        {VclColor::clBtnFace, pal.color(QPalette::Button)},
        {VclColor::clHighlight, pal.color(QPalette::Highlight)},
        {VclColor::clInfoBk, pal.color(QPalette::ToolTipBase)},
        {0x00F2E4D7, QColor(0xD7, 0xE4, 0xF2)},
        {0xFF0000FF, QColor()}, // not a system colour index
    };
    for (const Case &c : cases) {
        style.setColor(c.value);
        // Each case is read at data time, so a colour set just before applies at once.
        const QVariant v = cell.data(Qt::BackgroundRole);
        QCOMPARE(v.isValid() ? v.value<QColor>() : QColor(), c.expected);
    }
    style.setColor(VclColor::clSkyBlue);
    f.view->setHeaderStyle(&style);
    // The same style used as the header style gives the header's background. clSkyBlue gives A6 CA
    // F0.
    QCOMPARE(f.model()->headerData(0, Qt::Horizontal, Qt::BackgroundRole).value<QColor>(), QColor(0xA6, 0xCA, 0xF0));
}

void TestGridTableView::oddRowsTakeContentOdd()
{
    Fixture f;
    GridStyle content;
    GridStyle odd;
    content.setColor(VclColor::clYellow);
    f.view->setContentStyle(&content);
    TableViewModel *m = f.model();
    // Row 1 is an odd row. With no odd style it takes the content colour.
    QCOMPARE(m->index(1, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::yellow)); // no odd style
    // The odd style is set before its colour. The colour is still read when the model is asked.
    f.view->setContentOddStyle(&odd);
    odd.setColor(VclColor::clAqua);
    // Rows 0 and 2 are even and keep the content colour, in any column.
    QCOMPARE(m->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::yellow));
    QCOMPARE(m->index(1, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::cyan));
    QCOMPARE(m->index(2, 3).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::yellow));
    // An odd style of clDefault paints the default, not the content colour.
    odd.setColor(VclColor::clDefault);
    // An odd style of clDefault gives no colour at all, not the content yellow.
    QVERIFY(!m->index(1, 0).data(Qt::BackgroundRole).isValid());
}

// The footer and the group footer rows paint the Footer style's colour, and the same
// colour without one.
void TestGridTableView::footerColourFromOnePlace()
{
    Fixture f;
    f.col("Wait")->setFooterSummary(GridSummaryKind::Sum);
    f.col("Wait")->setGroupFooterSummary(GridSummaryKind::Sum);
    f.view->OptionsView.Footer = true;
    // Group footers show when a group is expanded, so pc-a's footer appears once row 0 opens.
    f.view->OptionsView.GroupFooters = gfVisibleWhenExpanded;
    f.view->optionsChanged();
    f.view->groupBy(f.col("Host"));
    show(f.view->site());
    f.view->expandRow(0);
    QCoreApplication::processEvents();
    QWidget *footerBar = part(f.view, "footer");
    QVERIFY(footerBar && footerBar->isVisible());
    // pc-a has two records, so its footer is child row 2.
    const QModelIndex groupFooter = f.model()->index(2, 0, f.model()->groupIndex(0));
    QCOMPARE(f.model()->rowKind(groupFooter), TableViewModel::RowKind::GroupFooter);
    auto colours = [&] {
        QCoreApplication::processEvents();
        const QRect row = f.view->visualRect(groupFooter);
        // Both samples are taken 3 pixels from the right edge, past the text, at the middle of the
        // row and of the footer bar.
        const QColor inRow = pixelAt(f.view->viewport(), QPoint(f.view->viewport()->width() - 3, row.center().y()));
        const QColor inFooter = pixelAt(footerBar, QPoint(footerBar->width() - 3, footerBar->height() / 2));
        return std::make_pair(inRow, inFooter);
    };
    // With no footer style the footer row and the footer bar already paint the same colour.
    const auto [rowDefault, footerDefault] = colours();
    QCOMPARE(rowDefault, footerDefault);
    GridStyle footerStyle;
    footerStyle.setColor(VclColor::fromRgb(0, 120, 0));
    f.view->setFooterStyle(&footerStyle);
    const auto [row, footer] = colours();
    QCOMPARE(row, QColor(0, 120, 0));
    QCOMPARE(footer, QColor(0, 120, 0));
    // The model reports the footer style's colour for the group footer row.
    QCOMPARE(f.model()->data(groupFooter, Qt::BackgroundRole).value<QColor>(), QColor(0, 120, 0));
    footerStyle.setColor(VclColor::clDefault);
    const auto [rowAgain, footerAgain] = colours();
    // clDefault brings back the colours painted before any footer style.
    QCOMPARE(rowAgain, rowDefault);
    QCOMPARE(footerAgain, footerDefault);
}

// ---------------------------------------------------------------- bracket, columns, rows

void TestGridTableView::updateBracketHoldsBack()
{
    Fixture f;
    show(f.view->site());
    // Each change applied at the end of the bracket shows up as one reset.
    QSignalSpy applied(f.model(), &QAbstractItemModel::modelReset);
    f.view->beginUpdate();
    // Brackets nest. The site stops updating from the first begin.
    f.view->beginUpdate();
    QVERIFY(!f.view->site()->updatesEnabled());
    f.col("Host")->setGroupIndex(0);
    f.col("Login")->setSortOrder(GridSortOrder::Descending);
    // Status is removed and a new Wait column is added; the model keeps its five columns until the
    // bracket ends.
    f.view->removeColumn(f.col("Status"));
    GridColumn *extra = f.view->createColumn();
    extra->setFieldName(QStringLiteral("Wait"));
    QCOMPARE(applied.count(), 0);
    // Even the group index waits for the end of the bracket.
    QVERIFY(!f.dc()->isGrouped());
    QCOMPARE(f.model()->columnCount(), 5); // the model keeps its columns until the end
    // A removed column shows nothing until then.
    QCOMPARE(f.model()->headerData(4, Qt::Horizontal).toString(), QString());
    QCOMPARE(f.model()->index(0, 4).data().toString(), QString());
    // Column 2 still shows Login data.
    QCOMPARE(f.model()->index(0, 2).data().toString(), QStringLiteral("ana"));
    f.view->endUpdate();
    // Ending the inner bracket applies nothing.
    QCOMPARE(applied.count(), 0);
    QVERIFY(!f.view->site()->updatesEnabled());
    f.view->endUpdate();
    // Ending the outer one applies every held change in one reset.
    QCOMPARE(applied.count(), 1);
    QVERIFY(f.view->site()->updatesEnabled());
    QVERIFY(f.dc()->isGrouped());
    QCOMPARE(f.model()->columnCount(), 5);
    QCOMPARE(f.model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Wait"));
    // Grouped by Host with Login descending inside: pc-a eva bia, pc-b fil caio ana, pc-c dani.
    QCOMPARE(f.order(), QStringLiteral("eva bia fil caio ana dani"));
    // Another endUpdate with no open bracket leaves updating on.
    f.view->endUpdate(); // unbalanced: ignored
    QVERIFY(f.view->site()->updatesEnabled());
}

// What the header shows (section sizes, hidden sections, visual order) after columns are
// made by a restore or inside the update bracket, on a view already on screen.
void TestGridTableView::headerShowsColumnSettings_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("restore") << "restore";
    QTest::newRow("restore, view not shown") << "restore hidden";
    QTest::newRow("created in the update bracket") << "bracket";
    QTest::newRow("created one by one") << "single";
}

void TestGridTableView::headerShowsColumnSettings()
{
    QFETCH(QString, how);
    ClientDataSet ds;
    ds.setData(sessions());
    DataSource source;
    source.setDataSet(&ds);
    GridTableView view;
    view.setDataSource(&source);
    GridColumn *a = view.createColumn();
    a->setObjectName(QStringLiteral("colLogin"));
    a->setFieldName(QStringLiteral("Login"));
    // Width 70 is the starting value. Each way below must leave Login at 80.
    a->setWidth(70);
    if (how != QLatin1String("restore hidden"))
        show(view.site());
    struct Wanted
    {
        const char *name;
        const char *field;
        int width;
        bool visible;
    };
    // Login 80 and Host 130 are visible; Wait 90 is hidden.
    const Wanted wanted[] = {{"colLogin", "Login", 80, true}, {"colHost", "Host", 130, true}, {"colWait", "Wait", 90, false}};
    if (how.startsWith(QLatin1String("restore"))) {
        // Inside this block the name source is a second view, used only to produce the stored
        // layout. It hides the outer DataSource of the same name.
        GridTableView source;
        for (const Wanted &w : wanted) {
            GridColumn *c = source.createColumn();
            c->setObjectName(QLatin1String(w.name));
            c->setFieldName(QLatin1String(w.field));
            c->setWidth(w.width);
            c->setVisible(w.visible);
        }
        // The stored layout includes colLogin, so the existing column takes its stored width and
        // the other two are created.
        view.restoreFromBytes(source.storeToBytes());
    } else {
        if (how == QLatin1String("bracket"))
            view.beginUpdate();
        a->setWidth(80);
        for (const Wanted &w : wanted) {
            if (w.name == QByteArray("colLogin"))
                continue;
            GridColumn *c = view.createColumn();
            c->setObjectName(QLatin1String(w.name));
            c->setFieldName(QLatin1String(w.field));
            c->setWidth(w.width);
            c->setVisible(w.visible);
        }
        if (how == QLatin1String("bracket"))
            view.endUpdate();
    }
    // A second show is harmless for views already on screen, and puts the hidden case on screen.
    show(view.site());
    QHeaderView *h = view.header();
    QCOMPARE(h->count(), 3);
    for (int i = 0; i < 3; ++i) {
        // Each section sits at its own position, with no reordering left in the header.
        QCOMPARE(h->logicalIndex(i), i);
        QCOMPARE(view.viewModel()->headerData(i, Qt::Horizontal).toString(), QLatin1String(wanted[i].field));
        QCOMPARE(h->isSectionHidden(i), !wanted[i].visible);
        if (wanted[i].visible)
            QCOMPARE(h->sectionSize(i), wanted[i].width);
    }
    // The header length counts only visible sections: 80 + 130 = 210.
    QCOMPARE(h->length(), 80 + 130);
}

// A layout saved over other data (the same column names bound to other fields): while the
// data set's fields are known no column is bound to a field it lacks; the other stored
// settings still apply.
void TestGridTableView::restoreBindsOnlyFieldsTheDataHas_data()
{
    QTest::addColumn<bool>("dataOpen");
    QTest::addColumn<QStringList>("storedFields"); // for colId, colHost, colLogin, colWait, colStatus, colExtra
    QTest::addColumn<QStringList>("bound");
    QTest::addColumn<QString>("firstRow"); // what row 0 shows in the visible columns
    // Names of fields the sessions do not have.
    const QStringList other{"SPID", "BlkBy", "LoginName", "HostName", "CPU", "ProgramName"};
    QTest::newRow("fields of another database") << true << other
                                                << QStringList{"Id", "Host", "Login", "Wait", "Status", ""}
                                                << "1|pc-b|ana|1.5|run  ";
    // colHost's stored field is gone, so it keeps Host. colExtra's stored Host exists, so it is
    // bound to Host.
    QTest::newRow("one field gone") << true << QStringList{"Id", "Gone", "Login", "Wait", "Status", "Host"}
                                    << QStringList{"Id", "Host", "Login", "Wait", "Status", "Host"}
                                    << "1|pc-b|ana|1.5|run  |pc-b";
    // Both swapped fields exist, so the stored bindings apply: colHost shows Login and colLogin
    // shows Host.
    QTest::newRow("fields swapped") << true << QStringList{"Id", "Login", "Host", "Wait", "Status", "Id"}
                                    << QStringList{"Id", "Login", "Host", "Wait", "Status", "Id"}
                                    << "1|ana|pc-b|1.5|run  |1";
    // With the data set closed its fields are not known, so every stored field name is taken as it
    // is.
    QTest::newRow("data closed: fields unknown") << false << other << other << "";
}

void TestGridTableView::restoreBindsOnlyFieldsTheDataHas()
{
    QFETCH(bool, dataOpen);
    QFETCH(QStringList, storedFields);
    QFETCH(QStringList, bound);
    QFETCH(QString, firstRow);
    Fixture f;
    // Closed before the restore, so no field list is available while restoring.
    if (!dataOpen)
        f.ds.close();
    GridTableView saved;
    const QStringList names{"colId", "colHost", "colLogin", "colWait", "colStatus", "colExtra"};
    for (int i = 0; i < names.size(); ++i) {
        GridColumn *c = saved.createColumn();
        c->setObjectName(names.at(i));
        c->setFieldName(storedFields.at(i));
        // Stored widths are 50, 60, 70 and so on by position, which the check below expects back.
        c->setWidth(50 + 10 * i);
    }
    f.view->restoreFromBytes(saved.storeToBytes());
    show(f.view->site());
    QStringList fields;
    QStringList texts;
    for (int i = 0; i < f.view->columnCount(); ++i) {
        GridColumn *c = f.view->columns(i);
        // The columns come back in stored order, with their stored names.
        QCOMPARE(c->Name(), names.at(i));
        fields << c->fieldName();
        if (!f.view->isColumnHidden(i)) {
            QCOMPARE(f.view->header()->sectionSize(i), 50 + 10 * i); // the stored width applies
            // Cells are read only when the data is open. In the closed case firstRow is empty.
            if (dataOpen)
                texts << f.model()->index(0, i).data().toString();
        }
    }
    QCOMPARE(fields, bound);
    QCOMPARE(texts.join(QLatin1Char('|')), firstRow);
}

// Grouping by a column whose field the data set lacks: that level is left out, and the
// group rows name the column that groups them.
void TestGridTableView::groupTextNamesTheGroupingColumn_data()
{
    QTest::addColumn<QStringList>("grouped"); // fields of the grouped columns, outermost first
    QTest::addColumn<QString>("presented");
    QTest::newRow("outer level missing") << QStringList{"Gone", "Login"}
                                         << "[LOGIN : ana] [LOGIN : bia] [LOGIN : caio] [LOGIN : dani] [LOGIN : eva] [LOGIN : fil]";
    QTest::newRow("inner level missing") << QStringList{"Host", "Gone"} << "[HOST : pc-a] [HOST : pc-b] [HOST : pc-c]";
    QTest::newRow("middle level missing") << QStringList{"Status", "Gone", "Host"}
                                          << "[STATUS : ] [STATUS : run  ] [STATUS : wait ]";
}

void TestGridTableView::groupTextNamesTheGroupingColumn()
{
    QFETCH(QStringList, grouped);
    QFETCH(QString, presented);
    Fixture f;
    for (const QString &field : grouped) {
        // Each new column has its field name, in capitals, as its caption, so group texts show
        // which column made them.
        GridColumn *c = f.view->createColumn();
        c->setFieldName(field);
        c->setCaption(field.toUpper());
        // Each groupBy appends a level, so the first field in the list is the outermost.
        f.view->groupBy(c);
    }
    QCOMPARE(f.presented(), presented);
    // Inside: the next level names its own column.
    f.dc()->fullExpand();
    // When the last level is the missing one, no inner group row exists, so the check in the loop
    // never runs.
    const QString inner = grouped.last() == QLatin1String("Gone") ? QString() : grouped.last().toUpper();
    for (int r = 0; r < f.view->rowCountShown(); ++r)
        if (f.view->rowIsGroup(r) && f.view->rowLevel(r) > 0)
            QVERIFY2(f.view->rowIndex(r).data().toString().startsWith(inner + " : "),
                     qPrintable(f.view->rowIndex(r).data().toString()));
}

void TestGridTableView::widthVisibilityAndCaptionTouchNoRows()
{
    // The Id cells count the texts the view makes of them.
    RecordData d = sessions();
    // Each Id cell holds a CountedText, which counts the times the view turns it into text.
    for (int r = 0; r < d.rowCount(); ++r)
        d.at(r, d.indexOf(QStringLiteral("Id"))) = QVariant::fromValue(CountedText{r + 1});
    TextReads &reads = TextReads::instance();
    Fixture f(d);
    show(f.view->site());
    QSignalSpy resets(f.model(), &QAbstractItemModel::modelReset);
    QSignalSpy layouts(f.model(), &QAbstractItemModel::layoutChanged);
    QSignalSpy headers(f.model(), &QAbstractItemModel::headerDataChanged);
    // Width, visibility and caption changes touch the header only. No reset and no layout change
    // follow.
    f.col("Host")->setWidth(140);
    f.col("Wait")->setVisible(false);
    f.col("Login")->setCaption(QStringLiteral("Usuário"));
    QCOMPARE(resets.count(), 0);
    QCOMPARE(layouts.count(), 0);
    QVERIFY(headers.count() >= 1);
    QHeaderView *h = f.view->header();
    QCOMPARE(h->sectionSize(f.col("Host")->index()), 140);
    QVERIFY(h->isSectionHidden(f.col("Wait")->index()));
    QCOMPARE(f.model()->headerData(f.col("Login")->index(), Qt::Horizontal).toString(), QStringLiteral("Usuário"));
    f.col("Wait")->setVisible(true);
    QVERIFY(!h->isSectionHidden(f.col("Wait")->index()));
    QCOMPARE(resets.count(), 0);

    // Width and visibility read no row, and tell the header nothing new.
    f.view->viewport()->repaint();
    // The paint made texts of Id cells, so the counter is seen to work before it is cleared.
    QVERIFY(reads.count > 0); // painting reads the rows: the count is live
    reads.clear();
    headers.clear();
    f.col("Host")->setWidth(60);
    f.col("Wait")->setVisible(false);
    f.col("Wait")->setVisible(true);
    // None of these three changes made a text from any row.
    QCOMPARE(reads.count, 0L);
    // Width and visibility changes reach the header without headerDataChanged.
    QCOMPARE(headers.count(), 0);
    QCOMPARE(h->sectionSize(f.col("Host")->index()), 60);

    // Inside an update bracket: applied at its end, still to the header alone.
    f.view->beginUpdate();
    f.col("Host")->setWidth(111);
    f.col("Wait")->setVisible(false);
    // Inside the bracket the width is not applied yet.
    QCOMPARE(h->sectionSize(f.col("Host")->index()), 60);
    f.view->endUpdate();
    QCOMPARE(h->sectionSize(f.col("Host")->index()), 111);
    QVERIFY(h->isSectionHidden(f.col("Wait")->index()));
    QCOMPARE(headers.count(), 0);
    f.view->beginUpdate();
    f.col("Host")->setCaption(QStringLiteral("Máquina"));
    f.view->endUpdate();
    // A caption change inside a bracket gives exactly one headerDataChanged at its end.
    QCOMPARE(headers.count(), 1);
    QCOMPARE(f.model()->headerData(f.col("Host")->index(), Qt::Horizontal).toString(), QStringLiteral("Máquina"));
    QCOMPARE(resets.count(), 0);
    QCOMPARE(layouts.count(), 0);
    f.col("Wait")->setVisible(true);

    // A move is a move of one column.
    QSignalSpy moved(f.model(), &QAbstractItemModel::columnsMoved);
    // Moving the first column to position 2 is reported as one columnsMoved.
    f.view->moveColumn(0, 2);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved.at(0).at(1).toInt(), 0);
    // Signal arguments 1 and 4 are the source start and the destination. Moving 0 to 2 gives
    // destination 3.
    QCOMPARE(moved.at(0).at(4).toInt(), 3); // Qt names the place before which it goes
    QCOMPARE(resets.count(), 0);
    QCOMPARE(layouts.count(), 0);
    QCOMPARE(f.model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Id"));
    // The header's visual order matches the model's after the move.
    QCOMPARE(h->visualIndex(2), 2);
}

// The header as the screen shows it: each column's section in position order, with the
// column's width, visibility and text.
static QString headerMismatch(GridTableView *view)
{
    // Returns an empty string when every section matches its column, otherwise the first mismatch
    // found.
    QHeaderView *h = view->header();
    // The header, the model and the view must all have the same number of columns.
    if (h->count() != view->columnCount() || view->viewModel()->columnCount() != view->columnCount())
        return QStringLiteral("%1 sections, %2 model columns, %3 columns")
            .arg(h->count()).arg(view->viewModel()->columnCount()).arg(view->columnCount());
    for (int i = 0; i < view->columnCount(); ++i) {
        const GridColumn *c = view->columns(i);
        // A grouped column is hidden just as an invisible one is.
        const bool hidden = !c->visible() || c->groupIndex() >= 0;
        if (h->visualIndex(i) != i)
            return QStringLiteral("section %1 shown at %2").arg(i).arg(h->visualIndex(i));
        if (h->isSectionHidden(i) != hidden)
            return QStringLiteral("section %1 hidden: %2").arg(i).arg(h->isSectionHidden(i));
        if (!hidden && h->sectionSize(i) != c->width())
            return QStringLiteral("section %1 size %2, width %3").arg(i).arg(h->sectionSize(i)).arg(c->width());
        // The section text must equal the column's own header text.
        if (view->viewModel()->headerData(i, Qt::Horizontal).toString() != c->headerText())
            return QStringLiteral("section %1 text %2").arg(i).arg(view->viewModel()->headerData(i, Qt::Horizontal).toString());
    }
    return QString();
}

// Columns inserted, removed, moved and bound again under a shown master-detail view with
// its masters expanded: the model signals exactly that change (no reset unless the rows
// are grouped, sorted or filtered by the column), the model tester finds it consistent,
// the header shows every column's settings in position order, and the masters keep
// their details open.
void TestGridTableView::columnChangesUnderTester_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("inserted");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("moved");
    QTest::addColumn<int>("resets");
    QTest::addColumn<QString>("firstRow"); // the first master row's cells afterwards
    QTest::newRow("insert") << "insert" << 1 << 0 << 0 << 0 << "1|pc-b|ana|1.5|run  |ana";
    // Removing Login drops its cell from the first row.
    QTest::newRow("remove") << "remove" << 0 << 1 << 0 << 0 << "1|pc-b|1.5|run  ";
    // Login is a sort key here, so removing it is reported as a reset and not as a column removal
    // alone.
    QTest::newRow("remove a sorting column") << "remove sorted" << 0 << 1 << 0 << 1 << "1|pc-b|1.5|run  ";
    // Moves are listed as source and target positions. Moving 1 to 3 turns Id Host Login Wait
    // Status into Id Login Wait Host Status.
    QTest::newRow("move right") << "move 1 3" << 0 << 0 << 1 << 0 << "1|ana|1.5|pc-b|run  ";
    // Moving 4 to 1 gives Id Status Host Login Wait.
    QTest::newRow("move left") << "move 4 1" << 0 << 0 << 1 << 0 << "1|run  |pc-b|ana|1.5";
    // Moving 0 to 4 gives Host Login Wait Status Id.
    QTest::newRow("move the first column") << "move 0 4" << 0 << 0 << 1 << 0 << "pc-b|ana|1.5|run  |1";
    // Moving 3 to 0 gives Wait Id Host Login Status.
    QTest::newRow("move to the first place") << "move 3 0" << 0 << 0 << 1 << 0 << "1.5|1|pc-b|ana|run  ";
    // Column 1 (Host) is bound to Login, so ana shows twice.
    QTest::newRow("bind to another field") << "rebind" << 0 << 0 << 0 << 0 << "1|ana|ana|1.5|run  ";
    // A column bound to a missing field shows an empty cell.
    QTest::newRow("bind to a missing field") << "rebind missing" << 0 << 0 << 0 << 0 << "1||ana|1.5|run  ";
    // Wait formatted "0.00" shows 1.50.
    QTest::newRow("display format") << "format" << 0 << 0 << 0 << 0 << "1|pc-b|ana|1.50|run  ";
}

void TestGridTableView::columnChangesUnderTester()
{
    QFETCH(QString, change);
    QFETCH(int, inserted);
    QFETCH(int, removed);
    QFETCH(int, moved);
    QFETCH(int, resets);
    QFETCH(QString, firstRow);
    MasterDetail md;
    GridTableView *v = md.master;
    // Host 91, Wait 93, Status 94, and Status hidden and shown again. The header check compares
    // these widths after each change.
    v->columns(1)->setWidth(91);
    v->columns(3)->setWidth(93);
    v->columns(4)->setVisible(false);
    v->columns(4)->setVisible(true);
    v->columns(4)->setWidth(94);
    // Sorting by Login is what makes removing it a reset.
    if (change == "remove sorted")
        md.f->col("Login")->setSortOrder(GridSortOrder::Ascending);
    show(&md.grid);
    QAbstractItemModelTester tester(v->viewModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Every master with details is opened before the change.
    for (int r = 0; r < v->rowCountShown(); ++r)
        if (v->rowExpandable(r))
            v->expandRow(r);
    // Details are recorded per row. The master is not grouped, so each row is a record.
    QStringList detailsBefore;
    for (int r = 0; r < v->rowCountShown(); ++r)
        detailsBefore << md.details(r);
    TableViewModel *m = v->viewModel();
    QSignalSpy insertedSpy(m, &QAbstractItemModel::columnsInserted);
    QSignalSpy removedSpy(m, &QAbstractItemModel::columnsRemoved);
    QSignalSpy movedSpy(m, &QAbstractItemModel::columnsMoved);
    QSignalSpy resetSpy(m, &QAbstractItemModel::modelReset);
    QSignalSpy layoutSpy(m, &QAbstractItemModel::layoutChanged);

    if (change == "insert") {
        GridColumn *c = v->createColumn();
        c->setFieldName(QStringLiteral("Login"));
        c->setWidth(77);
    } else if (change.startsWith("remove")) {
        v->removeColumn(md.f->col("Login"));
    } else if (change.startsWith("move")) {
        // "move 1 3" splits into the source and target positions.
        const QStringList places = change.split(u' ');
        v->moveColumn(places.at(1).toInt(), places.at(2).toInt());
    } else if (change == "rebind") {
        v->columns(1)->setFieldName(QStringLiteral("Login"));
    } else if (change == "rebind missing") {
        v->columns(1)->setFieldName(QStringLiteral("Gone"));
    } else if (change == "format") {
        QSignalSpy cells(m, &QAbstractItemModel::dataChanged);
        v->columns(3)->setProperties(GridColumn::PropertiesKind::MaskEdit);
        v->columns(3)->setDisplayFormat(QStringLiteral("0.00"));
        // The two calls produce two dataChanged signals, and the second spans column 3 alone.
        QCOMPARE(cells.count(), 2);
        QCOMPARE(cells.at(1).at(0).toModelIndex().column(), 3);
        QCOMPARE(cells.at(1).at(1).toModelIndex().column(), 3);
    }
    QCoreApplication::processEvents();
    QVERIFY(!QTest::currentTestFailed()); // the model tester
    QCOMPARE(insertedSpy.count(), inserted);
    QCOMPARE(removedSpy.count(), removed);
    QCOMPARE(movedSpy.count(), moved);
    QCOMPARE(resetSpy.count(), resets);
    // No change here is reported as a layout change.
    QCOMPARE(layoutSpy.count(), 0);
    const QString mismatch = headerMismatch(v);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

    QVERIFY(v->rowCountShown() > 0);
    QStringList cells;
    for (int i = 0; i < m->columnCount(); ++i)
        cells << m->index(v->rowIndex(0).row(), i).data().toString();
    QCOMPARE(cells.join(u'|'), firstRow);
    // The masters keep their details open, with their own rows.
    for (int r = 0, k = 0; r < v->rowCountShown(); ++r) {
        if (v->rowIsGroup(r) || v->rowRecord(r) < 0)
            continue;
        if (!resets && k < detailsBefore.size() && !detailsBefore.at(k).isEmpty()) {
            QVERIFY2(v->rowExpanded(r), qPrintable(QString::number(r)));
            QCOMPARE(md.details(r), detailsBefore.at(k));
        }
        ++k;
    }
    // A paint through the changed columns.
    v->viewport()->repaint();
}

// A view whose columns were moved, resized and hidden on screen paints what a view built
// with those columns from the start paints.
void TestGridTableView::movedColumnsPaintAsBuilt()
{
    Fixture moved;
    // The group-by box is off in both views, so the two viewports get the same room.
    moved.view->OptionsView.GroupByBox = false;
    moved.view->optionsChanged();
    show(moved.view->site());
    PaintCounter counter(moved.view->viewport());
    moved.view->moveColumn(1, 3);            // Id Login Wait Host Status
    QTRY_VERIFY(counter.paints > 0);          // the rows are painted anew
    moved.view->moveColumn(4, 0);            // Status Id Login Wait Host
    moved.col("Wait")->setWidth(90);
    moved.col("Id")->setVisible(false);
    QCoreApplication::processEvents();

    // With no view passed in, the fixture makes and owns its own.
    Fixture built(sessions(), nullptr);
    built.view->OptionsView.GroupByBox = false;
    built.view->optionsChanged();
    // All five columns are removed and then made again in the moved view's final order.
    for (const char *field : {"Id", "Host", "Login", "Wait", "Status"})
        built.view->removeColumn(built.col(field));
    for (const char *field : {"Status", "Id", "Login", "Wait", "Host"}) {
        GridColumn *c = built.view->createColumn();
        c->setFieldName(QString::fromLatin1(field));
    }
    // Width and visibility are set to match the moved view.
    built.col("Wait")->setWidth(90);
    built.col("Id")->setVisible(false);
    show(built.view->site());

    // No current cell in either (the moved view's went along with its column), so that
    // only the columns' cells are compared.
    for (GridTableView *v : {moved.view, built.view})
        v->selectionModel()->clearCurrentIndex();
    QCoreApplication::processEvents();
    // Both viewports and both headers must grab to identical images.
    QCOMPARE(moved.view->viewport()->grab().toImage(), built.view->viewport()->grab().toImage());
    QCOMPARE(moved.view->header()->grab().toImage(), built.view->header()->grab().toImage());
}

// The master view draws the detail view's columns in its detail rows: any change of them
// paints the master's rows anew, and they then show what a view built that way shows.
void TestGridTableView::detailColumnChangesRepaintTheMaster()
{
    // Shows the grid, opens every master with details and clears the current cell, so that both
    // grids are compared as painted rows.
    const auto expanded = [](MasterDetail &md) {
        show(&md.grid);
        for (int r = 0; r < md.master->rowCountShown(); ++r)
            if (md.master->rowExpandable(r))
                md.master->expandRow(r);
        md.master->selectionModel()->clearCurrentIndex();
        QCoreApplication::processEvents();
    };
    MasterDetail changed;
    expanded(changed);
    PaintCounter counter(changed.master->viewport());
    // Each change is made on the detail view and must repaint the master's viewport.
    const std::vector<std::function<void(GridTableView *)>> changes = {
        [](GridTableView *d) { d->columns(0)->setWidth(150); },
        [](GridTableView *d) { d->columns(1)->setVisible(false); },
        [](GridTableView *d) { d->columns(1)->setVisible(true); },
        [](GridTableView *d) { d->columns(0)->setCaption(QStringLiteral("Objeto")); },
        [](GridTableView *d) { d->moveColumn(0, 1); },
        [](GridTableView *d) { d->header()->resizeSection(0, 70); }, // Mode, by a drag of its own header
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        // Reset before each change, so each one has to cause its own paint.
        counter.paints = 0;
        changes[i](changed.detail);
        QTRY_VERIFY2(counter.paints > 0, qPrintable(QStringLiteral("change %1").arg(i)));
    }

    MasterDetail built;
    // The built grid gets the state the changes leave: Mode first at 70, then Object captioned
    // Objeto at 150, both visible.
    for (const char *name : {"Object", "Mode"})
        built.detail->removeColumn(built.detail->columnByFieldName(QString::fromLatin1(name)));
    GridColumn *mode = built.detail->createColumn();
    mode->setFieldName(QStringLiteral("Mode"));
    mode->setWidth(70);
    GridColumn *object = built.detail->createColumn();
    object->setFieldName(QStringLiteral("Object"));
    object->setCaption(QStringLiteral("Objeto"));
    object->setWidth(150);
    expanded(built);
    // The masters draw the detail columns the same way in both grids.
    QCOMPARE(changed.master->viewport()->grab().toImage(), built.master->viewport()->grab().toImage());
}

void TestGridTableView::columnsCreatedMovedRemoved()
{
    Fixture f;
    show(f.view->site());
    GridColumn *login = f.col("Login");
    login->setCaption(QStringLiteral("Usuário"));
    login->setWidth(123);
    // Login is column 2 in the fixture.
    QCOMPARE(f.view->columnWidth(2), 123);
    QCOMPARE(f.model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Usuário"));
    // setIndex moves the column; its caption, width and cells go with it.
    login->setIndex(0);
    QCOMPARE(f.view->columns(0), login);
    QCOMPARE(login->index(), 0);
    QCOMPARE(f.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Usuário"));
    QCOMPARE(f.model()->displayText(0, 0), QStringLiteral("ana"));
    QCOMPARE(f.view->columnWidth(0), 123);

    // The user drags a header: the column moves among the view's columns.
    f.view->header()->moveSection(0, 3);
    QTRY_COMPARE(f.view->columns(3), login);
    QCOMPARE(f.view->header()->visualIndex(3), 3);
    QCOMPARE(f.model()->displayText(0, 3), QStringLiteral("ana"));
    // and resizes one.
    f.view->header()->resizeSection(3, 77);
    QCOMPARE(login->width(), 77);

    login->setVisible(false);
    QVERIFY(f.view->isColumnHidden(3));
    // Removing the column, hidden or not, shrinks the view and the model to four columns.
    f.view->removeColumn(login);
    QCOMPARE(f.view->columnCount(), 4);
    QVERIFY(!f.view->columnByFieldName(QStringLiteral("Login")));
    QCOMPARE(f.model()->columnCount(), 4);
    // An index past the end removes nothing.
    f.view->removeColumn(99); // out of range: nothing
    QCOMPARE(f.view->columnCount(), 4);

    // A column bound to a missing field shows empty cells.
    GridColumn *ghost = f.view->createColumn();
    ghost->setFieldName(QStringLiteral("NoSuchField"));
    // The new column is bound to a field the data lacks, so its cells are empty.
    QCOMPARE(f.model()->displayText(0, ghost->index()), QString());
}

void TestGridTableView::appendedRowsAreInsertedNotReset()
{
    Fixture f;
    QSignalSpy inserted(f.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(f.model(), &QAbstractItemModel::modelReset);
    // Only Login is set; the new record's other fields are empty.
    f.ds.append();
    f.ds.setFieldByName(QStringLiteral("Login"), QStringLiteral("gil"));
    f.ds.post();
    // Without a sort of its own the view shows the append as one row insertion.
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(f.view->rowCountShown(), 7);
    // The record goes last, row 6, with its login in column 2.
    QCOMPARE(f.model()->displayText(6, 2), QStringLiteral("gil"));
    // With an order of its own the view rebuilds instead.
    f.col("Login")->setSortOrder(GridSortOrder::Descending);
    resets.clear();
    f.ds.append();
    f.ds.setFieldByName(QStringLiteral("Login"), QStringLiteral("zeca"));
    f.ds.post();
    // With the view sorted the append is shown through a reset; zeca sorts first with Login
    // descending.
    QCOMPARE(resets.count(), 1);
    QCOMPARE(f.model()->displayText(0, 2), QStringLiteral("zeca"));
}

void TestGridTableView::scrollingTouchesOnlyVisibleRows()
{
    RecordData d;
    d.fields = {{"N", FieldType::Integer, 0}, {"T", FieldType::String, 10}};
    // 200000 rows of two fields. N holds CountedText, so reads record the rows touched.
    const int rows = 200000;
    d.cells.reserve(rows * 2);
    for (int i = 0; i < rows; ++i)
        d.cells << QVariant::fromValue(CountedText{i}) << QStringLiteral("r%1").arg(i);
    Fixture f(d);
    show(f.view->site());
    TextReads &reads = TextReads::instance();
    reads.clear();
    // Scrolled to row 100000. The check below expects the first row touched at most one row above
    // this.
    f.view->verticalScrollBar()->setValue(rows / 2);
    f.view->viewport()->repaint();
    const std::set<int> &touched = reads.rows;
    // The rows that fit the viewport, plus two for partial rows at the edges.
    const int visible = f.view->viewport()->height() / f.view->visualRect(f.model()->index(rows / 2, 0)).height() + 2;
    // Only the distinct rows read while scrolling and painting are counted.
    QVERIFY2(int(touched.size()) <= visible, qPrintable(QString::number(touched.size())));
    QVERIFY(*touched.begin() >= rows / 2 - 1);
}

void TestGridTableView::cellAutoHeight()
{
    RecordData d;
    d.fields = {{"T", FieldType::String, 400}};
    d.cells = {QStringLiteral("curto"),
               QStringLiteral("um texto bem mais longo que a largura da coluna e que precisa de várias linhas")};
    Fixture f(d);
    // Column width 90, which the long text does not fit on one line.
    f.col("T")->setWidth(90);
    show(f.view->site());
    const int shortRow = f.view->visualRect(f.model()->index(0, 0)).height();
    // Without auto height both rows have the same height.
    QCOMPARE(f.view->visualRect(f.model()->index(1, 0)).height(), shortRow);
    f.view->OptionsView.cellAutoHeight = true;
    f.view->optionsChanged();
    QCoreApplication::processEvents();
    // With auto height the long row needs more than two lines' height, while the short row keeps
    // its height.
    QVERIFY(f.view->visualRect(f.model()->index(1, 0)).height() > 2 * shortRow);
    QCOMPARE(f.view->visualRect(f.model()->index(0, 0)).height(), shortRow);
}

void TestGridTableView::siteParts()
{
    Fixture f;
    f.view->OptionsView.GroupByBox = true;
    f.view->OptionsView.Indicator = true;
    f.view->OptionsView.Footer = true;
    f.view->optionsChanged();
    // A 300x300 site cannot show five columns, so the horizontal bar appears.
    show(f.view->site(), QSize(300, 300));
    QWidget *groupByBox = part(f.view, "groupByBox");
    QWidget *indicator = part(f.view, "indicator");
    QWidget *footer = part(f.view, "footer");
    auto *horizontalBar = part<QScrollBar>(f.view, "horizontalBar");
    QVERIFY(groupByBox && indicator && footer && horizontalBar);
    QVERIFY(groupByBox->isVisible());
    QVERIFY(indicator->isVisible());
    QVERIFY(footer->isVisible());
    // Group-by box on top, rows under it, footer and scroll bar below, indicator at the left.
    QCOMPARE(groupByBox->geometry().bottom() + 1, f.view->y());
    QCOMPARE(indicator->geometry().right() + 1, f.view->x());
    QVERIFY(f.view->x() > 0);
    // The footer sits right under the rows, and the horizontal bar right under the footer.
    QCOMPARE(footer->y(), f.view->geometry().bottom() + 1);
    QTRY_VERIFY(horizontalBar->isVisible()); // five 64-pixel columns in 300 pixels
    QCOMPARE(horizontalBar->y(), footer->geometry().bottom() + 1);
    // The site's bar drives the view's own horizontal scroll bar.
    horizontalBar->setValue(20);
    QCOMPARE(f.view->horizontalScrollBar()->value(), 20);
    // The group-by box shows grouped columns as buttons; a click on one turns its order around.
    const QPoint firstButton(20, groupByBox->height() / 2);
    // Before grouping the box has no button, so the click leaves the sort as it was.
    QTest::mouseClick(groupByBox, Qt::LeftButton, {}, firstButton);
    QCOMPARE(f.col("Host")->sortOrder(), GridSortOrder::None);
    f.view->groupBy(f.col("Host"));
    const GridSortOrder grouped = f.col("Host")->sortOrder();
    QTest::mouseClick(groupByBox, Qt::LeftButton, {}, firstButton);
    // With Host grouped, a click on its button turns its sort order around.
    QVERIFY(f.col("Host")->sortOrder() != grouped);
    // Hidden parts give their room back.
    f.view->OptionsView.GroupByBox = false;
    f.view->OptionsView.Indicator = false;
    f.view->OptionsView.Footer = false;
    f.view->optionsChanged();
    // With every part hidden the rows start at the site's corner.
    QCOMPARE(f.view->pos(), QPoint(0, 0));
    // The footer is hidden. The pointer taken earlier still refers to it.
    QVERIFY(!footer->isVisible());
}

void TestGridTableView::bandedViewKeepsColumnsInBands()
{
    // The fixture takes ownership of the banded view, since own defaults to true.
    auto *banded = new GridBandedTableView;
    Fixture f(sessions(), banded);
    GridBand *first = banded->createBand();
    first->caption = QStringLiteral("Sessão");
    GridBand *second = banded->createBand();
    second->caption = QStringLiteral("Espera");
    QCOMPARE(banded->kind(), GridViewKind::BandedTable);
    // The band indexes are set inside one bracket, with bandsChanged before it ends.
    banded->beginUpdate();
    f.col("Wait")->setBandIndex(1);
    f.col("Id")->setBandIndex(1);
    banded->bandsChanged();
    banded->endUpdate();
    QStringList order;
    for (int i = 0; i < banded->columnCount(); ++i)
        order << banded->columns(i)->fieldName();
    // Columns are listed band by band. Id and Wait keep their order inside band 1.
    QCOMPARE(order, QStringList({"Host", "Login", "Status", "Id", "Wait"}));
    show(banded->site());
    const auto [left0, right0] = banded->bandExtent(0);
    const auto [left1, right1] = banded->bandExtent(1);
    // Band 1 starts where band 0 ends.
    QCOMPARE(right0, left1);
    // Band 1 is as wide as its two columns, positions 3 and 4.
    QCOMPARE(right1 - left1, banded->columnWidth(3) + banded->columnWidth(4));
    QWidget *bandBar = part(banded, "bandBar");
    QVERIFY(bandBar && bandBar->height() > 0);
    // The band bar sits right above the rows.
    QCOMPARE(bandBar->geometry().bottom() + 1, banded->y());
}

QTEST_MAIN(TestGridTableView)
#include "tst_gridtableview.moc"
