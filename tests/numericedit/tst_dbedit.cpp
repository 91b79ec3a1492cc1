// The data-aware edit the numeric edit stands on, and the edit mode of the client data set
// it writes through.
#include "ClientDataSet.h"
#include "DBEdit.h"
#include "Error.h"
#include "RecordingUiServices.h"

#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

// Registers FieldType with the Qt meta-type system, so it can be held in a QVariant.
Q_DECLARE_METATYPE(FieldType)

namespace {

// Set as the default locale in init(), so the decimal separator is a comma and the group separator
// a dot, as in "1.234,50".
const QLocale kBrazil(QLocale::Portuguese, QLocale::Brazil);
// A null QVariant, written into a field to empty it.
const QVariant Null;

// COD is marked required by the fourth value, which the post failures below rely on. NOME's size
// of 10 becomes the edit's length limit when MaxLength is 0.
QVector<FieldDef> fields()
{
    return {{QStringLiteral("COD"), FieldType::Integer, 0, true},
            {QStringLiteral("NOME"), FieldType::String, 10},
            {QStringLiteral("VALOR"), FieldType::Float, 0}};
}

// Rows (COD, NOME, VALOR) 1 a 1.5, 2 b 2.5, 3 c 3.5.
void fill(ClientDataSet &ds)
{
    ds.fieldDefsToCreate = fields();
    ds.createDataSet();
    for (int i = 1; i <= 3; ++i) {
        ds.append();
        ds.setFieldValue(0, i);
        ds.setFieldValue(1, QString(QChar(u'a' + i - 1)));
        ds.setFieldValue(2, i + 0.5);
        ds.post();
    }
    // Leaves the cursor on the first row (recNo 0, NOME "a"), the starting point every test
    // assumes.
    ds.first();
}

// Concatenates NOME over the visible rows in cursor order. For example, "bac" shows both the index
// order and which rows the filter lets through.
QString names(const DataSet &ds)
{
    QString out;
    for (int r = 0; r < ds.recordCount(); ++r)
        out += ds.value(r, 1).toString();
    return out;
}

// A data set that only shows rows: no edit mode.
class ShownRows : public DataSet
{
public:
    // The set is made active before the rows are assigned, so it holds rows it can show but has no
    // edit mode.
    void load(RecordData rows)
    {
        setActive(true);
        assignData(std::move(rows));
    }
};

// A window with a DBEdit on `field` of `ds` and a plain edit to move the focus to.
class Form
{
public:
    // The focus starts on the plain edit, so enter() causes a real focus-in on the DBEdit. active
    // must be checked because focus events need an active window.
    Form(DataSet *ds, const QString &field)
    {
        source.setDataSet(ds);
        auto *layout = new QVBoxLayout(&window);
        edit = new DBEdit(&window);
        edit->setDataSource(&source);
        edit->setDataField(field);
        other = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        other->setFocus();
        window.show();
        active = QTest::qWaitForWindowActive(&window);
    }
    // processEvents lets the focus handlers run before the test inspects text, selection or data
    // set state.
    void enter() { edit->setFocus(Qt::TabFocusReason); QCoreApplication::processEvents(); }
    void leave() { other->setFocus(Qt::TabFocusReason); QCoreApplication::processEvents(); }

    // Declared before window, so it outlives the window and the DBEdit that points at it.
    DataSource source;
    QWidget window;
    DBEdit *edit = nullptr;
    QLineEdit *other = nullptr;
    bool active = false;
};

} // namespace

class TestDBEdit : public QObject
{
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(kBrazil); }

    // ClientDataSet edit mode
    void editAndPost();
    void cancelAndErrors();
    void postPlacesTheRowByFilterAndIndex();
    void movingPostsAnEdit();
    void displayFormats();

    // DBEdit
    void displayAndEditText();
    void typingStartsTheEdit();
    void refusedWhereNothingCanBeWritten();
    void validChars_data();
    void validChars();
    void maxLength();
    void reloads();
    void conversionErrors_data();
    void conversionErrors();
};

// ---- ClientDataSet ------------------------------------------------------------------------

