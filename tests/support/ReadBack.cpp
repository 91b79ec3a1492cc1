/*
 * Runs an outside reader script under /usr/bin/python3 with a subcommand (xlrd, ssconvert, csv,
 * html, jsonl) and the file path, parses the JSON it prints on standard output and reshapes it
 * into Qt lists. Every public function goes through run(), so all share one failure rule: a
 * timeout, crash, non-zero exit or output that is not JSON throws std::runtime_error carrying the
 * arguments or the parse error.
 */
#include "ReadBack.h"

#include <QJsonDocument>
#include <QProcess>

#include <stdexcept>

namespace readback {
namespace {

QJsonObject run(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(READBACK_SCRIPT)} + args);
    // Waits up to 600000 ms (ten minutes); the reader's standard error goes into the exception so
    // a failing test shows the reader's own complaint.
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(("reader failed: " + args.join(QLatin1Char(' ')) + "\n"
                                  + QString::fromUtf8(p.readAllStandardError()))
                                     .toStdString());
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &error);
    if (error.error != QJsonParseError::NoError)
        throw std::runtime_error("reader output is not JSON: " + error.errorString().toStdString());
    return doc.object();
}

// Turns an array of arrays into rows of strings; any cell that is not a JSON string becomes an
// empty string.
QList<QStringList> rowsOf(const QJsonArray &rows)
{
    QList<QStringList> out;
    for (const QJsonValue &r : rows) {
        QStringList line;
        for (const QJsonValue &c : r.toArray())
            line.append(c.toString());
        out.append(line);
    }
    return out;
}

} // namespace

QJsonObject xlrd(const QString &path, const QList<int> &rows)
{
    QStringList args{QStringLiteral("xlrd"), path};
    for (int r : rows)
        args.append(QString::number(r));
    return run(args);
}

QList<QList<QStringList>> ssconvert(const QString &path)
{
    const QJsonObject o = run({QStringLiteral("ssconvert"), path});
    QList<QList<QStringList>> out;
    for (const QJsonValue &s : o.value(QStringLiteral("sheets")).toArray())
        out.append(rowsOf(s.toArray()));
    return out;
}

QList<QStringList> csv(const QString &path, int *crlf)
{
    const QJsonObject o = run({QStringLiteral("csv"), path});
    if (crlf)
        *crlf = o.value(QStringLiteral("crlf")).toInt();
    return rowsOf(o.value(QStringLiteral("rows")).toArray());
}

QList<QStringList> html(const QString &path, QString *charset)
{
    const QJsonObject o = run({QStringLiteral("html"), path});
    if (charset)
        *charset = o.value(QStringLiteral("charset")).toString();
    QList<QStringList> out;
    for (const QJsonValue &r : o.value(QStringLiteral("rows")).toArray()) {
        QStringList line;
        for (const QJsonValue &c : r.toArray())
            line.append(c.toArray().at(0).toString() + QLatin1Char(':') + c.toArray().at(1).toString());
        out.append(line);
    }
    return out;
}

QList<QJsonObject> jsonLines(const QString &path)
{
    QList<QJsonObject> out;
    for (const QJsonValue &l : run({QStringLiteral("jsonl"), path}).value(QStringLiteral("lines")).toArray())
        out.append(l.toObject());
    return out;
}

XlsCell cell(const QJsonObject &sheet, int row, int column)
{
    // Rows are keyed by their number as a string (row 3 under "3"); a row or column absent from
    // the output gives empty strings, a null value and false.
    const QJsonArray line = sheet.value(QStringLiteral("rows")).toObject().value(QString::number(row)).toArray();
    const QJsonArray c = line.at(column).toArray();
    return {c.at(0).toString(), c.at(1), c.at(2).toString(), c.at(3).toBool()};
}

} // namespace readback
