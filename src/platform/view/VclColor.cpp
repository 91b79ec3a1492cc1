/*
 * Converts colour values in a 32-bit encoding to Qt colours and to and from text. A value whose
 * top byte is 0xFF names a system colour by its low 24 bits, which is resolved through the
 * application palette on each call. Any other value holds red, green and blue in its low three
 * bytes. Text is either a name from a fixed table, matched without regard to case, or an integer
 * in "$" hexadecimal or signed decimal form. colorToString writes a table name when one matches
 * and "$" hexadecimal otherwise.
 */
#include "VclColor.h"

#include "Error.h"

#include <cctype>

#include <QGuiApplication>
#include <QPalette>

namespace VclColor {

bool isSystemColor(quint32 value)
{
    // Only the top byte is tested: 0xFF000005 is system colour 5, while 0x00000005 is a plain
    // colour.
    return (value & 0xFF000000u) == 0xFF000000u;
}

QColor toQColor(quint32 value, const QColor &fallback)
{
    // This test runs first, so a value accepted by isDefault yields the fallback even if its top
    // byte would mark it as a system colour.
    if (isDefault(value))
        return fallback;
    if (isSystemColor(value)) {
        // The palette is read on every call, so a palette change shows up in the next conversion.
        const QPalette palette = QGuiApplication::palette();
        // The low 24 bits select the palette role. An index not listed below, such as 0x19, gives
        // the fallback.
        switch (value & 0x00FFFFFFu) {
        case 0x00: return palette.color(QPalette::Window);            // scroll bar
        case 0x01: return palette.color(QPalette::Dark);              // desktop background
        case 0x02: return palette.color(QPalette::Highlight);         // active caption
        case 0x03: return palette.color(QPalette::Mid);               // inactive caption
        case 0x04: return palette.color(QPalette::Window);            // menu
        case 0x05: return palette.color(QPalette::Base);              // window
        case 0x06: return palette.color(QPalette::Shadow);            // window frame
        case 0x07: return palette.color(QPalette::WindowText);        // menu text
        case 0x08: return palette.color(QPalette::Text);              // window text
        case 0x09: return palette.color(QPalette::HighlightedText);   // caption text
        case 0x0A: return palette.color(QPalette::Mid);               // active border
        case 0x0B: return palette.color(QPalette::Midlight);          // inactive border
        case 0x0C: return palette.color(QPalette::Dark);              // application workspace
        case 0x0D: return palette.color(QPalette::Highlight);
        case 0x0E: return palette.color(QPalette::HighlightedText);
        case 0x0F: return palette.color(QPalette::Button);            // button face
        case 0x10: return palette.color(QPalette::Dark);              // button shadow
        case 0x11: return palette.color(QPalette::Disabled, QPalette::Text); // grey text
        case 0x12: return palette.color(QPalette::ButtonText);
        case 0x13: return palette.color(QPalette::Disabled, QPalette::WindowText);
        case 0x14: return palette.color(QPalette::Light);             // button highlight
        case 0x15: return palette.color(QPalette::Shadow);            // 3D dark shadow
        case 0x16: return palette.color(QPalette::Midlight);          // 3D light
        case 0x17: return palette.color(QPalette::ToolTipText);       // info text
        case 0x18: return palette.color(QPalette::ToolTipBase);       // info background
        case 0x1A: return palette.color(QPalette::Link);              // hot-tracked item
        case 0x1B: return palette.color(QPalette::Highlight).lighter(130); // active caption gradient
        case 0x1C: return palette.color(QPalette::Mid).lighter(120);  // inactive caption gradient
        case 0x1D: return palette.color(QPalette::Highlight);         // menu highlight
        case 0x1E: return palette.color(QPalette::Window);            // menu bar
        default: return fallback;
        }
    }
    // Red is the low byte, green the next and blue the third; the top byte is not read. For
    // example, 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

} // namespace VclColor

namespace VclColor {
namespace {
// Both colorToString and stringToColor search this table front to back. When two entries share a
// value, or two names differ only in case, the earlier entry wins.
const NamedColor kNamed[] = {
    {"clDefault", clDefault},
    {"clNone", clNone},
    {"clBlack", clBlack},
    {"clMaroon", clMaroon},
    {"clGreen", clGreen},
    {"clOlive", clOlive},
    {"clNavy", clNavy},
    {"clPurple", clPurple},
    {"clTeal", clTeal},
    {"clGray", clGray},
    {"clSilver", clSilver},
    {"clRed", clRed},
    {"clLime", clLime},
    {"clYellow", clYellow},
    {"clBlue", clBlue},
    {"clFuchsia", clFuchsia},
    {"clAqua", clAqua},
    {"clWhite", clWhite},
    {"clMoneyGreen", clMoneyGreen},
    {"clSkyBlue", clSkyBlue},
    {"clCream", clCream},
    {"clMedGray", clMedGray},
    {"clScrollBar", clScrollBar},
    {"clBackground", clBackground},
    {"clActiveCaption", clActiveCaption},
    {"clInactiveCaption", clInactiveCaption},
    {"clMenu", clMenu},
    {"clWindow", clWindow},
    {"clWindowFrame", clWindowFrame},
    {"clMenuText", clMenuText},
    {"clWindowText", clWindowText},
    {"clCaptionText", clCaptionText},
    {"clActiveBorder", clActiveBorder},
    {"clInactiveBorder", clInactiveBorder},
    {"clAppWorkSpace", clAppWorkSpace},
    {"clHighlight", clHighlight},
    {"clHighlightText", clHighlightText},
    {"clBtnFace", clBtnFace},
    {"clBtnShadow", clBtnShadow},
    {"clGrayText", clGrayText},
    {"clBtnText", clBtnText},
    {"clInactiveCaptionText", clInactiveCaptionText},
    {"clBtnHighlight", clBtnHighlight},
    {"cl3DDkShadow", cl3DDkShadow},
    {"cl3DLight", cl3DLight},
    {"clInfoText", clInfoText},
    {"clInfoBk", clInfoBk},
    {"clHotLight", clHotLight},
    {"clGradientActiveCaption", clGradientActiveCaption},
    {"clGradientInactiveCaption", clGradientInactiveCaption},
    {"clMenuHighlight", clMenuHighlight},
    {"clMenuBar", clMenuBar},
};

bool parseInteger(const QString &text, qint64 *out)
{
    // "$" and hexadecimal digits, or an optional sign and decimal digits; 32 bits.
    if (text.isEmpty())
        return false;
    bool ok = false;
    qint64 v = 0;
    if (text.startsWith(QLatin1Char('$'))) {
        const QString digits = text.mid(1);
        // At most eight digits are allowed, so the value always fits in 32 bits.
        if (digits.isEmpty() || digits.size() > 8)
            return false;
        // Every character must be an ASCII hexadecimal digit, so toULongLong never sees a sign, a
        // space or a prefix.
        for (QChar ch : digits)
            if (!isxdigit(ch.unicode()) || ch.unicode() > 127)
                return false;
        // The digits are read as unsigned and then kept as a signed 32-bit pattern: "$FFFFFFFF"
        // gives -1 and "$7FFFFFFF" gives 2147483647.
        v = qint64(digits.toULongLong(&ok, 16));
        if (!ok)
            return false;
        *out = qint64(qint32(quint32(v)));
        return true;
    }
    int i = 0;
    // One leading sign is skipped before the digit check. A sign on its own leaves no digits and
    // fails on the next test.
    if (text.at(0) == QLatin1Char('-') || text.at(0) == QLatin1Char('+'))
        i = 1;
    // At most ten digits may follow the sign, which is enough for "-2147483648".
    if (i >= text.size() || text.size() - i > 10)
        return false;
    for (int k = i; k < text.size(); ++k)
        if (text.at(k) < QLatin1Char('0') || text.at(k) > QLatin1Char('9'))
            return false;
    v = text.toLongLong(&ok, 10);
    // The range is checked after parsing. "4294967295" has ten digits but lies outside the int32
    // range, so it is rejected, unlike its hexadecimal form "$FFFFFFFF".
    if (!ok || v < -2147483648LL || v > 2147483647LL)
        return false;
    *out = v;
    return true;
}
} // namespace

const NamedColor *namedColors(int *count)
{
    // count may be null; the table is returned either way.
    if (count)
        *count = int(sizeof kNamed / sizeof kNamed[0]);
    return kNamed;
}

QString colorToString(quint32 value)
{
    for (const NamedColor &n : kNamed)
        if (n.value == value)
            return QString::fromLatin1(n.name);
    // The result is eight zero-padded, upper-case hexadecimal digits: 0x00FF8000 becomes
    // "$00FF8000". stringToColor reads this back to the same value, because "$" digits keep all 32
    // bits.
    return QStringLiteral("$%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

quint32 stringToColor(const QString &text)
{
    // Names are tried first and without regard to case, so "CLRED" matches "clRed".
    for (const NamedColor &n : kNamed)
        if (text.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
            return n.value;
    qint64 v = 0;
    if (!parseInteger(text, &v))
        throw KvoError(QStringLiteral("'%1' não é um valor inteiro válido.").arg(text));
    // A negative decimal becomes its 32-bit pattern: "-1" gives 0xFFFFFFFF, whose top byte marks a
    // system colour.
    return quint32(qint32(v));
}

qint32 stringToInt(const QString &text)
{
    // Parses like stringToColor but skips the name table; throws KvoError with the text when it is
    // not an integer.
    qint64 v = 0;
    if (!parseInteger(text, &v))
        throw KvoError(QStringLiteral("'%1' não é um valor inteiro válido.").arg(text));
    return qint32(v);
}
} // namespace VclColor
