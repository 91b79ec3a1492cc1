// The numeric edit, headless: typed with QTest key events into a shown, active window, bound
// to an in-memory data set, under a Brazilian locale unless a test says otherwise.
#include "CalculatorDialog.h"
#include "ClientDataSet.h"
#include "DBEditNumero.h"
#include "NumberFormat.h"
#include "RecordingUiServices.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <optional>

// Registers FieldType with Qt's meta-type system so the data tables can hold it as a column and
// QFETCH can read it back; the typing, paste, exitFormatting and localeRules tables depend on
// this.
Q_DECLARE_METATYPE(FieldType)

namespace {

// The default locale that init() sets before every test function. localeRules and
// localeRulesOnExitAndCalculator switch to C, and init() puts this one back for the test that
// follows. The expected texts show its separators: "," for decimals and "." for thousands, as in
// "1.234,50".
const QLocale kBrazil(QLocale::Portuguese, QLocale::Brazil);
// A null QVariant that stands for an empty field value. It is the record a Form holds by default
// and the expected field when nothing gets written.
const QVariant Null;

// Records the key presses that reach the edit without coming from the keyboard: the
// synthetic Backspaces and the replayed keys the edit posts to itself.
class SyntheticKeys : public QObject
{
public:
    // Keys kept in the order they arrive. typeOver compares the whole list, typing counts one key
    // in it, and paste and readOnly expect it to be empty.
    QList<int> keys;
    int count(int key) const { return int(keys.count(key)); }

protected:
    // Non-spontaneous key presses are recorded, since the premise is that keyboard-originated
    // presses are spontaneous and synthetic ones are not. The explicit repeat event in ctrlTwice
    // is sent directly, so it would be recorded too, but that test never reads the list.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && !event->spontaneous())
            keys << static_cast<QKeyEvent *>(event)->key();
        // Returning false passes every event on to the edit unchanged. The filter only watches.
        return false;
    }
};

// A window with the numeric edit bound to the field VALOR of a one-field data set, and a
// second edit to move the focus to.
class Form
{
public:
    // Builds the data set first, then binds the edit to it, so the edit can load the first record
    // as soon as it is bound. With the default values the set holds one record whose field is
    // null, so the edit starts empty.
    explicit Form(const QString &mask, FieldType type = FieldType::Float, const QVariantList &values = {Null})
    {
        // Only text fields get a size of 30; the other types pass 0.
        cds.fieldDefsToCreate = {{QStringLiteral("VALOR"), type, isTextType(type) ? 30 : 0}};
        cds.createDataSet();
        for (const QVariant &v : values) {
            // Each value becomes its own posted record. After the loop the data set is back in
            // Browse, which several tests check before typing.
            cds.append();
            cds.setFieldValue(0, v);
            cds.post();
        }
        // Moves back to the first record so the edit and field() refer to the first value.
        // recordChangeWithoutFocus then walks the rest with next().
        cds.first();
        source.setDataSet(&cds);
        auto *layout = new QVBoxLayout(&window);
        edit = new TDBEditNumero(&window);
        edit->setMascaraEdicao(mask);
        edit->setDataSource(&source);
        edit->setDataField(QStringLiteral("VALOR"));
        other = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        // The filter sits on the edit itself, so it sees the key events the edit sends or posts to
        // itself.
        edit->installEventFilter(&synthetic);
        // The focus starts on the second edit, so enter() gives the numeric edit a real focus-in
        // with the Tab reason instead of finding it already focused.
        other->setFocus();
        window.show();
        // qWaitForWindowActive returns false on timeout. Tests QVERIFY this flag before they rely
        // on focus changes, which need an active window.
        active = QTest::qWaitForWindowActive(&window);
    }

    // Tab into the edit (the whole value is selected) and out of it.
    void enter()
    {
        // typeOver confirms this focus-in selects the whole value: selectedText() is "5".
        edit->setFocus(Qt::TabFocusReason);
        settle();
    }
    void leave()
    {
        other->setFocus(Qt::TabFocusReason);
        settle();
    }
    // One key at a time, each handled with the keys it posts before the next, as a user types.
    void type(const QString &keys)
    {
        // toLatin1 selects keyClick's char overload. The key strings in the tables are ASCII
        // digits, signs and letters only.
        for (QChar c : keys) {
            QTest::keyClick(edit, c.toLatin1());
            settle();
        }
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(edit, key, modifiers);
        settle();
    }
    // Runs five passes of the event loop so that events posted while earlier events are handled
    // also get delivered before the next key or assertion, for example a synthetic Backspace and
    // then the replayed key.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // field() reads the current record buffer, where the edit writes on leaving; stored() reads
    // the posted value. In dataSetEditModeAndPost, after leaving, field() is 7 while stored()
    // stays 1234.5 until post().
    QVariant field() const { return cds.recordValue(0); }
    QVariant stored() const { return cds.fieldValue(0); }

    // Members are destroyed in reverse order. The window, with the edits it owns, goes first, then
    // the filter they use, then the data source and data set whose addresses the edit was given.
    ClientDataSet cds;
    DataSource source;
    SyntheticKeys synthetic;
    QWidget window;
    TDBEditNumero *edit = nullptr;
    QLineEdit *other = nullptr;
    // Set once by the constructor. Every test that types or changes focus verifies it first.
    bool active = false;
};

// A calculator that answers at once.
struct ScriptedCalculator
{
    // An empty optional acts as a cancelled calculator: ctrlTwice default-constructs one and
    // expects the text and state to stay unchanged. A value is handed back as the calculator's
    // result.
    std::optional<double> answer;
    int calls = 0;
    TDBEditNumero::CalculatorRunner runner()
    {
        // The lambda captures this, so the ScriptedCalculator must outlive the edit's use of the
        // runner. Each test declares it before its Form, which means it is destroyed after the
        // Form.
        return [this](TDBEditNumero &) {
            ++calls;
            return answer;
        };
    }
};

} // namespace

class TestDBEditNumero : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init() before every test function, so each test begins under the Brazilian
    // locale.
    void init();

    void helpers();
    void maskParts_data();
    void maskParts();
    void virtualKeys_data();
    void virtualKeys();

    void typing_data();
    void typing();
    void paste_data();
    void paste();
    void drop_data();
    void drop();
    void maxLengthFromMask();
    void exitFormatting_data();
    void exitFormatting();
    void recordChangeWithoutFocus();
    void typeOver_data();
    void typeOver();
    void typeOverOnlyOnWholeValueInBrowseMode();
    void dataSetEditModeAndPost();
    void leavingWithNoNumber();
    void readOnly();

    void ctrlTwice_data();
    void ctrlTwice();
    void calculatorResult_data();
    void calculatorResult();
    void calculatorDialogIsTheDefault();

    void localeRules_data();
    void localeRules();
    void localeRulesOnExitAndCalculator();
};

