/*
 * Drives ClientDataSet through its in-memory life: defining fields, appending and posting rows,
 * and reading them back through a filter and an index. Most tests load the same six lock rows from
 * addLocks, each tagged by a one-letter Login, so the expected visible order reads as a string of
 * letters built by logins. Settings (filter text, filtered flag, index fields) can be given before
 * or after createDataSet or setData, and they must survive later appends, reloads and close. A bad
 * setting must throw KvoError and leave the data set as it was. Signal spies check which of
 * dataReset, rowsInserted, rowChanged and activeChanged views receive for each change.
 */
#include "ClientDataSet.h"
#include "Error.h"

#include <QSignalSpy>
#include <QTest>

// Cell value for a NULL field. Row e's BlkBy uses it; filters leave that row out and the BlkBy
// index puts it first.
static const QVariant Null;

// Four-field layout shared by most tests: two integers, a five-character padded field and a text
// field. The third member is the size, zero for the integers. Value lists below are positional in
// this order.
static QVector<FieldDef> lockFields()
{
    return {
        {QStringLiteral("sid_acu"), FieldType::Integer, 0},
        {QStringLiteral("serial_acu"), FieldType::Integer, 0},
        {QStringLiteral("BlkBy"), FieldType::FixedChar, 5},
        {QStringLiteral("Login"), FieldType::String, 30},
    };
}

// Appends one row by field position and posts it. A list shorter than the field list leaves the
// remaining fields unset, and unset fields read back as null.
static void addRow(ClientDataSet &ds, const QVariantList &values)
{
    ds.append();
    for (int i = 0; i < values.size(); ++i)
        ds.setFieldValue(i, values.at(i));
    ds.post();
}

// Rows in arrival order; Login names each row.
static void addLocks(ClientDataSet &ds)
{
    // With no filter or index the visible order is abcdef. Rows a and c hold '  .  ' and e holds
    // NULL, so the usual filter BlkBy <> '  .' leaves b, d and f. The sid_acu ties among b, d and
    // f, and the serial_acu tie between b and d, test that equal keys keep arrival order.
    addRow(ds, {30, 2, "  .  ", "a"});
    addRow(ds, {10, 5, "54   ", "b"});
    addRow(ds, {30, 1, "  .  ", "c"});
    addRow(ds, {10, 5, "30   ", "d"});
    addRow(ds, {20, 9, Null, "e"});
    addRow(ds, {10, 3, "54   ", "f"});
}

// The Login of every visible row, in visible order.
static QString logins(const DataSet &ds)
{
    // Looked up by name on each call, so the helper works whatever the field order.
    const int f = ds.fieldIndex(QStringLiteral("Login"));
    QString out;
    for (int r = 0; r < ds.recordCount(); ++r)
        out += ds.value(r, f).toString();
    return out;
}

// Builds a RecordData directly, with cells flattened row after row, so each inner list must hold
// one value per lock field. Used to load rows through setData without append and post.
static RecordData lockRows(const QList<QVariantList> &rows)
{
    RecordData data;
    data.fields = lockFields();
    for (const QVariantList &row : rows)
        for (const QVariant &v : row)
            data.cells.append(v);
    return data;
}

class TestClientDataSet : public QObject
{
    Q_OBJECT

private slots:
    void createAndAppend();
    void appendErrors();
    void filterOnAndOff();
    void filterSetBeforeCreate();
    void index_data();
    void index();
    void indexOnPaddedChar();
    void postKeepsFilterAndIndex();
    void walk();
    void locate();
    void setDataKeepsFilterAndIndex();
    void setDataThatDoesNotFit();
    void refreshData_data();
    void refreshData();
    void closeEmpties();
    void badSettingLeavesDataSetAsItWas_data();
    void badSettingLeavesDataSetAsItWas();
    void createWithBadFilterStaysClosed();
    void uniqueNames_data();
    void uniqueNames();
};

