/*
 * Builds an Excel 97-2003 (BIFF8) workbook. Rows arrive one at a time and their cell records go
 * straight into m_cells, while texts go to a shared-string table in m_sst, split into records of
 * at most 8,224 payload bytes. Number formats and cell formats are numbered as they are first met
 * and written in the workbook globals only at finish(). By then every size and offset is known, so
 * finish() assembles globals, string table, its index and each sheet, and streams them into a
 * one-stream compound file. A sheet that reaches MaxRows goes on in a new one, repeating the
 * header row when the first row was one.
 */
#include "XlsWriter.h"

#include "CompoundFile.h"
#include "Error.h"
#include "OutputBuffer.h"

#include <QDateTime>

#include <cmath>
#include <cstring>

namespace sheet {
// Days since 1899-12-30, the spreadsheet's day zero in 1900 date mode: 1900-03-01 gives 61.
double serialOf(const QDate &value)
{
    return double(QDate(1899, 12, 30).daysTo(value));
}
double serialOf(const QDateTime &value)
{
    const QTime t = value.time();
    return serialOf(value.date()) + double(t.msecsSinceStartOfDay()) / 86400000.0;
}
} // namespace sheet

namespace {

constexpr int MaxRecord = 8224;      // payload of one record
constexpr int FirstCustomFormat = 164;
constexpr int FirstCellXf = 16;
// Caps on the strings remembered for reuse; beyond either cap, new strings are still stored but
// their repeats are no longer found.
constexpr int DedupeMaxStrings = 200000;
constexpr qint64 DedupeMaxChars = 8 << 20;

void record(QByteArray &b, quint16 type, const QByteArray &payload)
{
    le16(b, type);
    le16(b, quint16(payload.size()));
    b.append(payload);
}

QByteArray bof(quint16 kind)
{
    QByteArray p;
    le16(p, 0x0600);     // BIFF8
    le16(p, kind);       // 0x0005 workbook globals, 0x0010 worksheet
    le16(p, 0x0DBB);     // build
    le16(p, 0x07CC);     // year
    le32(p, 0x00000041); // file history
    le32(p, 0x00000006); // lowest version that can read all records
    QByteArray b;
    record(b, 0x0809, p);
    return b;
}

// Whether the first n characters all fit in one byte each, which selects the compressed form of a
// BIFF string.
bool fitsLatin1(const QString &s, int n)
{
    const QChar *c = s.constData();
    for (int i = 0; i < n; ++i)
        if (c[i].unicode() > 0xFF)
            return false;
    return true;
}

// A string with a 16-bit length: length, flags, characters (one byte each when they fit).
void unicodeString(QByteArray &b, const QString &s, bool shortLength)
{
    const bool latin = fitsLatin1(s, int(s.size()));
    // shortLength gives a one-byte count, as sheet and font names use; otherwise the count takes
    // two bytes. Flag 0 means one byte per character, 1 means UTF-16LE.
    if (shortLength)
        b.append(char(quint8(s.size())));
    else
        le16(b, quint16(s.size()));
    b.append(char(latin ? 0 : 1));
    for (QChar c : s) {
        if (latin)
            b.append(char(c.unicode()));
        else
            le16(b, c.unicode());
    }
}

QByteArray font(bool bold)
{
    QByteArray p;
    le16(p, 200);          // 10 points
    le16(p, bold ? 1 : 0); // bold flag (readers look at it besides the weight); no italic
    le16(p, 0x7FFF);       // automatic colour
    le16(p, bold ? 700 : 400);
    le16(p, 0);            // no super/subscript
    p.append(char(0));     // no underline
    p.append(char(2));     // swiss family
    p.append(char(0));     // character set
    p.append(char(0));
    unicodeString(p, QStringLiteral("Arial"), true);
    QByteArray b;
    record(b, 0x0031, p);
    return b;
}

// key of a cell format: number format, horizontal alignment, bold
quint32 xfKey(int format, int halign, bool bold) { return quint32(format) | quint32(halign) << 16 | quint32(bold) << 20; }

QByteArray xf(int fontIndex, int format, bool style, int halign)
{
    QByteArray p;
    le16(p, quint16(fontIndex));
    le16(p, quint16(format));
    le16(p, style ? 0xFFF5 : 0x0001);          // locked; a style with no parent, or a cell of style 0
    p.append(char(halign | 0x20));             // horizontal alignment, bottom
    p.append(char(0));                         // rotation
    p.append(char(0));                         // indent
    p.append(char(style ? 0 : 0xF8));          // attributes set on this cell format
    le32(p, 0);                                // no borders
    le32(p, 0);                                // no pattern
    le16(p, 0x20C0);                           // pattern colours: automatic
    QByteArray b;
    record(b, 0x00E0, p);
    return b;
}

} // namespace

