#include "TipoBanco.h"

const QVector<const TipoBanco *> &TipoBanco::todos()
{
    // The database box's order. A new kind: its source file and one line here.
    static const QVector<const TipoBanco *> tipos{&tipoOracle(), &tipoSqlServer(), &tipoPostgreSQL()};
    return tipos;
}

const TipoBanco &TipoBanco::doIndice(int indice)
{
    const auto &tipos = todos();
    if (indice >= 0 && indice < tipos.size())
        return *tipos.at(indice);
    return tipoSqlServer();
}

int TipoBanco::indiceDe(const TipoBanco &tipo)
{
    return int(todos().indexOf(&tipo));
}

const TipoBanco *TipoBanco::doNome(const QString &nome)
{
    const QString t = nome.trimmed().toLower().remove(u' ');
    const auto &tipos = todos();
    bool numero = false;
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
