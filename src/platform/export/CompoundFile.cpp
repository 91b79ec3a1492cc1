/*
 * Writes a container of fixed 512-byte sectors holding one named stream, with a header, allocation
 * table and directory, around bytes the caller's callback produces. A stream below the cutoff is
 * first rendered to memory, then laid out as 64-byte short sectors inside a fixed set of four
 * leading sectors. A larger stream is written straight after the header, followed by its
 * allocation table, any extra index sectors and a one-sector directory. Both paths throw KvoError
 * when the callback writes a different number of bytes than the declared size.
 */
#include "CompoundFile.h"

#include "Error.h"
#include "OutputBuffer.h"

#include <QBuffer>

namespace {

// Markers stored in allocation table entries, in place of the next sector's number.
constexpr quint32 FreeSect = 0xFFFFFFFF;
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FatSect = 0xFFFFFFFD;
constexpr quint32 DifSect = 0xFFFFFFFC;
constexpr quint32 NoStream = 0xFFFFFFFF;
constexpr int SectorSize = 512;
constexpr int MiniSectorSize = 64;
constexpr quint32 MiniCutoff = 4096;
// The header holds the first 109 table sector locations; more need index sectors.
constexpr int HeaderDifat = 109;
constexpr int EntriesPerSector = SectorSize / 4;

// The fields add up to exactly 512 bytes, one sector, so the sector right after the header is
// sector 0.
void header(OutputBuffer &out, quint32 fatSectors, quint32 firstDir, quint32 firstMiniFat, quint32 miniFatSectors,
            quint32 firstDifat, quint32 difatSectors, const QList<quint32> &fatLocations)
{
    static const quint8 signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    out.put(signature, 8);
    out.zeros(16);          // class id
    out.u16(0x003E);        // minor version
    out.u16(0x0003);        // major version: 512-byte sectors
    out.u16(0xFFFE);        // little-endian
    out.u16(9);             // sector size 2^9
    out.u16(6);             // short sector size 2^6
    out.zeros(6);
    out.u32(0);             // directory sectors (always 0 in version 3)
    out.u32(fatSectors);
    out.u32(firstDir);
    out.u32(0);             // transaction signature
    out.u32(MiniCutoff);
    out.u32(firstMiniFat);
    out.u32(miniFatSectors);
    out.u32(firstDifat);
    out.u32(difatSectors);
    for (int i = 0; i < HeaderDifat; ++i)
        out.u32(i < fatLocations.size() ? fatLocations.at(i) : FreeSect);
}

// One 128-byte directory entry.
void entry(OutputBuffer &out, const QString &name, quint8 type, quint32 left, quint32 right, quint32 child,
           quint32 start, quint64 size)
{
    // The name is cut to 31 characters so the terminating zero always fits in the 32 slots.
    const int chars = qMin<int>(int(name.size()), 31);
    for (int i = 0; i < 32; ++i)
        out.u16(i < chars ? name.at(i).unicode() : 0);
    // The length is in bytes and counts the terminator: "Root Entry" (10 characters) gives 22.
    out.u16(name.isEmpty() ? 0 : quint16((chars + 1) * 2));
    out.u8(type);
    out.u8(1);              // black
    out.u32(left);
    out.u32(right);
    out.u32(child);
    out.zeros(16);          // class id
    out.u32(0);             // state bits
    out.zeros(16);          // creation and modification times
    out.u32(start);
    out.u32(quint32(size));
    out.u32(quint32(size >> 32));
}

void directory(OutputBuffer &out, const QString &streamName, quint32 rootStart, quint64 rootSize, quint32 streamStart,
               quint64 streamSize)
{
    // The root's child is entry 1, the stream; the two empty entries fill the 512-byte directory
    // sector with four 128-byte entries.
    entry(out, QStringLiteral("Root Entry"), 5, NoStream, NoStream, 1, rootStart, rootSize);
    entry(out, streamName, 2, NoStream, NoStream, NoStream, streamStart, streamSize);
    entry(out, QString(), 0, NoStream, NoStream, NoStream, 0, 0);
    entry(out, QString(), 0, NoStream, NoStream, NoStream, 0, 0);
}

void writeSmall(OutputBuffer &out, const QString &streamName, quint64 size, const QByteArray &bytes)
{
    // Sector 0: allocation table; 1: short-sector table; 2: directory; 3..: the short stream.
    const quint32 miniSectors = quint32((size + MiniSectorSize - 1) / MiniSectorSize);
    const quint64 miniStreamSize = quint64(miniSectors) * MiniSectorSize;
    const quint32 containerSectors = quint32((miniStreamSize + SectorSize - 1) / SectorSize);
    header(out, 1, 2, 1, 1, EndOfChain, 0, {0});
    // allocation table
    out.u32(FatSect);
    // Sectors 1 and 2 are one-sector chains of their own.
    out.u32(EndOfChain);
    out.u32(EndOfChain);
    for (quint32 i = 0; i < containerSectors; ++i)
        out.u32(i + 1 < containerSectors ? 3 + i + 1 : EndOfChain);
    for (quint32 i = 3 + containerSectors; i < EntriesPerSector; ++i)
        out.u32(FreeSect);
    // short-sector table
    for (quint32 i = 0; i < EntriesPerSector; ++i)
        out.u32(i < miniSectors ? (i + 1 < miniSectors ? i + 1 : EndOfChain) : FreeSect);
    // With size 0 there are no container sectors, and both the root's and the stream's start are
    // end-of-chain.
    directory(out, streamName, containerSectors ? 3 : EndOfChain, miniStreamSize, size ? 0 : EndOfChain, size);
    out.put(bytes);
    out.zeros(std::size_t(quint64(containerSectors) * SectorSize - size));
}

} // namespace

