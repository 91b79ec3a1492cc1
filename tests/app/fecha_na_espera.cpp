// The program's window with the program's own UI services, under X: opens the database
// of conexao.dat, asks for the lock list and, while waiting for the answer, is closed as
// a window manager closes a window (WM_DELETE_WINDOW). Prints "fechando" when it closes
// the window; "voltou" if the wait ended instead.
#include "QtUiServices.h"
#include "SQLConnection.h"
#include "Unit1.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

void closeAsWindowManager(xcb_window_t window)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(c, "WM_PROTOCOLS");
    event.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // Checked and waited for: a request still unread when the connection closes right
    // after it may be dropped by the X server, and the window would never get it.
    std::free(xcb_request_check(
        c, xcb_send_event_checked(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event))));
    xcb_disconnect(c);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QtUiServices services;
    setUi(&services);
    TForm1 w;
    w.show();
    QTimer::singleShot(0, &w, [&w] {
        w.btnAbriBD->click();
        if (!w.SQLConnection->connected()) {
            std::puts("sem conexao");
            std::fflush(stdout);
            std::exit(3);
        }
        QTimer::singleShot(500, &w, [&w] {
            std::puts("fechando");
            std::fflush(stdout);
            closeAsWindowManager(static_cast<xcb_window_t>(w.winId()));
        });
        w.btnConsultaLock->click();
        std::puts("voltou");
        std::fflush(stdout);
        std::exit(2);
    });
    return QApplication::exec();
}
