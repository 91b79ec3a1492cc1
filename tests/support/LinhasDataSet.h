#pragma once

#include "ClientDataSet.h"

#include <QList>
#include <QStringList>
#include <QVariantList>

// A new data set of `campos` holding `linhas`, in that order.
inline void preenche(ClientDataSet &cds, const QVector<FieldDef> &campos, const QList<QVariantList> &linhas)
{
    cds.close();
    cds.fieldDefsToCreate = campos;
    cds.createDataSet();
    for (const QVariantList &l : linhas) {
        cds.append();
        for (int i = 0; i < l.size(); ++i)
            cds.setFieldValue(i, l.at(i));
        cds.post();
    }
}

// The values of one field, visible row after visible row, as text.
inline QStringList valoresDoCampo(const DataSet &ds, const QString &campo)
{
    QStringList out;
    const int f = ds.fieldIndex(campo);
    for (int r = 0; r < ds.recordCount(); ++r)
        out << ds.value(r, f).toString();
    return out;
}
