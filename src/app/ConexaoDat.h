#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

class QIODevice;

// The settings file conexao.dat and the password file senhabd.dat.
namespace ConexaoDat {

// conexao.dat is refused when it holds more bytes than this.
constexpr qint64 kTamanhoMaximo = 1024 * 1024;
// senhabd.dat is refused when its first line holds more bytes than this.
constexpr qint64 kPrimeiraLinhaMaxima = 4096;

// Where each setting goes.
struct Aplicador
{
    std::function<void(int indice)> selecionaBanco;          // 0 Oracle, 1 SQL Server, 2 PostgreSQL
    std::function<void(const QString &texto)> baseDados;
    std::function<void(const QString &texto)> usuarioOracle;
    // One login or program that is never ended (a NUNCA_ELIMINAR= line may name several,
    // separated by commas or semicolons; `*` stands for any run of characters).
    std::function<void(const QString &padrao)> protegido;
};

// Lines of a text; CR LF, LF and CR all end a line.
QStringList linhas(const QString &texto);

// Applies one line; `pasta` takes the DIRATUALIZACAO value. A line that starts with
// "NUNCA_ELIMINAR=" (blanks before it allowed) names protected sessions and nothing else.
void aplicaLinha(const QString &linha, const Aplicador &aplicador, QString &pasta);

// Reads the file line by line (at most kTamanhoMaximo bytes), applies its lines in order and
// returns the folder of the password file (empty when none). The text is UTF-8 when the file
// is valid UTF-8 holding at least one character outside ASCII, else the ANSI code page.
// Throws KvoError naming the file when it cannot be read or is too large; nothing is
// applied then.
QString le(const QString &arquivo, const Aplicador &aplicador);
// The same from an open device; `nome` names it in messages.
QString le(QIODevice &dispositivo, const QString &nome, const Aplicador &aplicador);

// The password file of a folder: "senhabd.dat" right after a final \ or /, else after "/".
QString caminhoSenha(const QString &pasta);

// The first line of a text file in the ANSI code page; nothing after it is read. Throws
// KvoError when the file cannot be read or its first line is longer than
// kPrimeiraLinhaMaxima bytes.
QString primeiraLinha(const QString &arquivo);

} // namespace ConexaoDat
