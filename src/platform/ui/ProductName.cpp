/*
 * Keeps the name that setProductName sets; an empty name falls back to the application's name.
 */
#include "ProductName.h"

#include <QCoreApplication>

namespace {
QString g_productName;
}

void setProductName(const QString &name)
{
    g_productName = name;
}

QString productName()
{
    return g_productName.isEmpty() ? QCoreApplication::applicationName() : g_productName;
}
