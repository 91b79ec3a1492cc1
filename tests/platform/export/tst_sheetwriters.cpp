/*
 * Writes spreadsheets through the XLS, CSV and HTML sinks and reads each result back with
 * readback::xlrd, readback::ssconvert, readback::csv and readback::html, checking values, cell
 * types, formats, bold, widths, sheet splitting, quoting and escaping. Cells come from small
 * helper builders. Each writer is driven by begin(), then row() for every row, then finish(), into
 * files under one temporary folder owned by the test object. Other cases look at what a writer
 * leaves on disk: the older file when an export stops before finish() or a write fails,
 * permissions after replacement, and temporary files of dead exports removed while those of
 * running exports stay. main() doubles as a helper process that starts a CSV export and waits on
 * standard input, and leftoversOfEndedExportsRemoved() starts it as another run of the program.
 */
#include "Error.h"
#include "FileSizeLimit.h"
#include "ReadBack.h"
#include "TextWriters.h"
#include "XlsWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <iostream>
#include <string>

using sheet::Cell;
using sheet::CellKind;
using sheet::RowRole;

namespace {

Cell text(const QString &t) { Cell c; c.kind = CellKind::Text; c.text = t; return c; }
// Keeps the value and an optional format. The shown text falls back to QString::number(v), so text
// outputs always have something to print, and the cell is right-aligned.
Cell number(double v, const QString &format = QString(), const QString &shown = QString())
{
    Cell c;
    c.kind = CellKind::Number;
    c.number = v;
    c.format = format;
    c.text = shown.isEmpty() ? QString::number(v) : shown;
    c.alignment = Qt::AlignRight;
    return c;
}
Cell date(const QDateTime &v, const QString &format, const QString &shown)
{
    Cell c;
    c.kind = CellKind::DateTime;
    // The stored value is sheet::serialOf(v), a day number, while shown is the text that text
    // outputs print.
    c.number = sheet::serialOf(v);
    c.format = format;
    c.text = shown;
    return c;
}
Cell empty() { return Cell(); }
// Header cells are bold text, and the XLS checks read the bold flag back.
Cell header(const QString &t) { Cell c = text(t); c.bold = true; return c; }

// n columns named C0, C1 and so on, all of the same width, for cases where names and widths do not
// matter.
QList<sheet::Column> columns(int n, int width = 80)
{
    QList<sheet::Column> out;
    for (int i = 0; i < n; ++i)
        out.append({QStringLiteral("C%1").arg(i), width});
    return out;
}

} // namespace

class TstSheetWriters : public QObject
{
    Q_OBJECT
private slots:
    void xlsCellsAndTypes();
    void xlsRowLimitAndNextSheet_data();
    void xlsRowLimitAndNextSheet();
    void xlsStringTableWithContinuations();
    void xlsCharactersOutsideTheBasicPlane();
    void xlsLargeFile();
    void sheetNames_data();
    void sheetNames();
    void unfinishedWriterLeavesOldFile();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void replacesOlderFile();
    void leftoversOfEndedExportsRemoved();
    void csvQuotingAndEncoding();
    void csvFormulaLikeTexts_data();
    void csvFormulaLikeTexts();
    void htmlEscapingAndTable();

private:
    // One temporary folder for the whole test object. Cases use different file names or subfolders
    // inside it, or remove the file first.
    QTemporaryDir m_dir;
};

