/*
 * Formats a double by a picture of up to three ';'-separated sections: positive, negative and
 * zero. A section has '0' and '#' placeholders, ',' for grouping, '.' for the point and quoted
 * literal text. formatFloat picks a section and parseSection turns it into a Section.
 * roundedDigits then makes the rounded decimal digits, which are trimmed, padded and grouped with
 * the locale's symbols.
 */
#include "NumberFormat.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <QStringList>
#include <cmath>
#include <cstdio>

namespace {

// Quotes stay in the section text for parseSection, and a ';' inside quotes does not split; a
// picture ending in ';' gives an empty last section.
QStringList splitSections(const QString &picture)
{
    QStringList sections;
    QString current;
    QChar quote;
    for (QChar c : picture) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            current += c;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            current += c;
        } else if (c == u';') {
            sections << current;
            current.clear();
        } else {
            current += c;
        }
    }
    sections << current;
    return sections;
}

// minInt counts integer placeholders from the first '0' on, so '#,#00' needs two digits; in '.0#',
// minDec is 1 (the last decimal '0') and maxDec is 2.
struct Section
{
    QString prefix;
    QString suffix;
    bool thousands = false;
    int minInt = 0;
    int minDec = 0;
    int maxDec = 0;
    bool hasPlaceholder = false;
};

Section parseSection(const QString &text)
{
    Section s;
    bool inDecimals = false;
    bool seenZero = false;
    int intPlaceholdersFromFirstZero = 0;
    QChar quote;
    for (QChar c : text) {
        // Literal text before the first placeholder goes to the prefix and after it to the suffix,
        // as do unquoted characters that are not placeholders, ',' or the first '.'.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                (s.hasPlaceholder ? s.suffix : s.prefix) += c;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'0' || c == u'#') {
            s.hasPlaceholder = true;
            if (inDecimals) {
                ++s.maxDec;
                if (c == u'0')
                    s.minDec = s.maxDec;
            } else {
                if (c == u'0')
                    seenZero = true;
                if (seenZero)
                    ++intPlaceholdersFromFirstZero;
            }
        } else if (c == u',') {
            // A ',' anywhere in the section, even after the point, turns grouping on and is never
            // written itself.
            s.thousands = true;
        } else if (c == u'.' && !inDecimals) {
            inDecimals = true;
        } else {
            (s.hasPlaceholder ? s.suffix : s.prefix) += c;
        }
    }
    s.minInt = intPlaceholdersFromFirstZero;
    return s;
}

// Decimal digits of |value| rounded half away from zero to `decimals` places,
// as an integer part and a fraction part of exactly `decimals` digits.
void roundedDigits(double value, int decimals, QString &integer, QString &fraction)
{
    const double magnitude = std::fabs(value);
    QString digits;
    int pointPos = 1;
    if (magnitude != 0.0) {
        char buffer[64];
        // %.14e gives 15 significant digits: 1234.5 gives digits 123450000000000 and pointPos 4,
        // the count of digits before the point.
        std::snprintf(buffer, sizeof buffer, "%.14e", magnitude);
        const QString text = QString::fromLatin1(buffer);
        const int e = text.indexOf(u'e');
        digits = text.left(e);
        digits.remove(u'.');
        pointPos = text.mid(e + 1).toInt() + 1;
    } else {
        digits = QStringLiteral("0");
    }
    // keep is the number of digits that stay; for 0.0004 with 2 decimals, pointPos is -3 and keep
    // is -1, so the value rounds to zero.
    const int keep = pointPos + decimals;
    if (keep < 0) {
        digits = QStringLiteral("0");
        pointPos = 1;
    } else if (keep < digits.size()) {
        const bool up = digits.at(keep) >= u'5';
        digits.truncate(keep);
        // Trailing 9s become 0 and the next digit goes up; 9.996 to 2 places turns 999 into 1000
        // with pointPos 2, giving 10.00.
        if (up) {
            int i = keep - 1;
            while (i >= 0 && digits.at(i) == u'9') {
                digits[i] = u'0';
                --i;
            }
            if (i >= 0) {
                digits[i] = QChar(digits.at(i).unicode() + 1);
            } else {
                digits.prepend(u'1');
                ++pointPos;
            }
        }
    }
    // A value below 1 gets leading zeros so the point sits at 0: 0.05 with 3 decimals gives 050,
    // an empty integer and fraction 050.
    if (pointPos <= 0) {
        digits = QString(-pointPos, u'0') + digits;
        pointPos = 0;
    }
    if (digits.size() < pointPos + decimals)
        digits += QString(pointPos + decimals - digits.size(), u'0');
    integer = digits.left(pointPos);
    fraction = digits.mid(pointPos, decimals);
}

// Puts the separator before each group of three counted from the right: 1234567 with '.' gives
// 1.234.567.
QString groupThousands(const QString &digits, const QString &separator)
{
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += digits.at(i);
    }
    return out;
}

} // namespace

QString formatFloat(const QString &picture, double value, const QLocale &locale)
{
    // NaN and infinities skip the picture and use Qt's own text.
    if (!std::isfinite(value))
        return QString::number(value);
    if (picture.isEmpty()) {
        char buf[64];
        // 15 significant digits in general notation show 0.1+0.2 as 0.3.
        const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
        QString text = QString::fromLatin1(buf, end.ptr - buf);
        text.replace(u'.', locale.decimalPoint());
        return text;
    }

    const QStringList sections = splitSections(picture);
    QString chosen = sections.at(0);
    bool writeSign = value < 0;
    // The negative section writes its own sign text, so no minus is added; an empty second
    // section, as in '0.00;', falls back to the first and keeps the minus.
    if (value < 0 && sections.size() >= 2 && !sections.at(1).isEmpty()) {
        chosen = sections.at(1);
        writeSign = false;
    } else if (value == 0 && sections.size() >= 3 && !sections.at(2).isEmpty()) {
        chosen = sections.at(2);
    }

    const Section s = parseSection(chosen);
    // A section with no placeholder prints only its literal text, e.g. '-' for a zero section.
    if (!s.hasPlaceholder)
        return s.prefix + s.suffix;

    QString integer;
    QString fraction;
    roundedDigits(value, s.maxDec, integer, fraction);
    const auto nonZero = [](QChar c) { return c >= u'1' && c <= u'9'; };
    // Zero is judged on the rounded digits, so -0.001 under '0.00' prints 0.00 with no minus.
    const bool isZero = std::none_of(integer.cbegin(), integer.cend(), nonZero)
                        && std::none_of(fraction.cbegin(), fraction.cend(), nonZero);

    while (integer.size() > 1 && integer.startsWith(u'0'))
        integer.remove(0, 1);
    // An all-zero integer part is emptied so '#.##' prints 0.5 as .5; minInt then pads zeros back
    // where the picture has '0'.
    if (integer == u"0")
        integer.clear();
    if (integer.size() < s.minInt)
        integer = QString(s.minInt - integer.size(), u'0') + integer;
    // Zeros past the last decimal '0' go: '0.0#' prints 2.50 as 2.5 and 2.00 as 2.0.
    while (fraction.size() > s.minDec && fraction.endsWith(u'0'))
        fraction.chop(1);

    QString number = s.thousands ? groupThousands(integer, locale.groupSeparator()) : integer;
    if (!fraction.isEmpty())
        number += locale.decimalPoint() + fraction;
    // When nothing is left, as with 0 under '#.##', the result is still 0.
    if (number.isEmpty())
        number = QStringLiteral("0");
    if (writeSign && !isZero)
        number.prepend(locale.negativeSign());
    return s.prefix + number + s.suffix;
}
