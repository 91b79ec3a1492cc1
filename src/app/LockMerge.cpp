#include "LockMerge.h"

#include "ClientDataSet.h"
#include "LockKill.h"

#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <optional>

namespace LockMerge {

void mescla(DataSet &lista, DataSet &detalhe, ClientDataSet &destino)
{
    destino.close();
    destino.fieldDefsToCreate.clear();
    for (FieldDef f : lista.fieldDefs()) {
        f.required = false;
        destino.fieldDefsToCreate << f;
    }
    for (FieldDef f : detalhe.fieldDefs()) {
        if (f.name == QLatin1String("BlkBy"))
            continue;
        f.required = false;
        destino.fieldDefsToCreate << f;
    }
    destino.createDataSet();

    // First detail row of each blocking session, in the detail's order.
    const int blkDetalhe = detalhe.fieldIndexOrThrow(QStringLiteral("BlkBy"));
    const int linhasDetalhe = detalhe.recordCount();
    QHash<qint64, int> primeiraLinha;
    for (int r = 0; r < linhasDetalhe; ++r) {
        const auto numero = LockKill::numeroInteiro(detalhe.value(r, blkDetalhe));
        if (numero && !primeiraLinha.contains(*numero))
            primeiraLinha.insert(*numero, r);
    }

    // Row v of the result is visible row v of the list, with the details of its blocker.
    const int campos = lista.fieldCount();
    const int camposDestino = destino.fieldCount();
    const int blkLista = lista.fieldIndexOrThrow(QStringLiteral("BlkBy"));
    const int total = lista.recordCount();

    RecordData resultado;
    resultado.fields = destino.fieldDefs();
    resultado.cells.reserve(qsizetype(total) * camposDestino);
    // For each field after the list's, the detail field it takes, or -1: the five details
    // are copied, any other field of the detail stays empty.
    QVarLengthArray<int, 8> origemDetalhe(camposDestino - campos);
    std::fill(origemDetalhe.begin(), origemDetalhe.end(), -1);
    static const char *const kDetalhes[] = {"wait_time", "statement_text", "login_name_acu", "host_name_acu",
                                            "program_name_acu"};
    for (const char *nome : kDetalhes) {
        const QString campo = QString::fromLatin1(nome);
        origemDetalhe[destino.fieldIndexOrThrow(campo) - campos] = detalhe.fieldIndexOrThrow(campo);
    }
    const QVariant vazio;
    for (int v = 0; v < total; ++v) {
        for (int i = 0; i < campos; ++i)
            resultado.cells.append(lista.value(v, i));
        const auto numero = LockKill::numeroInteiro(lista.value(v, blkLista));
        const int linhaDetalhe = numero ? primeiraLinha.value(*numero, -1) : -1;
        for (const int origem : origemDetalhe)
            resultado.cells.append(linhaDetalhe >= 0 && origem >= 0 ? detalhe.value(linhaDetalhe, origem) : vazio);
    }
    destino.setData(std::move(resultado));
    // The list is left at its end, as after walking it.
    lista.setRecNo(total - 1);
    lista.next();
}

} // namespace LockMerge