void XlsWriter::checkSheetName(const QString &name)
{
    if (name.isEmpty())
        throw KvoError(QStringLiteral("O nome da aba da planilha não pode ser vazio."));
    if (name.size() > 31)
        throw KvoError(QStringLiteral("O nome da aba da planilha \"%1\" tem mais de 31 caracteres.").arg(name));
    static const QString forbidden = QStringLiteral(":\\/?*[]");
    for (QChar c : name)
        if (forbidden.contains(c))
            throw KvoError(QStringLiteral("O nome da aba da planilha \"%1\" contém o caractere inválido \"%2\" "
                                          "(não são aceitos : \\ / ? * [ ]).")
                               .arg(name, QString(c)));
}

XlsWriter::XlsWriter(const QString &path, const QString &sheetName) : m_path(path), m_sheetName(sheetName)
{
    checkSheetName(sheetName);
    m_rec.reserve(MaxRecord);
    // m_rec holds the payload of the current SST record without its 4-byte header, so these 8
    // bytes sit at offset 4 of the finished table, where finish() patches them.
    m_rec.append(8, '\0'); // string counts, filled in at the end
}

XlsWriter::~XlsWriter() = default;

void XlsWriter::begin(const QList<sheet::Column> &columns)
{
    if (columns.size() > MaxColumns)
        throw KvoError(QStringLiteral("A planilha XLS comporta no máximo %1 colunas; a grade tem %2.")
                           .arg(MaxColumns)
                           .arg(columns.size()));
    m_columns = columns;
    m_begun = true;
    // Opens the first sheet part; row() calls begin({}) itself when begin() was never called,
    // leaving no column widths.
    startSheet();
}

void XlsWriter::startSheet()
{
    SheetPart part;
    const int k = int(m_sheets.size()) + 1;
    if (k == 1) {
        part.name = m_sheetName;
    } else {
        const QString suffix = QStringLiteral(" (%1)").arg(k);
        // Later sheets take a numbered suffix, and the base name is cut so the whole stays within
        // 31 characters: " (2)" has 4, leaving 27 for the base.
        part.name = m_sheetName.left(31 - int(suffix.size())) + suffix;
    }
    part.cellsFrom = part.cellsTo = m_cells.size();
    part.columns = int(m_columns.size());
    m_sheets.append(part);
}

void XlsWriter::row(sheet::RowRole role, const QList<sheet::Cell> &cells)
{
    if (!m_begun)
        begin({});
    // A full sheet continues on a new one, which starts with a copy of the header row when one was
    // kept.
    if (m_sheets.last().rows >= MaxRows) {
        startSheet();
        if (!m_header.isEmpty())
            writeRow(m_header);
    }
    // Only a header row that is the very first row of the first sheet is kept for repeating.
    if (role == sheet::RowRole::Header && m_sheets.size() == 1 && m_sheets.last().rows == 0)
        m_header = cells;
    writeRow(cells);
}

namespace {
inline char *put16(char *p, quint16 v)
{
    p[0] = char(v);
    p[1] = char(v >> 8);
    return p + 2;
}
inline char *put32(char *p, quint32 v)
{
    return put16(put16(p, quint16(v)), quint16(v >> 16));
}
} // namespace