void TestDBEdit::editAndPost()
{
    ClientDataSet ds;
    fill(ds);
    QCOMPARE(ds.state(), DataSet::State::Browse);
    QSignalSpy state(&ds, &DataSet::stateChanged);
    QSignalSpy field(&ds, &DataSet::fieldChanged);
    QSignalSpy changed(&ds, &DataSet::rowChanged);
    QSignalSpy reset(&ds, &DataSet::dataReset);

    // Row 1 is "b", 2.5.
    ds.setRecNo(1);
    ds.Edit();
    QCOMPARE(ds.state(), DataSet::State::Edit);
    QVERIFY(ds.editing());
    QVERIFY(!ds.inserting());
    QCOMPARE(state.count(), 1);
    ds.Edit(); // already editing: nothing
    QCOMPARE(state.count(), 1);

    // The field name is matched without regard to case.
    ds.setFieldByName(QStringLiteral("valor"), 9.25);
    QCOMPARE(field.count(), 1);
    QCOMPARE(field.at(0).at(0).toInt(), 2);
    // During an edit the record buffer holds the new value, while the stored row keeps 2.5 until
    // post.
    QCOMPARE(ds.recordValue(2), QVariant(9.25));   // what bound controls show
    QCOMPARE(ds.fieldValue(2), QVariant(2.5));     // the stored row
    QCOMPARE(ds.recordValue(1), QVariant(QStringLiteral("b")));

    ds.post();
    QCOMPARE(ds.state(), DataSet::State::Browse);
    QCOMPARE(ds.fieldValue(2), QVariant(9.25));
    QCOMPARE(ds.recordValue(2), QVariant(9.25));
    QCOMPARE(ds.recordCount(), 3);
    QCOMPARE(ds.recNo(), 1);
    // A post that leaves the row in place emits one rowChanged with the row number, and no
    // dataReset.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), 1);
    QCOMPARE(reset.count(), 0);
    // Two state changes: Browse to Edit, then Edit to Browse.
    QCOMPARE(state.count(), 2);

    // Insert mode reports its state too.
    ds.append();
    QCOMPARE(ds.state(), DataSet::State::Insert);
    ds.setFieldValue(0, 4);
    QCOMPARE(ds.recordValue(0), QVariant(4));
    ds.post();
    QCOMPARE(ds.state(), DataSet::State::Browse);
    // append and post add two more state changes (Insert, then Browse), giving 4.
    QCOMPARE(state.count(), 4);
    ds.close();
    QCOMPARE(ds.state(), DataSet::State::Inactive);
}

void TestDBEdit::cancelAndErrors()
{
    ClientDataSet ds;
    ds.fieldDefsToCreate = fields();
    QVERIFY_THROWS_EXCEPTION(KvoError, ds.Edit()); // closed
    ds.createDataSet();
    // With no current row, Edit starts a new row in Insert mode instead of failing.
    ds.Edit(); // no row: starts a new one
    QCOMPARE(ds.state(), DataSet::State::Insert);
    ds.cancel();
    fill(ds);

    QVERIFY_THROWS_EXCEPTION(KvoError, ds.setFieldValue(0, 5)); // browse
    ds.Edit();
    ds.setFieldValue(2, 7.0);
    // Index 3 is past the three fields, so the write throws without ending the edit.
    QVERIFY_THROWS_EXCEPTION(KvoError, ds.setFieldValue(3, 1));
    ds.cancel();
    QCOMPARE(ds.state(), DataSet::State::Browse);
    // cancel restores the buffer from the stored row, so both read 1.5.
    QCOMPARE(ds.recordValue(2), QVariant(1.5));
    QCOMPARE(ds.fieldValue(2), QVariant(1.5));

    // A required field left empty: the post fails, the edit stays open for correction.
    ds.Edit();
    ds.setFieldValue(0, Null);
    // A null in the required COD fails the post. The stored row keeps 1 and the edit stays open,
    // so the value can be corrected and posted again.
    QVERIFY_THROWS_EXCEPTION(KvoError, ds.post());
    QCOMPARE(ds.state(), DataSet::State::Edit);
    QCOMPARE(ds.fieldValue(0), QVariant(1));
    ds.setFieldValue(0, 10);
    ds.post();
    QCOMPARE(ds.fieldValue(0), QVariant(10));

    // Past the last row there is no current row to edit.
    while (!ds.eof())
        ds.next();
    // At eof there is no current row. Edit throws and the state stays Browse.
    QVERIFY_THROWS_EXCEPTION(KvoError, ds.Edit());
    QCOMPARE(ds.state(), DataSet::State::Browse);
}