// Writes a header, two data rows of mixed kinds and a footer, then checks them cell by cell with
// one reader and as row texts with the other.
void TstSheetWriters::xlsCellsAndTypes()
{
    const QString path = m_dir.filePath(QStringLiteral("cells.xls"));
    {
        XlsWriter w(path, QStringLiteral("Sessões ç"));
        w.begin({{QStringLiteral("Nome"), 140}, {QStringLiteral("Valor"), 70}, {QStringLiteral("Data"), 90},
                 {QStringLiteral("Código"), 50}});
        w.row(RowRole::Header, {header(QStringLiteral("Nome")), header(QStringLiteral("Valor")),
                                header(QStringLiteral("Data")), header(QStringLiteral("Código"))});
        // A text with quotes, angle brackets, an ampersand, CJK and a character outside the Basic
        // Multilingual Plane; a number with a format and its own shown text; a date; and digits
        // that must stay text.
        w.row(RowRole::Data, {text(QStringLiteral("Ação \"já\" <x> & 日本語 😀")), number(1234.5, QStringLiteral("#,##0.00"), QStringLiteral("1.234,50")),
                              date(QDateTime(QDate(2024, 2, 29), QTime(13, 30)), QStringLiteral("dd/mm/yyyy hh:mm"), QStringLiteral("29/02/2024 13:30")),
                              text(QStringLiteral("00123"))});
        // A row with gaps: the empty cells must read back as empty, while the number between them
        // keeps its value.
        w.row(RowRole::Data, {empty(), number(-7), empty(), text(QString())});
        // A footer with fewer cells than there are columns.
        w.row(RowRole::Footer, {header(QStringLiteral("Total")), number(1227.5, QStringLiteral("#,##0.00"))});
        w.finish();
    }
    QVERIFY(QFileInfo(path).size() < 8192); // small: the short-sector stream
    // The book comes back as JSON with a sheets array. Row and column indexes below start at 0,
    // and row 0 is the header.
    const QJsonObject book = readback::xlrd(path);
    const QJsonObject s = book.value(QStringLiteral("sheets")).toArray().at(0).toObject();
    QCOMPARE(s.value(QStringLiteral("name")).toString(), QStringLiteral("Sessões ç"));
    // Four rows: the header, two data rows and the footer.
    QCOMPARE(s.value(QStringLiteral("nrows")).toInt(), 4);
    QCOMPARE(s.value(QStringLiteral("ncols")).toInt(), 4);
    QCOMPARE(readback::cell(s, 0, 1).value.toString(), QStringLiteral("Valor"));
    QVERIFY(readback::cell(s, 0, 1).bold);
    QCOMPARE(readback::cell(s, 1, 0).value.toString(), QStringLiteral("Ação \"já\" <x> & 日本語 😀"));
    QCOMPARE(readback::cell(s, 1, 0).type, QStringLiteral("text"));
    QVERIFY(!readback::cell(s, 1, 0).bold);
    QCOMPARE(readback::cell(s, 1, 1).type, QStringLiteral("number"));
    QCOMPARE(readback::cell(s, 1, 1).value.toDouble(), 1234.5);
    QCOMPARE(readback::cell(s, 1, 1).format, QStringLiteral("#,##0.00"));
    QCOMPARE(readback::cell(s, 1, 2).type, QStringLiteral("xldate"));
    // The whole part is the date's day number, and 13.5 / 24 = 0.5625 is the fraction of the day
    // at 13:30.
    QCOMPARE(readback::cell(s, 1, 2).value.toDouble(), 45351.0 + 13.5 / 24);
    QCOMPARE(readback::cell(s, 1, 2).format, QStringLiteral("dd/mm/yyyy hh:mm"));
    QCOMPARE(readback::cell(s, 1, 3).type, QStringLiteral("text")); // digits kept as text
    QCOMPARE(readback::cell(s, 1, 3).value.toString(), QStringLiteral("00123"));
    QCOMPARE(readback::cell(s, 2, 0).type, QStringLiteral("empty"));
    QCOMPARE(readback::cell(s, 2, 1).value.toDouble(), -7.0);
    QCOMPARE(readback::cell(s, 3, 1).value.toDouble(), 1227.5);
    QVERIFY(readback::cell(s, 3, 0).bold);
    const QJsonArray widths = s.value(QStringLiteral("widths")).toArray();
    QVERIFY(widths.at(0).toInt() > widths.at(1).toInt()); // screen widths carried over

    // The second reader returns each sheet as rows of cell texts.
    const auto sheets = readback::ssconvert(path);
    QCOMPARE(sheets.size(), 1);
    QCOMPARE(sheets.at(0).size(), 4);
    QCOMPARE(sheets.at(0).at(1).at(0), QStringLiteral("Ação \"já\" <x> & 日本語 😀"));
    QCOMPARE(sheets.at(0).at(1).at(1).toDouble(), 1234.5); // the value, as a number
    QCOMPARE(sheets.at(0).at(1).at(2), QStringLiteral("2024/02/29 13:30:00")); // seen as a date
    QCOMPARE(sheets.at(0).at(1).at(3), QStringLiteral("00123"));
    QCOMPARE(sheets.at(0).at(2).at(0), QString());
}

void TstSheetWriters::xlsRowLimitAndNextSheet_data()
{
    QTest::addColumn<int>("dataRows");
    QTest::addColumn<QList<int>>("rowsPerSheet");
    // A sheet holds 65,536 rows, so the header and 65,535 data rows fill it exactly.
    QTest::newRow("header and 65,535 rows fill one sheet") << 65535 << QList<int>{65536};
    // One more data row starts a second sheet, which repeats the header first, hence 2 rows there.
    QTest::newRow("65,536 rows: the last one on a second sheet under the header") << 65536 << QList<int>{65536, 2};
}