void TestDBEditNumero::init()
{
    // Resets the locale that the locale tests change, so a test's outcome never depends on the
    // ones before it.
    QLocale::setDefault(kBrazil);
}

// ---- helpers ------------------------------------------------------------------------------

void TestDBEditNumero::helpers()
{
    // ContaOcorrencias counts overlapping matches: "aa" occurs in "aaaa" at positions 0, 1 and 2,
    // giving 3. An empty pattern counts 0 rather than matching everywhere.
    QCOMPARE(TDBEditNumero::ContaOcorrencias(QStringLiteral("1.234.567"), QStringLiteral(".")), 2);
    QCOMPARE(TDBEditNumero::ContaOcorrencias(QStringLiteral("aaaa"), QStringLiteral("aa")), 3); // overlapping
    QCOMPARE(TDBEditNumero::ContaOcorrencias(QStringLiteral("abc"), QString()), 0);
    // RetiraPontos drops every "." and keeps the decimal comma.
    QCOMPARE(TDBEditNumero::RetiraPontos(QStringLiteral("1.234.567,89")), QStringLiteral("1234567,89"));

    // EhNumero accepts blanks around the digits but rejects a string made only of blanks. It
    // checks the character set alone, so "1-2" passes, while ":" and the exponent "e" fail.
    QVERIFY(TDBEditNumero::EhNumero(QStringLiteral(" 9.999,99 ")));
    QVERIFY(TDBEditNumero::EhNumero(QStringLiteral("-12")));
    QVERIFY(TDBEditNumero::EhNumero(QStringLiteral("1-2"))); // only the characters are checked
    QVERIFY(!TDBEditNumero::EhNumero(QStringLiteral("   ")));
    QVERIFY(!TDBEditNumero::EhNumero(QStringLiteral("99:99")));
    QVERIFY(!TDBEditNumero::EhNumero(QStringLiteral("1e3")));

    TDBEditNumero edit;
    // AjustaMascara turns only these two masks into the thirteen-character "############0". The
    // next loop shows that similar masks, and the empty one, are left exactly as they are.
    for (const char *mask : {",0.##", "0"}) {
        edit.setMascaraEdicao(QString::fromLatin1(mask));
        edit.AjustaMascara();
        QCOMPARE(edit.MascaraEdicao(), QStringLiteral("############0"));
    }
    for (const char *mask : {"0.##", ",0", "00", "#,##0.00", ""}) {
        edit.setMascaraEdicao(QString::fromLatin1(mask));
        edit.AjustaMascara();
        QCOMPARE(edit.MascaraEdicao(), QString::fromLatin1(mask));
    }
    // Stored-only properties and their defaults.
    QCOMPARE(edit.DecimalPlaces(), 2u);
    // The defaults that follow are plain values the tests read back; the shown tests never check
    // any behaviour tied to them.
    QVERIFY(edit.ShowButton());
    QVERIFY(!edit.DecimalPlacesAlwaysShown());
    QCOMPARE(edit.MaxValue(), 0.0);
}

void TestDBEditNumero::maskParts_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("integerPart");
    QTest::addColumn<QString>("decimalPart");
    QTest::addColumn<int>("integerPlaces");
    QTest::addColumn<int>("decimalPlaces");
    QTest::addColumn<int>("length");

    // Each row gives a mask and the parts maskParts must return. In "#,##0.00" the "." splits the
    // mask into "#,##0" and "00", and integerPlaces counts the four digit symbols while skipping
    // ",".
    QTest::newRow("##0") << "##0" << "##0" << "" << 3 << 0 << 3;
    QTest::newRow("#,##0.00") << "#,##0.00" << "#,##0" << "00" << 4 << 2 << 7;
    // A ":" splits the mask like a decimal point, giving two places on each side. In the next row
    // a "." takes precedence, and the ":" stays in the integer part.
    QTest::newRow("colon") << "##:##" << "##" << "##" << 2 << 2 << 5;
    QTest::newRow("dot before colon") << "#:#.##" << "#:#" << "##" << 2 << 2 << 5;
    // A leading "." or ":" does not split the mask, so the whole mask counts as the integer part.
    QTest::newRow("dot first counts not") << ".##" << ".##" << "" << 2 << 0 << 2;
    QTest::newRow("colon first counts not") << ":##" << ":##" << "" << 2 << 0 << 3;
    // The decimal part is cut to ten places, even though the mask has twelve.
    QTest::newRow("ten decimals at most") << "0.000000000000" << "0" << "0000000000" << 1 << 10 << 13;
    QTest::newRow("empty") << "" << "" << "" << 0 << 0 << 0;
}

void TestDBEditNumero::maskParts()
{
    QFETCH(QString, mask);
    const TDBEditNumero::MaskParts parts = TDBEditNumero::maskParts(mask);
    QTEST(parts.integerPart, "integerPart");
    QTEST(parts.decimalPart, "decimalPart");
    QTEST(parts.integerPlaces, "integerPlaces");
    QTEST(parts.decimalPlaces, "decimalPlaces");
    QTEST(parts.length, "length");
}

void TestDBEditNumero::virtualKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("code");

    // The keypad modifier changes the code for digits and minus. The keypad's comma and period
    // both give 110, while the main keyboard's comma, minus and period have codes of their own.
    const int keypad = Qt::KeypadModifier;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << 0 << 8;
    QTest::newRow("Ctrl") << int(Qt::Key_Control) << 0 << 17;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << 0 << 46;
    QTest::newRow("0") << int(Qt::Key_0) << 0 << 48;
    QTest::newRow("9") << int(Qt::Key_9) << 0 << 57;
    QTest::newRow("keypad 0") << int(Qt::Key_0) << keypad << 96;
    QTest::newRow("keypad 9") << int(Qt::Key_9) << keypad << 105;
    QTest::newRow("keypad minus") << int(Qt::Key_Minus) << keypad << 109;
    QTest::newRow("keypad decimal comma") << int(Qt::Key_Comma) << keypad << 110;
    QTest::newRow("keypad decimal point") << int(Qt::Key_Period) << keypad << 110;
    QTest::newRow("comma") << int(Qt::Key_Comma) << 0 << 188;
    QTest::newRow("minus") << int(Qt::Key_Minus) << 0 << 189;
    QTest::newRow("period") << int(Qt::Key_Period) << 0 << 190;
    QTest::newRow("A") << int(Qt::Key_A) << 0 << 65;
}