void XlsWriter::writeRow(const QList<sheet::Cell> &cells)
{
    SheetPart &part = m_sheets.last();
    const quint16 r = quint16(part.rows);
    const int count = qMin<int>(int(cells.size()), MaxColumns);
    // 18 bytes per cell fits the longest record, a NUMBER: a 4-byte header, then 2 bytes each for
    // row, column and format, and an 8-byte value.
    m_rowBuf.resize(qsizetype(count) * 18);
    char *const begin = m_rowBuf.data();
    char *p = begin;
    if (m_xfCache.size() < count)
        m_xfCache.resize(count);
    for (int c = 0; c < count; ++c) {
        const sheet::Cell &cell = cells.at(c);
        sheet::CellKind kind = cell.kind;
        if ((kind == sheet::CellKind::Number || kind == sheet::CellKind::DateTime) && !std::isfinite(cell.number))
            kind = sheet::CellKind::Text; // a value the format cannot hold is written as its text
        // A plain empty cell needs no record; only a bold or aligned empty one is written, as
        // BLANK.
        if (kind == sheet::CellKind::Empty && !cell.bold && cell.alignment == Qt::AlignLeft)
            continue;
        // the cell format, remembered per column while the cells look alike
        XfCacheEntry &cached = m_xfCache[c];
        int xf;
        if (cached.xf >= 0 && cached.kind == kind && cached.bold == cell.bold && cached.alignment == cell.alignment
            && cached.format == cell.format) {
            xf = cached.xf;
        } else {
            sheet::Cell probe;
            probe.kind = kind;
            probe.format = cell.format;
            probe.alignment = cell.alignment;
            probe.bold = cell.bold;
            xf = xfFor(probe);
            cached = {kind, cell.format, cell.alignment, cell.bold, xf};
        }
        // Record types: BLANK 0x0201 with 6 payload bytes, NUMBER 0x0203 with 14 (an IEEE double,
        // dates included), and LABELSST 0x00FD with 10 (an index into the string table).
        switch (kind) {
        case sheet::CellKind::Empty:
            p = put16(put16(put16(put16(put16(p, 0x0201), 6), r), quint16(c)), quint16(xf));
            break;
        case sheet::CellKind::Number:
        case sheet::CellKind::DateTime: {
            p = put16(put16(put16(put16(put16(p, 0x0203), 14), r), quint16(c)), quint16(xf));
            quint64 u;
            std::memcpy(&u, &cell.number, 8);
            p = put32(put32(p, quint32(u)), quint32(u >> 32));
            break;
        }
        case sheet::CellKind::Text: {
            const quint32 isst = stringIndex(cell.text);
            p = put16(put16(put16(put16(put16(p, 0x00FD), 10), r), quint16(c)), quint16(xf));
            p = put32(p, isst);
            break;
        }
        }
    }
    m_cells.append(begin, p - begin);
    part.rows += 1;
    part.columns = qMax(part.columns, count);
    part.cellsTo = m_cells.size();
}

int XlsWriter::formatFor(const sheet::Cell &cell)
{
    // Only numbers and dates carry a number format; 0 is the built-in general one.
    if (cell.kind != sheet::CellKind::Number && cell.kind != sheet::CellKind::DateTime)
        return 0;
    if (cell.format.isEmpty())
        return cell.kind == sheet::CellKind::DateTime ? 22 : 0; // built-in date and time, general
    auto it = m_formatIndex.constFind(cell.format);
    if (it != m_formatIndex.cend())
        return it.value();
    // Custom formats are numbered from 164 in the order first met, and globalsHead() writes them
    // in that same order, so list position and number agree.
    const int index = FirstCustomFormat + int(m_formats.size());
    m_formats.append(cell.format);
    m_formatIndex.insert(cell.format, index);
    return index;
}

