#include "BusyLoop.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>
#include <QWindow>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QMouseEvent>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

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

bool isClick(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
        || type == QEvent::MouseButtonDblClick;
}

// The widget a click that reached a window is for: the one under the pointer.
QWidget *widgetUnder(QWindow *window, QPointF position)
{
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget *top : tops) {
        if (top->windowHandle() != window)
            continue;
        QWidget *child = top->childAt(position.toPoint());
        return child ? child : top;
    }
    return nullptr;
}

class InputFilter : public QObject
{
public:
    int depth = 0;
    int holds = 0;
    // Clicks kept by a ClickHold, each with the widget it is for.
    struct Held
    {
        QPointer<QWidget> target;
        QMouseEvent *event;
    };
    QList<Held> held;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (depth == 0)
            return QObject::eventFilter(watched, event);
        if (isUserInput(event->type())) {
            if (holds > 0 && isClick(event->type()))
                hold(watched, static_cast<QMouseEvent *>(event));
            return true;
        }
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

    // Keeps a click for the widget it is meant for, as the window would have delivered
    // it: the widget under the pointer; a release goes where its press went.
    void hold(QObject *watched, const QMouseEvent *m)
    {
        QWidget *target = qobject_cast<QWidget *>(watched);
        QPointF position = m->position();
        if (auto *window = qobject_cast<QWindow *>(watched)) {
            target = widgetUnder(window, m->position());
            if (m->type() == QEvent::MouseButtonRelease && !held.isEmpty()
                && held.last().event->type() != QEvent::MouseButtonRelease && held.last().target)
                target = held.last().target;
            if (target)
                position = target->mapFromGlobal(m->globalPosition());
        }
        if (!target)
            return;
        // a copy of its own: the event's point is shared with the device's record of it,
        // which the pointer's next event changes
        auto *copy = new QMouseEvent(m->type(), position, m->scenePosition(), m->globalPosition(), m->button(),
                                     m->buttons(), m->modifiers(), m->pointingDevice());
        copy->setTimestamp(m->timestamp());
        held.append({target, copy});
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
    const QList<InputFilter::Held> held = std::exchange(f->held, {});
    const bool failed = std::uncaught_exceptions() > m_exceptions;
    for (const InputFilter::Held &h : held) {
        if (!h.target || failed) {
            delete h.event;
            continue;
        }
        // a press gives focus as a press on arrival would
        if (h.event->type() == QEvent::MouseButtonPress && (h.target->focusPolicy() & Qt::ClickFocus))
            h.target->setFocus(Qt::MouseFocusReason);
        // posted, not sent: each runs from the event loop, as it would have on arrival
        QCoreApplication::postEvent(h.target, h.event);
    }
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
