#include "TextWriters.h"

#include "Error.h"

#include <QVarLengthArray>
#include <QtEndian>

#include <algorithm>
#include <type_traits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// CSV

namespace {

// Copies `n` characters with every double quote doubled; returns the end of the copy. `d` has
// room for twice `n` and one more.
char16_t *quoted(char16_t *d, const char16_t *s, qsizetype n)
{
    const char16_t *const end = s + n;
#ifdef __SSE2__
    if (n >= 8) {
        // eight characters at a time up to the first quote; a text without one ends with the
        // last eight characters copied again over the ones before
        const __m128i quote = _mm_set1_epi16(u'"');
        const auto hasQuote = [&](const char16_t *at) {
            return _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at)), quote));
        };
        char16_t *const to = d;
        while (end - s >= 8 && !hasQuote(s)) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm_loadu_si128(reinterpret_cast<const __m128i *>(s)));
            s += 8;
            d += 8;
        }
        if (s != end && end - s < 8 && !hasQuote(end - 8)) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + n - 8),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(end - 8)));
            return to + n;
        }
    }
#endif
    // without a branch per character: the character twice, kept twice when it is a quote
    for (; s != end; ++s) {
        const char16_t c = *s;
        d[0] = c;
        d[1] = c;
        d += 1 + (c == u'"');
    }
    return d;
}

// The same from Latin-1.
char16_t *quoted(char16_t *d, const char *s, qsizetype n)
{
    for (const char *const end = s + n; s != end; ++s) {
        const char16_t c = uchar(*s);
        d[0] = c;
        d[1] = c;
        d += 1 + (c == u'"');
    }
    return d;
}

inline char16_t unit(char16_t c) { return c; }
inline char16_t unit(char c) { return uchar(c); }

// Whether `s` (after its sign) is a plain number as a spreadsheet reads one: digits with
// separators, an exponent, a percent sign; no operator, name or blank.
template<typename Char>
bool plainNumber(const Char *s, qsizetype n)
{
    qsizetype i = 0;
    bool digits = false;
    for (; i < n; ++i) {
        const char16_t c = unit(s[i]);
        if (c >= u'0' && c <= u'9')
            digits = true;
        else if (c != u'.' && c != u',' && c != u'\'' && c != 0x00A0 && c != 0x202F)
            break;
    }
    if (!digits)
        return false;
    if (i < n && (unit(s[i]) == u'e' || unit(s[i]) == u'E')) {
        ++i;
        if (i < n && (unit(s[i]) == u'+' || unit(s[i]) == u'-'))
            ++i;
        const qsizetype from = i;
        while (i < n && unit(s[i]) >= u'0' && unit(s[i]) <= u'9')
            ++i;
        if (i == from)
            return false;
    }
    if (i < n && unit(s[i]) == u'%')
        ++i;
    return i == n;
}

// Whether a spreadsheet program opening the file would take the text for a formula: it starts
// with = + - @, a tab or a carriage return, and is not a plain number ("-5", "-1.234,50"). Most
// texts are told by their first character alone.
template<typename Char>
inline bool formulaLike(const Char *s, qsizetype n)
{
    if (n == 0)
        return false;
    const char16_t c = unit(s[0]);
    constexpr quint64 starts = quint64(1) << u'=' | quint64(1) << u'+' | quint64(1) << u'-' | quint64(1) << u'\t'
                               | quint64(1) << u'\r';
    if (c >= 64)
        return c == u'@';
    if (!(starts >> c & 1))
        return false;
    return (c != u'+' && c != u'-') || !plainNumber(s + 1, n - 1);
}

// The characters just made, in the file's byte order.
inline void littleEndian(char16_t *from, char16_t *to)
{
    if constexpr (QSysInfo::ByteOrder != QSysInfo::LittleEndian) {
        for (; from != to; ++from)
            *from = qToLittleEndian(*from);
    } else {
        Q_UNUSED(from);
        Q_UNUSED(to);
    }
}

