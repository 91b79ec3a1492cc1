/*
 * Reads and writes the configuration block that follows a grid's layout block in a stored
 * document. obtemTag pulls out one element's text, le turns the colour and legend elements into
 * numbers through VclColor and hands them on, and vistaAtiva and comVistaAtiva read and set the
 * optional active-view line. All lookups are plain byte searches by first or last occurrence, with
 * no parsing of nesting. ehNomeDeComponente guards both view functions, so any name written can be
 * read back.
 */
#include "BlocoConfiguracao.h"

#include "VclColor.h"

namespace BlocoConfiguracao {

QString obtemTag(const QByteArray &documento, const QString &tag)
{
    const QByteArray abertura = ('<' + tag + '>').toLatin1();
    const QByteArray fechamento = ("</" + tag + '>').toLatin1();
    // Both tags are searched from the document's start. '<A>x</A>' gives 'x', while '</A><A>x'
    // gives an empty result because the first closing text comes before the content.
    const qsizetype p = documento.indexOf(abertura);
    if (p < 0)
        return tag == QLatin1String("LEG-BKG-VALOR") ? QStringLiteral("0") : QStringLiteral("clDefault");
    const qsizetype inicio = p + abertura.size();
    const qsizetype q = documento.indexOf(fechamento);
    if (q < inicio)
        return QString();
    return QString::fromLatin1(documento.mid(inicio, q - inicio));
}

bool le(const QByteArray &documento, const std::function<void(Elemento, qint64)> &aplica)
{
    const qsizetype p = documento.indexOf("<CONFIGURACAO>");
    if (p < 0)
        return false;
    // The block stops two bytes short of the document's end, dropping the CR LF that ends a block
    // as it is written; qMax keeps the length from going negative.
    const QByteArray bloco = documento.mid(p, qMax<qsizetype>(0, documento.size() - p - 2));
    const struct
    {
        const char *tag;
        Elemento elemento;
    } cores[] = {
        {"COR-BKG-TITULO", Elemento::CorTitulo},
        {"COR-BKG-TOTTITULO", Elemento::CorTotalTitulo},
        {"COR-BKG-GRUPO", Elemento::CorGrupo},
        {"COR-BKG-LINHA", Elemento::CorLinha},
    };
    // Values are handed over in this table's order; each is found by its tag, so the order of the
    // lines does not matter.
    for (const auto &c : cores)
        aplica(c.elemento, VclColor::stringToColor(obtemTag(bloco, QLatin1String(c.tag))));
    aplica(Elemento::PosicaoLegenda, VclColor::stringToInt(obtemTag(bloco, QStringLiteral("LEG-BKG-VALOR"))));
    return true;
}

namespace {
bool ehNomeDeComponente(QStringView nome)
{
    // A name is 1 to 128 characters of ASCII letters, digits and '_', not starting with a digit:
    // 'tvLock_2' passes, while '2tv' and 'tv-lock' do not.
    if (nome.isEmpty() || nome.size() > 128 || nome.front().isDigit())
        return false;
    for (QChar c : nome)
        if (!(c == u'_' || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return false;
    return true;
}
} // namespace

QString vistaAtiva(const QByteArray &documento)
{
    const qsizetype bloco = documento.indexOf("<CONFIGURACAO>");
    if (bloco < 0)
        return QString();
    const QByteArray abertura("<VISTA-ATIVA>");
    // The search starts at the block, so matching text in the layout bytes before it is not taken.
    const qsizetype p = documento.indexOf(abertura, bloco);
    if (p < 0)
        return QString();
    const qsizetype inicio = p + abertura.size();
    const qsizetype q = documento.indexOf("</VISTA-ATIVA>", inicio);
    if (q < 0)
        return QString();
    const QString nome = QString::fromLatin1(documento.mid(inicio, q - inicio));
    return ehNomeDeComponente(nome) ? nome : QString();
}

QByteArray comVistaAtiva(const QByteArray &bloco, const QString &vista)
{
    const QByteArray fechamento("</CONFIGURACAO>");
    const qsizetype p = bloco.lastIndexOf(fechamento);
    if (p < 0 || !ehNomeDeComponente(vista))
        return bloco;
    QByteArray out = bloco.left(p);
    // A line from an earlier save goes: the block names one view.
    const qsizetype bloco0 = out.lastIndexOf("<CONFIGURACAO>");
    // Only the last block is touched. An old view line there is cut out together with its CR LF,
    // so repeated saves leave a single line.
    const qsizetype antiga = out.indexOf("<VISTA-ATIVA>", bloco0 < 0 ? 0 : bloco0);
    if (antiga >= 0) {
        qsizetype fim = out.indexOf("</VISTA-ATIVA>", antiga);
        if (fim >= 0) {
            fim += qsizetype(sizeof("</VISTA-ATIVA>") - 1);
            if (out.mid(fim, 2) == "\r\n")
                fim += 2;
            out.remove(antiga, fim - antiga);
        }
    }
    // Example: a block ending '...\r\n</CONFIGURACAO>\r\n' with vista 'tvB' gains
    // '<VISTA-ATIVA>tvB</VISTA-ATIVA>\r\n' just before its closing line.
    out += "<VISTA-ATIVA>" + vista.toLatin1() + "</VISTA-ATIVA>\r\n";
    out += bloco.mid(p);
    return out;
}
} // namespace BlocoConfiguracao