void TestDBEdit::postPlacesTheRowByFilterAndIndex()
{
    ClientDataSet ds;
    fill(ds);
    ds.setIndexFieldNames(QStringLiteral("VALOR"));
    ds.setRecNo(0); // a
    QSignalSpy changed(&ds, &DataSet::rowChanged);
    QSignalSpy reset(&ds, &DataSet::dataReset);

    // The key moves the row: views reread, the cursor stays on the row.
    ds.Edit();
    // The index on VALOR orders the rows 1.5, 2.5 and 3.5. Row a set to 3.0 goes between b (2.5)
    // and c (3.5), giving "bac". A move is reported as dataReset, not rowChanged.
    ds.setFieldValue(2, 3.0);
    ds.post();
    QCOMPARE(names(ds), QStringLiteral("bac"));
    QCOMPARE(ds.recNo(), 1);
    QCOMPARE(ds.fieldAsString(QStringLiteral("NOME")), QStringLiteral("a"));
    QCOMPARE(reset.count(), 1);
    QCOMPARE(changed.count(), 0);

    // Equal keys keep arrival order; a change that keeps the place is a rowChanged.
    ds.setRecNo(0); // b
    ds.Edit();
    // b set to 3.0 ties with a. a came first, so the order is "abc", and the cursor follows b to
    // recNo 1.
    ds.setFieldValue(2, 3.0);
    ds.post();
    QCOMPARE(names(ds), QStringLiteral("abc"));
    QCOMPARE(ds.fieldAsString(QStringLiteral("NOME")), QStringLiteral("b"));
    ds.Edit();
    ds.setFieldValue(1, QStringLiteral("B"));
    ds.post();
    // Renaming b does not move it, so this post is the single rowChanged, at row 1.
    QCOMPARE(names(ds), QStringLiteral("aBc"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), 1);

    // Filtered out by its new value: the row leaves the visible rows, the cursor keeps its place.
    ds.setFilter(QStringLiteral("COD < 3"));
    ds.setFiltered(true);
    QCOMPARE(names(ds), QStringLiteral("aB"));
    ds.setRecNo(0);
    ds.Edit();
    // COD 7 fails "COD < 3", so a leaves the visible rows. The cursor stays at 0, now on B, while
    // the underlying data still has three rows.
    ds.setFieldValue(0, 7);
    ds.post();
    QCOMPARE(names(ds), QStringLiteral("B"));
    QCOMPARE(ds.recNo(), 0);
    QCOMPARE(ds.data().rowCount(), 3);
}

void TestDBEdit::movingPostsAnEdit()
{
    ClientDataSet ds;
    fill(ds);
    QSignalSpy moved(&ds, &DataSet::currentChanged);

    ds.Edit();
    ds.setFieldValue(1, QStringLiteral("x"));
    // Setting the record number it already has is not a move, so the edit is not posted.
    ds.setRecNo(0); // no move: the edit stays
    QCOMPARE(ds.state(), DataSet::State::Edit);
    QCOMPARE(moved.count(), 0);
    ds.next();
    QCOMPARE(ds.state(), DataSet::State::Browse);
    QCOMPARE(names(ds), QStringLiteral("xbc"));
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved.at(0).at(0).toInt(), 1);

    ds.Edit();
    ds.setFieldValue(1, QStringLiteral("y"));
    // locate moves the cursor to COD 3, so it posts "y" on row b on the way.
    QVERIFY(ds.locate(QStringLiteral("COD"), 3));
    QCOMPARE(names(ds), QStringLiteral("xyc"));

    ds.Edit();
    ds.setFieldValue(1, QStringLiteral("z"));
    // Changing the index reorders the rows, so the pending "z" on row c is posted first.
    ds.setIndexFieldNames(QStringLiteral("NOME"));
    QCOMPARE(names(ds), QStringLiteral("xyz"));

    // A failed post stops the move.
    ds.setRecNo(0);
    ds.Edit();
    ds.setFieldValue(0, Null);
    // The move tries to post, and the null in required COD makes it throw. The cursor stays at 0
    // and the edit stays open.
    QVERIFY_THROWS_EXCEPTION(KvoError, ds.next());
    QCOMPARE(ds.recNo(), 0);
    QCOMPARE(ds.state(), DataSet::State::Edit);

    // Replaced rows and Close drop the edit.
    QSignalSpy state(&ds, &DataSet::stateChanged);
    // data() holds the stored rows, so the unposted null is dropped and COD reads 1 again.
    ds.setData(ds.data());
    QCOMPARE(ds.state(), DataSet::State::Browse);
    QVERIFY(state.count() >= 1);
    QCOMPARE(ds.fieldValue(0), QVariant(1));
    ds.Edit();
    ds.close();
    QCOMPARE(ds.state(), DataSet::State::Inactive);
    ds.createDataSet();
    QCOMPARE(ds.state(), DataSet::State::Browse);
}

