#pragma once

#include "OutputBuffer.h"
#include "SheetSink.h"
#include "ViewWalk.h"

#include <QString>

// The sheet as text: every cell's display text between double quotes (inner quotes
// doubled), ";" between cells, CR LF after each line, UTF-16 little-endian with a
// byte-order mark. The texts are quoted straight into the output blocks. A text that a
// spreadsheet program would run as a formula (one that starts with = + - @, a tab or a
// carriage return, and is not a plain number such as "-5" or "-1.234,50") gets an apostrophe
// before it; number and date cells handed to row() are written as they are.
class CsvWriter : public sheet::Sink, private ViewTextSink
{
public:
    explicit CsvWriter(const QString &path);
    ~CsvWriter() override;
    void begin(const QList<sheet::Column> &columns) override;
    void row(sheet::RowRole role, const QList<sheet::Cell> &cells) override;
    ViewTextSink *textSink() override { return this; }
    void finish() override;

private:
    class Part;

    void textRow(ViewWalk::RowKind kind, int level, const QAnyStringView *cells, qsizetype count) override;
    std::unique_ptr<ViewTextSink> part() override;
    void append(ViewTextSink &part) override;

    QString m_path;
    OutputBuffer m_out;
};

// The sheet as a web page in UTF-8: one table, the header row as header cells, group and
// total rows marked by their class, text escaped.
class HtmlWriter : public sheet::Sink
{
public:
    explicit HtmlWriter(const QString &path, const QString &title = QString());
    ~HtmlWriter() override;
    void begin(const QList<sheet::Column> &columns) override;
    void row(sheet::RowRole role, const QList<sheet::Cell> &cells) override;
    void finish() override;

    static QString escaped(const QString &text);

private:
    QString m_path;
    QString m_title;
    OutputBuffer m_out;
    int m_columns = 0;
    bool m_inHead = false;
    bool m_bodyOpen = false;
};