void TestClientDataSet::createAndAppend()
{
    ClientDataSet ds;
    ds.fieldDefsToCreate = lockFields();
    QSignalSpy active(&ds, &DataSet::activeChanged);
    ds.createDataSet();
    QVERIFY(ds.active());
    QCOMPARE(active.count(), 1);
    QCOMPARE(ds.fieldCount(), 4);
    QCOMPARE(ds.fieldDefs(), lockFields());
    QVERIFY(ds.isEmpty());
    QVERIFY(ds.eof());
    // An empty data set has no current row: recNo is -1 and eof is already true.
    QCOMPARE(ds.recNo(), -1);
    // On an open but empty set, reading a field gives a null value rather than throwing; a closed
    // set throws instead (see closeEmpties).
    QVERIFY(ds.fieldByName(QStringLiteral("Login")).isNull());

    ds.append();
    QVERIFY(ds.inserting());
    ds.setFieldByName(QStringLiteral("SID_ACU"), 7); // names without regard to case
    ds.setFieldByName(QStringLiteral("Login"), QStringLiteral("sa"));
    QVERIFY(ds.isEmpty()); // nothing visible before Post
    ds.post();
    QVERIFY(!ds.inserting());
    QCOMPARE(ds.recordCount(), 1);
    QCOMPARE(ds.recNo(), 0); // the posted row is the current one
    QCOMPARE(ds.fieldByName(QStringLiteral("sid_acu")), QVariant(7));
    QCOMPARE(ds.fieldAsString(QStringLiteral("Login")), QStringLiteral("sa"));
    QVERIFY(ds.fieldByName(QStringLiteral("BlkBy")).isNull());
    QCOMPARE(ds.fieldAsString(QStringLiteral("BlkBy")), QString());

    ds.post(); // nothing pending: no row
    QCOMPARE(ds.recordCount(), 1);

    ds.append();
    ds.setFieldValue(0, 8);
    // Cancel drops the pending row, so neither the visible count nor the underlying data grows.
    ds.cancel();
    QVERIFY(!ds.inserting());
    QCOMPARE(ds.recordCount(), 1);
    QCOMPARE(ds.data().rowCount(), 1);
}

void TestClientDataSet::appendErrors()
{
    ClientDataSet ds;
    ds.fieldDefsToCreate = lockFields();
    // sid_acu becomes required, so posting without a value for it must fail.
    ds.fieldDefsToCreate[0].required = true;
    QVERIFY_THROWS_EXCEPTION(KvoError, ds.append()); // closed
    ds.createDataSet();
    QVERIFY_THROWS_EXCEPTION(KvoError, ds.setFieldValue(0, 1)); // not appending

    ds.append();
    // Field positions run from 0 to 3, so both 4 and -1 are outside.
    QVERIFY_THROWS_EXCEPTION(KvoError, ds.setFieldValue(4, 1));
    QVERIFY_THROWS_EXCEPTION(KvoError, ds.setFieldValue(-1, 1));
    QVERIFY_THROWS_EXCEPTION(KvoError, ds.setFieldByName(QStringLiteral("nope"), 1));
    ds.setFieldValue(3, QStringLiteral("x"));
    try {
        ds.post();
        QFAIL("a required field without value was posted");
    } catch (const KvoError &e) {
        // The error message names the required field that has no value.
        QVERIFY2(e.message().contains(QStringLiteral("sid_acu")), qPrintable(e.message()));
    }
    QVERIFY(ds.inserting()); // still appending: the value can be given now
    QCOMPARE(ds.data().rowCount(), 0);
    ds.setFieldValue(0, 1);
    ds.post();
    QCOMPARE(ds.recordCount(), 1);
    QCOMPARE(ds.fieldAsString(QStringLiteral("Login")), QStringLiteral("x"));

    // A data set created with no field definitions opens, but it refuses to post a row.
    ClientDataSet noFields;
    noFields.createDataSet();
    noFields.append();
    QVERIFY_THROWS_EXCEPTION(KvoError, noFields.post());
    QCOMPARE(noFields.recordCount(), 0);
}