void TstSheetWriters::xlsRowLimitAndNextSheet()
{
    QFETCH(int, dataRows);
    QFETCH(QList<int>, rowsPerSheet);
    const QString path = m_dir.filePath(QStringLiteral("limit.xls"));
    {
        XlsWriter w(path, QStringLiteral("Lista"));
        w.begin(columns(3));
        w.row(RowRole::Header, {header(QStringLiteral("N")), header(QStringLiteral("Texto")), header(QStringLiteral("Par"))});
        for (int i = 0; i < dataRows; ++i)
            w.row(RowRole::Data, {number(i), text(QStringLiteral("linha %1").arg(i)), text(i % 2 ? QStringLiteral("ímpar") : QStringLiteral("par"))});
        w.finish();
    }
    const int lastSheet = int(rowsPerSheet.size()) - 1;
    // The rows passed are the ones whose cells are checked: the first two, and the last row of the
    // last sheet.
    const QJsonObject book = readback::xlrd(path, {0, 1, rowsPerSheet.last() - 1});
    const QJsonArray sheets = book.value(QStringLiteral("sheets")).toArray();
    QCOMPARE(sheets.size(), rowsPerSheet.size());
    for (int i = 0; i < sheets.size(); ++i)
        QCOMPARE(sheets.at(i).toObject().value(QStringLiteral("nrows")).toInt(), rowsPerSheet.at(i));
    const QJsonObject last = sheets.at(lastSheet).toObject();
    // The second sheet gets the first one's name with " (2)" added.
    QCOMPARE(last.value(QStringLiteral("name")).toString(), lastSheet ? QStringLiteral("Lista (2)") : QStringLiteral("Lista"));
    QCOMPARE(readback::cell(last, 0, 1).value.toString(), QStringLiteral("Texto"));
    // The last data row written, numbered dataRows - 1, must be the last row of the last sheet.
    // For example, 65535 sits in row 1 of "Lista (2)".
    QCOMPARE(readback::cell(last, rowsPerSheet.last() - 1, 0).value.toDouble(), double(dataRows - 1));
    QCOMPARE(readback::cell(last, rowsPerSheet.last() - 1, 1).value.toString(), QStringLiteral("linha %1").arg(dataRows - 1));

    const auto converted = readback::ssconvert(path);
    QCOMPARE(converted.size(), rowsPerSheet.size());
    for (int i = 0; i < converted.size(); ++i)
        QCOMPARE(converted.at(i).size(), rowsPerSheet.at(i));
    QCOMPARE(converted.last().last().at(1), QStringLiteral("linha %1").arg(dataRows - 1));
}

void TstSheetWriters::xlsStringTableWithContinuations()
{
    // Many distinct strings, one-byte and two-byte, and long ones that must be split
    // across continuation records in the middle of their characters.
    const QString path = m_dir.filePath(QStringLiteral("sst.xls"));
    QStringList expected;
    // Three kinds of text in turn (accented Latin, Cyrillic and plain ASCII), each carrying its
    // index, so all 3000 are distinct.
    for (int i = 0; i < 3000; ++i)
        expected.append(i % 3 == 0 ? QStringLiteral("Sessão bloqueada número %1 çãõ").arg(i)
                                   : i % 3 == 1 ? QStringLiteral("Блокировка %1 ключ").arg(i)
                                                : QStringLiteral("plain text %1").arg(i));
    // 10,000 one-byte characters, then 5,000 CJK characters, each string ending in a marker, so a
    // piece lost or doubled at a split shows up in the comparison.
    expected.append(QString(10000, QLatin1Char('a')) + QStringLiteral("FIM"));
    expected.append(QString(5000, QChar(0x4E2D)) + QStringLiteral("終"));
    // A short string after the long ones checks that what follows a split string is read from the
    // right place.
    expected.append(QStringLiteral("after the long ones"));
    {
        XlsWriter w(path);
        w.begin(columns(2));
        for (int i = 0; i < expected.size(); ++i)
            w.row(RowRole::Data, {text(expected.at(i)), text(expected.at(i % 7))}); // repeats share entries
        w.finish();
    }
    const QJsonObject s = readback::xlrd(path).value(QStringLiteral("sheets")).toArray().at(0).toObject();
    QCOMPARE(s.value(QStringLiteral("nrows")).toInt(), int(expected.size()));
    // In every row, column 1 repeats one of the first seven strings.
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(readback::cell(s, i, 0).value.toString(), expected.at(i));
        QCOMPARE(readback::cell(s, i, 1).value.toString(), expected.at(i % 7));
    }
    const auto converted = readback::ssconvert(path);
    QCOMPARE(converted.at(0).size(), int(expected.size()));
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(converted.at(0).at(i).at(0), expected.at(i));
}

// Characters outside the Basic Multilingual Plane (two UTF-16 units each) in strings that
// go on in continuation records, at every offset against the records' ends, and at the
// 32,767-character cut of a cell: each read back whole by both readers, the cut before a
// character rather than in the middle of one.
void TstSheetWriters::xlsCharactersOutsideTheBasicPlane()
{
    const QString path = m_dir.filePath(QStringLiteral("emoji.xls"));
    const QString emoji = QStringLiteral("😀");
    // many(n) is n emoji, which is 2n UTF-16 units.
    auto many = [&](int n) { return emoji.repeated(n); };
    QStringList written, expected;
    // 3000 strings of three emoji each fill records, so the later strings start at varied offsets.
    for (int i = 0; i < 3000; ++i)
        written << QStringLiteral("Café %1 nº %2 %1%1").arg(emoji).arg(i);
    // a long run of pairs after 0..9 single units: a record's end meets the run at both halves
    for (int prefix = 0; prefix < 10; ++prefix)
        written << QString(prefix, QChar(0x4E2D)) + many(2500) + QStringLiteral("fim");
    // Up to here nothing reaches the cut, so expected is the same as written.
    expected = written;
    written << many(16000);              // over 32,000 units: continued three times
    expected << many(16000);
    written << many(16384);              // 32,768 units: the cut would leave half a pair
    expected << many(16383);
    // 32,766 units followed by a pair would end at unit 32,768, so the whole pair and the rest are
    // dropped, leaving the 32,766 CJK characters.
    written << QString(32766, QChar(0x4E2D)) + emoji + QStringLiteral("resto");
    expected << QString(32766, QChar(0x4E2D));
    written << QString(32765, QLatin1Char('a')) + emoji + QStringLiteral("resto"); // the cut right after a pair
    expected << QString(32765, QLatin1Char('a')) + emoji;
    written << QStringLiteral("depois dos longos %1").arg(emoji);
    expected << written.last();
    {
        XlsWriter w(path);
        w.begin(columns(1));
        for (const QString &t : written)
            w.row(RowRole::Data, {text(t)});
        w.finish();
    }
    const QJsonObject s = readback::xlrd(path).value(QStringLiteral("sheets")).toArray().at(0).toObject();
    QCOMPARE(s.value(QStringLiteral("nrows")).toInt(), int(expected.size()));
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(readback::cell(s, i, 0).value.toString(), expected.at(i));
    const auto converted = readback::ssconvert(path);
    QCOMPARE(converted.at(0).size(), int(expected.size()));
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(converted.at(0).at(i).value(0), expected.at(i));
}

