/*
 * Reads a QVariant as a signed 64-bit whole number, choosing the rule by its stored type. Integer
 * types convert directly, and unsigned 64-bit values must fit in qint64. Floats must be finite and
 * whole. Other values are read as text: an optional sign followed only by digits.
 */
#include "LockKill.h"

#include <cmath>
#include <limits>

namespace LockKill {

std::optional<qint64> numeroInteiro(const QVariant &valor)
{
    if (valor.isNull() || !valor.isValid())
        return std::nullopt;
    switch (valor.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
        return valor.toLongLong();
    case QMetaType::ULongLong: {
        const qulonglong v = valor.toULongLong();
        // A value above qint64's maximum gives nothing instead of wrapping to a negative number.
        if (v > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(v);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = valor.toDouble();
        // The 9e15 bound stays below 2^53, where doubles hold every integer exactly: 12.0 gives
        // 12, and 12.5 or 1e16 give nothing.
        if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15)
            return std::nullopt;
        return qint64(d);
    }
    default:
        break;
    }
    // Text: read in place when the value holds a string, so no copy is made per row.
    QString convertido;
    QStringView texto;
    if (valor.typeId() == QMetaType::QString) {
        texto = *static_cast<const QString *>(valor.constData());
    } else {
        convertido = valor.toString();
        texto = convertido;
    }
    texto = texto.trimmed();
    // The length limit counts the sign too, so "+123" passes and any text longer than 19
    // characters is refused before parsing.
    if (texto.isEmpty() || texto.size() > 19)
        return std::nullopt;
    qsizetype i = 0;
    if (texto.at(0) == u'-' || texto.at(0) == u'+')
        i = 1;
    // A lone "+" or "-" gives nothing.
    if (i == texto.size())
        return std::nullopt;
    // This check refuses inner blanks, decimal points and letters; toLongLong then refuses digit
    // runs that overflow qint64.
    for (qsizetype k = i; k < texto.size(); ++k)
        if (texto.at(k) < u'0' || texto.at(k) > u'9')
            return std::nullopt;
    bool ok = false;
    const qint64 n = texto.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace LockKill
