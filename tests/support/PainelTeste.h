#pragma once

// The command panel's children as a user finds them on the screen: each by its name.
// For the tests that link the panel's library.

#include "cxDBGridPanelKVO.h"

#include <QMenu>

#include <cstdlib>
#include <cstdio>

namespace painel_teste {

template<typename T>
T *filho(const QWidget *painel, const char *nome)
{
    T *w = painel ? painel->findChild<T *>(QLatin1String(nome), Qt::FindDirectChildrenOnly) : nullptr;
    if (!w) {
        std::fprintf(stderr, "the panel has no child %s\n", nome);
        std::abort();
    }
    return w;
}

} // namespace painel_teste

// One of the nine buttons: "fBtnDefault", "fBtnExcel", ...
inline TBitBtn *botao(const QWidget *painel, const char *nome) { return painel_teste::filho<TBitBtn>(painel, nome); }
// The message strip over the buttons.
inline TPanelMsg *faixa(const QWidget *painel) { return painel_teste::filho<TPanelMsg>(painel, "fPanelMsg"); }
// The grid chooser's image.
inline TcxImage *seletor(const QWidget *painel) { return painel_teste::filho<TcxImage>(painel, "fImgGrid"); }