void TestDBEditNumero::virtualKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    // The event is built on the stack and never delivered; virtualKey only reads its key and
    // modifiers.
    const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    QTEST(TDBEditNumero::virtualKey(&event), "code");
}

// ---- typing -------------------------------------------------------------------------------

void TestDBEditNumero::typing_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<FieldType>("type");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");      // after typing
    QTest::addColumn<int>("backspaces");    // synthetic Backspaces posted
    QTest::addColumn<QVariant>("field");    // written when focus left
    QTest::addColumn<QString>("exitText");  // shown after focus left

    // In each row, the text and Backspace count are checked before leaving, and the field and exit
    // text after leaving. Where the edit accepts a key the mask cannot hold, it posts one
    // Backspace that removes it again.
    const FieldType F = FieldType::Float;
    QTest::newRow("fits") << "##0" << F << "123" << "123" << 0 << QVariant(123.0) << "123";
    // "##0" gives a MaxLength of 3, so the line edit refuses the "4" outright and no Backspace is
    // needed.
    QTest::newRow("fourth digit refused by MaxLength") << "##0" << F << "1234" << "123" << 0 << QVariant(123.0) << "123";
    // "#,##0.00" has four integer places. The fifth digit goes in and is removed by one synthetic
    // Backspace, leaving "1234". On exit the value is padded to two decimals.
    QTest::newRow("fifth integer digit undone") << "#,##0.00" << F << "12345" << "1234" << 1 << QVariant(1234.0) << "1234,00";
    QTest::newRow("third decimal undone") << "#,##0.00" << F << "1234,567" << "1234,56" << 1 << QVariant(1234.56) << "1234,56";
    // The "5" is removed as the fifth integer digit, and then ",6" is taken, giving "1234,6". On
    // exit this becomes "1234,60".
    QTest::newRow("integer digit after decimals") << "#,##0.00" << F << "12345,6" << "1234,6" << 1 << QVariant(1234.6) << "1234,60";
    QTest::newRow("exit pads decimals") << "#,##0.00" << F << "1234,5" << "1234,5" << 0 << QVariant(1234.5) << "1234,50";
    QTest::newRow("minus after digits undone") << "#,##0.00" << F << "12-" << "12" << 1 << QVariant(12.0) << "12,00";
    QTest::newRow("second minus leaves one") << "#,##0.00" << F << "--5" << "-5" << 0 << QVariant(-5.0) << "-5,00";
    // With no decimals in the mask, neither the "," nor the following "-" shows up, and nothing is
    // written.
    QTest::newRow("comma then minus, no decimals") << "##0" << F << ",-" << "" << 0 << Null << "";
    // A minus typed after the decimal part is removed by a Backspace. ",5" is written as 0.5 and
    // shown as "0,50".
    QTest::newRow("comma then minus, decimals") << "#,##0.00" << F << ",5-" << ",5" << 1 << QVariant(0.5) << "0,50";
    QTest::newRow("sign is no digit place") << "#,##0.00" << F << "-1234,5" << "-1234,5" << 0 << QVariant(-1234.5) << "-1234,50";
    QTest::newRow("letters refused") << "##0" << F << "1x2" << "12" << 0 << QVariant(12.0) << "12";
    QTest::newRow("comma refused by an integer field") << "##0" << FieldType::Integer << "1,2" << "12" << 0 << QVariant(12) << "12";
    QTest::newRow("typed dot removed at once") << "##0" << FieldType::String << "1.2" << "12" << 0 << QVariant(QStringLiteral("12")) << "12";
    // With "##:##", the third digit exceeds the two integer places and is removed. The expected
    // exit text is computed with formatFloat rather than written out.
    QTest::newRow("colon mask") << "##:##" << F << "123" << "12" << 1 << QVariant(12.0) << formatFloat(QStringLiteral("##:##"), 12, kBrazil);
    QTest::newRow("no mask, no limits") << "" << F << "123456,789" << "123456,789" << 0 << QVariant(123456.789) << "123456,789";
    // On first entry, MaxLength comes from ",0.##" before it is normalised: five characters, so
    // "12345".
    QTest::newRow(",0.## first entry: 5 characters") << ",0.##" << F << "1234567" << "12345" << 0 << QVariant(12345.0) << "12345";
    QTest::newRow("0 first entry: 1 character") << "0" << F << "123" << "1" << 0 << QVariant(1.0) << "1";
}

void TestDBEditNumero::typing()
{
    QFETCH(QString, mask);
    QFETCH(FieldType, type);
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(QVariant, field);

    // The error, beep and message checks below all read from ui.
    ScopedUi ui;
    Form f(mask, type);
    QVERIFY(f.active);
    f.enter();
    // Entering alone does not start editing; the first accepted key puts the data set into Edit.
    QCOMPARE(f.cds.state(), DataSet::State::Browse);
    f.type(keys);
    QCOMPARE(f.edit->text(), text);
    QTEST(f.synthetic.count(Qt::Key_Backspace), "backspaces");
    QCOMPARE(f.cds.state(), DataSet::State::Edit);
    QCOMPARE(f.edit->ultTexto(), text);

    f.leave();
    QVERIFY2(ui->errors.isEmpty(), qPrintable(ui->errorTexts().join(u'|')));
    QCOMPARE(f.field(), field);
    QCOMPARE(f.field().typeId(), field.typeId());
    QTEST(f.edit->text(), "exitText");
    // The default record was null, and leaving only writes the record buffer, so the posted value
    // is still null.
    QVERIFY(f.stored().isNull()); // written, not posted
    QVERIFY(!f.edit->semEventos());
}