// One line of the file, made at the end of `out` (a buffer with space() and advance()). A text
// that a spreadsheet would run as a formula gets an apostrophe before it, unless `typed` tells
// that the cell is a number or a date.
template<typename Out>
void csvLine(Out &out, const QAnyStringView *cells, qsizetype count, const bool *typed = nullptr)
{
    // the line at its longest: every character a doubled quote, an apostrophe, two quotes and
    // a separator per cell, CR LF
    std::size_t units = 2;
    for (qsizetype i = 0; i < count; ++i)
        units += std::size_t(cells[i].size()) * 2 + 4;
    char16_t *const begin = reinterpret_cast<char16_t *>(out.space(units * 2));
    char16_t *d = begin;
    for (qsizetype i = 0; i < count; ++i) {
        if (i)
            *d++ = u';';
        *d++ = u'"';
        const bool checked = !typed || !typed[i];
        cells[i].visit([&](auto text) {
            using View = decltype(text);
            if constexpr (std::is_same_v<View, QStringView>) {
                if (checked && formulaLike(text.utf16(), text.size()))
                    *d++ = u'\'';
                d = quoted(d, text.utf16(), text.size());
            } else if constexpr (std::is_same_v<View, QLatin1StringView>) {
                if (checked && formulaLike(text.data(), text.size()))
                    *d++ = u'\'';
                d = quoted(d, text.data(), text.size());
            } else { // UTF-8: no longer in UTF-16 than in bytes
                const QString s = text.toString();
                if (checked && formulaLike(QStringView(s).utf16(), s.size()))
                    *d++ = u'\'';
                d = quoted(d, QStringView(s).utf16(), s.size());
            }
        });
        *d++ = u'"';
    }
    *d++ = u'\r';
    *d++ = u'\n';
    littleEndian(begin, d);
    out.advance(std::size_t(d - begin) * 2);
}

} // namespace

// Lines made on another thread, kept until the writer appends them to the file.
class CsvWriter::Part : public ViewTextSink
{
public:
    void textRow(ViewWalk::RowKind, int, const QAnyStringView *cells, qsizetype count) override
    {
        csvLine(*this, cells, count);
    }

    char *space(std::size_t n)
    {
        if (m_used + n > m_bytes.size())
            m_bytes.resize(std::max(m_used + n, m_bytes.size() * 2));
        return m_bytes.data() + m_used;
    }
    void advance(std::size_t n) { m_used += n; }

    void writeTo(OutputBuffer &out)
    {
        out.putBlock(m_bytes.data(), m_used);
        m_used = 0;
    }

private:
    std::vector<char> m_bytes = std::vector<char>(std::size_t(1) << 20);
    std::size_t m_used = 0;
};

CsvWriter::CsvWriter(const QString &path) : m_path(path), m_out(1 << 20)
{
    m_out.open(path);
    m_out.u16(0xFEFF);
}

CsvWriter::~CsvWriter()
{
    if (m_out.isOpen())
        m_out.discard();
}

void CsvWriter::begin(const QList<sheet::Column> &) {}

void CsvWriter::row(sheet::RowRole role, const QList<sheet::Cell> &cells)
{
    Q_UNUSED(role);
    QVarLengthArray<QAnyStringView, 32> texts;
    QVarLengthArray<bool, 32> typed;
    for (const sheet::Cell &c : cells) {
        texts.append(QAnyStringView(c.text));
        typed.append(c.kind == sheet::CellKind::Number || c.kind == sheet::CellKind::DateTime);
    }
    csvLine(m_out, texts.constData(), texts.size(), typed.constData());
}

void CsvWriter::textRow(ViewWalk::RowKind, int, const QAnyStringView *cells, qsizetype count)
{
    csvLine(m_out, cells, count);
}

std::unique_ptr<ViewTextSink> CsvWriter::part()
{
    return std::make_unique<Part>();
}

void CsvWriter::append(ViewTextSink &part)
{
    auto *lines = dynamic_cast<Part *>(&part);
    if (!lines)
        throw KvoError(QStringLiteral("Linhas de outra exportação para o arquivo \"%1\".").arg(m_path));
    lines->writeTo(m_out);
}

