#include "BusyLoop.h"

#include <QCoreApplication>
#include <QWidget>
#include <QWindow>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// A top-level window that is no dialog and belongs to no other window.
bool isMainWindow(QObject *object)
{
    if (auto *window = qobject_cast<QWindow *>(object))
        return !window->transientParent() && window->type() != Qt::Dialog && window->type() != Qt::Sheet;
    if (auto *widget = qobject_cast<QWidget *>(object))
        return widget->isWindow() && !widget->parentWidget() && widget->windowType() != Qt::Dialog
            && widget->windowType() != Qt::Sheet;
    return false;
}

// Nothing the waiting code holds needs saving, and the database thread may be blocked in
// the driver: the process ends without unwinding (the server drops the session and its
// open work with the connection).
[[noreturn]] void endProgram()
{
    std::fflush(nullptr);
    std::_Exit(0);
}

class InputFilter : public QObject
{
public:
    int depth = 0;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (depth == 0)
            return QObject::eventFilter(watched, event);
        if (isUserInput(event->type()))
            return true;
        if (event->type() == QEvent::Close && event->spontaneous()) {
            // Closing the program's main window ends the program at once: the work it
            // waits for (a statement on a server that does not answer) may never end.
            // Another window closed meanwhile waits for the work.
            if (isMainWindow(watched))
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