void TestClientDataSet::filterOnAndOff()
{
    ClientDataSet ds;
    ds.fieldDefsToCreate = lockFields();
    ds.createDataSet();
    addLocks(ds);
    // The spy starts after the rows are added, so it counts only filter changes.
    QSignalSpy reset(&ds, &DataSet::dataReset);

    ds.setFilter(QStringLiteral("BlkBy <> '  .'"));
    QCOMPARE(logins(ds), QStringLiteral("abcdef")); // not filtered yet
    QCOMPARE(reset.count(), 0);
    ds.setFiltered(true);
    QCOMPARE(logins(ds), QStringLiteral("bdf")); // blanks ignored, NULL left out
    // Switching the filter on moves the cursor to the first visible row.
    QCOMPARE(ds.recNo(), 0);
    ds.setFilter(QStringLiteral("sid_acu = 30"));
    QCOMPARE(logins(ds), QStringLiteral("ac"));
    ds.setFilter(QString());
    QCOMPARE(logins(ds), QStringLiteral("abcdef"));
    // The number 54 matches the text '54   ' of b and f, and IS NULL adds e, giving bef in arrival
    // order.
    ds.setFilter(QStringLiteral("BlkBy = 54 OR BlkBy IS NULL"));
    QCOMPARE(logins(ds), QStringLiteral("bef"));
    ds.setFiltered(false);
    QCOMPARE(logins(ds), QStringLiteral("abcdef"));
    // Five resets: switching on, three filter texts set while on, and switching off. The first
    // setFilter, made while the filter was off, does not count.
    QCOMPARE(reset.count(), 5); // every change that shows rereads the views
    QCOMPARE(ds.data().rowCount(), 6); // the filter hides rows, it never drops them
}

void TestClientDataSet::filterSetBeforeCreate()
{
    ClientDataSet ds;
    // Filter, filtered flag and index are all set on a closed data set that has no fields yet.
    // They take effect once createDataSet supplies the fields.
    ds.setFilter(QStringLiteral("BlkBy <> '  .'"));
    ds.setFiltered(true);
    ds.setIndexFieldNames(QStringLiteral("sid_acu"));
    ds.fieldDefsToCreate = lockFields();
    ds.createDataSet();
    addLocks(ds);
    QCOMPARE(logins(ds), QStringLiteral("bdf"));
}

void TestClientDataSet::index_data()
{
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("order");

    QTest::newRow("none: arrival order") << "" << "abcdef";
    // sid_acu 10 holds b, d and f in arrival order, then 20 holds e, then 30 holds a and c.
    QTest::newRow("one field, ties in arrival order") << "sid_acu" << "bdfeac";
    // Within sid 10, f (serial 3) comes before b and d (serial 5, arrival order); within sid 30, c
    // (serial 1) comes before a (serial 2).
    QTest::newRow("two fields") << "sid_acu;serial_acu" << "fbdeca";
    // The field list accepts surrounding blanks and names in any case.
    QTest::newRow("two fields, blanks and case") << " SID_ACU ; Serial_Acu " << "fbdeca";
    // NULL e comes first, then a and c ('  .  '), then d ('30'), then b and f ('54').
    QTest::newRow("char field: NULL first, blanks ignored") << "BlkBy" << "eacdbf";
    QTest::newRow("text field") << "Login" << "abcdef";
    // By serial_acu: c 1, a 2, f 3, b and d 5 (their sid is 10 for both, so arrival order
    // decides), e 9.
    QTest::newRow("second field only breaks ties") << "serial_acu;sid_acu" << "cafbde";
}

void TestClientDataSet::index()
{
    QFETCH(QString, index);
    QFETCH(QString, order);

    ClientDataSet ds;
    ds.fieldDefsToCreate = lockFields();
    ds.createDataSet();
    addLocks(ds);
    ds.setIndexFieldNames(index);
    // The field list is returned exactly as written, blanks and case included.
    QCOMPARE(ds.indexFieldNames(), index);
    QCOMPARE(logins(ds), order);
    // Applying an index puts the cursor on the first row.
    QCOMPARE(ds.recNo(), 0);

    // Rows appended one by one end up where a full sort puts them.
    ClientDataSet incremental;
    incremental.fieldDefsToCreate = lockFields();
    // The index is set before createDataSet, so each post places its row into an already sorted
    // view.
    incremental.setIndexFieldNames(index);
    incremental.createDataSet();
    addLocks(incremental);
    QCOMPARE(logins(incremental), order);
}

