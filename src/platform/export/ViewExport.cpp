/*
 * Turns a grid view into rows for a sheet::Sink. A sink that takes lines of text gets them
 * straight from the view walk. Any other sink gets sheet::Cell rows whose numbers, dates and times
 * carry their value and a spreadsheet format string when native format is asked for. Date and time
 * formats come from the default locale's short patterns, rewritten into spreadsheet notation by
 * fromQtPattern().
 */
#include "ViewExport.h"

#include "ViewWalk.h"

#include <QLocale>

namespace {

// Qt date-time pattern letters to the spreadsheet's.
QString fromQtPattern(const QString &qt)
{
    QString out;
    // Each pass reads a run of one letter (n is its length) and emits its spreadsheet form, e.g.
    // "dd/MM/yyyy HH:mm" becomes "dd/mm/yyyy hh:mm"; letters without a counterpart are copied as
    // they stand.
    for (int i = 0; i < qt.size();) {
        const QChar ch = qt.at(i);
        int n = 1;
        while (i + n < qt.size() && qt.at(i + n) == ch)
            ++n;
        switch (ch.unicode()) {
        case 'M': out += QString(qMin(n, 4), QLatin1Char('m')); break;
        case 'H':
        case 'h': out += QString(qMin(n, 2), QLatin1Char('h')); break;
        case 'm': out += QString(qMin(n, 2), QLatin1Char('m')); break;
        case 's': out += QString(qMin(n, 2), QLatin1Char('s')); break;
        case 'd': out += QString(qMin(n, 4), QLatin1Char('d')); break;
        case 'y': out += n >= 4 ? QStringLiteral("yyyy") : QStringLiteral("yy"); break;
        case 'A':
        case 'a':
            out += QStringLiteral("AM/PM");
            // Qt's "ap" pair is one marker, so the p after the a is consumed with it.
            if (i + n < qt.size() && (qt.at(i + n) == QLatin1Char('P') || qt.at(i + n) == QLatin1Char('p')))
                ++n;
            break;
        // Milliseconds (z) and the time zone (t) are dropped.
        case 'z':
        case 't': break;
        case '\'': {
            // A quoted literal becomes a double-quoted one; an unclosed quote runs to the end of
            // the pattern.
            const int end = qt.indexOf(QLatin1Char('\''), i + 1);
            const QString lit = qt.mid(i + 1, (end < 0 ? qt.size() : end) - i - 1);
            out += QLatin1Char('"') + lit + QLatin1Char('"');
            n = (end < 0 ? qt.size() : end + 1) - i;
            break;
        }
        default: out += QString(n, ch);
        }
        i += n;
    }
    // Trimming removes a blank left before a dropped letter, as in "HH:mm t".
    return out.trimmed();
}

} // namespace

QString spreadsheetNumberFormat(const QString &picture)
{
    return picture; // the display pictures use the spreadsheet's own notation
}

QString spreadsheetDateFormat(bool withDate, bool withTime)
{
    const QLocale locale;
    if (withDate && withTime)
        return fromQtPattern(locale.dateTimeFormat(QLocale::ShortFormat));
    if (withTime)
        return fromQtPattern(locale.timeFormat(QLocale::ShortFormat));
    return fromQtPattern(locale.dateFormat(QLocale::ShortFormat));
}

int writeView(GridView *view, sheet::Sink &sink, bool nativeFormat)
{
    ViewWalk walk(view);
    walk.setTypedCellTexts(!nativeFormat || !sink.wantsTypedValuesOnly());
    QList<sheet::Column> columns;
    for (const ViewWalk::Column &c : walk.columns())
        columns.append({c.caption, c.width});
    sink.begin(columns);

    int rows = 0;
    // A text sink takes the walk's lines as they are, with no cell conversion, and the walk
    // reports the row count.
    if (ViewTextSink *texts = sink.textSink()) {
        const int rows = walk.walkTexts(*texts);
        sink.finish();
        return rows;
    }

    const QString dateFormat = spreadsheetDateFormat(true, false);
    const QString dateTimeFormat = spreadsheetDateFormat(true, true);
    const QString timeFormat = spreadsheetDateFormat(false, true);
    // One list is reused for every row, so each field of each cell is reset below before it is
    // filled.
    QList<sheet::Cell> cells;
    walk.walk([&](const ViewWalk::Row &row) {
        cells.resize(row.cells.size());
        const bool bold = row.kind == ViewWalk::RowKind::Header || row.kind == ViewWalk::RowKind::DetailHeader
                          || row.kind == ViewWalk::RowKind::Group || row.kind == ViewWalk::RowKind::GroupFooter
                          || row.kind == ViewWalk::RowKind::Footer;
        for (int i = 0; i < row.cells.size(); ++i) {
            const ViewWalk::Cell &in = row.cells.at(i);
            sheet::Cell &out = cells[i];
            out.text = in.text;
            out.alignment = in.alignment;
            out.bold = bold;
            out.format.clear();
            out.number = 0;
            out.kind = in.text.isEmpty() ? sheet::CellKind::Empty : sheet::CellKind::Text;
            // Without native format, or for a null value, the cell stays text, or empty when it
            // has no text.
            if (!nativeFormat || in.value.isNull())
                continue;
            if (isNumericType(in.type)) {
                bool ok = false;
                const double d = in.value.toDouble(&ok);
                // A value that does not convert leaves the cell as text.
                if (ok) {
                    out.kind = sheet::CellKind::Number;
                    out.number = d;
                    out.format = spreadsheetNumberFormat(in.displayFormat);
                }
            } else if (in.type == FieldType::Date || in.type == FieldType::DateTime || in.type == FieldType::Time) {
                const QDateTime dt = in.value.toDateTime();
                if (in.type == FieldType::Time) {
                    const QTime t = in.value.toTime();
                    if (t.isValid()) {
                        out.kind = sheet::CellKind::DateTime;
                        // A time is the fraction of a day: 06:00 is 21,600,000 ms, giving 0.25.
                        out.number = t.msecsSinceStartOfDay() / 86400000.0;
                        out.format = timeFormat;
                    }
                } else if (dt.isValid()) {
                    out.kind = sheet::CellKind::DateTime;
                    out.number = sheet::serialOf(dt);
                    // A DateTime field holding a bare QDate gets the date-only format.
                    const bool hasTime = in.type == FieldType::DateTime && in.value.typeId() != QMetaType::QDate;
                    out.format = hasTime ? dateTimeFormat : dateFormat;
                }
            }
        }
        const sheet::RowRole role = sheet::RowRole(int(row.kind)); // same order
        sink.row(role, cells);
        ++rows;
    });
    sink.finish();
    return rows;
}
