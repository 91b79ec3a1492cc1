#include "ConexaoDat.h"

#include "Error.h"
#include "KVOUtils.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

namespace ConexaoDat {

namespace {

void abre(QFile &file, const QString &arquivo)
{
    if (!file.open(QIODevice::ReadOnly))
        throw KvoError(QStringLiteral("Não foi possível abrir o arquivo %1: %2").arg(arquivo, file.errorString()));
}

[[noreturn]] void falhaLeitura(const QIODevice &dispositivo, const QString &nome)
{
    throw KvoError(QStringLiteral("Não foi possível ler o arquivo %1: %2").arg(nome, dispositivo.errorString()));
}

// Splits a text into lines a piece at a time: CR LF, LF and CR each end a line, also when a
// CR LF is split between two pieces.
template<typename Line>
class DivisorDeLinhas
{
public:
    template<typename Char>
    void poe(Char c)
    {
        if (c == Char(u'\n') && m_crAntes) {
            m_crAntes = false;
            return;
        }
        m_crAntes = c == Char(u'\r');
        if (c == Char(u'\r') || c == Char(u'\n')) {
            m_linhas << m_atual;
            m_atual.clear();
            m_pendente = false;
        } else {
            m_atual += c;
            m_pendente = true;
        }
    }
    QList<Line> fim()
    {
        if (m_pendente)
            m_linhas << m_atual;
        return std::move(m_linhas);
    }

private:
    QList<Line> m_linhas;
    Line m_atual;
    bool m_pendente = false; // a line started and not ended
    bool m_crAntes = false;  // the last character was a CR: an LF right after it ends nothing
};

// The lines of a device as bytes, without their ends, read a block at a time. More than
// kTamanhoMaximo bytes are refused.
QByteArrayList linhasDoDispositivo(QIODevice &dispositivo, const QString &nome)
{
    DivisorDeLinhas<QByteArray> divisor;
    qint64 lidos = 0;
    char bloco[16384];
    for (;;) {
        const qint64 n = dispositivo.read(bloco, qint64(sizeof bloco));
        if (n < 0)
            falhaLeitura(dispositivo, nome);
        if (n == 0)
            break;
        lidos += n;
        if (lidos > kTamanhoMaximo)
            throw KvoError(QStringLiteral("O arquivo %1 passa de 1 MB e não foi lido.").arg(nome));
        for (qint64 i = 0; i < n; ++i)
            divisor.poe(bloco[i]);
    }
    return divisor.fim();
}

// Valid UTF-8 (no overlong forms, surrogates or code points above U+10FFFF); `foraDoAscii`
// is set when a sequence of more than one byte is met.
bool ehUtf8(const QByteArray &bytes, bool &foraDoAscii)
{
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int tamanho;
        char32_t cp;
        if (b >= 0xC2 && b <= 0xDF) {
            tamanho = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            tamanho = 3;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            tamanho = 4;
            cp = b & 0x07;
        } else {
            return false;
        }
        if (n - i < tamanho)
            return false;
        for (int k = 1; k < tamanho; ++k) {
            const unsigned char c = s[i + k];
            if ((c & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (tamanho == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)))
            return false;
        if (tamanho == 4 && (cp < 0x10000 || cp > 0x10FFFF))
            return false;
        foraDoAscii = true;
        i += tamanho;
    }
    return true;
}

// Blanks and control characters at both ends removed.
QString apara(const QString &texto)
{
    qsizetype inicio = 0;
    qsizetype fim = texto.size();
    while (inicio < fim && texto.at(inicio).unicode() <= 32)
        ++inicio;
    while (fim > inicio && texto.at(fim - 1).unicode() <= 32)
        --fim;
    return texto.mid(inicio, fim - inicio);
}

QString valor(const QString &linha)
{
    const qsizetype igual = linha.indexOf(u'=');
    return igual < 0 ? linha : linha.mid(igual + 1);
}

} // namespace

QStringList linhas(const QString &texto)
{
    DivisorDeLinhas<QString> divisor;
    for (const QChar c : texto)
        divisor.poe(c);
    return divisor.fim();
}

void aplicaLinha(const QString &linha, const Aplicador &aplicador, QString &pasta)
{
    const QString aparada = apara(linha);
    if (aparada.startsWith(QStringLiteral("//")))
        return;
    static const QString protecao = QStringLiteral("NUNCA_ELIMINAR=");
    if (aparada.startsWith(protecao)) {
        // Only this: a program named "DATABASE_..." changes no other setting.
        if (aplicador.protegido)
            for (const QString &padrao : aparada.mid(protecao.size()).split(QRegularExpression(QStringLiteral("[,;]"))))
                if (const QString p = apara(padrao); !p.isEmpty())
                    aplicador.protegido(p);
        return;
    }
    if (linha.contains(QStringLiteral("BANCODADOS")) && aplicador.selecionaBanco)
        aplicador.selecionaBanco(linha.contains(QStringLiteral("ORACLE"))       ? 0
                                 : linha.contains(QStringLiteral("POSTGRESQL")) ? 2
                                                                                : 1);
    if (linha.contains(QStringLiteral("DATABASE")) && aplicador.baseDados)
        aplicador.baseDados(valor(linha));
    if (linha.contains(QStringLiteral("DIRATUALIZACAO")))
        pasta = valor(linha).left(200);
    if (linha.contains(QStringLiteral("[USUARIO_ORACLE]")) && aplicador.usuarioOracle)
        aplicador.usuarioOracle(valor(linha).left(100));
}

QString le(const QString &arquivo, const Aplicador &aplicador)
{
    QFile file(arquivo);
    abre(file, arquivo);
    return le(file, arquivo, aplicador);
}

QString le(QIODevice &dispositivo, const QString &nome, const Aplicador &aplicador)
{
    QByteArrayList bytes = linhasDoDispositivo(dispositivo, nome);
    bool utf8 = true;
    bool foraDoAscii = false;
    for (const QByteArray &linha : std::as_const(bytes))
        if (!(utf8 = ehUtf8(linha, foraDoAscii)))
            break;
    utf8 = utf8 && foraDoAscii;
    if (utf8 && !bytes.isEmpty() && bytes.first().startsWith("\xEF\xBB\xBF"))
        bytes.first().remove(0, 3); // the byte order mark some editors put first

    // Each line decoded on its own: a byte order mark starting a later line is kept, as a
    // mark anywhere else but at the start of the file.
    QStringDecoder decodificador(QStringDecoder::Utf8,
                                 QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString pasta;
    for (const QByteArray &linha : std::as_const(bytes))
        aplicaLinha(utf8 ? decodificador.decode(linha) : KVOUtils::decodificaAnsi(linha), aplicador, pasta);
    return pasta;
}

QString caminhoSenha(const QString &pasta)
{
    if (pasta.endsWith(u'\\') || pasta.endsWith(u'/'))
        return pasta + QStringLiteral("senhabd.dat");
    return pasta + QStringLiteral("/senhabd.dat");
}

QString primeiraLinha(const QString &arquivo)
{
    QFile file(arquivo);
    abre(file, arquivo);
    QByteArray linha;
    char bloco[512];
    for (;;) {
        const qint64 n = file.read(bloco, qint64(sizeof bloco));
        if (n < 0)
            falhaLeitura(file, arquivo);
        qint64 fim = 0;
        while (fim < n && bloco[fim] != '\r' && bloco[fim] != '\n')
            ++fim;
        linha.append(bloco, fim);
        if (linha.size() > kPrimeiraLinhaMaxima)
            throw KvoError(QStringLiteral("A primeira linha do arquivo %1 passa de %2 bytes e não foi lida.")
                               .arg(arquivo)
                               .arg(kPrimeiraLinhaMaxima));
        if (n == 0 || fim < n)
            break;
    }
    return KVOUtils::decodificaAnsi(linha);
}

} // namespace ConexaoDat