void TestClientDataSet::indexOnPaddedChar()
{
    ClientDataSet ds;
    // Only two fields here, so addRow values are BlkBy then Login.
    ds.fieldDefsToCreate = {{QStringLiteral("BlkBy"), FieldType::FixedChar, 5}, {QStringLiteral("Login"), FieldType::String, 10}};
    ds.setIndexFieldNames(QStringLiteral("BlkBy"));
    ds.createDataSet();
    addRow(ds, {"7    ", "a"});
    // '54' is given without padding, to check that it equals '54   ' from row d.
    addRow(ds, {"54", "b"});
    addRow(ds, {"100  ", "c"});
    addRow(ds, {"54   ", "d"});
    // A leading space sorts before any digit, so ' 9' comes right after the empty text of f.
    addRow(ds, {" 9   ", "e"});
    addRow(ds, {"", "f"});
    // Characters in order (a text column, so "100" before "54"); "54" and "54   " are the
    // same value and keep their arrival order.
    QCOMPARE(logins(ds), QStringLiteral("fecbda"));
}

void TestClientDataSet::postKeepsFilterAndIndex()
{
    ClientDataSet ds;
    ds.fieldDefsToCreate = lockFields();
    ds.setFilter(QStringLiteral("BlkBy <> '  .'"));
    ds.setFiltered(true);
    ds.setIndexFieldNames(QStringLiteral("sid_acu"));
    ds.createDataSet();
    addLocks(ds);
    QCOMPARE(logins(ds), QStringLiteral("bdf"));

    // The spies start after the first six rows, so they count only the posts below.
    QSignalSpy inserted(&ds, &DataSet::rowsInserted);
    QSignalSpy reset(&ds, &DataSet::dataReset);

    addRow(ds, {15, 1, "54", "g"});
    QCOMPARE(inserted.count(), 1);
    // The signal carries 3 twice, the visible position where g lands, because its sid 15 follows
    // the three 10s.
    QCOMPARE(inserted.takeFirst(), (QVariantList{3, 3}));
    QCOMPARE(ds.recNo(), 3);
    QCOMPARE(ds.fieldAsString(QStringLiteral("Login")), QStringLiteral("g"));

    addRow(ds, {10, 1, "54", "h"}); // after the other 10s
    // h has sid 10 like b, d and f, so it lands after them at position 3 and pushes g to 4.
    QCOMPARE(inserted.takeFirst(), (QVariantList{3, 3}));
    QCOMPARE(ds.fieldAsString(QStringLiteral("Login")), QStringLiteral("h"));

    addRow(ds, {1, 1, "  .", "i"}); // filtered out: no signal, cursor stays
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(ds.fieldAsString(QStringLiteral("Login")), QStringLiteral("h"));
    QCOMPARE(logins(ds), QStringLiteral("bdfhg"));
    // Each insert is reported row by row, and none of these posts rereads the views.
    QCOMPARE(reset.count(), 0);

    ds.setFiltered(false);
    // Unfiltered sid order: i (1), then the 10s b, d, f and h, then g (15), e (20), and a and c
    // (30).
    QCOMPARE(logins(ds), QStringLiteral("ibdfhgeac"));
}

void TestClientDataSet::walk()
{
    ClientDataSet ds;
    ds.fieldDefsToCreate = lockFields();
    ds.createDataSet();
    addLocks(ds);
    ds.setIndexFieldNames(QStringLiteral("sid_acu;serial_acu"));
    // Hides e, the only row with sid 20.
    ds.setFilter(QStringLiteral("sid_acu <> 20"));
    ds.setFiltered(true);

    QString seen;
    for (ds.first(); !ds.eof(); ds.next())
        seen += ds.fieldAsString(QStringLiteral("Login"));
    // The sid;serial order is fbdeca, and e is removed from it.
    QCOMPARE(seen, QStringLiteral("fbdca"));
    QVERIFY(ds.eof());
    // Past the last row, fields read null rather than throwing.
    QVERIFY(ds.fieldByName(QStringLiteral("Login")).isNull());
    ds.next(); // past the end stays at the end
    QVERIFY(ds.eof());

    ds.first();
    QVERIFY(ds.bof());
    QCOMPARE(ds.recNo(), 0);
    // Position 3 in fbdca is c.
    ds.setRecNo(3);
    QCOMPARE(ds.fieldAsString(QStringLiteral("Login")), QStringLiteral("c"));
    ds.setRecNo(99); // out of range: no move
    QCOMPARE(ds.recNo(), 3);
    // sourceRow maps visible position 3 (row c) to its arrival row 2.
    QCOMPARE(ds.sourceRow(3), 2);

    // No row passes, and because the filter is already on, the new text applies at once.
    ds.setFilter(QStringLiteral("sid_acu > 100"));
    QVERIFY(ds.isEmpty());
    ds.first();
    QVERIFY(ds.eof());
    // On an empty view, first() leaves no current row.
    QCOMPARE(ds.recNo(), -1);
}

