#pragma once

#include <QStringList>

// The start shared by the two programs: gerenciador-lock (the window, and the command line
// when its options ask for it) and gerenciador-lock-cli (the command line alone).
namespace Programa {

// The product's name, as the window's title, a server's list of sessions and a report show it.
inline constexpr char16_t Nome[] = u"Gerenciador de Lock";

// The process' arguments, without the program's name.
QStringList argumentos(int argc, char *argv[]);

// Names the application made in main: "gerenciador-lock" for both programs (the folder of
// the record of kills follows it), and hands the product's name down to the platform.
void nomeia();

// The command line without a window (no display is needed): makes the application, runs
// the options of `argc`/`argv` and returns the exit code.
int linhaComando(int argc, char *argv[]);

} // namespace Programa
