#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// Reading back the files we write with readers we did not write (Debian's python3 with
// xlrd, csv, json and html.parser; gnumeric's ssconvert). Each returns what the reader saw, or
// throws std::runtime_error with the reader's complaint.
namespace readback {

// xlrd: {"sheets": [{"name", "nrows", "ncols", "widths", "rows": {"r": [[type, value,
// number format, bold], ...]}}]}; only `rows` are listed (all when empty).
QJsonObject xlrd(const QString &path, const QList<int> &rows = {});
// ssconvert: the text rows of every sheet.
QList<QList<QStringList>> ssconvert(const QString &path);
// CSV (UTF-16 with byte-order mark, ";"): the rows; `crlf` gets the count of CR LF pairs.
QList<QStringList> csv(const QString &path, int *crlf = nullptr);
// HTML: every table row as its cells, each "th:" or "td:" followed by the text; `charset`
// gets the charset the page declares.
QList<QStringList> html(const QString &path, QString *charset = nullptr);
// JSON lines through Python's json: one object per line, every line ended by a line break.
QList<QJsonObject> jsonLines(const QString &path);

// One xlrd cell of a sheet: type ("text", "number", "date", "empty"), value, format.
struct XlsCell
{
    QString type;
    QJsonValue value;
    QString format;
    bool bold = false;
};
XlsCell cell(const QJsonObject &sheet, int row, int column);

} // namespace readback
