#pragma once

#include "RecordData.h"

#include <QAnyStringView>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class GridColumn;
class GridStyle;
class GridView;
class ViewTextSink;

// One walk of a view as it is laid out on screen, for exporting and printing: the visible
// columns in their visual order with their widths, then the rows in screen order: the
// column headers (when the view shows them), group rows, data rows, detail headers and
// detail rows of expanded master records, group footers and the footer (when shown).
// Collapsed groups and masters are walked as one row, as the screen shows them; nothing is
// expanded for the walk. A chart view is walked as its data table (the categories and one
// column per visible series), a card view as one line per card.
//
// The walk reads the view's rows once and keeps none of them.
class ViewWalk
{
public:
    struct Column
    {
        QString caption;
        int width = 64;                 // pixels on screen
        const GridColumn *column = nullptr; // none for a chart's columns
    };

    enum class RowKind { Header, Group, Data, DetailHeader, Detail, GroupFooter, Footer };

    struct Cell
    {
        QString text;                   // the display text
        QVariant value;                 // the typed value (null for headers and empty cells)
        FieldType type = FieldType::Unknown;
        QString displayFormat;          // the number picture the text was made with, if any
        Qt::Alignment alignment = Qt::AlignLeft;
        const GridStyle *style = nullptr;
    };

    struct Row
    {
        RowKind kind = RowKind::Data;
        int level = 0;                  // nesting depth: groups and details are deeper
        QList<Cell> cells;
    };

    explicit ViewWalk(GridView *view);

    const QList<Column> &columns() const { return m_columns; }
    // Whether number and date cells of records get their display text (on by default). A
    // consumer that writes them as typed values turns it off and saves the formatting.
    void setTypedCellTexts(bool on) { m_typedTexts = on; }
    // Walks the rows; the row handed to `visit` is reused for the next one.
    void walk(const std::function<void(const Row &)> &visit) const;
    // The same rows and display texts as walk(), for a consumer that needs only the texts:
    // a record's text value is handed as it is held, a number as characters made in place,
    // a date's text as made once per distinct value; no string or cell record per value.
    // Returns the number of rows handed.
    int walkTexts(ViewTextSink &sink) const;

private:
    int walk(const std::function<void(const Row &)> *visit, ViewTextSink *texts) const;

    GridView *m_view;
    QList<Column> m_columns;
    bool m_typedTexts = true;
};

// Receives a walk's rows as display texts (ViewWalk::walkTexts), a row at a time: each cell's
// text in UTF-16, or in Latin-1 for numbers made on the stack. The texts are valid only during
// the call.
//
// A sink may also take rows made on other threads, for a long run of records: part() gives a
// sink of its own for one thread, which keeps the rows handed to it; append() is called on
// the walk's thread, in row order, and puts a part's rows after the rows taken so far, leaving
// the part empty for more. Parts are used by one thread at a time and never at the same time
// as append() is given them.
class ViewTextSink
{
public:
    virtual ~ViewTextSink() = default;
    virtual void textRow(ViewWalk::RowKind kind, int level, const QAnyStringView *cells, qsizetype count) = 0;
    // None (the default): every row is made on the walk's thread.
    virtual std::unique_ptr<ViewTextSink> part() { return nullptr; }
    virtual void append(ViewTextSink &part) { Q_UNUSED(part); }
};