void TestClientDataSet::locate()
{
    ClientDataSet ds;
    ds.fieldDefsToCreate = lockFields();
    ds.createDataSet();
    addLocks(ds);
    ds.setIndexFieldNames(QStringLiteral("serial_acu"));
    // serial_acu order: c 1, a 2, f 3, b and d 5, e 9.
    QCOMPARE(logins(ds), QStringLiteral("cafbde"));

    QVERIFY(ds.locate(QStringLiteral("sid_acu"), 10)); // first in visible order
    // The rows with sid 10 show as f, b, d in this order, so f is found even though b arrived
    // earlier.
    QCOMPARE(ds.fieldAsString(QStringLiteral("Login")), QStringLiteral("f"));
    QVERIFY(ds.locate(QStringLiteral("BlkBy"), 54)); // the text '54   ' by the number
    QCOMPARE(ds.fieldAsString(QStringLiteral("Login")), QStringLiteral("f"));
    // The field name is matched without regard to case, and '30' matches d's padded '30   '.
    QVERIFY(ds.locate(QStringLiteral("blkby"), QStringLiteral("30")));
    QCOMPARE(ds.fieldAsString(QStringLiteral("Login")), QStringLiteral("d"));

    ds.first();
    QVERIFY(!ds.locate(QStringLiteral("Login"), QStringLiteral("zz")));
    QCOMPARE(ds.recNo(), 0); // no move
    // An unknown field throws, whereas a value that is not found only returns false.
    QVERIFY_THROWS_EXCEPTION(KvoError, ds.locate(QStringLiteral("nope"), 1));

    ds.setFilter(QStringLiteral("BlkBy <> '  .'"));
    ds.setFiltered(true);
    QVERIFY(!ds.locate(QStringLiteral("Login"), QStringLiteral("a"))); // hidden rows are not found
    QVERIFY(ds.locate(QStringLiteral("Login"), QStringLiteral("d")));
    // The filtered serial order is f, b, d, so d sits at position 2.
    QCOMPARE(ds.recNo(), 2);
}

void TestClientDataSet::setDataKeepsFilterAndIndex()
{
    ClientDataSet ds;
    ds.fieldDefsToCreate = lockFields();
    ds.createDataSet();
    addLocks(ds);
    ds.setFilter(QStringLiteral("BlkBy <> '  .'"));
    ds.setFiltered(true);
    ds.setIndexFieldNames(QStringLiteral("sid_acu"));
    // Moves the cursor off the first row, to show that setData resets it.
    ds.next();

    QSignalSpy reset(&ds, &DataSet::dataReset);
    QSignalSpy active(&ds, &DataSet::activeChanged);
    // Rows p and s hold '  .  ' and are filtered out; q (70) and r (80) remain, in sid order.
    ds.setData(lockRows({
        {90, 1, "  .  ", "p"},
        {70, 1, "71   ", "q"},
        {80, 1, "81   ", "r"},
        {60, 1, "  .  ", "s"},
    }));
    QCOMPARE(reset.count(), 1);
    // No activeChanged is emitted, because the set was already open.
    QCOMPARE(active.count(), 0);
    QCOMPARE(logins(ds), QStringLiteral("qr"));
    QCOMPARE(ds.recNo(), 0);
    QCOMPARE(ds.data().rowCount(), 4);

    // A closed data set opens with the rows given.
    ClientDataSet closed;
    // An index set while the set is closed still applies once setData opens it, so y comes before
    // z by Login.
    closed.setIndexFieldNames(QStringLiteral("Login"));
    const RecordData rows = lockRows({{1, 1, "", "z"}, {2, 2, "", "y"}});
    closed.setData(rows);
    QVERIFY(closed.active());
    QCOMPARE(logins(closed), QStringLiteral("yz"));
}

