// The view layout block of a table view (store, restore, bad input) and the colour texts.
#include "Error.h"
#include "GridBandedTableView.h"
#include "GridLayoutBlock.h"
#include "GridTableView.h"
#include "VclColor.h"

#include <QBuffer>
#include <QDate>
#include <QtTest>

namespace {
// Creates a column through the view and sets its object name, field name and caption, where the
// caption defaults to empty; the returned pointer lets a test set more properties before storing
// or restoring.
GridColumn *addColumn(GridTableView &v, const QString &name, const QString &field, const QString &caption = {})
{
    GridColumn *c = v.createColumn();
    c->setObjectName(name);
    c->setFieldName(field);
    c->setCaption(caption);
    return c;
}

// Lists the view's columns in their current order and marks each hidden one with "(oculta)", so
// one comparison checks both the order and the visibility after a restore.
QStringList names(const GridTableView &v)
{
    QStringList out;
    for (GridColumn *c : v.columns())
        out << c->Name() + (c->visible() ? QString() : QStringLiteral("(oculta)"));
    return out;
}

// A designed view: three columns with every kind of setting.
void design(GridTableView &v)
{
    v.beginUpdate();
    // Caption text that looks like a tag; the checks at the end of roundTripKeepsEverySetting
    // prove such text never shows up literally in a stored block.
    GridColumn *a = addColumn(v, "colA", "A", "Coluna <CONFIGURACAO> A");
    GridColumn *b = addColumn(v, "colB", "B");
    // A non-ASCII caption with a typographic quote and a closing tag, which must come back
    // unchanged through the block's hex-only encoding.
    GridColumn *c = addColumn(v, "colC", "C", QString::fromUtf8("Ação ’ </COR-BKG-TITULO>"));
    a->setWidth(120);
    a->setSortOrder(GridSortOrder::Descending);
    a->setSortIndex(0);
    a->setFooterSummary(GridSummaryKind::Sum, "#,##0.00");
    a->setGroupFooterSummary(GridSummaryKind::Count);
    a->setDisplayFormatAssigned(true);
    a->setDisplayFormat("0.0");
    a->setProperties(GridColumn::PropertiesKind::Currency);
    {
        GridColumn::ColumnOptions o = a->Options();
        o.moving = false;
        a->setOptions(o);
    }
    b->setGroupIndex(0);
    b->setVisible(false);
    // One filter value of each kind (null, text holding '<', 64-bit integer, double, bool and a
    // leap-day date); the round trip compares the whole list, so each kind must keep both its type
    // and its value.
    c->setFilterValues({QVariant(), QString("x<y"), qlonglong(42), 2.5, true, QDate(2024, 2, 29)});
    v.endUpdate();
}
} // namespace

// Tests storing and restoring a table view's layout block, including how a restore matches columns
// and how bad blocks are refused, and tests converting colours to and from text.
class TestGridLayoutBlock : public QObject
{
    Q_OBJECT
private slots:
    void roundTripKeepsEverySetting()
    {
        GridTableView source;
        design(source);
        QBuffer buf;
        buf.open(QIODevice::ReadWrite);
        source.StoreToStream(buf);
        // Bytes written after the block let the test show that the reader stops at the block's
        // end.
        buf.write("trailing bytes that are not read");
        buf.seek(0);

        GridTableView target;
        target.RestoreFromStream(buf);
        // The reader's position must equal the size of a fresh block from the same view, so it
        // read exactly one block and none of the trailing bytes.
        QCOMPARE(buf.pos(), qint64(source.storeToBytes().size()));
        QCOMPARE(target.columnCount(), 3);
        for (int i = 0; i < 3; ++i) {
            GridColumn *s = source.columns(i), *t = target.columns(i);
            QCOMPARE(t->Name(), s->Name());
            QCOMPARE(t->fieldName(), s->fieldName());
            QCOMPARE(t->caption(), s->caption());
            QCOMPARE(t->width(), s->width());
            QCOMPARE(t->visible(), s->visible());
            QCOMPARE(t->properties(), s->properties());
            QCOMPARE(t->displayFormatAssigned(), s->displayFormatAssigned());
            QCOMPARE(t->DisplayFormat(), s->DisplayFormat());
            QCOMPARE(t->groupIndex(), s->groupIndex());
            QCOMPARE(t->sortOrder(), s->sortOrder());
            QCOMPARE(t->sortIndex(), s->sortIndex());
            QCOMPARE(t->Options().moving, s->Options().moving);
            QCOMPARE(t->summary().footerKind, s->summary().footerKind);
            QCOMPARE(t->summary().footerFormat, s->summary().footerFormat);
            QCOMPARE(t->summary().groupFooterKind, s->summary().groupFooterKind);
            QCOMPARE(t->filtered(), s->filtered());
            QCOMPARE(t->filterValues(), s->filterValues());
        }
        // Every stored byte is a header letter or an upper-case hex digit: no tag text
        // from a caption can appear in a block.
        const QByteArray block = source.storeToBytes();
        // Only the header letters and upper-case hex digits may appear, so caption text has to be
        // hex-encoded.
        for (char ch : block)
            QVERIFY2(QByteArray("KVOGL0123456789ABCDEF").contains(ch), block.constData());
        QVERIFY(!block.contains('<'));
    }