void TstSheetWriters::xlsLargeFile()
{
    // Over 7 MB: the allocation table needs more sectors than the header can list.
    const QString path = m_dir.filePath(QStringLiteral("large.xls"));
    // 60,000 rows is under the 65,536 that one sheet holds, so all of them stay on one sheet.
    const int rows = 60000;
    // The row and column in front make every text distinct, so the string table grows with the
    // rows.
    auto value = [](int r, int c) { return QStringLiteral("%1-%2-").arg(r).arg(c) + QString(60, QChar(u'a' + (r + c) % 26)); };
    {
        XlsWriter w(path);
        w.begin(columns(3));
        for (int r = 0; r < rows; ++r)
            w.row(RowRole::Data, {text(value(r, 0)), text(value(r, 1)), number(r * 0.5, QStringLiteral("0.0"))});
        w.finish();
    }
    // Checked so that the case really reaches the size named above; the size is printed when it
    // falls short.
    QVERIFY2(QFileInfo(path).size() > 7 * 1024 * 1024, qPrintable(QString::number(QFileInfo(path).size())));
    // The first rows, one in the middle and the last row.
    const QList<int> probe{0, 1, 31337, rows - 1};
    const QJsonObject s = readback::xlrd(path, probe).value(QStringLiteral("sheets")).toArray().at(0).toObject();
    QCOMPARE(s.value(QStringLiteral("nrows")).toInt(), rows);
    for (int r : probe) {
        QCOMPARE(readback::cell(s, r, 0).value.toString(), value(r, 0));
        QCOMPARE(readback::cell(s, r, 1).value.toString(), value(r, 1));
        QCOMPARE(readback::cell(s, r, 2).value.toDouble(), r * 0.5);
    }
    const auto converted = readback::ssconvert(path);
    QCOMPARE(converted.at(0).size(), rows);
    QCOMPARE(converted.at(0).last().at(1), value(rows - 1, 1));
}

void TstSheetWriters::sheetNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error"); // part of the message; empty: accepted
    QTest::newRow("plain") << QStringLiteral("Locks") << QString();
    // 31 characters is the longest name accepted; 32 is refused with a message containing "mais de
    // 31".
    QTest::newRow("31 characters") << QString(31, QLatin1Char('x')) << QString();
    QTest::newRow("accents and blanks") << QStringLiteral("Sessões de hoje") << QString();
    QTest::newRow("32 characters") << QString(32, QLatin1Char('x')) << QStringLiteral("mais de 31");
    QTest::newRow("empty") << QString() << QStringLiteral("vazio");
    // Each of the seven characters between two letters, for example "a:b", must be refused.
    for (const char *bad : {":", "\\", "/", "?", "*", "[", "]"})
        QTest::newRow(bad) << QStringLiteral("a%1b").arg(QLatin1String(bad)) << QStringLiteral("caractere inválido");
}

void TstSheetWriters::sheetNames()
{
    QFETCH(QString, name);
    QFETCH(QString, error);
    const QString path = m_dir.filePath(QStringLiteral("name.xls"));
    // Removes the previous row's file, so the check that a refused name leaves no file is not
    // fooled by it.
    QFile::remove(path);
    try {
        // Built inside try so that a refusal from the constructor or from any later call ends up
        // in the catch below.
        XlsWriter w(path, name);
        w.begin(columns(1));
        w.row(RowRole::Data, {text(QStringLiteral("x"))});
        w.finish();
        // Reaching this line means nothing threw, which is right only for rows that expect no
        // error.
        QVERIFY2(error.isEmpty(), "name accepted");
        const QJsonObject s = readback::xlrd(path).value(QStringLiteral("sheets")).toArray().at(0).toObject();
        QCOMPARE(s.value(QStringLiteral("name")).toString(), name);
    } catch (const KvoError &e) {
        QVERIFY2(!error.isEmpty(), qPrintable(e.message()));
        QVERIFY2(e.message().contains(error), qPrintable(e.message()));
        // A refused name must leave no file at the path.
        QVERIFY(!QFileInfo::exists(path));
    }
}

