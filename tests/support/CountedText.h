#pragma once

// A cell value that records each time it is turned into text, as a view does when it reads a
// cell to show it. A data set column of these tells which rows a view read, without looking
// inside the view: put CountedText{row} in a column's cells, and read TextReads afterwards.

#include <QMetaType>
#include <QString>

#include <set>

struct CountedText
{
    int row = -1;
};
Q_DECLARE_METATYPE(CountedText)

struct TextReads
{
    long count = 0;       // texts made
    std::set<int> rows;   // the rows they were made for

    void clear()
    {
        count = 0;
        rows.clear();
    }

    // The reads of every CountedText; the first call registers the conversion to text.
    static TextReads &instance()
    {
        static TextReads reads;
        static const bool registered = QMetaType::registerConverter<CountedText, QString>([](const CountedText &c) {
            ++reads.count;
            reads.rows.insert(c.row);
            return QString::number(c.row);
        });
        Q_UNUSED(registered);
        return reads;
    }
};
