#pragma once

#include "Error.h"

#include <QString>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

// Runs one UI entry point (a click, a menu item, a paint step). Any exception it throws
// is shown in the standard error box with its own text and goes no further:
// no exception crosses Qt's event loop. Returns false when an error was shown.
bool guard(const std::function<void()> &entryPoint);

// Wraps a callable for connect(): the slot body runs inside guard().
template<typename F>
auto guarded(F f)
{
    return [f = std::move(f)](auto &&...args) {
        if constexpr (std::is_invocable_v<const F &, decltype(args)...>)
            guard([&] { f(std::forward<decltype(args)>(args)...); });
        else
            guard([&] { f(); }); // a slot that ignores the signal's arguments
    };
}

// Runs `f`. An error it throws goes on with `what` (one line in the program's language
// saying what failed) above its own text (the driver's, the server's or the system's
// message), so that the box says first what did not work. Silent aborts pass unchanged.
template<typename F>
auto withContext(const QString &what, F &&f) -> decltype(f())
{
    try {
        return f();
    } catch (const KvoAbort &) {
        throw;
    } catch (const KvoError &e) {
        throw KvoError(what + QStringLiteral("\n\n") + e.message());
    } catch (const std::exception &e) {
        throw KvoError(what + QStringLiteral("\n\n") + QString::fromLocal8Bit(e.what()));
    }
}