void TstSheetWriters::unfinishedWriterLeavesOldFile()
{
    // The same check runs for each writer type.
    for (const QString &ext : {QStringLiteral("xls"), QStringLiteral("csv"), QStringLiteral("html")}) {
        const QString path = m_dir.filePath(QStringLiteral("old.") + ext);
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        {
            // Held through the Sink base, so one path drives every writer type; it is destroyed at
            // the end of the block without finish().
            std::unique_ptr<sheet::Sink> w;
            if (ext == QLatin1String("xls"))
                w = std::make_unique<XlsWriter>(path);
            else if (ext == QLatin1String("csv"))
                w = std::make_unique<CsvWriter>(path);
            else
                w = std::make_unique<HtmlWriter>(path);
            w->begin(columns(1));
            w->row(RowRole::Data, {text(QStringLiteral("new"))});
        } // an error ended the export before finish()
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old"));
        // The pattern "old.<ext>*", with hidden files included, would also catch a temporary file
        // named after the target; only the target itself may be there.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("old.") + ext + QLatin1Char('*')}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("old.") + ext}); // no temporary file left
    }
}

namespace {

// Picks the writer by extension: HTML for anything that is neither "xls" nor "csv".
std::unique_ptr<sheet::Sink> writerFor(const QString &ext, const QString &path)
{
    if (ext == QLatin1String("xls"))
        return std::make_unique<XlsWriter>(path);
    if (ext == QLatin1String("csv"))
        return std::make_unique<CsvWriter>(path);
    return std::make_unique<HtmlWriter>(path);
}

// Returns the whole file, or an empty array when it cannot be opened, so a missing file simply
// compares unequal.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

void TstSheetWriters::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<QString>("ext");
    QTest::addColumn<bool>("diskFull"); // else the target is a folder
    // Two rows per writer type, six in all.
    for (const char *ext : {"xls", "csv", "html"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, disk full midway").arg(QLatin1String(ext)))) << QString::fromLatin1(ext) << true;
        QTest::newRow(qPrintable(QStringLiteral("%1, the target a folder").arg(QLatin1String(ext)))) << QString::fromLatin1(ext) << false;
    }
}

// A write that fails (the disk full after 64 KiB, megabytes to write; a folder where the
// file should go) is reported as an error, leaves the older file as it was and no temporary
// file behind.
void TstSheetWriters::failedWriteKeepsOldFile()
{
    QFETCH(QString, ext);
    QFETCH(bool, diskFull);
    // One subfolder per row, named by the extension and the bool as 0 or 1, so the entry check
    // below sees only this row's files.
    const QString folder = m_dir.filePath(QStringLiteral("failed-%1-%2").arg(ext).arg(diskFull));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/out.") + ext;
    if (diskFull) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
    } else {
        // A folder at the target's path makes the final file impossible to write.
        QVERIFY(QDir().mkdir(path));
    }
    QString error;
    {
        // Lasts only for this block, and the writer is created and destroyed inside it.
        FileSizeLimit full(64 * 1024);
        try {
            std::unique_ptr<sheet::Sink> w = writerFor(ext, path);
            w->begin(columns(2));
            // 4000 rows of more than 300 characters add up to megabytes, far past 64 KiB; the
            // folder rows need only 3.
            const int rows = diskFull ? 4000 : 3;
            for (int r = 0; r < rows; ++r)
                w->row(RowRole::Data, {text(QStringLiteral("%1 ").arg(r) + QString(300, QChar(u'a' + r % 26))),
                                       number(r)});
            w->finish();
        } catch (const KvoError &e) {
            error = e.message();
        }
    }
    // Every failure must reach the caller as a KvoError with a message.
    QVERIFY2(!error.isEmpty(), "the failure was not reported");
    if (ext != QLatin1String("xls") || !diskFull) // XLS rows first go to a spool file of their own
        QVERIFY2(error.contains(path), qPrintable(error));
    if (diskFull)
        QCOMPARE(contents(path), QByteArray("old"));
    else
        QVERIFY(QFileInfo(path).isDir());
    // Only the target name is left, as the old file or the folder, with no temporary file beside
    // it.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QFileInfo(path).fileName()});
}

// A finished file replaces an older one of the same name, keeping its permissions, and
// leaves nothing else in the folder.
void TstSheetWriters::replacesOlderFile()
{
    // a small file, and a large one
    for (const QString &ext : {QStringLiteral("xls"), QStringLiteral("csv"), QStringLiteral("html"), QStringLiteral("large.csv")}) {
        const QString folder = m_dir.filePath(QStringLiteral("replace-") + ext);
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/out.") + ext;
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            const QByteArray mb(1 << 20, 'x'); // larger than what replaces it
            // 3 MiB of 'x', or 80 MiB for the "large.csv" entry, so the old file is larger than
            // any replacement and leftover bytes would show.
            for (int i = 0; i < (ext.startsWith(QLatin1String("large")) ? 80 : 3); ++i)
                f.write(mb);
        }
        // A specific set of permissions, so that keeping them can be checked after the
        // replacement.
        const QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
        QVERIFY(QFile::setPermissions(path, permissions));
        {
            // section(u'.', -1) takes the last part, so "large.csv" drives the CSV writer.
            std::unique_ptr<sheet::Sink> w = writerFor(ext.section(u'.', -1), path);
            w->begin(columns(1));
            w->row(RowRole::Data, {text(QStringLiteral("new"))});
            w->finish();
        }
        // No run of the old 'x' bytes may survive, and the new file must be under 1 MiB.
        QVERIFY(!contents(path).contains("xxx"));
        QVERIFY(QFileInfo(path).size() < (1 << 20));
        // The User flags describe the running user's access rather than stored bits, so they are
        // masked out before comparing.
        QCOMPARE(QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser), permissions);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{QFileInfo(path).fileName()});
        if (ext.endsWith(QLatin1String("csv")))
            QCOMPARE(readback::csv(path), QList<QStringList>{{QStringLiteral("new")}});
    }
}

