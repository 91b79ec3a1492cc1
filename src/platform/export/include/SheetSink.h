#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>

#include <Qt>

class ViewTextSink;

// What a writer of a laid-out sheet is fed: the columns once, then the rows in order, then
// finish(). Writers stream to their file; none keeps the rows it was given.
namespace sheet {

struct Column
{
    QString caption;
    int widthPixels = 64;
};

enum class CellKind { Empty, Text, Number, DateTime };

// One cell. `text` is the display text (always set, also for typed cells); `number` the
// typed value of Number and DateTime cells (a DateTime as days since 1899-12-30, the
// spreadsheet's day count); `format` the spreadsheet number format of a typed cell
// ("#,##0.00", "dd/mm/yyyy"), empty for the general format.
struct Cell
{
    CellKind kind = CellKind::Empty;
    QString text;
    double number = 0;
    QString format;
    Qt::Alignment alignment = Qt::AlignLeft;
    bool bold = false;
};

enum class RowRole { Header, Group, Data, DetailHeader, Detail, GroupFooter, Footer };

class Sink
{
public:
    virtual ~Sink() = default;
    // The sheet's columns, left to right. Called once, before the first row.
    virtual void begin(const QList<Column> &columns) = 0;
    // One row; `cells` may be shorter or longer than the column list.
    virtual void row(RowRole role, const QList<Cell> &cells) = 0;
    // Completes the file. A writer that is destroyed without finish() leaves no file.
    virtual void finish() = 0;
    // True for a writer that ignores the text of Number and DateTime cells.
    virtual bool wantsTypedValuesOnly() const { return false; }
    // A writer that writes nothing but the cells' display texts may take the rows as texts
    // handed cell by cell instead of through row(); begin() and finish() are called as ever.
    virtual ViewTextSink *textSink() { return nullptr; }
};

// The spreadsheet's day count of a date and time: days since 1899-12-30 plus the fraction
// of the day.
double serialOf(const QDateTime &value);
double serialOf(const QDate &value);

} // namespace sheet