// A paste is checked whole against the rules of typing and taken or refused whole; a number
// with its thousands dots is taken without them. Each case is pasted with Ctrl+V and with the
// context menu's Paste.
void TestDBEditNumero::paste_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<FieldType>("type");
    QTest::addColumn<QVariant>("value");   // of the field before
    QTest::addColumn<QString>("typed");    // after entry (the whole value selected)
    QTest::addColumn<QString>("pasted");   // the clipboard's text
    QTest::addColumn<bool>("byMenu");
    QTest::addColumn<QString>("text");     // after the paste
    QTest::addColumn<int>("beeps");
    QTest::addColumn<QVariant>("field");   // written when focus left

    const FieldType F = FieldType::Float;
    // The money mask allows four integer places and two decimals. Most paste cases use it.
    const QString money = QStringLiteral("#,##0.00");
    struct Case
    {
        const char *name;
        QString mask;
        FieldType type;
        QVariant value;
        QString typed;
        QString pasted;
        QString text;
        int beeps;
        QVariant field;
    };
    // Each case is a whole paste: taken with its thousands dots removed, or refused with one beep
    // and no change. "1.234.567,89" needs seven integer places, so it is refused under the money
    // mask but taken under "#,###,##0.00".
    const QList<Case> cases = {
        {"number", money, F, Null, "", "1234,5", "1234,5", 0, 1234.5},
        {"thousands dots taken out", money, F, Null, "", "1.234,5", "1234,5", 0, 1234.5},
        {"thousands dots of a larger mask", "#,###,##0.00", F, Null, "", "1.234.567,89", "1234567,89", 0, 1234567.89},
        {"thousands beyond the mask refused", money, F, Null, "", "1.234.567,89", "", 1, Null},
        {"exponent refused", money, F, Null, "", "1e5", "", 1, Null},
        {"hundred-digit exponent refused", money, F, Null, "", "9e99", "", 1, Null},
        {"misplaced dot refused", money, F, Null, "", "12.5", "", 1, Null},
        {"dot among the decimals refused", money, F, Null, "", "1,234.5", "", 1, Null},
        {"negative", money, F, Null, "", "-1234,56", "-1234,56", 0, -1234.56},
        {"second minus refused", money, F, Null, "", "--5", "", 1, Null},
        {"trailing minus refused", money, F, Null, "", "5-", "", 1, Null},
        {"two decimal separators refused", money, F, Null, "", "1,2,3", "", 1, Null},
        {"third decimal refused", money, F, Null, "", "12,345", "", 1, Null},
        {"fifth integer digit refused", money, F, Null, "", "12345", "", 1, Null},
        {"letters refused", money, F, Null, "", "R$ 10,00", "", 1, Null},
        {"blanks around taken off", money, F, Null, "", " 42\n", "42", 0, 42.0},
        {"replaces the selected value", "##0", F, 5, "", "7", "7", 0, 7.0},
        {"refused paste keeps the value", "##0", F, 5, "", "1000", "5", 1, 5.0},
        {"decimal separator refused by an integer field", "##0", FieldType::Integer, Null, "", "1,5", "", 1, Null},
        {"no decimals in the mask", "##0", F, Null, "", "1,5", "", 1, Null},
        {"no mask, no place limits", "", F, Null, "", "123456789,125", "123456789,125", 0, 123456789.125},
        // After typing, the paste goes where the caret is.
        {"added to typed digits", money, F, Null, "1", ".234", "1234", 0, 1234.0},
        {"longer than the mask", money, F, Null, "1234", "5678", "1234", 1, 1234.0},
        {"minus inside", money, F, Null, "12", "-3", "12", 1, 12.0},
        {"decimals after typed digits", money, F, Null, "12", ",5", "12,5", 0, 12.5},
        {"second decimal separator", money, F, Null, "1,2", ",5", "1,2", 1, 1.2},
    };
    // Every case becomes two rows, one pasted with Ctrl+V and one through the context menu. The
    // row names differ by their suffix.
    for (const Case &c : cases) {
        for (bool byMenu : {false, true}) {
            QTest::addRow("%s, %s", c.name, byMenu ? "menu" : "Ctrl+V")
                << c.mask << c.type << c.value << c.typed << c.pasted << byMenu << c.text << c.beeps << c.field;
        }
    }
}

// Pastes into a record that holds value, after an optional typed prefix. With the whole value
// selected, a paste replaces it: "7" over "5" gives "7". A refused "1000" leaves the "5", because
// "##0" holds three integer places.
void TestDBEditNumero::paste()
{
    QFETCH(QString, mask);
    QFETCH(FieldType, type);
    QFETCH(QVariant, value);
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(bool, byMenu);
    QFETCH(QString, text);
    QFETCH(int, beeps);

    ScopedUi ui;
    Form f(mask, type, {value});
    QVERIFY(f.active);
    f.enter();
    f.type(typed);
    QGuiApplication::clipboard()->setText(pasted);
    if (byMenu) {
        // A keyboard-reason context menu event at a point inside the edit opens the edit's menu as
        // the active popup, which the next line picks up.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(2, 2), f.edit->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(f.edit, &menuKey);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        // P triggers the Paste entry through its mnemonic; QTRY_VERIFY then waits for the menu to
        // close.
        QTest::keyClick(menu, Qt::Key_P); // &Paste
        QTRY_VERIFY(!menu->isVisible());
        // The offscreen platform gives the window's activation back to nobody.
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.settle();
    } else {
        f.key(Qt::Key_V, Qt::ControlModifier);
    }
    QCOMPARE(f.edit->text(), text);
    QCOMPARE(ui->beeps, beeps);
    // A paste is judged as a whole, so it never produces the Backspaces or replayed keys that
    // typing does.
    QVERIFY(f.synthetic.keys.isEmpty()); // nothing replayed, nothing undone key by key
    QCOMPARE(f.edit->ultTexto(), f.edit->text());
    // A refused paste changes nothing, not even the data set's state.
    if (beeps > 0 && typed.isEmpty())
        QCOMPARE(f.cds.state(), DataSet::State::Browse);
    if (beeps == 0)
        QVERIFY(f.cds.editing());

    f.leave();
    QVERIFY2(ui->errors.isEmpty(), qPrintable(ui->errorTexts().join(u'|')));
    QTEST(f.field(), "field");
}

// A text dropped on the edit goes through the same check as a paste.
void TestDBEditNumero::drop_data()
{
    QTest::addColumn<QString>("dropped");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("beeps");

    QTest::newRow("number with thousands dots") << "1.234,5" << "1234,5" << 0;
    QTest::newRow("exponent refused") << "1e5" << "" << 1;
    QTest::newRow("beyond the mask refused") << "123456" << "" << 1;
}

void TestDBEditNumero::drop()
{
    QFETCH(QString, dropped);
    ScopedUi ui;
    Form f(QStringLiteral("#,##0.00"));
    QVERIFY(f.active);
    // Without this Edit() call the data set would stay in Browse, and the test relies on drops
    // being taken only while it is editing.
    f.cds.Edit(); // the edit takes drops while the data set is being edited
    QMimeData mime;
    mime.setText(dropped);
    // The drop event is built before the drag-enter is sent and delivered afterwards. Its accepted
    // flag must match whether any beep occurred.
    QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // The record holds null, so the edit starts empty. A taken drop shows the dropped text without
    // its dots.
    QCOMPARE(f.edit->text(), QString());
    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.edit, &enter);
    QVERIFY(enter.isAccepted());
    QApplication::sendEvent(f.edit, &drop);
    // A refused drop is left unaccepted, and the beep is the only sign of it.
    QCOMPARE(drop.isAccepted(), ui->beeps == 0);
    f.settle();
    QVERIFY(f.edit->hasFocus());
    QTEST(f.edit->text(), "text");
    QTEST(ui->beeps, "beeps");
}