    // Saved block: colB (width 33) and colNova. With default flags the view puts the block's
    // columns first in block order, creates colNova, hides colA and colExtra after them and keeps
    // colExtra as the same object.
    void restoreCreatesMissingHidesUnnamedDeletesNone()
    {
        GridTableView saved;
        addColumn(saved, "colB", "B")->setWidth(33);
        addColumn(saved, "colNova", "N");
        const QByteArray block = saved.storeToBytes();

        GridTableView view;
        addColumn(view, "colA", "A");
        addColumn(view, "colB", "B");
        GridColumn *extra = addColumn(view, "colExtra", "E");
        view.restoreFromBytes(block);
        QCOMPARE(names(view), (QStringList{"colB", "colNova", "colA(oculta)", "colExtra(oculta)"}));
        QCOMPARE(view.columnByName("colB")->width(), 33);
        QCOMPARE(view.columnByName("colExtra"), extra);

        GridTableView noCreate;
        addColumn(noCreate, "colB", "B");
        // As the result shows, with the first flag false colNova is not created; with the second
        // flag false no column is removed.
        noCreate.restoreFromBytes(block, false, false);
        QCOMPARE(names(noCreate), QStringList{"colB"});

        GridTableView deleting;
        addColumn(deleting, "colA", "A");
        addColumn(deleting, "colB", "B");
        // With both flags true colNova is created and colA, which is not in the block, is removed
        // rather than hidden.
        deleting.restoreFromBytes(block, true, true);
        QCOMPARE(names(deleting), (QStringList{"colB", "colNova"}));
    }

    void optionsLeaveOutFiltersAndSummaries()
    {
        GridTableView source;
        design(source);
        // Options 0 store neither filters nor summaries, so the block is smaller and restores with
        // no filter and no footer summary.
        const QByteArray bare = source.storeToBytes(0);
        QVERIFY(bare.size() < source.storeToBytes().size());
        GridTableView target;
        target.restoreFromBytes(bare);
        QCOMPARE(target.columnByName("colC")->filtered(), false);
        QCOMPARE(target.columnByName("colA")->summary().footerKind, GridSummaryKind::None);
        // A full block read with options that leave filters out keeps the view's filters.
        GridTableView partial;
        addColumn(partial, "colC", "C");
        // Only summaries are read from the full block: colA is created with its Sum footer, while
        // colC keeps the view's own unfiltered state.
        partial.restoreFromBytes(source.storeToBytes(), true, false, gsoUseSummary);
        QCOMPARE(partial.columnByName("colC")->filtered(), false);
        QCOMPARE(partial.columnByName("colA")->summary().footerKind, GridSummaryKind::Sum);
    }

    // The second band is hidden and holds colX; its caption, its visibility and colX's band index
    // must all survive the round trip.
    void bandsRoundTrip()
    {
        GridBandedTableView source;
        source.createBand()->caption = "Primeira";
        GridBand *second = source.createBand();
        second->caption = "Segunda";
        second->visible = false;
        addColumn(source, "colX", "X")->setBandIndex(1);
        GridBandedTableView target;
        target.restoreFromBytes(source.storeToBytes());
        QCOMPARE(target.bandCount(), 2);
        QCOMPARE(target.bands(1)->caption, QString("Segunda"));
        QCOMPARE(target.bands(1)->visible, false);
        QCOMPARE(target.columnByName("colX")->position().bandIndex, 1);
    }

