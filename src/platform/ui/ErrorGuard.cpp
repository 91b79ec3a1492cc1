#include "ErrorGuard.h"

#include "Error.h"
#include "UiServices.h"

#include <exception>

bool guard(const std::function<void()> &entryPoint)
{
    try {
        entryPoint();
        return true;
    } catch (const KvoAbort &) {
        return false;
    } catch (const KvoError &e) {
        ui().showError(e.message());
    } catch (const std::exception &e) {
        // not one of the program's messages: the system's text, under a line of our own
        ui().showError(QStringLiteral("Erro inesperado no programa.\n\n") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ui().showError(QStringLiteral("Erro desconhecido."));
    }
    return false;
}
