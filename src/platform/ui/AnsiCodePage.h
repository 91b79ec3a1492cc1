#pragma once

#include <QByteArray>
#include <QString>

// Text in the system's ANSI code page: the system's own on Windows, Windows-1252 elsewhere.
namespace AnsiCodePage {
QString decode(const QByteArray &bytes);
// Characters the code page lacks become '?' and clear *ok.
QByteArray encode(const QString &text, bool *ok = nullptr);
} // namespace AnsiCodePage
