#pragma once

// A column dragged out of the header or the group-by box of a table view: the drag's
// data names the view and the column's position. Internal to the grid platform.

#include <QByteArray>

class GridTableView;
class QMimeData;

extern const char *const kColumnMimeType;

QByteArray encodeColumn(const GridTableView *view, int column);
// The column a drag carries, when it comes from `view`; -1 otherwise.
int decodeColumn(const QMimeData *mime, const GridTableView *view);