    void badBlocksFailAndChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        GridTableView source;
        design(source);
        const QByteArray good = source.storeToBytes();
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("garbage") << QByteArray("this is no layout at all, not even close");
        // Header offsets used in these rows: the characters at 5 and 6 hold the version, and the
        // eight at 7 to 14 hold the payload length in upper-case hex, counted from HeaderSize.
        QTest::newRow("header only") << good.left(GridLayoutBlock::HeaderSize);
        QTest::newRow("truncated by one") << good.left(good.size() - 1);
        QTest::newRow("truncated in half") << good.left(good.size() / 2);
        QByteArray v0 = good;
        v0[6] = '0';
        QTest::newRow("version 0") << v0;
        // The version becomes 1 and eight digits follow the columns, with the length rewritten to
        // include them; version 1 must end after its columns, so the extra data is an error.
        QByteArray v1Extra = good; // version 1 ended with its columns
        v1Extra[6] = '1';
        v1Extra += "00000000";
        v1Extra.replace(7, 8, QByteArray::number(v1Extra.size() - GridLayoutBlock::HeaderSize, 16).toUpper().rightJustified(8, '0'));
        QTest::newRow("version 1 with data after the columns") << v1Extra;
        // Past what a screen can show: refused as corrupted, not laid out.
        auto oneColumn = [](int count, int width) {
            GridLayoutBlock::Writer w;
            w.putInt(0);
            w.putInt(0);
            w.putInt(count);
            for (int i = 0; i < count; ++i) {
                w.putText(QStringLiteral("c%1").arg(i));
                w.putText(QStringLiteral("F"));
                w.putText(QString());
                w.putInt(width);
                for (int k : {1, 0, 0})
                    w.putInt(k);
                w.putText(QString());
                for (int k : {-1, 0, -1, 0, 15})
                    w.putInt(k);
            }
            return w.finish();
        };
        QTest::newRow("2,200 columns a million wide") << oneColumn(2200, 1000000);
        QTest::newRow("one column a million wide") << oneColumn(1, 1000000);
        QTest::newRow("width one past the bound") << oneColumn(1, GridLayoutBlock::MaxWidth + 1);
        QTest::newRow("columns one past the bound") << oneColumn(GridLayoutBlock::MaxColumns + 1, 64);
        QTest::newRow("a trailing section longer than the block") << [&] {
            // A section with id 1 declares 0x10 = 16 bytes but only "AB" (2 bytes) follows; the
            // outer length is rewritten, so only the section's own length is wrong.
            QByteArray b = good + "0000000100000010" + "AB";
            return b.replace(7, 8, QByteArray::number(b.size() - GridLayoutBlock::HeaderSize, 16).toUpper().rightJustified(8, '0'));
        }();
        QByteArray lowerHex = good;
        // A lower-case digit inside the payload is refused, because every digit must be upper
        // case.
        lowerHex[GridLayoutBlock::HeaderSize + 3] = 'a';
        QTest::newRow("bad digit in payload") << lowerHex;
        QByteArray bigLength = good;
        bigLength.replace(7, 8, "7FFFFFFF");
        QTest::newRow("length past the end") << bigLength;
        QByteArray shortLength = good;
        // The declared payload length is 8 bytes shorter than the fields it holds.
        shortLength.replace(7, 8, QByteArray::number(good.size() - GridLayoutBlock::HeaderSize - 8, 16).toUpper().rightJustified(8, '0'));
        QTest::newRow("length short of the fields") << shortLength;
        GridLayoutBlock::Writer w;
        w.putInt(0);
        w.putInt(3);
        // The third integer is the column count, as in oneColumn; 0x7FFFFFFF columns must be
        // refused before anything is allocated for them.
        w.putInt(0x7FFFFFFF);
        QTest::newRow("absurd column count") << w.finish();
        GridLayoutBlock::Writer t;
        t.putInt(0);
        t.putInt(0);
        t.putInt(1);
        // A text claims almost 2^31 characters, but no text bytes follow.
        t.putInt(0x7FFFFFF0); // text length
        QTest::newRow("absurd text length") << t.finish();
    }

    // Every bad block must throw a KvoError with a message and must leave the view exactly as it
    // was: the same two columns, and colA still 77 wide.
    void badBlocksFailAndChangeNothing()
    {
        QFETCH(QByteArray, bytes);
        GridTableView view;
        addColumn(view, "colA", "A")->setWidth(77);
        addColumn(view, "colZ", "Z");
        QBuffer buf(&bytes);
        buf.open(QIODevice::ReadOnly);
        try {
            view.RestoreFromStream(buf);
            QFAIL("no error");
        } catch (const KvoError &e) {
            QVERIFY(!e.message().isEmpty());
        }
        QCOMPARE(names(view), (QStringList{"colA", "colZ"}));
        QCOMPARE(view.columnByName("colA")->width(), 77);
    }

    // Blocks of every version we write read back; later versions' trailing sections that
    // this reader does not know are skipped; the bounds themselves are accepted.
    void versionsAndBounds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("width");
        GridTableView source;
        addColumn(source, "colA", "A")->setWidth(123);
        const QByteArray current = source.storeToBytes();
        // The current version is "02"; the version 1 row below changes only that digit.
        QCOMPARE(current.mid(5, 2), QByteArray("02"));
        auto withLength = [](QByteArray b) {
            // Rewrites the eight length digits to cover everything after the header, so a block
            // with an appended section stays consistent.
            return b.replace(7, 8, QByteArray::number(b.size() - GridLayoutBlock::HeaderSize, 16).toUpper().rightJustified(8, '0'));
        };
        QTest::newRow("current") << current << 123;
        QByteArray v1 = current;
        v1[6] = '1';
        QTest::newRow("version 1") << v1 << 123;
        QTest::newRow("current with an unknown section")
            << withLength(current + "0000000700000004" + "ABCD") << 123;
        // Version 9 with two sections: id 9 with length 0, then id 0xA with length 8 holding
        // "0000FFFF"; both are skipped.
        QByteArray later = withLength(current + "00000009" "00000000" "0000000A" "00000008" "0000FFFF");
        later[6] = '9';
        QTest::newRow("a later version with two sections") << later << 123;
        source.columns(0)->setWidth(GridLayoutBlock::MaxWidth);
        QTest::newRow("widest column") << source.storeToBytes() << int(GridLayoutBlock::MaxWidth);
        // A width of 5,000,000 is stored as MaxWidth, so it reads back at the bound.
        source.columns(0)->setWidth(5000000); // written within the bound
        QTest::newRow("too wide a column is written at the bound") << source.storeToBytes() << int(GridLayoutBlock::MaxWidth);
    }

    void versionsAndBounds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, width);
        GridTableView view;
        addColumn(view, "colA", "A")->setWidth(40);
        // Text after the block is not read and causes no error.
        view.restoreFromBytes(bytes + "<CONFIGURACAO>");
        QCOMPARE(view.columnByName("colA")->width(), width);
    }

    // Values at the edges of what a block may hold restore without harm into a shown view.
    void extremeValuesRestoreIntoAShownView()
    {
        GridTableView source;
        // A caption of 300 non-Latin-1 characters, and a field name that holds no special meaning
        // for the view.
        GridColumn *a = addColumn(source, "colA", "NAO_EXISTE", QString(300, QChar(0x263A)));
        a->setWidth(GridLayoutBlock::MaxWidth);
        a->setGroupIndex(GridLayoutBlock::MaxColumns);
        a->setSortIndex(GridLayoutBlock::MaxColumns);
        a->setSortOrder(GridSortOrder::Ascending);
        a->setBandIndex(GridLayoutBlock::MaxColumns);
        // A column with no name, which a restore can only match by its field name.
        addColumn(source, QString(), "SEM_NOME");
        const QByteArray block = source.storeToBytes();

        GridBandedTableView view;
        view.createBand();
        // The view is sized and shown, so the restored extreme values reach a visible widget.
        view.site()->resize(300, 200);
        view.site()->show();
        view.restoreFromBytes(block);
        QCOMPARE(view.columnCount(), 2);
        QCOMPARE(view.groupedColumnCount(), 1);
        // Group index MaxColumns comes back as 0 because only one column is grouped.
        QCOMPARE(view.columnByName("colA")->groupIndex(), 0); // renumbered
        QVERIFY(view.columnByFieldName("SEM_NOME"));
        // A second restore must match the unnamed column by its field "SEM_NOME" rather than add
        // it again, so the count stays 2.
        view.restoreFromBytes(block); // again: the unnamed column is matched by field
        QCOMPARE(view.columnCount(), 2);
        // Lets pending events run for the shown view after the restore.
        QTest::qWait(20);
    }

    // Each of the 52 named colours must write as its name and read back from its name in any
    // letter case, and all 52 values must be distinct.
    void colourNames()
    {
        int count = 0;
        const VclColor::NamedColor *table = VclColor::namedColors(&count);
        QCOMPARE(count, 52);
        QSet<quint32> values;
        for (int i = 0; i < count; ++i) {
            const QString name = QString::fromLatin1(table[i].name);
            QCOMPARE(VclColor::colorToString(table[i].value), name);
            QCOMPARE(VclColor::stringToColor(name), table[i].value);
            QCOMPARE(VclColor::stringToColor(name.toLower()), table[i].value);
            QCOMPARE(VclColor::stringToColor(name.toUpper()), table[i].value);
            values.insert(table[i].value);
        }
        QCOMPARE(values.size(), 52);
        QCOMPARE(VclColor::stringToColor("clSkyBlue"), 0x00F0CAA6u);
        QCOMPARE(VclColor::stringToColor("clHotLight"), 0xFF00001Au);
        QCOMPARE(VclColor::stringToColor("clNone"), 0x1FFFFFFFu);
    }

    // "$" hex accepts lower-case digits and fewer than eight digits; a negative decimal wraps to
    // 32 bits, so -16777201 gives 2^32 - 16777201 = 0xFF00000F. Rejected are: nine hex digits,
    // 2^32 in decimal, a leading blank and the "0x" prefix.
    void colourTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<quint32>("value");
        QTest::newRow("zebra hex") << "$00F2E4D7" << true << 0x00F2E4D7u;
        QTest::newRow("lower hex digits") << "$00f2e4d7" << true << 0x00F2E4D7u;
        QTest::newRow("short hex") << "$FF" << true << 0xFFu;
        QTest::newRow("decimal") << "16777215" << true << 0x00FFFFFFu;
        QTest::newRow("negative decimal") << "-16777201" << true << 0xFF00000Fu;
        QTest::newRow("system colour hex") << "$FF00000F" << true << 0xFF00000Fu;
        QTest::newRow("empty") << "" << false << 0u;
        QTest::newRow("word") << "xyz" << false << 0u;
        QTest::newRow("dollar alone") << "$" << false << 0u;
        QTest::newRow("nine hex digits") << "$100000000" << false << 0u;
        QTest::newRow("blank around") << " clRed" << false << 0u;
        QTest::newRow("decimal overflow") << "4294967296" << false << 0u;
        QTest::newRow("C hex") << "0xFF" << false << 0u;
    }

    void colourTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(quint32, value);
        if (valid) {
            QCOMPARE(VclColor::stringToColor(text), value);
            return;
        }
        try {
            VclColor::stringToColor(text);
            QFAIL("no error");
        } catch (const KvoError &e) {
            // The error message must quote the rejected text in single quotes.
            QVERIFY2(e.message().contains(QLatin1Char('\'') + text + QLatin1Char('\'')), qPrintable(e.message()));
        }
    }

    void colourWriting()
    {
        // A value with no name is written as "$" followed by eight upper-case hex digits, and a
        // named value is written as its name; 0x0A is written as hex.
        QCOMPARE(VclColor::colorToString(0x00F2E4D7), QString("$00F2E4D7"));
        QCOMPARE(VclColor::colorToString(0x00F0CAA6), QString("clSkyBlue"));
        QCOMPARE(VclColor::colorToString(0x20000000), QString("clDefault"));
        QCOMPARE(VclColor::colorToString(0x0000000A), QString("$0000000A"));
    }
};

// QTEST_MAIN, rather than the GUI-less main the other test uses, gives this test the application
// object that the shown view needs.
QTEST_MAIN(TestGridLayoutBlock)
#include "tst_gridlayoutblock.moc"
