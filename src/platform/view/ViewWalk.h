#pragma once

#include "RecordData.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class GridColumn;
class GridStyle;
class GridView;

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

    // A row as its cells' display texts one after another in one buffer: cell i is
    // text[ends[i - 1], ends[i]) (from 0 for the first).
    struct TextRow
    {
        RowKind kind = RowKind::Data;
        int level = 0;
        QString text;
        QList<qsizetype> ends;

        qsizetype cellCount() const { return ends.size(); }
        QStringView cell(qsizetype i) const
        {
            const qsizetype from = i ? ends.at(i - 1) : 0;
            return QStringView(text).mid(from, ends.at(i) - from);
        }
    };

    explicit ViewWalk(GridView *view);

    const QList<Column> &columns() const { return m_columns; }
    // Whether number and date cells of records get their display text (on by default). A
    // consumer that writes them as typed values turns it off and saves the formatting.
    void setTypedCellTexts(bool on) { m_typedTexts = on; }
    // Walks the rows; the row handed to `visit` is reused for the next one.
    void walk(const std::function<void(const Row &)> &visit) const;
    // The same rows and display texts as walk(), for a consumer that needs only the texts:
    // the records' texts are made straight into the row's buffer. The row handed to `visit`
    // is reused for the next one.
    void walkTexts(const std::function<void(const TextRow &)> &visit) const;

private:
    void walk(const std::function<void(const Row &)> *visit, const std::function<void(const TextRow &)> *texts) const;

    GridView *m_view;
    QList<Column> m_columns;
    bool m_typedTexts = true;
};