int XlsWriter::xfFor(const sheet::Cell &cell)
{
    int halign = 0; // general
    if (cell.alignment & Qt::AlignHCenter)
        halign = 2;
    else if (cell.alignment & Qt::AlignRight)
        halign = 3;
    else if (cell.kind == sheet::CellKind::Text || cell.kind == sheet::CellKind::Empty)
        halign = 0;
    const int format = formatFor(cell);
    // 15 is the default cell format written in globalsHead(), after the 15 style formats 0 to 14;
    // cell formats of their own start at 16.
    if (format == 0 && halign == 0 && !cell.bold)
        return 15;
    const quint32 key = xfKey(format, halign, cell.bold);
    auto it = m_xfIndex.constFind(key);
    if (it != m_xfIndex.cend())
        return it.value();
    const int index = FirstCellXf + int(m_xfs.size());
    // E.g. the 3,986th distinct combination would get 4001, so it falls back to 15.
    if (index > 4000)
        return 15; // the format's limit of cell formats; keep the value, lose the look
    m_xfs.append(key);
    m_xfIndex.insert(key, index);
    return index;
}

quint32 XlsWriter::stringIndex(const QString &full)
{
    // cut at the limit, before a character rather than between the halves of a surrogate pair
    qsizetype keep = full.size();
    // E.g. if the character at MaxTextLength - 1 opens a surrogate pair, one character fewer is
    // kept, so the pair is dropped whole.
    if (keep > MaxTextLength)
        keep = full.at(MaxTextLength - 1).isHighSurrogate() ? MaxTextLength - 1 : MaxTextLength;
    const QString text = keep < full.size() ? full.left(keep) : full;
    // m_sstTotal counts every reference and m_sstUnique every string stored; both go into the
    // table's header.
    ++m_sstTotal;
    auto it = m_dedupe.constFind(text);
    if (it != m_dedupe.cend())
        return it.value();
    const quint32 index = m_sstUnique;
    if (m_dedupe.size() < DedupeMaxStrings && m_dedupeChars + text.size() <= DedupeMaxChars) {
        m_dedupe.insert(text, index);
        m_dedupeChars += text.size();
    }
    sstAppendString(text);
    return index;
}

void XlsWriter::sstFlushRecord()
{
    // Record header: SST (0xFC) for the first record and CONTINUE (0x3C) for the rest, then the
    // payload length.
    char head[4] = {char(m_recIsFirst ? 0xFC : 0x3C), char(m_recIsFirst ? 0x00 : 0x00), char(m_rec.size() & 0xFF),
                    char(m_rec.size() >> 8)};
    m_sst.append(head, 4);
    m_sst.append(m_rec);
    m_rec.clear();
    m_recIsFirst = false;
}

void XlsWriter::sstNewRecord()
{
    sstFlushRecord();
}

void XlsWriter::sstAppendString(const QString &text)
{
    const int n = int(text.size());
    const bool latin = fitsLatin1(text, n);
    const int width = latin ? 1 : 2;
    // the length and flags are never split from the first character (both halves of a pair)
    if (MaxRecord - m_rec.size() < 3 + (latin ? 1 : 4))
        sstNewRecord();
    // Every m_bucketStride-th string has its position noted for the EXTSST index: its offset from
    // the start of the table (the 4 counts the header of the record still open) and its offset
    // within that record.
    if (m_sstUnique % m_bucketStride == 0) {
        m_buckets.emplace_back(quint32(m_sst.size() + 4 + m_rec.size()), quint16(4 + m_rec.size()));
        // Halving at 256 leaves 128 entries with the stride doubled, so entry i still holds string
        // i × stride.
        if (m_buckets.size() >= 256) { // keep every other one: memory stays bounded
            std::vector<std::pair<quint32, quint16>> kept;
            for (std::size_t i = 0; i < m_buckets.size(); i += 2)
                kept.push_back(m_buckets[i]);
            m_buckets = std::move(kept);
            m_bucketStride *= 2;
        }
    }
    ++m_sstUnique;
    le16(m_rec, quint16(n));
    m_rec.append(char(latin ? 0 : 1));
    const QChar *chars = text.constData();
    int i = 0;
    for (;;) {
        // As many whole characters as the record still holds; e.g. with 8,000 payload bytes used,
        // 224 one-byte or 112 two-byte characters.
        const int fit = (MaxRecord - int(m_rec.size())) / width;
        int take = qMin(fit, n - i);
        // a record ends between characters, never between the two halves of a surrogate pair
        if (!latin && take < n - i && take > 0 && chars[i + take - 1].isHighSurrogate())
            --take;
        if (latin) {
            const int at = int(m_rec.size());
            m_rec.resize(at + take);
            char *out = m_rec.data() + at;
            for (int k = 0; k < take; ++k)
                out[k] = char(chars[i + k].unicode());
        } else {
            for (int k = 0; k < take; ++k)
                le16(m_rec, chars[i + k].unicode());
        }
        i += take;
        if (i >= n)
            break;
        sstNewRecord(); // the rest goes on in a continuation record, with its own flags byte
        m_rec.append(char(latin ? 0 : 1));
    }
}