void TestClientDataSet::setDataThatDoesNotFit()
{
    ClientDataSet ds;
    ds.fieldDefsToCreate = lockFields();
    ds.createDataSet();
    addLocks(ds);
    ds.setFilter(QStringLiteral("BlkBy <> '  .'"));
    ds.setFiltered(true);

    RecordData other;
    // A layout without BlkBy, which is the field the active filter names.
    other.fields = {{QStringLiteral("Login"), FieldType::String, 30}};
    other.cells = {QStringLiteral("x")};
    QSignalSpy reset(&ds, &DataSet::dataReset);
    QVERIFY_THROWS_EXCEPTION(KvoError, ds.setData(other)); // the filter's field is missing
    // The failed load leaves the fields, rows, visible order and views untouched.
    QVERIFY(ds.active());
    QCOMPARE(ds.fieldCount(), 4);
    QCOMPARE(logins(ds), QStringLiteral("bdf"));
    QCOMPARE(reset.count(), 0);

    ds.setFiltered(false);
    ds.setData(other); // fits once the filter is off
    QCOMPARE(logins(ds), QStringLiteral("x"));
}

void TestClientDataSet::closeEmpties()
{
    ClientDataSet ds;
    ds.fieldDefsToCreate = lockFields();
    ds.setFilter(QStringLiteral("BlkBy <> '  .'"));
    ds.setFiltered(true);
    ds.createDataSet();
    addLocks(ds);
    QSignalSpy reset(&ds, &DataSet::dataReset);
    QSignalSpy active(&ds, &DataSet::activeChanged);

    // Close drops all rows and emits one activeChanged carrying false and one dataReset.
    ds.close();
    QVERIFY(!ds.active());
    QCOMPARE(active.count(), 1);
    QCOMPARE(active.takeFirst().at(0).toBool(), false);
    QCOMPARE(reset.count(), 1);
    QVERIFY(ds.isEmpty());
    QCOMPARE(ds.recordCount(), 0);
    QCOMPARE(ds.data().rowCount(), 0);
    QVERIFY(ds.eof());
    // Reading a field on a closed set throws, while locate only answers false.
    QVERIFY_THROWS_EXCEPTION(KvoError, ds.fieldByName(QStringLiteral("Login")));
    QVERIFY(!ds.locate(QStringLiteral("Login"), QStringLiteral("b")));

    // The set is recreated from fieldDefsToCreate, which close left in place.
    ds.createDataSet();
    QVERIFY(ds.isEmpty());
    addLocks(ds);
    QCOMPARE(logins(ds), QStringLiteral("bdf")); // the filter is still in force
}

// Each value names one way of giving a setting that must be refused.
enum class BadSetting { UnknownFilterField, UnterminatedFilter, UnknownIndexField, FilterSwitchedOn };

void TestClientDataSet::badSettingLeavesDataSetAsItWas_data()
{
    QTest::addColumn<BadSetting>("setting");
    QTest::newRow("filter with unknown field") << BadSetting::UnknownFilterField;
    QTest::newRow("filter with open quote") << BadSetting::UnterminatedFilter;
    QTest::newRow("index with unknown field") << BadSetting::UnknownIndexField;
    QTest::newRow("bad filter switched on") << BadSetting::FilterSwitchedOn;
}

