#pragma once

#include <QEvent>
#include <QObject>
#include <atomic>

class QEventLoop;

// Waits in a local event loop: the window keeps painting and timers run, while the
// user's input (mouse, keys, wheel, closing a dialog) is dropped, so no other operation
// can be started meanwhile. Closing the main window during a wait ends the program at
// once, whatever the work waited for is doing.
class BusyLoop
{
public:
    BusyLoop();
    ~BusyLoop();
    BusyLoop(const BusyLoop &) = delete;
    BusyLoop &operator=(const BusyLoop &) = delete;

    // Ends exec(); may be called from any thread, before or during exec().
    void quit();
    // Returns once quit() has been called.
    void exec();
    // Waits at least `ms` milliseconds.
    static void pause(int ms);

    // True while some BusyLoop holds user input off.
    static bool inputBlocked();

private:
    std::atomic<bool> m_done{false};
    QEventLoop *m_loop = nullptr;
    QObject *m_context = nullptr;
};

// Drops user input application-wide while it lives (nestable).
class InputBlocker
{
public:
    InputBlocker();
    ~InputBlocker();
    InputBlocker(const InputBlocker &) = delete;
    InputBlocker &operator=(const InputBlocker &) = delete;
};

// While it lives, the mouse clicks (button presses, releases, double clicks) that a busy
// loop holds off are kept instead of dropped, and delivered in their order, each to what it
// was meant for, once the outermost hold ends. For waits the user did not start (a panel
// that reads its menus from the database when the pointer first moves over it): a click
// that arrives meanwhile runs once the wait is over. A hold left by an exception drops
// what it kept: the error the user is about to see answers those clicks. Other input is
// dropped as before.
class ClickHold
{
public:
    ClickHold();
    ~ClickHold();
    ClickHold(const ClickHold &) = delete;
    ClickHold &operator=(const ClickHold &) = delete;

private:
    int m_exceptions = 0;
    QObject *m_filter = nullptr; // the busy loops' input filter, when there is one
};

// The windows' side of the busy loops, from the library that has windows: which window is
// the program's main window, and where a click kept by a ClickHold goes. The program's UI
// services install it (see QtBusyWindows.h). Without it (a program with no window) a close
// during a wait waits for the work like any other, and the clicks a hold keeps are dropped.
class BusyWindows
{
public:
    virtual ~BusyWindows() = default;
    // Whether `object` (a window or a widget that got a close from the window system) is the
    // program's main window: closing it during a wait ends the program.
    virtual bool isMainWindow(QObject *object) const = 0;
    // Keeps a click that reached `watched` while a ClickHold lives, for the widget it is for.
    virtual void keepClick(QObject *watched, const QEvent *click) = 0;
    // The outermost hold ended: delivers the kept clicks in their order, or drops them.
    virtual void releaseClicks(bool drop) = 0;
};

// Installs `windows` (not owned) for every busy loop and returns the previous one.
BusyWindows *setBusyWindows(BusyWindows *windows);

// Whether an event is the user's input: a mouse button, a key, a shortcut, the wheel, a
// context menu, touch or a tablet pen.
bool isUserInput(QEvent::Type type);
