#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The configuration block of a grid layout document: the four user colours and the chart
// value-label position, seven text lines after the view layout block.
namespace BlocoConfiguracao {
enum class Elemento { CorTitulo, CorTotalTitulo, CorGrupo, CorLinha, PosicaoLegenda };

// Content of the element `tag` (without brackets) in the whole of `documento`: between
// the first opening text and the first closing text; "clDefault" (or "0" for
// LEG-BKG-VALOR) when the element is missing; empty when the closing text is not after
// the opening one.
QString obtemTag(const QByteArray &documento, const QString &tag);

// Reads the block of `documento` (from the first "<CONFIGURACAO>" up to the last two
// bytes) and hands each value to `aplica` in the order title, footer, group, row colour,
// value-label position. False, and nothing handed, when there is no block. A conversion
// error throws KvoError at its element: the values before it have been handed.
bool le(const QByteArray &documento, const std::function<void(Elemento, qint64)> &aplica);

// The view shown when the layout was saved, when it is not the view the document belongs to:
// an eighth line "<VISTA-ATIVA>name</VISTA-ATIVA>" before the block's last one. Readers that
// do not know it read the other lines as before, and a document without it names no view
// (the document's own view stays). The name is a component name (letters, digits, "_");
// anything else reads as none.
QString vistaAtiva(const QByteArray &documento);
// `bloco` (a configuration block as written, or a whole stored document ending with one) with
// the line naming `vista` before its closing line, in place of any such line it had; `bloco`
// unchanged when `vista` is not a component name or there is no closing line.
QByteArray comVistaAtiva(const QByteArray &bloco, const QString &vista);
} // namespace BlocoConfiguracao
