/*
 * Holds fixed tables and DecodificaSenha, which turns the stored password text back into the
 * password, plus thin wrappers around AnsiCodePage. DecodificaSenha takes a length from the text's
 * last character, walks the marked positions from high to low, and maps the character at each
 * selected position through the substitution table and caracterDaPosicao.
 */
#include "KVOUtils.h"

#include "AnsiCodePage.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QVector>

#include <array>
#include <bitset>

namespace KVOUtils {

const QString &alfabetoTamanho()
{
    static const QString table = QStringLiteral("cAOCRYqiHx0BK4g13MtLsP2dwU7nhFXjlkD5zQTE");
    return table;
}

const QString &alfabetoSubstituicao()
{
    static const QString table = QString::fromUtf8(
        "|ajzk{CrMsVwxef/uST@íi+h4qXO]mgG-UJNdç&*7~^ó;5é<)cZ6F3!9Q21nt>úyl(,DEB}áKH0:.o[8_=YPWLbvpA#?RI");
    return table;
}

const QVector<int> &posicoes()
{
    static const QVector<int> table{2,   7,   27,  35,  57,  61,  65,  73,  86,  91,  92,  112, 127, 128,
                                    140, 145, 147, 150, 154, 157, 162, 163, 175, 177, 178, 179, 192, 195,
                                    201, 202, 209, 212, 219, 222, 231, 232, 240, 241, 252, 253};
    return table;
}

namespace {
// Built once from posicoes(), so ehPosicao is a constant-time bit test rather than a search
// through the vector.
const std::bitset<256> &conjunto()
{
    static const std::bitset<256> set = [] {
        std::bitset<256> s;
        for (int p : posicoes())
            s.set(size_t(p));
        return s;
    }();
    return set;
}
} // namespace

bool ehPosicao(int position)
{
    return position >= 0 && position < 256 && conjunto().test(size_t(position));
}

// Maps a 1-based index to a character code by ranges: p = 1 gives code 65 and p = 27 gives 48,
// while 0 or anything outside 1..94 stays at 64.
QChar caracterDaPosicao(int p)
{
    int code = 64; // '@' for a character outside the alphabet
    if (p >= 1 && p <= 26)
        code = 64 + p;
    else if (p >= 27 && p <= 36)
        code = 21 + p;
    else if (p >= 37 && p <= 62)
        code = 60 + p;
    else if (p >= 63 && p <= 77)
        code = p - 30;
    else if (p >= 78 && p <= 84)
        code = p - 20;
    else if (p >= 85 && p <= 90)
        code = p + 6;
    else if (p >= 91 && p <= 94)
        code = p + 32;
    return QChar(code);
}

QString decodificaAnsi(const QByteArray &bytes)
{
    return AnsiCodePage::decode(bytes);
}

QByteArray codificaAnsi(const QString &text, bool *ok)
{
    return AnsiCodePage::encode(text, ok);
}

} // namespace KVOUtils

QString DecodificaSenha(QString sPfSenha)
{
    using namespace KVOUtils;
    if (sPfSenha.isEmpty())
        return QString();
    const int tamanho = int(alfabetoTamanho().indexOf(sPfSenha.back())) + 1; // 0 when absent
    QString resultado;
    // contador starts at the 40 entries of posicoes() and drops once for each marked position,
    // from the highest down, so only the tamanho lowest marked positions add a character, highest
    // first; tamanho 0 gives an empty result.
    int contador = 40;
    for (int j = 254; j >= 1; --j) {
        if (!ehPosicao(j))
            continue;
        if (contador <= tamanho) {
            // A text too short to reach position j has no carrying character there.
            const int p = j <= sPfSenha.size() ? int(alfabetoSubstituicao().indexOf(sPfSenha.at(j - 1))) + 1 : 0;
            resultado += caracterDaPosicao(p);
        }
        --contador;
    }
    return resultado;
}
