#pragma once

#include "SheetSink.h"
#include "Spool.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class OutputBuffer;

// An Excel 97-2003 workbook (".xls"): one worksheet of the given name with the columns'
// widths, typed numbers and dates with their number formats, text through the shared
// string table, bold header and total rows. Rows stream into temporary storage (memory up
// to a few megabytes, then a temporary file); finish() writes the file. A sheet holds at
// most 65,536 rows: further rows continue on a next sheet named "<name> (2)", ... with the
// header row repeated. A text is cut to 32,767 UTF-16 units (one less when the cut would part
// the two halves of a character outside the Basic Multilingual Plane); strings continued
// into a next record are parted between characters, never inside one.
class XlsWriter : public sheet::Sink
{
public:
    static constexpr int MaxRows = 65536;
    static constexpr int MaxColumns = 256;
    static constexpr int MaxTextLength = 32767;

    // Throws KvoError when `sheetName` is not a valid worksheet name.
    XlsWriter(const QString &path, const QString &sheetName = QStringLiteral("Planilha1"));
    ~XlsWriter() override;

    void begin(const QList<sheet::Column> &columns) override;
    void row(sheet::RowRole role, const QList<sheet::Cell> &cells) override;
    void finish() override;
    bool wantsTypedValuesOnly() const override { return true; }

    // Throws KvoError with the reason when `name` cannot name a worksheet (empty, over 31
    // characters, or holding one of : \ / ? * [ ]).
    static void checkSheetName(const QString &name);

private:
    struct SheetPart
    {
        QString name;
        qint64 cellsFrom = 0;
        qint64 cellsTo = 0;
        int rows = 0;
        int columns = 0;
    };

    void startSheet();
    void writeRow(const QList<sheet::Cell> &cells);
    int xfFor(const sheet::Cell &cell);
    int formatFor(const sheet::Cell &cell);
    quint32 stringIndex(const QString &text);
    void sstAppendString(const QString &text);
    void sstNewRecord();
    void sstFlushRecord();
    QByteArray globalsHead(const QList<qint64> &sheetOffsets) const;
    QByteArray extSst(qint64 sstStart) const;
    QByteArray sheetHead(const SheetPart &part) const;
    static QByteArray sheetTail();

    QString m_path;
    QString m_sheetName;
    QList<sheet::Column> m_columns;
    QList<sheet::Cell> m_header;
    bool m_begun = false;
    bool m_finished = false;

    // cells of every sheet, one after the other
    Spool m_cells{64 << 20};
    QByteArray m_rowBuf;
    QList<SheetPart> m_sheets;

    // number formats (custom ones from 164) and cell formats (from 16)
    QHash<QString, int> m_formatIndex;
    QList<QString> m_formats;
    QHash<quint32, int> m_xfIndex;
    QList<quint32> m_xfs;
    struct XfCacheEntry
    {
        sheet::CellKind kind = sheet::CellKind::Empty;
        QString format;
        Qt::Alignment alignment;
        bool bold = false;
        int xf = -1;
    };
    QList<XfCacheEntry> m_xfCache; // per column

    // shared string table: complete records, the record being filled, the bounded dedupe
    Spool m_sst{32 << 20};
    QByteArray m_rec;
    bool m_recIsFirst = true;
    quint32 m_sstTotal = 0;
    quint32 m_sstUnique = 0;
    QHash<QString, quint32> m_dedupe;
    qint64 m_dedupeChars = 0;
    // start of every `m_bucketStride`-th string: position in the table, offset in its record
    std::vector<std::pair<quint32, quint16>> m_buckets;
    quint32 m_bucketStride = 8;
};