void TestClientDataSet::badSettingLeavesDataSetAsItWas()
{
    QFETCH(BadSetting, setting);

    ClientDataSet ds;
    ds.fieldDefsToCreate = lockFields();
    ds.createDataSet();
    addLocks(ds);
    ds.setIndexFieldNames(QStringLiteral("sid_acu"));
    const QString filter = QStringLiteral("BlkBy <> '  .'");
    ds.setFilter(filter);
    // The filter is on in every case except FilterSwitchedOn. In that case it stays off, so the
    // bad text can be set unchecked and fails only when the filter is switched on.
    ds.setFiltered(setting != BadSetting::FilterSwitchedOn);
    const bool filtered = ds.filtered();
    const QString before = logins(ds);
    // Moves the cursor to position 1, to check that a refused setting does not move it.
    ds.next();
    const int recNo = ds.recNo();

    QSignalSpy reset(&ds, &DataSet::dataReset);
    try {
        switch (setting) {
        case BadSetting::UnknownFilterField:
            ds.setFilter(QStringLiteral("Nope = 1"));
            break;
        case BadSetting::UnterminatedFilter:
            ds.setFilter(QStringLiteral("BlkBy <> '"));
            break;
        case BadSetting::UnknownIndexField:
            ds.setIndexFieldNames(QStringLiteral("sid_acu;nope"));
            break;
        case BadSetting::FilterSwitchedOn:
            ds.setFilter(QStringLiteral("Nope = 1")); // not checked while the filter is off
            QCOMPARE(logins(ds), before);
            ds.setFiltered(true);
            break;
        }
        // Reached only if the setting was accepted.
        QFAIL("no error");
    } catch (const KvoError &e) {
        QVERIFY(!e.message().isEmpty());
    }

    QCOMPARE(ds.filtered(), filtered);
    // In FilterSwitchedOn the bad text was accepted while the filter was off, so only the flag is
    // compared.
    if (setting != BadSetting::FilterSwitchedOn)
        QCOMPARE(ds.filter(), filter);
    QCOMPARE(ds.indexFieldNames(), QStringLiteral("sid_acu"));
    QCOMPARE(logins(ds), before);
    QCOMPARE(ds.recNo(), recNo);
    QCOMPARE(reset.count(), 0);

    // The data set goes on working.
    ds.setIndexFieldNames(QStringLiteral("Login"));
    // With the filter off, all six rows show by Login as abcdef; with the filter on, bdf.
    QCOMPARE(logins(ds), setting == BadSetting::FilterSwitchedOn ? QStringLiteral("abcdef") : QStringLiteral("bdf"));
    // BlkBy '9' passes the filter, and Login g sorts after every earlier login.
    addRow(ds, {1, 1, "9", "g"});
    QVERIFY(logins(ds).endsWith(u'g'));
}

void TestClientDataSet::createWithBadFilterStaysClosed()
{
    ClientDataSet ds;
    ds.fieldDefsToCreate = lockFields();
    ds.setFilter(QStringLiteral("Nope = 1"));
    ds.setFiltered(true);
    // The filter's unknown field is caught when the set is created, and the set stays closed with
    // no fields.
    QVERIFY_THROWS_EXCEPTION(KvoError, ds.createDataSet());
    QVERIFY(!ds.active());
    QCOMPARE(ds.fieldCount(), 0);
    QVERIFY_THROWS_EXCEPTION(KvoError, ds.append());

    // The set is still filtered; a filter naming a real field lets the same set open.
    ds.setFilter(QStringLiteral("Login = 'x'"));
    ds.createDataSet();
    QVERIFY(ds.active());
}

void TestClientDataSet::uniqueNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("distinct") << QStringList{"SPID", "Login"} << QStringList{"SPID", "Login"};
    // The first occurrence keeps its name; later duplicates get _1, _2 and so on, in order.
    QTest::newRow("two") << QStringList{"SPID", "SPID"} << QStringList{"SPID", "SPID_1"};
    QTest::newRow("three") << QStringList{"SPID", "SPID", "SPID"} << QStringList{"SPID", "SPID_1", "SPID_2"};
    QTest::newRow("apart") << QStringList{"SPID", "Login", "SPID"} << QStringList{"SPID", "Login", "SPID_1"};
    // Duplicates are found without regard to case, and a renamed field keeps its own spelling with
    // the suffix added.
    QTest::newRow("any case") << QStringList{"spid", "SPID"} << QStringList{"spid", "SPID_1"};
    // SPID_1 is already taken by the second field, so the third SPID gets SPID_2.
    QTest::newRow("counter name taken") << QStringList{"SPID", "SPID_1", "SPID"} << QStringList{"SPID", "SPID_1", "SPID_2"};
    // Each name counts only its own duplicates: the second A gets A_1 and the third gets A_2,
    // whatever happens to B.
    QTest::newRow("two names repeated")
        << QStringList{"A", "B", "A", "B", "A"} << QStringList{"A", "B", "A_1", "B_1", "A_2"};
}

void TestClientDataSet::uniqueNames()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);

    QVector<FieldDef> fields;
    for (int i = 0; i < names.size(); ++i)
        fields.append({names.at(i), FieldType::Integer, i});
    const QVector<FieldDef> unique = RecordData::uniqueNames(fields);
    QCOMPARE(unique.size(), fields.size());
    QStringList got;
    for (int i = 0; i < unique.size(); ++i) {
        got << unique.at(i).name;
        QCOMPARE(unique.at(i).size, i); // the rest of the definition stays
    }
    QCOMPARE(got, expected);
}