void TestDBEdit::displayFormats()
{
    ClientDataSet ds;
    QSignalSpy spy(&ds, &DataSet::displayFormatChanged);
    ds.setDisplayFormat(QStringLiteral("Valor"), QStringLiteral("#,##0.00"));
    // The same format set again under a different case of the name changes nothing and emits no
    // second signal.
    ds.setDisplayFormat(QStringLiteral("VALOR"), QStringLiteral("#,##0.00"));
    QCOMPARE(spy.count(), 1);
    fill(ds);
    ds.close();
    ds.createDataSet();
    // The format outlives close and createDataSet, and an empty string removes it, which emits the
    // second signal.
    QCOMPARE(ds.displayFormat(QStringLiteral("valor")), QStringLiteral("#,##0.00"));
    ds.setDisplayFormat(QStringLiteral("valor"), QString());
    QCOMPARE(ds.displayFormat(QStringLiteral("VALOR")), QString());
    QCOMPARE(spy.count(), 2);
}

// ---- DBEdit -------------------------------------------------------------------------------

void TestDBEdit::displayAndEditText()
{
    ClientDataSet ds;
    fill(ds);
    ds.setDisplayFormat(QStringLiteral("VALOR"), QStringLiteral("#,##0.00"));
    ds.Edit();
    ds.setFieldValue(2, 1234.5);
    ds.post();
    Form f(&ds, QStringLiteral("VALOR"));
    QVERIFY(f.active);
    // Unfocused, the display format applies with the Brazilian locale. On focus the edit shows the
    // plain value, all selected, and leaving brings the formatted text back.
    QCOMPARE(f.edit->text(), QStringLiteral("1.234,50"));
    f.enter();
    QCOMPARE(f.edit->text(), QStringLiteral("1234,5"));
    QCOMPARE(f.edit->selectedText(), QStringLiteral("1234,5"));
    QVERIFY(f.edit->focused());
    f.leave();
    QCOMPARE(f.edit->text(), QStringLiteral("1.234,50"));
    QVERIFY(!f.edit->focused());

    f.edit->setDataField(QStringLiteral("COD"));
    QCOMPARE(f.edit->text(), QStringLiteral("1"));
    f.edit->setDataField(QStringLiteral("NOME"));
    QCOMPARE(f.edit->text(), QStringLiteral("a"));
    f.edit->setDataField(QStringLiteral("NADA"));
    // An unknown field name leaves the edit empty and without a Field, and closing the data set
    // empties it too.
    QCOMPARE(f.edit->text(), QString());
    QVERIFY(!f.edit->Field());
    f.edit->setDataField(QStringLiteral("VALOR"));
    ds.close();
    QCOMPARE(f.edit->text(), QString());
}

void TestDBEdit::typingStartsTheEdit()
{
    ClientDataSet ds;
    fill(ds);
    Form f(&ds, QStringLiteral("NOME"));
    QVERIFY(f.active);
    f.enter();
    QVERIFY(f.edit->isReadOnly()); // the line edit, until the data set edits
    QVERIFY(!f.edit->ReadOnly());  // the property
    QTest::keyClick(f.edit, Qt::Key_End);
    QCOMPARE(ds.state(), DataSet::State::Browse); // moving the caret edits nothing
    QTest::keyClicks(f.edit, QStringLiteral("bc"));
    QCOMPARE(ds.state(), DataSet::State::Edit);
    QCOMPARE(f.edit->text(), QStringLiteral("abc"));
    QVERIFY(f.edit->Modified());
    // Typed text stays in the edit until focus leaves. Only then is it written to the record
    // buffer, and Modified is cleared.
    QCOMPARE(ds.recordValue(1), QVariant(QStringLiteral("a")));
    f.leave();
    QCOMPARE(ds.recordValue(1), QVariant(QStringLiteral("abc")));
    QVERIFY(!f.edit->Modified());

    // Esc takes back what was not written; an empty text is an empty field.
    f.enter();
    QTest::keyClicks(f.edit, QStringLiteral("zz"));
    QTest::keyClick(f.edit, Qt::Key_Escape);
    // Esc puts back the record's value and clears Modified.
    QCOMPARE(f.edit->text(), QStringLiteral("abc"));
    QVERIFY(!f.edit->Modified());
    f.edit->selectAll();
    QTest::keyClick(f.edit, Qt::Key_Delete);
    f.leave();
    // An empty text is written as a null value, not as an empty string.
    QVERIFY(ds.recordValue(1).isNull());
    ds.post();
    QVERIFY(ds.fieldValue(1).isNull());
}

