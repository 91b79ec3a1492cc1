// Feeds arbitrary bytes to the conexao.dat reader, as the file's content. Every input must
// either be read or fail with KvoError; a crash, a sanitizer report or another exception is
// a finding. A file that is read must give the settings that the plain rules give over the
// whole text: lines split after decoding, UTF-8 exactly when the bytes are UTF-8 (as Qt's own
// decoder judges) with something outside ASCII. The first line is also read as a stored
// password, as senhabd.dat's is.
#include "ConexaoDat.h"
#include "Error.h"
#include "KVOUtils.h"

#include <QBuffer>
#include <QStringDecoder>

#include <cstdint>
#include <cstdlib>

namespace {

struct Registro
{
    QStringList chamadas;
    ConexaoDat::Aplicador aplicador;
    Registro()
    {
        aplicador.selecionaBanco = [this](int i) { chamadas << QStringLiteral("banco %1").arg(i); };
        aplicador.baseDados = [this](const QString &t) { chamadas << QStringLiteral("base ") + t; };
        aplicador.usuarioOracle = [this](const QString &t) { chamadas << QStringLiteral("usuario ") + t; };
    }
};

QString textoEsperado(const QByteArray &bytes)
{
    bool foraDoAscii = false;
    for (char c : bytes)
        foraDoAscii = foraDoAscii || (static_cast<unsigned char>(c) >= 0x80);
    // Every byte order mark kept, so that decoding and encoding again must give the bytes back.
    QStringDecoder decodificador(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString utf8 = decodificador.decode(bytes);
    if (!foraDoAscii || decodificador.hasError() || utf8.toUtf8() != bytes)
        return KVOUtils::decodificaAnsi(bytes);
    return utf8.startsWith(QChar(0xFEFF)) ? utf8.mid(1) : utf8; // the mark that starts the file
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer arquivo(&bytes);
    arquivo.open(QIODevice::ReadOnly);
    Registro lido;
    QString pasta;
    try {
        pasta = ConexaoDat::le(arquivo, QStringLiteral("conexao.dat"), lido.aplicador);
    } catch (const KvoError &) {
        if (qint64(size) <= ConexaoDat::kTamanhoMaximo)
            std::abort(); // a file in memory fails only by its size
        return 0;
    }

    Registro esperado;
    QString pastaEsperada;
    for (const QString &linha : ConexaoDat::linhas(textoEsperado(bytes)))
        ConexaoDat::aplicaLinha(linha, esperado.aplicador, pastaEsperada);
    if (lido.chamadas != esperado.chamadas || pasta != pastaEsperada)
        std::abort();
    if (pasta.size() > 200)
        std::abort();
    const QString senha = ConexaoDat::caminhoSenha(pasta);
    if (!senha.endsWith(QStringLiteral("senhabd.dat")))
        std::abort();

    const QStringList linhas = ConexaoDat::linhas(KVOUtils::decodificaAnsi(bytes));
    const QString senhaLida = DecodificaSenha(linhas.isEmpty() ? QString() : linhas.first());
    if (senhaLida.size() > 40)
        std::abort();
    for (QChar c : senhaLida)
        if (c.unicode() < 33 || c.unicode() > 126)
            std::abort();
    return 0;
}