QByteArray XlsWriter::extSst(qint64 sstStart) const
{
    // Strings per index bucket: at least 8, and enough that about 128 buckets cover the table,
    // rounded up to a multiple of the stride so every bucket start was noted. With 20,000 strings
    // and stride 64, 157 becomes 192.
    quint32 dsst = qMax<quint32>(8, (m_sstUnique + 127) / 128);
    dsst = (dsst + m_bucketStride - 1) / m_bucketStride * m_bucketStride;
    QByteArray p;
    le16(p, quint16(qMin<quint32>(dsst, 0xFFFF)));
    if (dsst <= 0xFFFF) {
        for (quint32 s = 0; s < m_sstUnique; s += dsst) {
            const auto &bucket = m_buckets.at(s / m_bucketStride);
            // Offsets in the index count from the start of the stream, so the table's own start is
            // added.
            le32(p, quint32(sstStart + bucket.first));
            le16(p, bucket.second);
            le16(p, 0);
        }
    }
    QByteArray b;
    record(b, 0x00FF, p);
    return b;
}

// Writes the workbook globals up to and including the sheet list. Each sheet entry is fixed in
// size, so the result has the same length whatever the offsets, which finish() relies on.
QByteArray XlsWriter::globalsHead(const QList<qint64> &sheetOffsets) const
{
    QByteArray b = bof(0x0005);
    { QByteArray p; le16(p, 1200); record(b, 0x0042, p); } // code page: UTF-16
    {
        QByteArray p; // window
        le16(p, 0x0168); le16(p, 0x001E); le16(p, 0x3A20); le16(p, 0x2328);
        le16(p, 0x0038); le16(p, 0); le16(p, 0); le16(p, 1); le16(p, 0x0258);
        record(b, 0x003D, p);
    }
    { QByteArray p; le16(p, 0); record(b, 0x0022, p); } // dates count from 1900
    for (int i = 0; i < 4; ++i)
        b.append(font(false));
    b.append(font(true)); // index 5 (there is no font 4)
    for (int i = 0; i < m_formats.size(); ++i) {
        QByteArray p;
        le16(p, quint16(FirstCustomFormat + i));
        unicodeString(p, m_formats.at(i), false);
        record(b, 0x041E, p);
    }
    // Style formats 0 to 14 come first (1 to 4 using font 1), then cell format 15, then the custom
    // ones from 16 in the order xfFor() numbered them.
    b.append(xf(0, 0, true, 0));
    for (int i = 1; i < 15; ++i)
        b.append(xf(i < 5 ? 1 : 0, 0, true, 0));
    b.append(xf(0, 0, false, 0));
    // Each key is unpacked as xfKey() packed it: bit 20 picks the bold font 5, the low 16 bits the
    // number format, and bits 16 to 19 the alignment.
    for (quint32 key : m_xfs)
        b.append(xf((key >> 20) & 1 ? 5 : 0, int(key & 0xFFFF), false, int((key >> 16) & 0xF)));
    {
        QByteArray p; // the built-in "Normal" style on cell format 0
        le16(p, 0x8000);
        p.append(char(0));
        p.append(char(0xFF));
        record(b, 0x0293, p);
    }
    for (int i = 0; i < m_sheets.size(); ++i) {
        QByteArray p;
        // Stream offset of the sheet's BOF record; 0 on the first pass in finish().
        le32(p, quint32(sheetOffsets.value(i)));
        p.append(char(0)); // visible
        p.append(char(0)); // worksheet
        unicodeString(p, m_sheets.at(i).name, true);
        record(b, 0x0085, p);
    }
    return b;
}