void TestDBEdit::refusedWhereNothingCanBeWritten()
{
    {
        // Not bound at all: the text is the program's, the user types nothing.
        QWidget window;
        auto *edit = new DBEdit(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setText(QStringLiteral("x"));
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("12"));
        // With no data source, typing is ignored, while setText from the program still works.
        QCOMPARE(edit->text(), QStringLiteral("x"));
    }
    {
        // A data set without an edit mode.
        ShownRows rows;
        RecordData data;
        data.fields = fields();
        data.cells = {1, QStringLiteral("a"), 1.5};
        rows.load(data);
        Form f(&rows, QStringLiteral("NOME"));
        QVERIFY(f.active);
        f.enter();
        QTest::keyClicks(f.edit, QStringLiteral("12"));
        QCOMPARE(f.edit->text(), QStringLiteral("a"));
        // A data set without an edit mode cannot be changed through the edit, so typed keys are
        // dropped.
        QVERIFY(!f.edit->canModify());
    }
    {
        // The ReadOnly property.
        ClientDataSet ds;
        fill(ds);
        Form f(&ds, QStringLiteral("NOME"));
        f.edit->setReadOnly(true);
        f.enter();
        QTest::keyClicks(f.edit, QStringLiteral("12"));
        QTest::keyClick(f.edit, Qt::Key_Delete);
        QCOMPARE(f.edit->text(), QStringLiteral("a"));
        QCOMPARE(ds.state(), DataSet::State::Browse);
        f.edit->setReadOnly(false);
        // Once ReadOnly is cleared, Delete removes the text that entering selected, and the data
        // set goes to Edit.
        QTest::keyClick(f.edit, Qt::Key_Delete);
        QCOMPARE(f.edit->text(), QString());
        QCOMPARE(ds.state(), DataSet::State::Edit);
    }
}

void TestDBEdit::validChars_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("beeps"); // one per refused character

    // For COD, the comma, the dot and the letter are refused: 3 beeps, while both signs are kept.
    // For VALOR, the locale's comma is taken as the decimal separator, and only the dot and the
    // letter are refused: 2 beeps.
    QTest::newRow("integer") << "COD" << "-1,2.3a+" << "-123+" << 3;
    QTest::newRow("float: the locale's decimal separator") << "VALOR" << "-1,2.3a" << "-1,23" << 2;
    QTest::newRow("text takes all") << "NOME" << "-1,2.3a" << "-1,2.3a" << 0;
}

void TestDBEdit::validChars()
{
    QFETCH(QString, field);
    ScopedUi ui;
    ClientDataSet ds;
    ds.fieldDefsToCreate = fields();
    ds.createDataSet();
    Form f(&ds, field);
    QVERIFY(f.active);
    f.enter();
    QFETCH(QString, keys);
    QTest::keyClicks(f.edit, keys);
    QTEST(f.edit->text(), "text");
    QTEST(ui->beeps, "beeps");
    // In an empty data set there is no row to edit, so the first key typed starts an insert.
    QCOMPARE(ds.state(), DataSet::State::Insert); // typing into an empty data set starts a row
}

