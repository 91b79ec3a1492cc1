/*
 * Encodes a dragged column as the view's address in hex, a colon and the column index. It decodes
 * that only for the same view and an index in range, so drags from other views or stale indexes
 * give -1.
 */
#include "GridColumnDrag.h"

#include "GridTableView.h"

#include <QMimeData>

const char *const kColumnMimeType = "application/x-kvo-grid-column";

QByteArray encodeColumn(const GridTableView *view, int column)
{
    return QByteArray::number(quintptr(view), 16) + ':' + QByteArray::number(column);
}

int decodeColumn(const QMimeData *mime, const GridTableView *view)
{
    if (!mime || !mime->hasFormat(QString::fromLatin1(kColumnMimeType)))
        return -1;
    const QList<QByteArray> parts = mime->data(QString::fromLatin1(kColumnMimeType)).split(':');
    // The address check rejects drops from other table views. For example, the data for column 3
    // of a view at address 0x10 is "10:3".
    if (parts.size() != 2 || parts.at(0).toULongLong(nullptr, 16) != quintptr(view))
        return -1;
    bool ok = false;
    const int column = parts.at(1).toInt(&ok);
    return ok && column >= 0 && column < view->columnCount() ? column : -1;
}