void TestDBEditNumero::maxLengthFromMask()
{
    // MaxLength matches the length of the mask in effect on entry. Before the first entry it is 0.
    Form f(QStringLiteral(",0.##"));
    QVERIFY(f.active);
    QCOMPARE(f.edit->MaxLength(), 0);
    f.enter();
    // The mask ",0.##" is five characters, and on this first entry MaxLength is taken from it
    // before it becomes "############0".
    QCOMPARE(f.edit->MaxLength(), 5); // the mask before its normalisation
    QCOMPARE(f.edit->MascaraEdicao(), QStringLiteral("############0"));
    f.leave();
    f.enter();
    // On the second entry MaxLength is the thirteen characters of the normalised mask, so the
    // fourteenth typed digit is refused.
    QCOMPARE(f.edit->MaxLength(), 13);
    f.type(QStringLiteral("12345678901234"));
    QCOMPARE(f.edit->text(), QStringLiteral("1234567890123"));

    Form g(QStringLiteral("#,##0.00"));
    g.enter();
    // "#,##0.00" is eight characters. The line edit's own maxLength matches MaxLength, so the line
    // edit itself enforces the limit.
    QCOMPARE(g.edit->MaxLength(), 8);
    QCOMPARE(g.edit->maxLength(), 8); // what the line edit enforces
}

// ---- focus and formatting -----------------------------------------------------------------

void TestDBEditNumero::exitFormatting_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<FieldType>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("shown");     // before entry
    QTest::addColumn<QString>("entered");   // on entry
    QTest::addColumn<QString>("exitText");  // after leaving without typing

    const FieldType F = FieldType::Float;
    // Before entry the value is shown with the mask's grouping. On entry the grouping and trailing
    // zeros are dropped, giving "1234,5". On exit the decimals are padded but the grouping is not
    // restored, giving "1234,50".
    QTest::newRow("thousands") << "#,##0.00" << F << QVariant(1234.5) << "1.234,50" << "1234,5" << "1234,50";
    QTest::newRow("integer") << "##0" << FieldType::Integer << QVariant(5) << "5" << "5" << "5";
    // The mask's required "0" keeps the leading zero in both the shown and exit texts.
    QTest::newRow("required zero") << "0.00" << F << QVariant(0.5) << "0,50" << "0,5" << "0,50";
    QTest::newRow("empty") << "##0" << F << Null << "" << "" << "";
    // Longer than MaxLength (8): put in by the program, never cut.
    QTest::newRow("longer than MaxLength") << "#,##0.00" << F << QVariant(123456.7) << "123.456,70" << "123456,7" << "123456,70";
    // Dots of a text field are removed on entry; the text field gets no display format.
    QTest::newRow("dots removed on entry") << "#,##0.00" << FieldType::String << QVariant(QStringLiteral("1.234,50"))
                                           << "1.234,50" << "1234,50" << "1234,50";
}

void TestDBEditNumero::exitFormatting()
{
    QFETCH(QString, mask);
    QFETCH(FieldType, type);
    QFETCH(QVariant, value);

    ScopedUi ui;
    Form f(mask, type, {value});
    QVERIFY(f.active);
    QTEST(f.edit->text(), "shown");
    // The text the data binding put in gave the numeric field the mask as display format.
    if (!value.isNull())
        QCOMPARE(f.cds.displayFormat(QStringLiteral("valor")), isNumericType(type) ? mask : QString());
    f.enter();
    QTEST(f.edit->text(), "entered");
    QCOMPARE(f.edit->ultTexto(), f.edit->text());
    f.leave();
    QTEST(f.edit->text(), "exitText");
    QVERIFY(ui->errors.isEmpty());
    // Passing through changes no data.
    QCOMPARE(f.cds.state(), DataSet::State::Browse);
    // After only entering and leaving, the posted value is unchanged and the data set never left
    // Browse.
    QCOMPARE(f.stored(), value);
    QVERIFY(!f.edit->semEventos());
}

void TestDBEditNumero::recordChangeWithoutFocus()
{
    // Four records are walked with next() while the focus stays elsewhere. Each move reloads the
    // edit with the mask format.
    Form f(QStringLiteral("#,##0.00"), FieldType::Float, {1234.5, 99, Null, -7.125});
    QVERIFY(f.active);
    QCOMPARE(f.edit->text(), QStringLiteral("1.234,50"));
    // A null record shows as empty. -7.125 shows as "-7,13" because the mask has two decimals, and
    // in this row the half is rounded away from zero.
    const QStringList expected = {QStringLiteral("99,00"), QString(), QStringLiteral("-7,13")};
    for (const QString &text : expected) {
        f.cds.next();
        QCOMPARE(f.edit->text(), text);
    }
    // Reloads caused by record changes do not mark the edit as modified, and they do not start
    // editing.
    QVERIFY(!f.edit->Modified());
    QCOMPARE(f.cds.state(), DataSet::State::Browse);
}

// ---- type-over ----------------------------------------------------------------------------

void TestDBEditNumero::typeOver_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<QList<int>>("posted");

    // In each row one key is pressed on the selected "5" in Browse. A plain digit, minus or comma
    // produces a posted Backspace that clears the selection, followed by the key replayed.
    const int keypad = Qt::KeypadModifier;
    const int bs = Qt::Key_Backspace;
    QTest::newRow("digit") << int(Qt::Key_7) << 0 << "7" << true << QList<int>{bs, Qt::Key_7};
    // A keypad digit is handled by the base line edit, and nothing is posted, yet the text still
    // becomes "7" and editing starts.
    QTest::newRow("keypad digit: base handling") << int(Qt::Key_7) << keypad << "7" << true << QList<int>{};
    QTest::newRow("minus") << int(Qt::Key_Minus) << 0 << "-" << true << QList<int>{bs, Qt::Key_Minus};
    QTest::newRow("keypad minus") << int(Qt::Key_Minus) << keypad << "-" << true << QList<int>{bs, Qt::Key_Minus};
    QTest::newRow("comma") << int(Qt::Key_Comma) << 0 << "," << true << QList<int>{bs, Qt::Key_Comma};
    // The keypad decimal is replayed as Key_Comma, which is the separator this locale uses.
    QTest::newRow("keypad decimal") << int(Qt::Key_Comma) << keypad << "," << true << QList<int>{bs, Qt::Key_Comma};
    // Delete and Backspace clear the selected value directly and start editing without posting
    // anything.
    QTest::newRow("Delete") << int(Qt::Key_Delete) << 0 << "" << true << QList<int>{};
    QTest::newRow("Backspace as Delete") << int(Qt::Key_Backspace) << 0 << "" << true << QList<int>{};
    // A refused key leaves "5" in place and does not put the data set into Edit.
    QTest::newRow("period: refused by the field") << int(Qt::Key_Period) << 0 << "5" << false << QList<int>{};
    QTest::newRow("letter: refused by the field") << int(Qt::Key_A) << 0 << "5" << false << QList<int>{};
    QTest::newRow("arrow: no edit") << int(Qt::Key_Left) << 0 << "5" << false << QList<int>{};
}