void CsvWriter::finish()
{
    if (m_out.isOpen())
        m_out.close();
}

// HTML

QString HtmlWriter::escaped(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '\'': out += QStringLiteral("&#39;"); break;
        case '\r': break;
        case '\n': out += QStringLiteral("<br>"); break;
        default: out += c;
        }
    }
    return out;
}

HtmlWriter::HtmlWriter(const QString &path, const QString &title) : m_path(path), m_title(title)
{
    m_out.open(path);
}

HtmlWriter::~HtmlWriter()
{
    if (m_out.isOpen())
        m_out.discard();
}

void HtmlWriter::begin(const QList<sheet::Column> &columns)
{
    m_columns = int(columns.size());
    QString s = QStringLiteral(
                    "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n"
                    "<style>\ntable { border-collapse: collapse; font-family: Arial, sans-serif; font-size: 10pt; }\n"
                    "th, td { border: 1px solid #a0a0a0; padding: 2px 4px; }\n"
                    "th { background: #e0e0e0; }\ntr.grupo td { background: #f0f0f0; font-weight: bold; }\n"
                    "tr.total td { font-weight: bold; }\n</style>\n</head>\n<body>\n<table>\n<colgroup>\n")
                    .arg(escaped(m_title));
    for (const sheet::Column &c : columns)
        s += QStringLiteral("<col style=\"width:%1px\">\n").arg(c.widthPixels);
    s += QStringLiteral("</colgroup>\n");
    m_out.put(s.toUtf8());
}

void HtmlWriter::row(sheet::RowRole role, const QList<sheet::Cell> &cells)
{
    QString s;
    const bool header = role == sheet::RowRole::Header;
    if (header && !m_bodyOpen && !m_inHead) {
        s += QStringLiteral("<thead>\n");
        m_inHead = true;
    } else if (!header && !m_bodyOpen) {
        if (m_inHead)
            s += QStringLiteral("</thead>\n");
        m_inHead = false;
        s += QStringLiteral("<tbody>\n");
        m_bodyOpen = true;
    }
    switch (role) {
    case sheet::RowRole::Group: s += QStringLiteral("<tr class=\"grupo\">"); break;
    case sheet::RowRole::GroupFooter:
    case sheet::RowRole::Footer: s += QStringLiteral("<tr class=\"total\">"); break;
    case sheet::RowRole::DetailHeader: s += QStringLiteral("<tr class=\"cabecalho-detalhe\">"); break;
    case sheet::RowRole::Detail: s += QStringLiteral("<tr class=\"detalhe\">"); break;
    default: s += QStringLiteral("<tr>");
    }
    const QString tag = header ? QStringLiteral("th") : QStringLiteral("td");
    if (role == sheet::RowRole::Group && cells.size() == 1 && m_columns > 1) {
        s += QStringLiteral("<td colspan=\"%1\">%2</td>").arg(m_columns).arg(escaped(cells.at(0).text));
    } else {
        for (const sheet::Cell &c : cells) {
            s += QLatin1Char('<') + tag;
            if (c.alignment & Qt::AlignRight)
                s += QStringLiteral(" style=\"text-align:right\"");
            else if (c.alignment & Qt::AlignHCenter)
                s += QStringLiteral(" style=\"text-align:center\"");
            s += QLatin1Char('>') + escaped(c.text) + QStringLiteral("</") + tag + QLatin1Char('>');
        }
    }
    s += QStringLiteral("</tr>\n");
    m_out.put(s.toUtf8());
}

void HtmlWriter::finish()
{
    if (!m_out.isOpen())
        return;
    QString s;
    if (m_inHead)
        s += QStringLiteral("</thead>\n");
    if (m_bodyOpen)
        s += QStringLiteral("</tbody>\n");
    s += QStringLiteral("</table>\n</body>\n</html>\n");
    m_out.put(s.toUtf8());
    m_out.close();
}