namespace {

// Another run of the program exporting to `path`: it writes a line and stays in the middle of
// the export until told "fim" (then finishes the file) or killed.
struct OtherExport
{
    // Runs this same test executable in its helper mode.
    QProcess process;

    explicit OtherExport(const QString &path)
    {
        // Started with applicationFilePath(), so that main() takes its --exporta-e-espera branch.
        process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--exporta-e-espera"), path});
        // Waits up to 30 s for the helper's first line, which it prints after writing its first
        // row.
        process.waitForReadyRead(30000);
    }
    // True when the helper printed "exportando", meaning its export has started and is waiting.
    bool inTheMiddle() { return process.readAllStandardOutput().startsWith("exportando"); }
    bool finish()
    {
        // "fim" on standard input lets the helper write its second row and finish. Closing the
        // channel ends the helper's getline even if that line is never read.
        process.write("fim\n");
        process.closeWriteChannel();
        // Counts as success only if the helper ends normally within 30 s with exit code 0.
        return process.waitForFinished(30000) && process.exitCode() == 0;
    }
    ~OtherExport()
    {
        // A helper still running when the object goes away is killed, so no helper outlives a
        // failed case.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(30000);
        }
    }
};

QStringList entries(const QString &folder)
{
    // Sorted, so comparisons with a fixed list do not depend on directory order.
    QStringList list = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    list.sort();
    return list;
}

} // namespace

// An export killed in the middle leaves its temporary file beside its target; the next export
// to that folder removes it. It leaves the temporary files of exports still running, in this
// run of the program and in another, which then finish as they should.
void TstSheetWriters::leftoversOfEndedExportsRemoved()
{
    const QString folder = m_dir.filePath(QStringLiteral("leftovers"));
    QVERIFY(QDir().mkpath(folder));
    // an export of another run of the program, still writing
    OtherExport running(folder + QStringLiteral("/running.csv"));
    QVERIFY(running.inTheMiddle());
    // our own export, still writing
    CsvWriter ours(folder + QStringLiteral("/ours.csv"));
    // After this row, ours is in the middle of its export with its temporary file present.
    ours.row(RowRole::Data, {text(QStringLiteral("ours")), text(QStringLiteral("1"))});
    // two exports killed midway, each leaving its temporary file
    {
        OtherExport killed1(folder + QStringLiteral("/killed.csv"));
        // Two exports to the same target at once must get distinct temporary files.
        OtherExport killed2(folder + QStringLiteral("/killed.csv"));
        QVERIFY(killed1.inTheMiddle());
        QVERIFY(killed2.inTheMiddle());
        for (OtherExport *killed : {&killed1, &killed2}) {
            // Killed rather than finished, so their temporary files stay behind.
            killed->process.kill();
            QVERIFY(killed->process.waitForFinished(30000));
        }
    }
    // the exports started meanwhile left each other's files alone
    const QStringList before = entries(folder);
    // Temporary files carry the target's name, eight hex digits and ".tmp". There must be two for
    // killed.csv, one for each running export, and nothing else, not even a final file.
    QCOMPARE(before.filter(QRegularExpression(QStringLiteral("^killed\\.csv\\.[0-9a-f]{8}\\.tmp$"))).size(), 2);
    QCOMPARE(before.filter(QRegularExpression(QStringLiteral("^running\\.csv\\.[0-9a-f]{8}\\.tmp$"))).size(), 1);
    QCOMPARE(before.filter(QRegularExpression(QStringLiteral("^ours\\.csv\\.[0-9a-f]{8}\\.tmp$"))).size(), 1);
    QCOMPARE(before.size(), 4);

    // the next export to the folder
    for (const QString &ext : {QStringLiteral("csv"), QStringLiteral("xls")}) {
        // Both a CSV and an XLS export run, and the folder is checked only after both.
        std::unique_ptr<sheet::Sink> w = writerFor(ext, folder + QStringLiteral("/next.") + ext);
        w->begin(columns(1));
        w->row(RowRole::Data, {text(QStringLiteral("next"))});
        w->finish();
    }
    QStringList after = entries(folder);
    // The killed exports' leftovers are gone, while the running exports' temporary files remain.
    QCOMPARE(after.filter(QStringLiteral("killed")), QStringList());
    QCOMPARE(after.size(), 4); // the two running exports' files and the two new files
    QVERIFY(after.contains(QStringLiteral("next.csv")));
    QVERIFY(after.contains(QStringLiteral("next.xls")));

    // the running exports were not disturbed
    ours.row(RowRole::Data, {text(QStringLiteral("ours")), text(QStringLiteral("2"))});
    ours.finish();
    // The helper finishes its file as well.
    QVERIFY(running.finish());
    QCOMPARE(entries(folder), (QStringList{QStringLiteral("next.csv"), QStringLiteral("next.xls"),
                                           QStringLiteral("ours.csv"), QStringLiteral("running.csv")}));
    QCOMPARE(readback::csv(folder + QStringLiteral("/ours.csv")),
             (QList<QStringList>{{QStringLiteral("ours"), QStringLiteral("1")}, {QStringLiteral("ours"), QStringLiteral("2")}}));
    // The helper's file holds the row written before the pause and the one written after "fim".
    QCOMPARE(readback::csv(folder + QStringLiteral("/running.csv")),
             (QList<QStringList>{{QStringLiteral("linha 1")}, {QStringLiteral("linha 2")}}));
    QCOMPARE(readback::csv(folder + QStringLiteral("/next.csv")), QList<QStringList>{{QStringLiteral("next")}});
}