void TestDBEditNumero::typeOver()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(bool, editing);

    ScopedUi ui;
    Form f(QStringLiteral("##0"), FieldType::Float, {5});
    QVERIFY(f.active);
    f.enter();
    QCOMPARE(f.edit->selectedText(), QStringLiteral("5"));
    f.key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(f.edit->text(), text);
    QCOMPARE(f.cds.editing(), editing);
    QTEST(f.synthetic.keys, "posted");
    // Once the type-over has finished, the edit's pending-clear flag and its event-suppression
    // flag are both off again.
    QVERIFY(!f.edit->pedidoLimpar());
    QVERIFY(!f.edit->semEventos());
    QVERIFY(ui->errors.isEmpty());
}

void TestDBEditNumero::typeOverOnlyOnWholeValueInBrowseMode()
{
    Form f(QStringLiteral("##0"), FieldType::Float, {5});
    QVERIFY(f.active);
    f.enter();

    // Caret after the value: a digit is added.
    f.key(Qt::Key_End);
    f.key(Qt::Key_7);
    QCOMPARE(f.edit->text(), QStringLiteral("57"));
    QVERIFY(f.synthetic.keys.isEmpty());

    // Data set already in edit mode: the selection is replaced by the base handling.
    f.edit->selectAll();
    f.key(Qt::Key_8);
    QCOMPARE(f.edit->text(), QStringLiteral("8"));
    QVERIFY(f.synthetic.keys.isEmpty());

    f.leave();
    QCOMPARE(f.field(), QVariant(8.0));
}

void TestDBEditNumero::dataSetEditModeAndPost()
{
    ScopedUi ui;
    Form f(QStringLiteral("#,##0.00"), FieldType::Float, {1234.5, 99});
    QVERIFY(f.active);
    // The spy checks that a post reports exactly one change, for row 0.
    QSignalSpy rowChanged(&f.cds, &DataSet::rowChanged);

    f.enter();
    QCOMPARE(f.cds.state(), DataSet::State::Browse);
    // In Browse the line edit itself is read-only, so the typed "7" below reaches the data set
    // only through the edit's own key handling.
    QVERIFY(f.edit->isReadOnly()); // the line edit takes no input until the data set edits
    f.type(QStringLiteral("7"));   // types over the selected value
    QCOMPARE(f.cds.state(), DataSet::State::Edit);
    QVERIFY(!f.edit->isReadOnly());
    QCOMPARE(f.edit->text(), QStringLiteral("7"));
    QVERIFY(f.edit->Modified());
    QCOMPARE(f.field(), QVariant(1234.5)); // not written before focus leaves

    f.leave();
    QCOMPARE(f.field(), QVariant(7.0));
    // Leaving wrote 7 into the record buffer, but the posted value is still 1234.5 and the data
    // set stays in Edit until post().
    QCOMPARE(f.stored(), QVariant(1234.5));
    QCOMPARE(f.cds.state(), DataSet::State::Edit);
    QCOMPARE(f.edit->text(), QStringLiteral("7,00"));
    QVERIFY(!f.edit->Modified());

    f.cds.post();
    QCOMPARE(f.cds.state(), DataSet::State::Browse);
    QCOMPARE(f.stored(), QVariant(7.0));
    QCOMPARE(rowChanged.count(), 1);
    QCOMPARE(rowChanged.at(0).at(0).toInt(), 0);
    // After the post, the edit is reloaded through the display format, which is why it shows
    // "7,00".
    QCOMPARE(f.edit->text(), QStringLiteral("7,00")); // reloaded with the display format

    // Cancel takes the typing back.
    f.enter();
    f.type(QStringLiteral("3"));
    f.leave();
    QCOMPARE(f.field(), QVariant(3.0));
    // cancel() discards the unposted 3 and restores the last posted 7.
    f.cds.cancel();
    QCOMPARE(f.field(), QVariant(7.0));
    QCOMPARE(f.edit->text(), QStringLiteral("7,00"));

    // Moving to another record posts the edit.
    f.enter();
    f.type(QStringLiteral("9"));
    f.leave();
    // Moving to the next record posts the pending 9 first. The edit then shows the second record,
    // 99.
    f.cds.next();
    QCOMPARE(f.cds.state(), DataSet::State::Browse);
    QCOMPARE(f.cds.value(0, 0), QVariant(9.0));
    QCOMPARE(f.edit->text(), QStringLiteral("99,00"));
    QVERIFY(ui->errors.isEmpty());
}

void TestDBEditNumero::leavingWithNoNumber()
{
    {
        // The numeric field cannot take "-": the error shows and the focus comes back.
        ScopedUi ui;
        // A numeric field cannot take "-" alone, so leaving reports the error and gives the focus
        // back with the text selected.
        Form f(QStringLiteral("##0"), FieldType::Float, {5});
        QVERIFY(f.active);
        f.enter();
        f.type(QStringLiteral("-"));
        QCOMPARE(f.edit->text(), QStringLiteral("-"));
        f.leave();
        QCOMPARE(ui->errorTexts(), QStringList{QStringLiteral("'-' não é um valor numérico válido.")});
        QTRY_VERIFY(f.edit->hasFocus());
        QCOMPARE(f.edit->text(), QStringLiteral("-"));
        QCOMPARE(f.edit->selectedText(), QStringLiteral("-"));
        QCOMPARE(f.field(), QVariant(5.0));
        QVERIFY(!f.edit->semEventos());
        // Esc takes the typing back; then the edit can be left.
        f.key(Qt::Key_Escape);
        QCOMPARE(f.edit->text(), QStringLiteral("5"));
        f.leave();
        QCOMPARE(ui->errors.size(), 1);
        QCOMPARE(f.edit->text(), QStringLiteral("5"));
        QVERIFY(f.other->hasFocus());
    }
    {
        // A text field takes "-"; formatting it with the mask fails after it was written.
        ScopedUi ui;
        // A text field accepts "-", so the value is written first, and the error comes only
        // afterwards from the mask formatting. The focus still moves on.
        Form f(QStringLiteral("##0"), FieldType::String);
        QVERIFY(f.active);
        f.enter();
        f.type(QStringLiteral("-"));
        f.leave();
        QCOMPARE(ui->errorTexts(), QStringList{QStringLiteral("'-' não é um valor numérico válido.")});
        QCOMPARE(f.field(), QVariant(QStringLiteral("-")));
        QCOMPARE(f.edit->text(), QStringLiteral("-"));
        QVERIFY(f.other->hasFocus());
        QVERIFY(!f.edit->semEventos());
    }
}

