#pragma once

#include <QString>

// The program's name as its users know it ("Gerenciador de Lock"), handed down by the
// program at start: the platform writes it where a server or a file names the program
// (the application name of an ODBC connection, the creator of a PDF report). Until the
// program sets it, the application's name (QCoreApplication::applicationName()).
void setProductName(const QString &name);
QString productName();
