#include "QtBusyWindows.h"

#include <QApplication>
#include <QCoreApplication>
#include <QList>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace {

// Clicks kept by a ClickHold, each with the widget it is for.
struct Held
{
    QPointer<QWidget> target;
    QMouseEvent *event;
};
QList<Held> g_held;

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

} // namespace

QtBusyWindows &QtBusyWindows::installed()
{
    static QtBusyWindows *instance = [] {
        auto *windows = new QtBusyWindows;
        setBusyWindows(windows);
        return windows;
    }();
    return *instance;
}

// A top-level window that is no dialog and belongs to no other window.
bool QtBusyWindows::isMainWindow(QObject *object) const
{
    if (auto *window = qobject_cast<QWindow *>(object))
        return !window->transientParent() && window->type() != Qt::Dialog && window->type() != Qt::Sheet;
    if (auto *widget = qobject_cast<QWidget *>(object))
        return widget->isWindow() && !widget->parentWidget() && widget->windowType() != Qt::Dialog
            && widget->windowType() != Qt::Sheet;
    return false;
}

// Keeps a click for the widget it is meant for, as the window would have delivered it: the
// widget under the pointer; a release goes where its press went.
void QtBusyWindows::keepClick(QObject *watched, const QEvent *click)
{
    const auto *m = static_cast<const QMouseEvent *>(click);
    QWidget *target = qobject_cast<QWidget *>(watched);
    QPointF position = m->position();
    if (auto *window = qobject_cast<QWindow *>(watched)) {
        target = widgetUnder(window, m->position());
        if (m->type() == QEvent::MouseButtonRelease && !g_held.isEmpty()
            && g_held.last().event->type() != QEvent::MouseButtonRelease && g_held.last().target)
            target = g_held.last().target;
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
    g_held.append({target, copy});
}

void QtBusyWindows::releaseClicks(bool drop)
{
    const QList<Held> held = std::exchange(g_held, {});
    for (const Held &h : held) {
        if (!h.target || drop) {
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