QByteArray XlsWriter::sheetHead(const SheetPart &part) const
{
    QByteArray b = bof(0x0010);
    QByteArray p;
    le32(p, 0);
    // DIMENSIONS: rows 0 to part.rows and columns 0 to part.columns, each end one past the last
    // used.
    le32(p, quint32(part.rows));
    le16(p, 0);
    le16(p, quint16(part.columns));
    le16(p, 0);
    record(b, 0x0200, p);
    for (int c = 0; c < m_columns.size(); ++c) {
        QByteArray q;
        // Column width in 1/256 of a character taken as 7 pixels: 100 px gives 3657.
        const int width = qBound(0, int(std::lround(m_columns.at(c).widthPixels * 256.0 / 7.0)), 0xFF00);
        le16(q, quint16(c));
        le16(q, quint16(c));
        le16(q, quint16(width));
        le16(q, 15);
        le16(q, 0);
        le16(q, 0);
        record(b, 0x007D, q);
    }
    return b;
}

QByteArray XlsWriter::sheetTail()
{
    QByteArray b;
    QByteArray p;
    le16(p, 0x06B6); // grid lines, headers, zeros, default header colour, outline symbols, selected, shown
    le16(p, 0);
    le16(p, 0);
    le16(p, 64);
    le16(p, 0);
    le16(p, 0);
    le16(p, 0);
    le16(p, 0);
    le16(p, 0);
    record(b, 0x023E, p);
    record(b, 0x000A, QByteArray());
    return b;
}

void XlsWriter::finish()
{
    if (m_finished)
        return;
    if (!m_begun)
        begin({});
    m_finished = true;

    // The open SST record is closed first, so the table's size is final before the counts are
    // patched and sizes taken.
    sstFlushRecord();
    QByteArray counts;
    le32(counts, m_sstTotal);
    le32(counts, m_sstUnique);
    m_sst.patch(4, counts);

    // A first globals pass with zero offsets gives their size; the SST follows it directly, then
    // EXTSST and EOF.
    const qint64 headSize = globalsHead(QList<qint64>(m_sheets.size(), 0)).size();
    const qint64 sstStart = headSize;
    const QByteArray ext = extSst(sstStart);
    QByteArray eof;
    record(eof, 0x000A, QByteArray());
    const qint64 globalsSize = headSize + m_sst.size() + ext.size() + eof.size();

    QList<qint64> offsets;
    QList<QByteArray> heads;
    const QByteArray tail = sheetTail();
    qint64 total = globalsSize;
    for (const SheetPart &part : m_sheets) {
        offsets.append(total);
        heads.append(sheetHead(part));
        // Each sheet takes its head, its cell bytes and the shared tail. The sum is the stream
        // size the compound file is declared with, and the content written must match it exactly.
        total += heads.last().size() + (part.cellsTo - part.cellsFrom) + tail.size();
    }
    const QByteArray head = globalsHead(offsets);

    OutputBuffer out;
    out.open(m_path);
    try {
        writeCompoundFile(out, QStringLiteral("Workbook"), quint64(total), [&](OutputBuffer &o) {
            o.put(head);
            m_sst.copyTo(o);
            o.put(ext);
            o.put(eof);
            for (int i = 0; i < m_sheets.size(); ++i) {
                o.put(heads.at(i));
                m_cells.copyTo(o, m_sheets.at(i).cellsFrom, m_sheets.at(i).cellsTo - m_sheets.at(i).cellsFrom);
                o.put(tail);
            }
        });
        out.close();
    } catch (...) {
        out.discard();
        throw;
    }
}