void TstSheetWriters::csvQuotingAndEncoding()
{
    const QString path = m_dir.filePath(QStringLiteral("t.csv"));
    // The rows contain quotes, semicolons between quotes, an empty field and text outside the
    // Basic Multilingual Plane.
    const QList<QStringList> rows{
        {QStringLiteral("Nome"), QStringLiteral("Obs")},
        {QStringLiteral("diz \"olá\""), QStringLiteral("a\";\"b")},
        {QString(), QStringLiteral("日本語 😀; x")},
        {QStringLiteral("\"\""), QStringLiteral("fim")},
    };
    {
        CsvWriter w(path);
        w.begin(columns(2));
        for (const QStringList &r : rows)
            w.row(RowRole::Data, {text(r.at(0)), text(r.at(1))});
        w.finish();
    }
    int crlf = 0;
    // readback::csv counts the lines that end in CR LF into crlf, and every row must end that way.
    QCOMPARE(readback::csv(path, &crlf), rows);
    QCOMPARE(crlf, int(rows.size()));

    // a quote at every place of texts short and long (texts are copied in blocks of
    // characters up to the first quote), and texts of quotes alone
    QList<QStringList> quotes;
    // For each n from 0 to 40, one field of n quotes alone, then n fields of n letters with the
    // quote at each place in turn. For example, n = 3 gives three quotes, then "bc, a"c and ab", a
    // line of n + 1 fields.
    for (int n = 0; n <= 40; ++n) {
        QStringList line{QString(n, QLatin1Char('"'))};
        for (int at = 0; at < n; ++at) {
            QString t;
            for (int i = 0; i < n; ++i)
                t += i == at ? QChar(u'"') : QChar(u'a' + i % 26);
            line << t;
        }
        quotes << line;
    }
    const QString quotesPath = m_dir.filePath(QStringLiteral("quotes.csv"));
    {
        CsvWriter w(quotesPath);
        // 41 columns, for the widest line at n = 40.
        w.begin(columns(41));
        for (const QStringList &line : quotes) {
            QList<Cell> cells;
            for (const QString &t : line)
                cells << text(t);
            w.row(RowRole::Data, cells);
        }
        w.finish();
    }
    QCOMPARE(readback::csv(quotesPath), quotes);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    // The file starts with the UTF-16 little-endian byte-order mark FF FE, then the quote opening
    // the first field and N, two bytes each, so even a plain field like Nome is quoted.
    QVERIFY(raw.startsWith(QByteArrayView("\xFF\xFE\"\0N\0", 6)));
}

void TstSheetWriters::csvFormulaLikeTexts_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("typed"); // a number cell
    QTest::addColumn<QString>("expected");
    // A leading =, +, @, -, tab or carriage return gets an apostrophe in front, whatever follows
    // it.
    QTest::newRow("=") << QStringLiteral("=1+1") << false << QStringLiteral("'=1+1");
    QTest::newRow("+") << QStringLiteral("+cmd|' /C calc'!A0") << false << QStringLiteral("'+cmd|' /C calc'!A0");
    QTest::newRow("@") << QStringLiteral("@SUM(A1:A2)") << false << QStringLiteral("'@SUM(A1:A2)");
    QTest::newRow("-") << QStringLiteral("-2+3+cmd|' /C calc'!A0") << false << QStringLiteral("'-2+3+cmd|' /C calc'!A0");
    QTest::newRow("- alone") << QStringLiteral("-") << false << QStringLiteral("'-");
    QTest::newRow("tab") << QStringLiteral("\t=1+1") << false << QStringLiteral("'\t=1+1");
    QTest::newRow("carriage return") << QStringLiteral("\r=1+1") << false << QStringLiteral("'\r=1+1");
    QTest::newRow("quote after") << QStringLiteral("=\"x\"") << false << QStringLiteral("'=\"x\"");
    QTest::newRow("long") << QStringLiteral("=") + QString(100, QLatin1Char('a')) << false
                          << QStringLiteral("'=") + QString(100, QLatin1Char('a'));
    // Only the first character counts: the same sign inside the text, or after a blank, leaves the
    // text unchanged.
    QTest::newRow("inside the text") << QStringLiteral("a=1+1") << false << QStringLiteral("a=1+1");
    QTest::newRow("blank first") << QStringLiteral(" =1") << false << QStringLiteral(" =1");
    QTest::newRow("empty") << QString() << false << QString();
    // Number cells are written as shown, even with a leading minus.
    QTest::newRow("negative number") << QStringLiteral("-7") << true << QStringLiteral("-7");
    QTest::newRow("negative with separators") << QStringLiteral("-1.234,50") << true << QStringLiteral("-1.234,50");
    QTest::newRow("negative with exponent") << QStringLiteral("-1.5e-07") << true << QStringLiteral("-1.5e-07");
    // A text that reads as a negative number is left alone, while "-1-2" below, which is not a
    // number, gets the apostrophe.
    QTest::newRow("a number's text in a text cell") << QStringLiteral("-12,5") << false << QStringLiteral("-12,5");
    QTest::newRow("a signed sum in a text cell") << QStringLiteral("-1-2") << false << QStringLiteral("'-1-2");
}