void TestClientDataSet::refreshData_data()
{
    // The new reading: the six rows with changes; what views are told.
    QTest::addColumn<QList<QVariantList>>("linhas");
    QTest::addColumn<QList<int>>("mudadas"); // rowChanged() per visible row; {-1}: a reset
    QTest::addColumn<QString>("visiveis");
    // Same six rows as addLocks. With the BlkBy filter and index, the visible order is d ('30'), b
    // ('54'), f ('54').
    const QList<QVariantList> base{{30, 2, "  .  ", "a"}, {10, 5, "54   ", "b"}, {30, 1, "  .  ", "c"},
                                   {10, 5, "30   ", "d"}, {20, 9, Null, "e"},    {10, 3, "54   ", "f"}};
    QTest::newRow("nada mudou") << base << QList<int>{} << "dbf";
    QList<QVariantList> uma = base;
    // f's serial changes, and f is visible at 2, so one rowChanged(2) is expected.
    uma[5][1] = 4;
    QTest::newRow("uma linha visível mudou") << uma << QList<int>{2} << "dbf";
    QList<QVariantList> oculta = base;
    // Row a is filtered out, so its change is not reported.
    oculta[0][1] = 7;
    QTest::newRow("só uma linha filtrada mudou") << oculta << QList<int>{} << "dbf";
    QList<QVariantList> nula = base;
    // b's Login becomes empty: b stays at 1 and reports a change, and logins then shows only d and
    // f.
    nula[1][3] = QString();
    QTest::newRow("login vira nulo") << nula << QList<int>{1} << "df";
    QList<QVariantList> ordem = base;
    // b's BlkBy '99' moves it after f, so positions 1 and 2 both change while the visible set
    // stays the same.
    ordem[1][2] = "99   ";
    QTest::newRow("linha muda de lugar no índice") << ordem << QList<int>{1, 2} << "dfb";
    QList<QVariantList> outra = base;
    // c's BlkBy '77' now passes the filter. The larger visible set is reported by a reset instead
    // of row signals, giving the order dbfc.
    outra[2][2] = "77   ";
    QTest::newRow("uma linha a mais passa o filtro") << outra << QList<int>{-1} << "dbfc";
}

void TestClientDataSet::refreshData()
{
    QFETCH(QList<QVariantList>, linhas);
    QFETCH(QList<int>, mudadas);
    ClientDataSet ds;
    // Loaded through setData on a closed data set, which opens it.
    ds.setData([&] {
        RecordData d;
        d.fields = lockFields();
        for (const QVariantList &l : {QVariantList{30, 2, "  .  ", "a"}, QVariantList{10, 5, "54   ", "b"},
                                      QVariantList{30, 1, "  .  ", "c"}, QVariantList{10, 5, "30   ", "d"},
                                      QVariantList{20, 9, Null, "e"}, QVariantList{10, 3, "54   ", "f"}})
            d.cells << l.toVector();
        return d;
    }());
    ds.setFilter(QStringLiteral("BlkBy <> '  .'"));
    ds.setFiltered(true);
    ds.setIndexFieldNames(QStringLiteral("BlkBy"));
    // The current row is b at 1; when an update needs no reset, this position must be kept.
    ds.setRecNo(1);
    QSignalSpy resets(&ds, &DataSet::dataReset);
    QSignalSpy linhasMudadas(&ds, &DataSet::rowChanged);
    RecordData novo;
    novo.fields = lockFields();
    for (const QVariantList &l : linhas)
        for (const QVariant &v : l)
            novo.cells << (v.typeId() == QMetaType::QString ? QVariant(QString(v.toString().constData(), v.toString().size())) : v);
    ds.refreshData(std::move(novo));
    QList<int> ditas;
    for (const QList<QVariant> &sinal : linhasMudadas)
        ditas << sinal.at(0).toInt();
    // {-1} marks the case where the views must be reset; in that case the row signals are not
    // compared.
    if (mudadas == QList<int>{-1}) {
        QCOMPARE(resets.count(), 1);
    } else {
        QCOMPARE(resets.count(), 0);
        QCOMPARE(ditas, mudadas);
        QCOMPARE(ds.recNo(), 1);
    }
    // Checks the visible Login order against the visiveis column.
    QTEST(logins(ds), "visiveis");
}

QTEST_GUILESS_MAIN(TestClientDataSet)
#include "tst_clientdataset.moc"
