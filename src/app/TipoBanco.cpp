#include "TipoBanco.h"

#include "LockKill.h"

#include "ClientDataSet.h"
#include "DataSet.h"
#include "SQLConnection.h"

const QVector<const TipoBanco *> &TipoBanco::todos()
{
    // The database box's order. A new kind: its source file and one line here.
    static const QVector<const TipoBanco *> tipos{&tipoOracle(), &tipoSqlServer(), &tipoPostgreSQL()};
    return tipos;
}

const TipoBanco &TipoBanco::doIndice(int indice)
{
    const auto &tipos = todos();
    // Any position outside the vector, such as -1 for no selection or 5 with three kinds, falls
    // back to SQL Server instead of failing.
    if (indice >= 0 && indice < tipos.size())
        return *tipos.at(indice);
    return tipoSqlServer();
}

int TipoBanco::indiceDe(const TipoBanco &tipo)
{
    // indexOf compares pointers, so only the registered singleton objects are found; any other
    // object gives -1.
    return int(todos().indexOf(&tipo));
}

const TipoBanco *TipoBanco::doNome(const QString &nome)
{
    // Normalises the name so " SQL Server " becomes "sqlserver", the lower-case, blank-free form
    // the kinds list.
    const QString t = nome.trimmed().toLower().remove(u' ');
    const auto &tipos = todos();
    bool numero = false;
    // A numeric text is a position: "1" gives the second kind, SQL Server. Unlike doIndice, an
    // out-of-range number gives nullptr, not a fallback.
    const int indice = t.toInt(&numero);
    if (numero)
        return indice >= 0 && indice < tipos.size() ? tipos.at(indice) : nullptr;
    for (const TipoBanco *tipo : tipos)
        if (tipo->nomesLinhaComando().contains(t))
            return tipo;
    return nullptr;
}

QString TipoBanco::nomesAceitos()
{
    QStringList nomes;
    for (const TipoBanco *tipo : todos())
        nomes << tipo->nomesLinhaComando().constFirst();
    return nomes.join(u'|');
}

void TipoBanco::aplicaDriver(SQLConnection &conexao, const Driver &driver)
{
    conexao.driverName = QString::fromLatin1(driver.nome);
    conexao.connectionName = QString::fromLatin1(driver.conexao);
    conexao.GetDriverFunc = QString::fromLatin1(driver.funcao);
    conexao.LibraryName = QString::fromLatin1(driver.biblioteca);
    conexao.VendorLib = QString::fromLatin1(driver.cliente);
}

QString TipoBanco::texto(DataSet &lista, int campo)
{
    // fieldIndex gives -1 for a field the listing lacks, which reads as empty text.
    return campo < 0 ? QString() : lista.fieldValue(campo).toString().trimmed();
}

std::optional<double> TipoBanco::segundos(DataSet &lista, int campo)
{
    if (campo < 0)
        return std::nullopt;
    const QVariant valor = lista.fieldValue(campo);
    if (valor.isNull() || !valor.isValid())
        return std::nullopt;
    bool ok = false;
    // Text is parsed after turning a decimal comma into a point, so "12,5" gives 12.5. Other types
    // convert directly, and a failed conversion gives nothing.
    const double d = valor.typeId() == QMetaType::QString
        ? valor.toString().trimmed().replace(u',', u'.').toDouble(&ok)
        : valor.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

void TipoBanco::acrescentaCampos(ClientDataSet &cdsLock, const QString &chave, const QVector<QString> &campos,
                                 const QHash<qint64, QStringList> &valores)
{
    // Cells are one flat row-major array, with cell (r, f) at r * fieldCount + f. Adding fields
    // changes that stride, so the array is rebuilt: 3 rows of 15 fields plus 2 new fields become
    // 51 cells, each row's 15 old cells followed by its 2 new ones.
    RecordData d = cdsLock.data();
    const int fChave = d.indexOf(chave);
    const int antes = d.fieldCount();
    const int linhas = d.rowCount();
    for (const QString &c : campos)
        d.fields << FieldDef{c, FieldType::String, 256};
    QVector<QVariant> celulas;
    celulas.reserve(qsizetype(linhas) * d.fields.size());
    for (int r = 0; r < linhas; ++r) {
        for (int f = 0; f < antes; ++f)
            celulas << d.cells.at(qsizetype(r) * antes + f);
        // If the key field is missing, or a row's key is not a whole number, that row gets NULLs
        // in every new field.
        const auto n = fChave >= 0 ? LockKill::numeroInteiro(d.cells.at(qsizetype(r) * antes + fChave)) : std::nullopt;
        const QStringList v = n ? valores.value(*n) : QStringList();
        for (int i = 0; i < campos.size(); ++i)
            celulas << (v.value(i).isEmpty() ? QVariant() : QVariant(v.value(i)));
    }
    d.cells = std::move(celulas);
    cdsLock.setData(std::move(d));
}

void TipoBanco::listaUnica(ClientDataSet &cdsLock, const QString &comando, const QString &indice, Contexto &contexto)
{
    // A single-statement kind reads nothing apart, so the previous listing's per-blocker data is
    // dropped.
    contexto.extras.clear();
    contexto.maiorEspera.clear();
    // The index and filter are cleared before opening so every row of the new statement is shown.
    // The ordering is set only after the data is in.
    cdsLock.setIndexFieldNames(QString());
    cdsLock.CommandText = comando;
    cdsLock.setFilter(QString());
    cdsLock.setFiltered(false);
    cdsLock.open();
    cdsLock.setIndexFieldNames(indice);
}
