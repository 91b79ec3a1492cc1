#include "TextWriters.h"

#include <QtEndian>

// CSV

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
    m_texts.resize(0); // keeps the buffers for the next line
    m_ends.resize(0);
    for (const sheet::Cell &c : cells) {
        m_texts += c.text;
        m_ends.append(m_texts.size());
    }
    textRow(role, m_texts, m_ends);
}

void CsvWriter::textRow(sheet::RowRole, QStringView texts, const QList<qsizetype> &ends)
{
    // the line at its longest: every character a doubled quote, two quotes and a separator
    // per cell, CR LF
    const std::size_t units = std::size_t(texts.size()) * 2 + std::size_t(ends.size()) * 3 + 2;
    char16_t *const begin = reinterpret_cast<char16_t *>(m_out.space(units * 2));
    char16_t *d = begin;
    const char16_t *s = texts.utf16();
    qsizetype from = 0;
    for (qsizetype i = 0; i < ends.size(); ++i) {
        if (i)
            *d++ = u';';
        *d++ = u'"';
        const qsizetype to = ends.at(i);
        for (qsizetype k = from; k < to; ++k) {
            const char16_t c = s[k];
            *d++ = c;
            if (c == u'"')
                *d++ = u'"';
        }
        *d++ = u'"';
        from = to;
    }
    *d++ = u'\r';
    *d++ = u'\n';
    if constexpr (QSysInfo::ByteOrder != QSysInfo::LittleEndian) {
        for (char16_t *p = begin; p != d; ++p)
            *p = qToLittleEndian(*p);
    }
    m_out.advance(std::size_t(d - begin) * 2);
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
