#pragma once

#include <QString>

#include <functional>

class OutputBuffer;

// Writes a compound document (the container of Excel 97-2003 files) holding one stream
// named `streamName` of exactly `size` bytes, which `content` writes into the buffer it
// is given. Streams under 4,096 bytes go to the short-sector stream; large ones get as
// many allocation-table sectors (and extra allocation-index sectors) as they need.
void writeCompoundFile(OutputBuffer &out, const QString &streamName, quint64 size,
                       const std::function<void(OutputBuffer &)> &content);
