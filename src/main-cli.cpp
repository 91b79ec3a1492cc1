// gerenciador-lock-cli: the command line alone, for servers without a desktop. It links
// neither Qt Widgets nor Qt Gui.
#include "MemoryPolicy.h"
#include "Programa.h"

int main(int argc, char *argv[])
{
    keepFreedMemoryForReuse();
    return Programa::linhaComando(argc, argv);
}
