#pragma once

#include "SheetSink.h"

class GridView;

// Feeds the view as laid out on screen (ViewWalk) to a writer and finishes the file. With
// `nativeFormat`, numeric and date cells and numeric summaries go as typed values carrying
// the column's display format as a spreadsheet number format; otherwise every cell is its
// display text. Returns the number of rows written.
int writeView(GridView *view, sheet::Sink &sink, bool nativeFormat);

// The spreadsheet number format of a display picture ("#,##0.00" stays as it is) and of the
// locale's short date, time and date-and-time formats.
QString spreadsheetNumberFormat(const QString &picture);
QString spreadsheetDateFormat(bool withDate, bool withTime);
