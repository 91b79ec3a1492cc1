/*
 * Converts between bytes and QString in the ANSI code page. On Windows it uses Qt's system codec.
 * Elsewhere it uses a Windows-1252 mapping: bytes 0x80..0x9F go through kCp1252High, and every
 * other byte maps to the code point of the same value. encode() reverses decode() and reports
 * characters it cannot map through *ok.
 */
#include "AnsiCodePage.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <array>

namespace AnsiCodePage {

namespace {
// Windows-1252 for the bytes 0x80..0x9F; the rest is Latin-1. Unassigned bytes keep
// their C1 control code.
constexpr std::array<char16_t, 32> kCp1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
} // namespace

QString decode(const QByteArray &bytes)
{
#ifdef Q_OS_WIN
    return QStringDecoder(QStringDecoder::System).decode(bytes);
#else
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Each byte yields exactly one QChar, so the text has as many characters as the input has
        // bytes; 0x41 gives U+0041 and 0xE9 gives U+00E9.
        text += (b >= 0x80 && b <= 0x9F) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return text;
#endif
}

QByteArray encode(const QString &text, bool *ok)
{
    if (ok)
        *ok = true;
#ifdef Q_OS_WIN
    QStringEncoder encoder(QStringEncoder::System);
    QByteArray bytes = encoder.encode(text);
    if (ok)
        *ok = !encoder.hasError();
    return bytes;
#else
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        int byte = -1;
        // Code points below 0x80 or in 0xA0..0xFF map to the same byte; anything else is searched
        // for among the table's 32 entries.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            byte = u;
        } else {
            for (int i = 0; i < 32; ++i)
                if (kCp1252High[i] == u)
                    byte = 0x80 + i;
        }
        if (byte < 0) {
            if (ok)
                *ok = false;
            byte = '?';
        }
        bytes += char(byte);
    }
    return bytes;
#endif
}

} // namespace AnsiCodePage