void TestDBEdit::maxLength()
{
    ClientDataSet ds;
    fill(ds);
    ds.Edit();
    ds.setFieldValue(1, QStringLiteral("abcdefghij")); // the field's size: 10
    ds.post();
    Form f(&ds, QStringLiteral("NOME"));
    QVERIFY(f.active);
    f.enter();
    QTest::keyClick(f.edit, Qt::Key_End);
    QTest::keyClicks(f.edit, QStringLiteral("k"));
    // MaxLength 0 falls back to NOME's size of 10. The text is already full, so "k" is refused.
    QCOMPARE(f.edit->text(), QStringLiteral("abcdefghij")); // MaxLength 0: the field's size

    // A text longer than MaxLength, put in by the data binding, is shown whole; typing cannot
    // make it longer, and once shorter it stays within MaxLength.
    f.edit->setMaxLength(4);
    // Lowering MaxLength does not cut a longer text that came from the data. Typing at the end
    // adds nothing, and typing over the selection keeps only the first 3 characters, "wxy".
    QCOMPARE(f.edit->text(), QStringLiteral("abcdefghij"));
    f.edit->selectAll();
    f.edit->setMaxLength(3); // the selection survives
    QCOMPARE(f.edit->selectedText(), QStringLiteral("abcdefghij"));
    QTest::keyClick(f.edit, Qt::Key_End);
    QTest::keyClicks(f.edit, QStringLiteral("k"));
    QCOMPARE(f.edit->text(), QStringLiteral("abcdefghij"));
    f.edit->selectAll();
    QTest::keyClicks(f.edit, QStringLiteral("wxyz"));
    QCOMPARE(f.edit->text(), QStringLiteral("wxy"));
    f.edit->setText(QStringLiteral("programa"));
    // setText from the program is not held to MaxLength, which stays 3.
    QCOMPARE(f.edit->text(), QStringLiteral("programa"));
    QCOMPARE(f.edit->MaxLength(), 3);
}

void TestDBEdit::reloads()
{
    ClientDataSet ds;
    fill(ds);
    DataSource source;
    source.setDataSet(&ds);
    DBEdit a, b;
    for (DBEdit *e : {&a, &b}) {
        e->setDataSource(&source);
        e->setDataField(QStringLiteral("NOME"));
    }
    QCOMPARE(a.text(), QStringLiteral("a"));
    ds.next();
    QCOMPARE(a.text(), QStringLiteral("b"));
    ds.Edit();
    // A write made directly on the data set reaches both edits at once, and cancel shows the
    // stored value again.
    ds.setFieldValue(1, QStringLiteral("novo")); // another writer of the field
    QCOMPARE(a.text(), QStringLiteral("novo"));
    QCOMPARE(b.text(), QStringLiteral("novo"));
    ds.cancel();
    QCOMPARE(b.text(), QStringLiteral("b"));

    // Another data set behind the data source.
    ClientDataSet other;
    fill(other);
    other.Edit();
    other.setFieldValue(1, QStringLiteral("outro"));
    // Switching the data source's data set shows that set's edit buffer ("outro"), and a null data
    // set empties the edits.
    source.setDataSet(&other);
    QCOMPARE(a.text(), QStringLiteral("outro"));
    source.setDataSet(nullptr);
    QCOMPARE(a.text(), QString());
}

void TestDBEdit::conversionErrors_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("error");

    // 99999999999 is above the largest 32-bit integer, so the conversion fails. A lone sign or a
    // second separator fails the same way.
    QTest::newRow("integer too large") << "COD" << "99999999999" << "'99999999999' não é um valor inteiro válido.";
    QTest::newRow("integer sign only") << "COD" << "-" << "'-' não é um valor inteiro válido.";
    QTest::newRow("float sign only") << "VALOR" << "-" << "'-' não é um valor numérico válido.";
    QTest::newRow("two separators") << "VALOR" << "1,2,3" << "'1,2,3' não é um valor numérico válido.";
}

void TestDBEdit::conversionErrors()
{
    QFETCH(QString, field);
    QFETCH(QString, keys);
    ScopedUi ui;
    ClientDataSet ds;
    fill(ds);
    Form f(&ds, field);
    QVERIFY(f.active);
    f.enter();
    QTest::keyClicks(f.edit, keys);
    // Read after typing but before leaving, because typed text reaches the record only on leave.
    const QVariant before = ds.recordValue(ds.fieldIndex(field));
    f.leave();
    QFETCH(QString, error);
    QCOMPARE(ui->errorTexts(), QStringList{error});
    QCOMPARE(ds.recordValue(ds.fieldIndex(field)), before);
    // After the error, focus comes back to the edit, possibly through a queued event, hence the
    // polling check. The record keeps its old value and Modified stays set, so the user can
    // correct the text.
    QTRY_VERIFY(f.edit->hasFocus()); // back to the edit for correction
    QVERIFY(f.edit->focused());
    QVERIFY(f.edit->Modified());
}

QTEST_MAIN(TestDBEdit)
#include "tst_dbedit.moc"