void writeCompoundFile(OutputBuffer &out, const QString &streamName, quint64 size,
                       const std::function<void(OutputBuffer &)> &content)
{
    if (size < MiniCutoff) {
        QByteArray bytes;
        {
            // Rendering to memory lets the size be checked before anything reaches out; the scope
            // ends the device before the bytes are used.
            QBuffer device(&bytes);
            device.open(QIODevice::WriteOnly);
            OutputBuffer small(8192);
            small.attach(&device);
            content(small);
            small.flush();
        }
        if (quint64(bytes.size()) != size)
            throw KvoError(QStringLiteral("Erro interno na gravação do arquivo: tamanho do fluxo divergente."));
        writeSmall(out, streamName, size, bytes);
        return;
    }

    // Sectors: the stream [0, n), allocation table [n, n+f), allocation index [n+f, n+f+d),
    // directory n+f+d.
    const quint64 n64 = (size + SectorSize - 1) / SectorSize;
    // Caps the stream's sector count so every sector number, tables and directory included, stays
    // within 32 bits and below the marker values.
    if (n64 > 0x7FFFFFF0ull / 2)
        throw KvoError(QStringLiteral("Arquivo grande demais para o formato XLS."));
    const quint32 n = quint32(n64);
    quint32 f = 1, d = 0;
    // The table must also map its own sectors, the index sectors and the directory, so f and d
    // grow until they cover the total. For 1 MiB: n = 2048, a total of 2066 sectors needs 17 table
    // sectors, and the next pass confirms f = 17, d = 0.
    for (;;) {
        const quint32 total = n + f + d + 1;
        const quint32 needF = (total + EntriesPerSector - 1) / EntriesPerSector;
        // Each index sector holds 127 locations plus a link to the next one; 110 table sectors
        // need one index sector.
        const quint32 needD = needF > HeaderDifat ? (needF - HeaderDifat + 126) / 127 : 0;
        if (needF == f && needD == d)
            break;
        f = qMax(f, needF);
        d = qMax(d, needD);
    }
    const quint32 fatStart = n, difatStart = n + f, dirSector = n + f + d;
    QList<quint32> fatLocations;
    for (quint32 i = 0; i < f; ++i)
        fatLocations.append(fatStart + i);

    // The large layout has no short-sector table and no short stream.
    header(out, f, dirSector, EndOfChain, 0, d ? difatStart : EndOfChain, d, fatLocations);

    const qint64 before = out.written();
    content(out);
    if (quint64(out.written() - before) != size)
        throw KvoError(QStringLiteral("Erro interno na gravação do arquivo: tamanho do fluxo divergente."));
    // Pads the stream to a whole number of sectors, so the table starts at sector n.
    out.zeros(std::size_t(quint64(n) * SectorSize - size));

    // allocation table
    const quint32 entries = f * EntriesPerSector;
    // The stream is one chain 0 to n-1, table and index sectors carry their markers, the directory
    // is a one-sector chain, and the remaining entries are free.
    for (quint32 i = 0; i < entries; ++i) {
        quint32 v = FreeSect;
        if (i < n)
            v = i + 1 < n ? i + 1 : EndOfChain;
        else if (i < difatStart)
            v = FatSect;
        else if (i < dirSector)
            v = DifSect;
        else if (i == dirSector)
            v = EndOfChain;
        out.u32(v);
    }
    // allocation index sectors: 127 table locations and the next index sector each
    for (quint32 s = 0; s < d; ++s) {
        for (quint32 k = 0; k < 127; ++k) {
            // Index sectors list the table locations that come after the 109 held in the header.
            const quint32 idx = HeaderDifat + s * 127 + k;
            out.u32(idx < f ? fatStart + idx : FreeSect);
        }
        out.u32(s + 1 < d ? difatStart + s + 1 : EndOfChain);
    }
    // The root has no short stream, and the stream's chain starts at sector 0.
    directory(out, streamName, EndOfChain, 0, 0, size);
}
