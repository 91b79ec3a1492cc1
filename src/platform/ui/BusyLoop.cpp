#include "BusyLoop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

namespace {

BusyWindows *g_windows = nullptr;

// Nothing the waiting code holds needs saving, and the database thread may be blocked in
// the driver: the process ends without unwinding (the server drops the session and its
// open work with the connection).
[[noreturn]] void endProgram()
{
    std::fflush(nullptr);
    std::_Exit(0);
}

bool isClick(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
        || type == QEvent::MouseButtonDblClick;
}

class InputFilter : public QObject
{
public:
    int depth = 0;
    int holds = 0;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (depth == 0)
            return QObject::eventFilter(watched, event);
        if (isUserInput(event->type())) {
            if (holds > 0 && isClick(event->type()) && g_windows)
                g_windows->keepClick(watched, event);
            return true;
        }
        if (event->type() == QEvent::Close && event->spontaneous()) {
            // Closing the program's main window ends the program at once: the work it
            // waits for (a statement on a server that does not answer) may never end.
            // Another window closed meanwhile waits for the work.
            if (g_windows && g_windows->isMainWindow(watched))
                endProgram();
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

InputFilter *filter()
{
    static InputFilter *instance = nullptr;
    if (!instance && QCoreApplication::instance()) {
        instance = new InputFilter;
        instance->moveToThread(QCoreApplication::instance()->thread());
        QCoreApplication::instance()->installEventFilter(instance);
    }
    return instance;
}

} // namespace

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

InputBlocker::InputBlocker()
{
    if (InputFilter *f = filter())
        ++f->depth;
}

InputBlocker::~InputBlocker()
{
    if (InputFilter *f = filter())
        --f->depth;
}

ClickHold::ClickHold() : m_exceptions(std::uncaught_exceptions()), m_filter(filter())
{
    if (m_filter)
        ++static_cast<InputFilter *>(m_filter)->holds;
}

ClickHold::~ClickHold()
{
    auto *f = static_cast<InputFilter *>(m_filter);
    if (!f || --f->holds > 0)
        return;
    // a hold left by an exception drops what it kept: the error shown answers those clicks
    const bool failed = std::uncaught_exceptions() > m_exceptions;
    if (g_windows)
        g_windows->releaseClicks(failed);
}

BusyWindows *setBusyWindows(BusyWindows *windows)
{
    return std::exchange(g_windows, windows);
}

bool BusyLoop::inputBlocked()
{
    InputFilter *f = filter();
    return f && f->depth > 0;
}

BusyLoop::BusyLoop() : m_context(new QObject) {}

BusyLoop::~BusyLoop()
{
    delete m_context;
}

void BusyLoop::quit()
{
    // Only the waiting thread marks the loop done: exec() cannot return while another
    // thread is still posting to this object.
    QMetaObject::invokeMethod(m_context, [this] {
        m_done = true;
        if (m_loop)
            m_loop->quit();
    }, Qt::QueuedConnection);
}

void BusyLoop::exec()
{
    if (m_done)
        return;
    InputBlocker blocker;
    QEventLoop loop;
    m_loop = &loop;
    while (!m_done)
        loop.exec();
    m_loop = nullptr;
}

void BusyLoop::pause(int ms)
{
    if (ms <= 0)
        return;
    QElapsedTimer elapsed;
    elapsed.start();
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        QThread::msleep(static_cast<unsigned long>(ms));
        return;
    }
    InputBlocker blocker;
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (elapsed.elapsed() >= ms)
            loop.quit();
        else
            timer.start(static_cast<int>(ms - elapsed.elapsed()) + 1);
    });
    timer.setSingleShot(true);
    timer.start(ms);
    loop.exec();
}