void TestDBEditNumero::readOnly()
{
    ScopedUi ui;
    // The runner would answer 12, and calls stays at 0 if no calculator is opened.
    ScriptedCalculator calculator{12.0};
    Form f(QStringLiteral("##0"), FieldType::Float, {5});
    QVERIFY(f.active);
    f.edit->setCalculatorRunner(calculator.runner());
    f.edit->setReadOnly(true);
    f.enter();
    for (Qt::Key key : {Qt::Key_7, Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Minus})
        f.key(key);
    f.key(Qt::Key_End);
    f.type(QStringLiteral("12"));
    f.key(Qt::Key_Control);
    f.key(Qt::Key_Control);
    QCOMPARE(calculator.calls, 0); // a read-only edit opens no calculator
    QCOMPARE(f.edit->text(), QStringLiteral("5"));
    QCOMPARE(f.cds.state(), DataSet::State::Browse);
    QVERIFY(f.synthetic.keys.isEmpty());
    f.leave();
    QCOMPARE(f.stored(), QVariant(5.0));
    QVERIFY(ui->errors.isEmpty() && ui->messages.isEmpty());
}

// ---- calculator ---------------------------------------------------------------------------

void TestDBEditNumero::ctrlTwice_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("calls");

    // Two Ctrl presses in a row open the calculator. Any other key in between, including Shift,
    // cancels the count. Three presses give one call and four give two, so the count starts over
    // after each call.
    const int ctrl = Qt::Key_Control;
    QTest::newRow("Ctrl Ctrl") << QList<int>{ctrl, ctrl} << 1;
    QTest::newRow("Ctrl A Ctrl") << QList<int>{ctrl, Qt::Key_A, ctrl} << 0;
    QTest::newRow("Ctrl Shift Ctrl") << QList<int>{ctrl, Qt::Key_Shift, ctrl} << 0;
    QTest::newRow("three times") << QList<int>{ctrl, ctrl, ctrl} << 1;
    QTest::newRow("four times") << QList<int>{ctrl, ctrl, ctrl, ctrl} << 2;
    QTest::newRow("once") << QList<int>{ctrl} << 0;
}

void TestDBEditNumero::ctrlTwice()
{
    QFETCH(QList<int>, keys);
    ScriptedCalculator calculator; // cancelled
    Form f(QStringLiteral("##0"), FieldType::Float, {5});
    QVERIFY(f.active);
    f.edit->setCalculatorRunner(calculator.runner());
    f.enter();
    for (int key : keys)
        f.key(Qt::Key(key));
    QTEST(calculator.calls, "calls");
    // Cancelled: nothing changes.
    QCOMPARE(f.edit->text(), QStringLiteral("5"));
    QCOMPARE(f.cds.state(), DataSet::State::Browse);

    // Held down: the keyboard repeats the key-down.
    calculator.calls = 0;
    // Esc is sent first, then a press, a directly sent auto-repeat press and a release. The test
    // expects exactly one call and the counter back at 0.
    f.key(Qt::Key_Escape);
    QTest::keyPress(f.edit, Qt::Key_Control);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, QString(), true);
    QApplication::sendEvent(f.edit, &repeat);
    QTest::keyRelease(f.edit, Qt::Key_Control);
    QCOMPARE(calculator.calls, 1);
    QCOMPARE(f.edit->qtdVezesTeclaCtrl(), 0);
}

void TestDBEditNumero::calculatorResult_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<double>("result");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("invalid");   // "Número inválido!" shown
    QTest::addColumn<QVariant>("field"); // written when focus left

    // For "##0" the largest value is 999, and the same limit applies to negatives. A result beyond
    // it clears the text, shows "Número inválido!" and writes nothing.
    QTest::newRow("largest") << "##0" << 999.0 << "999" << false << QVariant(999.0);
    QTest::newRow("above largest") << "##0" << 1000.0 << "" << true << Null;
    QTest::newRow("negative largest") << "##0" << -999.0 << "-999" << false << QVariant(-999.0);
    QTest::newRow("negative beyond") << "##0" << -5000.0 << "" << true << Null;
    // The result is rounded to the mask's decimals before it is shown: 12.5 becomes 13 with no
    // decimals, and 1234.567 becomes "1234,57".
    QTest::newRow("rounded to the mask") << "##0" << 12.5 << "13" << false << QVariant(13.0);
    QTest::newRow("rounded decimals") << "#,##0.00" << 1234.567 << "1234,57" << false << QVariant(1234.57);
    // The row expects 9999.995 to round past 9999,99, which is the largest value for "#,##0.00".
    QTest::newRow("rounds above largest") << "#,##0.00" << 9999.995 << "" << true << Null;
    // Decimals of zero are not shown, so -5000 appears as "-5000".
    QTest::newRow("negative with decimals") << "#,##0.00" << -5000.0 << "-5000" << false << QVariant(-5000.0);
    QTest::newRow("normalised mask") << ",0.##" << 1234567890123.0 << "1234567890123" << false << QVariant(1234567890123.0);
    // For these masks there is no largest number, and the result is dropped with no message and
    // nothing written.
    QTest::newRow("mask without a largest number") << "##:##" << 5.0 << "" << false << Null;
    QTest::newRow("no mask") << "" << 5.0 << "" << false << Null;
}

void TestDBEditNumero::calculatorResult()
{
    QFETCH(QString, mask);
    QFETCH(double, result);
    QFETCH(QString, text);
    QFETCH(bool, invalid);

    ScopedUi ui;
    ScriptedCalculator calculator{result};
    Form f(mask);
    QVERIFY(f.active);
    f.edit->setCalculatorRunner(calculator.runner());
    f.enter();
    f.key(Qt::Key_Control);
    f.key(Qt::Key_Control);
    QCOMPARE(calculator.calls, 1);
    QCOMPARE(f.edit->text(), text);
    // Editing starts even when the result is rejected.
    QCOMPARE(f.cds.state(), DataSet::State::Edit);
    // A result is either placed whole or rejected, so no synthetic Backspace is ever needed.
    QVERIFY(f.synthetic.keys.isEmpty()); // the value fits: nothing to undo
    if (invalid) {
        QCOMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->messages.at(0).text, QStringLiteral("Número inválido!"));
        QCOMPARE(ui->messages.at(0).kind, UiServices::Kind::Error);
        QCOMPARE(ui->messages.at(0).buttons, UiServices::Buttons::Ok);
    } else {
        QVERIFY(ui->messages.isEmpty());
    }
    f.leave();
    QTEST(f.field(), "field");
    QVERIFY(ui->errors.isEmpty());
}