// A text that a spreadsheet program would run as a formula gets an apostrophe before it;
// numbers stay as they are.
void TstSheetWriters::csvFormulaLikeTexts()
{
    QFETCH(QString, value);
    QFETCH(bool, typed);
    QFETCH(QString, expected);
    const QString path = m_dir.filePath(QStringLiteral("formula.csv"));
    {
        CsvWriter w(path);
        w.begin(columns(3));
        w.row(RowRole::Header, {header(QStringLiteral("A")), header(QStringLiteral("B")), header(QStringLiteral("C"))});
        // typed builds a number cell whose shown text is value itself, so expected is that same
        // text.
        Cell c = typed ? number(value.toDouble(), QString(), value) : text(value);
        // The cell goes first and last in the row, so the check covers both the start of a line
        // and a field after a separator.
        w.row(RowRole::Data, {c, text(QStringLiteral("x")), c});
        w.finish();
    }
    QCOMPARE(readback::csv(path), (QList<QStringList>{{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")},
                                                      {expected, QStringLiteral("x"), expected}}));
}

void TstSheetWriters::htmlEscapingAndTable()
{
    const QString path = m_dir.filePath(QStringLiteral("t.html"));
    {
        // The title has angle brackets as well.
        HtmlWriter w(path, QStringLiteral("Lista <1>"));
        w.begin(columns(2));
        w.row(RowRole::Header, {header(QStringLiteral("A & B")), header(QStringLiteral("<C>"))});
        // A group row with a single cell.
        w.row(RowRole::Group, {text(QStringLiteral("Grupo : \"x\""))});
        w.row(RowRole::Data, {text(QStringLiteral("1 < 2 & 'q' \"d\"")), number(3.5, QString(), QStringLiteral("3,5"))});
        w.row(RowRole::Data, {text(QStringLiteral("Ação 日本")), empty()});
        w.finish();
    }
    QString charset;
    // Returns each row's cells as "th:" or "td:" followed by the text, and reports the charset the
    // file declares.
    const QList<QStringList> rows = readback::html(path, &charset);
    QCOMPARE(charset.toLower(), QStringLiteral("utf-8"));
    const QList<QStringList> expected{
        {QStringLiteral("th:A & B"), QStringLiteral("th:<C>")},
        {QStringLiteral("td:Grupo : \"x\"")},
        {QStringLiteral("td:1 < 2 & 'q' \"d\""), QStringLiteral("td:3,5")},
        {QStringLiteral("td:Ação 日本"), QStringLiteral("td:")},
    };
    // The parsed texts equal what was written, so every escape turns back into the original
    // character.
    QCOMPARE(rows, expected);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    QVERIFY(!raw.contains("1 < 2")); // escaped in the file, not only read back leniently
    QVERIFY(raw.contains("&lt;C&gt;"));
}

// Besides the tests, the other run of the program of leftoversOfEndedExportsRemoved().
int main(int argc, char **argv)
{
    // Helper mode, taken before QCoreApplication and the tests. It writes one row, prints
    // "exportando" and waits for "fim" on standard input.
    if (argc == 3 && qstrcmp(argv[1], "--exporta-e-espera") == 0) {
        CsvWriter w(QString::fromLocal8Bit(argv[2]));
        w.row(RowRole::Data, {text(QStringLiteral("linha 1"))});
        std::fputs("exportando\n", stdout);
        // Flushed so that the parent's waitForReadyRead() sees the line at once.
        std::fflush(stdout);
        std::string line;
        if (!std::getline(std::cin, line) || line != "fim")
            return 1; // the export ends without its file
        // Only after "fim" does it write the second row and finish the file.
        w.row(RowRole::Data, {text(QStringLiteral("linha 2"))});
        w.finish();
        return 0;
    }
    // Any other command line runs the test cases.
    QCoreApplication app(argc, argv);
    TstSheetWriters test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_sheetwriters.moc"