void TestDBEditNumero::calculatorDialogIsTheDefault()
{
    // No runner is set, so the second Ctrl opens the edit's own calculator dialog.
    Form f(QStringLiteral("##0"), FieldType::Float, {5});
    QVERIFY(f.active);
    f.enter();
    f.key(Qt::Key_Control);
    bool sawDialog = false;
    // The call is queued, so it runs inside the modal dialog's event loop, which the keyClick
    // below enters.
    QMetaObject::invokeMethod(
        &f.window,
        [&] {
            CalculatorDialog *dialog = f.edit->Calculadora();
            // The dialog is expected to be visible, modal and parented to the edit.
            sawDialog = dialog && dialog->isVisible() && dialog->isModal() && dialog->parent() == f.edit;
            if (!dialog)
                return;
            QTest::keyClicks(dialog, QStringLiteral("6*7"));
            // The first Enter evaluates 6*7 and the second accepts the dialog, whose result is 42.
            QTest::keyClick(dialog, Qt::Key_Enter); // =
            QTest::keyClick(dialog, Qt::Key_Enter); // OK
        },
        Qt::QueuedConnection);
    QTest::keyClick(f.edit, Qt::Key_Control); // the dialog runs modally in here
    QVERIFY(sawDialog);
    // Once the dialog closes, Calculadora() no longer returns it.
    QVERIFY(!f.edit->Calculadora());
    QCOMPARE(f.edit->text(), QStringLiteral("42"));
    QVERIFY(f.edit->focused()); // the dialog's window took the focus, the edit was not left
    f.window.activateWindow(); // the offscreen platform gives the activation back to nobody
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    QVERIFY(f.edit->hasFocus());
    QCOMPARE(f.edit->text(), QStringLiteral("42"));
    f.leave();
    QCOMPARE(f.field(), QVariant(42.0));
}

// ---- the locale ---------------------------------------------------------------------------

// The rules that name "," or "." use them as they stand; which characters a numeric field
// takes, the decimal-place limits, conversions and formatting follow the locale.
void TestDBEditNumero::localeRules_data()
{
    QTest::addColumn<bool>("brazil");
    QTest::addColumn<FieldType>("type");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");

    // The decimal separator the field takes is the locale's.
    QTest::newRow("pt_BR comma") << true << FieldType::Float << "1234,56" << "1234,56";
    // Under C the comma is not a decimal separator for a numeric field, so it and the digits after
    // it do not appear.
    QTest::newRow("C comma refused") << false << FieldType::Float << "1234,56" << "1234";
    // "." is removed while editing whatever the locale.
    QTest::newRow("pt_BR dot refused") << true << FieldType::Float << "12.5" << "125";
    QTest::newRow("C dot removed") << false << FieldType::Float << "12.5" << "125";
    // The decimal-place limits look for the locale's separator: under C a "," counts as an
    // integer place.
    QTest::newRow("pt_BR text field") << true << FieldType::String << "1234,56" << "1234,56";
    // Under C the "," of a text field counts as a fifth integer place, so it and the following
    // decimals are not kept.
    QTest::newRow("C text field") << false << FieldType::String << "1234,56" << "1234";
}

void TestDBEditNumero::localeRules()
{
    QFETCH(bool, brazil);
    QFETCH(FieldType, type);
    QFETCH(QString, keys);
    // Only this test's default locale is changed; init() restores pt_BR afterwards.
    QLocale::setDefault(brazil ? kBrazil : QLocale::c());
    Form f(QStringLiteral("#,##0.00"), type);
    QVERIFY(f.active);
    f.enter();
    f.type(keys);
    QTEST(f.edit->text(), "text");
}

void TestDBEditNumero::localeRulesOnExitAndCalculator()
{
    QLocale::setDefault(QLocale::c());
    {
        // Entry removes the locale's decimal point as a thousands separator; the mask's
        // formatting on exit then fails. The field keeps its value: nothing was typed.
        ScopedUi ui;
        Form f(QStringLiteral("#,##0.00"), FieldType::Float, {1234.5});
        QVERIFY(f.active);
        // Under C the same mask groups with "," and separates decimals with ".".
        QCOMPARE(f.edit->text(), QStringLiteral("1,234.50"));
        f.enter();
        QCOMPARE(f.edit->text(), QStringLiteral("12345"));
        f.leave();
        // The failed formatting reports one error. The field keeps its value, since nothing was
        // typed.
        QCOMPARE(ui->errors.size(), 1);
        QCOMPARE(f.field(), QVariant(1234.5));
        QCOMPARE(f.cds.state(), DataSet::State::Browse);
    }
    {
        // The mask's largest value "9999,99" is no number under C: the control is cleared,
        // without a message.
        ScopedUi ui;
        ScriptedCalculator calculator{12.0};
        Form f(QStringLiteral("#,##0.00"), FieldType::Float, {5});
        f.edit->setCalculatorRunner(calculator.runner());
        f.enter();
        f.key(Qt::Key_Control);
        f.key(Qt::Key_Control);
        // The text is cleared without a message, unlike a result that is too large under pt_BR.
        QCOMPARE(f.edit->text(), QString());
        QVERIFY(ui->messages.isEmpty());
    }
    {
        // Without decimals the mask works under any locale.
        ScopedUi ui;
        ScriptedCalculator calculator{12.0};
        Form f(QStringLiteral("##0"), FieldType::Float, {5});
        f.edit->setCalculatorRunner(calculator.runner());
        f.enter();
        f.key(Qt::Key_Control);
        f.key(Qt::Key_Control);
        // With no decimal part there is no separator to interpret, so the answer 12 is shown and
        // then written.
        QCOMPARE(f.edit->text(), QStringLiteral("12"));
        f.leave();
        QCOMPARE(f.field(), QVariant(12.0));
    }
}

// QTEST_MAIN supplies main(), which runs every private slot in declaration order. The widget tests
// rely on the windows and focus it makes available.
QTEST_MAIN(TestDBEditNumero)
#include "tst_dbeditnumero.moc"
